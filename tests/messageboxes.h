#pragma once

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QStringList>

// The message boxes on screen (the program's non-modal ones stay open until closed).
inline QList<QMessageBox*> visibleMessageBoxes()
{
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

// The texts of the message boxes on screen, which are closed.
inline QStringList takeMessageBoxes()
{
    QStringList texts;
    for (QMessageBox* box : visibleMessageBoxes()) {
        texts.append(box->text());
        box->close();
    }
    return texts;
}
