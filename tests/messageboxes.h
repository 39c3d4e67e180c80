#pragma once

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <functional>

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

// Answers the next modal box with the button once it shows; its title goes to title when
// given.
inline void answerNextBox(QMessageBox::StandardButton button, QString* title = nullptr)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, button, title] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (title)
            *title = box->windowTitle();
        box->button(button)->click();
        timer->deleteLater();
    });
    timer->start(10);
}

// Once a modal dialog of that object name shows, hands it to work (which answers it).
inline void whenModalDialogShows(const QString& objectName, const std::function<void(QWidget*)>& work)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, objectName, work] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || dialog->objectName() != objectName)
            return;
        timer->deleteLater();
        work(dialog);
    });
    timer->start(10);
}
