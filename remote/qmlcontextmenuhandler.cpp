#include "remote/qmlcontextmenuhandler.h"

void QmlContextMenuHandler::showContextMenu(QPointF pos, QString type, QString action, QString parameters)
{
    Q_EMIT contextMenuShown(pos, type, action, parameters);
}

void QmlContextMenuHandler::showContextQmlFileMenu(QPointF pos)
{
    Q_EMIT contextMenuQmlFileShown(pos);
}
