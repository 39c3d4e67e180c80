/*
 * Keeps the requested port so that it can be reported while inactive, and clears active when the
 * base class isn't listening on that port.
 */
#include "remote/myoscconnection.h"

MyOscConnection::MyOscConnection(QObject* parent)
    : QOscInterface(parent)
{
}

quint16 MyOscConnection::localPort()
{
    if (active)
        requestedLocalPort = QOscInterface::localPort();
    return requestedLocalPort;
}

void MyOscConnection::setLocalPort(quint16 port)
{
    requestedLocalPort = port;
    QOscInterface::setLocalPort(port);
    if (QOscInterface::localPort() != port || !isListening())
        active = false;
}
