#include "app/myqapplication.h"

#include "mainwindow/windowtarno2.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>

namespace {

// The combo box or spin box that holds the widget (the widget itself, or the box whose
// line edit it is), when it has no keyboard focus; else null. A wheel over a box's text
// reaches its line edit first and would be passed on to the box.
const QWidget* unfocusedChoiceBox(const QObject* receiver)
{
    for (const auto* widget = qobject_cast<const QWidget*>(receiver); widget && !widget->isWindow();
         widget = widget->parentWidget()) {
        if (qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
            return widget->hasFocus() ? nullptr : widget;
    }
    return nullptr;
}

} // namespace

MyQApplication::MyQApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

MyQApplication::~MyQApplication() = default;

bool MyQApplication::notify(QObject* receiver, QEvent* event)
{
    if (event->type() == QEvent::Wheel && unfocusedChoiceBox(receiver)) {
        event->ignore();
        return false;
    }
    const bool isKey = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    if (isKey && mainWindow)
        mainWindow->handleControlKeyForLooperView(static_cast<QKeyEvent*>(event));
    return QApplication::notify(receiver, event);
}
