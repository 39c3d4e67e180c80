#include "platform/osc/qoscinterface.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>

QOscInterface::QOscInterface(QObject* parent)
    : QObject(parent)
{
    connect(&socket, &QUdpSocket::readyRead, this, &QOscInterface::readDatagrams);
    bind(0);
}

QString QOscInterface::remoteAddr() const
{
    return remoteAddress.isNull() ? QString() : remoteAddress.toString();
}

void QOscInterface::setRemoteAddr(const QString& address)
{
    const QHostAddress parsed(address);
    if (parsed == remoteAddress)
        return;
    remoteAddress = parsed;
    // A peer on this machine is reached, and heard, on the loopback only; a peer elsewhere
    // on the network this machine is on.
    const QHostAddress local = parsed.isNull() || parsed.isLoopback() ? QHostAddress(QHostAddress::LocalHost)
                                                                      : QHostAddress(defaultLocalAddr());
    if (local == localAddress)
        return;
    localAddress = local;
    bind(localPort());
    Q_EMIT localAddrChanged();
}

quint16 QOscInterface::localPort() const
{
    return socket.state() == QAbstractSocket::BoundState ? socket.localPort() : 0;
}

void QOscInterface::setLocalPort(quint16 port)
{
    if (port != localPort() || !listening)
        bind(port);
}

void QOscInterface::bind(quint16 port)
{
    socket.close();
    listening = socket.bind(localAddress, port, QAbstractSocket::DontShareAddress);
    // A port another socket holds: the endpoint still sends, from a port of the system's
    // choosing on the same address (an unbound socket would bind on every address).
    if (!listening)
        socket.bind(localAddress, 0, QAbstractSocket::DontShareAddress);
}

void QOscInterface::send(const QOscMessage& message)
{
    if (!message.isValid())
        return;
    socket.writeDatagram(message.package(), remoteAddress, remotePortNumber);
    Q_EMIT messageSent(message);
}

bool QOscInterface::acceptsSender(const QHostAddress& sender)
{
    if (anySender || sender.isEqual(remoteAddress, QHostAddress::TolerantConversion))
        return true;
    // Said once per endpoint: a peer that keeps sending must not flood the output.
    if (droppedDatagrams++ == 0) {
        qDebug("OSC datagrams from %s are dropped: the connection accepts its remote host %s only",
               qUtf8Printable(sender.toString()), qUtf8Printable(remoteAddr()));
    }
    return false;
}

void QOscInterface::readDatagrams()
{
    while (socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket.receiveDatagram();
        if (datagram.isValid() && acceptsSender(datagram.senderAddress()))
            handOnLater(datagram.data());
    }
}

// The signal goes out from an event posted to this endpoint, not from the socket's
// readyRead: a slot that runs a modal dialog then holds back neither the socket nor the
// next datagrams, which the dialog's event loop hands on in turn. The events of a
// deleted endpoint go with it.
void QOscInterface::handOnLater(const QByteArray& packet)
{
    if (QOscBundle::isBundle(packet)) {
        QOscBundle bundle;
        if (QOscBundle::read(packet, bundle))
            QMetaObject::invokeMethod(
                this, [this, bundle] { Q_EMIT bundleReceived(bundle); }, Qt::QueuedConnection);
        return;
    }
    QOscMessage message;
    if (QOscMessage::read(packet, message) && message.isValid())
        QMetaObject::invokeMethod(
            this, [this, message] { Q_EMIT messageReceived(message); }, Qt::QueuedConnection);
}

QString QOscInterface::defaultLocalAddr()
{
    for (const QNetworkInterface& network : QNetworkInterface::allInterfaces()) {
        const auto flags = network.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : network.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !entry.broadcast().isNull()
                && !address.toString().startsWith(QLatin1String("169.254.")))
                return address.toString();
        }
    }
    return QStringLiteral("127.0.0.1");
}
