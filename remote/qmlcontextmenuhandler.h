#pragma once

#include <QObject>
#include <QPointF>
#include <QString>

class MyQMLInterface;

// What QML calls, as "cdzMenuHandler", to ask for a context menu: the MIDI-learn menu of
// a control that stands for a command (type, action, parameters in the words of
// cdzExecute), or the menu of the QML file. It only passes the request on; the main
// window serves it. Held by its interface. GUI thread.
class QmlContextMenuHandler : public QObject {
    Q_OBJECT

public:
    QmlContextMenuHandler() = default;

    MyQMLInterface* qmlInterface() const { return owner; }
    void setQmlInterface(MyQMLInterface* qmlInterface) { owner = qmlInterface; }

    Q_INVOKABLE void showContextMenu(QPointF pos, QString type, QString action, QString parameters);
    Q_INVOKABLE void showContextQmlFileMenu(QPointF pos);

Q_SIGNALS:
    // The action and parameters go by reference: a direct connection may adjust them.
    void contextMenuShown(QPointF pos, QString type, QString& action, QString& parameters);
    void contextMenuQmlFileShown(QPointF pos);

private:
    MyQMLInterface* owner = nullptr;
};
