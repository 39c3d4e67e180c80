/*
 * Turns Alt+T and Alt+O into window stacking actions before the watched object sees them.
 * eventFilter picks out the two keys, targetWindow finds the window they act on, and returning
 * true ends the event there.
 */
#include "app/mynativeeventfilter.h"

#include "app/windowstacking.h"

#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace {

// The window the keys act on: the object itself, the window of a widget, or the first
// window found above the object.
QWindow* targetWindow(QObject* object)
{
    if (auto* window = qobject_cast<QWindow*>(object))
        return window;
    if (auto* widget = qobject_cast<QWidget*>(object)) {
        // A widget's window has no handle until its native window exists; the search then goes on
        // from the object's parent.
        if (QWindow* window = widget->window()->windowHandle())
            return window;
    }
    return findWindowOfObject(object->parent());
}

} // namespace

bool MyNativeEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    const bool isKey = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    if (!isKey)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Alt must be down on the release too: if it was let go first, the release passes on.
    const bool stackingKey =
        (key->modifiers() & Qt::AltModifier) && (key->key() == Qt::Key_T || key->key() == Qt::Key_O);
    if (!stackingKey)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyRelease || !watched)
        return true;
    QWindow* window = targetWindow(watched);
    if (!window)
        return true;
    if (key->key() == Qt::Key_T)
        toggleAlwaysOnTop(window);
    else
        showOpacityDialog(window);
    return true;
}
