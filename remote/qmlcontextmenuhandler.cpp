#include "remote/qmlcontextmenuhandler.h"

#include "remote/qmlwatchdog.h"

// The menus are the program's work: their event loops run while QML waits for them.

void QmlContextMenuHandler::showContextMenu(QPointF pos, QString type, QString action, QString parameters)
{
    const QmlWatchdog::Scope scope(nullptr);
    Q_EMIT contextMenuShown(pos, type, action, parameters);
}

void QmlContextMenuHandler::showContextQmlFileMenu(QPointF pos)
{
    const QmlWatchdog::Scope scope(nullptr);
    Q_EMIT contextMenuQmlFileShown(pos);
}
