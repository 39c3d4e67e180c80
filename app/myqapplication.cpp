#include "app/myqapplication.h"

#include "mainwindow/windowtarno2.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>

namespace {

bool isUnfocusedChoiceBox(const QObject* receiver)
{
    const auto* widget = qobject_cast<const QWidget*>(receiver);
    const bool choiceBox = qobject_cast<const QComboBox*>(receiver) || qobject_cast<const QAbstractSpinBox*>(receiver);
    return choiceBox && widget && !widget->hasFocus();
}

} // namespace

MyQApplication::MyQApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

MyQApplication::~MyQApplication() = default;

bool MyQApplication::notify(QObject* receiver, QEvent* event)
{
    if (event->type() == QEvent::Wheel && isUnfocusedChoiceBox(receiver)) {
        event->ignore();
        return false;
    }
    const bool isKey = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    if (isKey && mainWindow)
        mainWindow->handleControlKeyForLooperView(static_cast<QKeyEvent*>(event));
    return QApplication::notify(receiver, event);
}
