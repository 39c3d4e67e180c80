#pragma once

// What the table pages' tests share besides the fixture: the answers to the menus and small
// dialogs the pages run, and the tables' rows read as texts.

#include "preferencesfixture.h"

#include <QApplication>
#include <QInputDialog>
#include <QMenu>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>

// Runs act on the modal widget of that type once it shows (polled from the event loop of
// whatever runs meanwhile).
template <typename Modal>
void whenModalShows(std::function<void(Modal*)> act)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* modal = qobject_cast<Modal*>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible())
            return;
        timer->deleteLater();
        act(modal);
    });
    timer->start(10);
}

// Answers the next text question with the text (OK), or cancels it for a null text.
inline void answerNextTextQuestion(const QString& text)
{
    whenModalShows<QInputDialog>([text](QInputDialog* question) {
        if (text.isNull()) {
            question->reject();
            return;
        }
        question->setTextValue(text);
        question->accept();
    });
}

// Chooses the entry of the next popup menu; the entries it showed go to shown.
inline void chooseNextMenuEntry(const QString& entry, QStringList* shown = nullptr)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, entry, shown] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        timer->deleteLater();
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (shown)
                shown->append(action->text());
            if (action->text() == entry)
                chosen = action;
        }
        if (chosen) {
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    });
    timer->start(10);
}

// The row of a table whose column shows the text; -1 when none does.
inline int rowShowing(const QTableWidget* table, int column, const QString& text)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, column) && table->item(row, column)->text() == text)
            return row;
    }
    return -1;
}

// The texts of a table's column, top to bottom.
inline QStringList columnOf(const QTableWidget* table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts.append(table->item(row, column) ? table->item(row, column)->text() : QString());
    return texts;
}

// Asks the table for its context menu over the cell, as a right click does.
inline void requestContextMenu(QTableWidget* table, int row, int column)
{
    table->setCurrentCell(row, column);
    emit table->customContextMenuRequested(table->visualItemRect(table->item(row, column)).center());
}
