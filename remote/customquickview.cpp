/*
 * Steps in before a close is handled: a refusal from the main window stops it, and an accepted
 * close announces the hiding and schedules deletion. Hiding announces itself too, so receivers of
 * aboutToHide must bear hearing it twice.
 */
#include "remote/customquickview.h"

#include "mainwindow/windowtarno2.h"
#include "remote/myqmlinterface.h"

CustomQuickView::CustomQuickView(MyQMLInterface* owner)
    : ownerInterface(owner)
{
}

// Null once the interface has been destroyed.
MyQMLInterface* CustomQuickView::owner() const
{
    return ownerInterface;
}

CustomQuickView::~CustomQuickView()
{
    Q_EMIT aboutToBeDestroyed();
}

// A close that goes ahead deletes the window later, and its interface with it.
bool CustomQuickView::event(QEvent* event)
{
    if (event->type() != QEvent::Close)
        return QQuickView::event(event);
    if (mainWindow && ownerInterface
        && !mainWindow->confirmCloseOfInterfaceWithMidiLinks(ownerInterface->instanceId(),
                                                             ownerInterface->interfaceId())) {
        event->ignore();
        return true;
    }
    const bool handled = QQuickView::event(event);
    if (event->isAccepted()) {
        Q_EMIT aboutToHide();
        // Deferred, because the window is still inside its own event handler.
        deleteLater();
    }
    return handled;
}

void CustomQuickView::hideEvent(QHideEvent* event)
{
    Q_EMIT aboutToHide();
    QQuickView::hideEvent(event);
}
