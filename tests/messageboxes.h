#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QList>
#include <QMessageBox>
#include <QPointer>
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

// Accepts the next file dialog with the file once it shows; the file it proposed goes to
// proposed when given.
inline void chooseNextFile(const QString& path, QString* proposed = nullptr)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, path, proposed] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!chooser)
            return;
        if (proposed)
            *proposed = chooser->selectedFiles().value(0);
        chooser->selectFile(path);
        QMetaObject::invokeMethod(chooser, "accept");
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

// Answers the modal boxes that show while it lives, each once and in turn, with the
// buttons given; the texts they asked are kept. A box beyond the answers is left open.
class ModalBoxAnswers {
public:
    explicit ModalBoxAnswers(QList<QMessageBox::StandardButton> buttons)
        : buttons(std::move(buttons))
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box == answered.data() || this->buttons.isEmpty())
                return;
            answered = box;
            asked.append(box->text());
            box->button(this->buttons.takeFirst())->click();
        });
        timer.start(10);
    }

    QStringList asked;

private:
    QList<QMessageBox::StandardButton> buttons;
    QPointer<QMessageBox> answered;
    QTimer timer;
};
