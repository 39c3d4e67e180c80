#pragma once

#include "platform/osc/qoscbundle.h"
#include "platform/osc/qoscmessage.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QUdpSocket>

// One OSC endpoint over UDP: it listens on a local address and port and sends to a
// remote address and port. The socket binds exclusively (a port another socket holds is
// refused, not shared) and only on the local address: 127.0.0.1 unless the remote is
// another machine, when it is the address of this machine's network. Datagrams whose
// sender is not the remote host are dropped unless the endpoint accepts any sender.
// Each datagram taken is signalled from an event of its own, in the order they came, so
// a slot that runs a modal dialog does not keep the next ones waiting until it closes.
// Replies and every other send go to the configured remote only. GUI thread.
class QOscInterface : public QObject {
    Q_OBJECT

public:
    // Binds at once to a port the system chooses, on 127.0.0.1.
    explicit QOscInterface(QObject* parent = nullptr);

    // The remote as a numeric IPv4 or IPv6 address; any other text gives the null
    // address (read back as the empty text). A change moves the local address with it
    // (see the class comment) and rebinds there.
    QString remoteAddr() const;
    void setRemoteAddr(const QString& address);
    quint16 remotePort() const { return remotePortNumber; }
    void setRemotePort(quint16 port) { remotePortNumber = port; }
    QString localAddr() const { return localAddress.toString(); }
    // The port the socket is bound to; 0 while it is bound to none.
    quint16 localPort() const;
    // A different port closes the socket and binds it anew; isListening tells whether
    // that bind took (when it did not, the socket sends from a port the system chose).
    void setLocalPort(quint16 port);
    bool isListening() const { return listening; }

    // Datagrams from any host are taken, not only from the remote host.
    bool acceptsAnySender() const { return anySender; }
    void setAcceptAnySender(bool accept) { anySender = accept; }
    // How many datagrams were dropped for their sender.
    int droppedDatagramCount() const { return droppedDatagrams; }

    // A valid message goes out as one datagram to the remote, then messageSent; an
    // invalid one is dropped.
    void send(const QOscMessage& message);

    // The first IPv4 address of a network interface that is up, not the loopback and has
    // a broadcast address, leaving out "169.254." addresses; else "127.0.0.1".
    static QString defaultLocalAddr();

Q_SIGNALS:
    void messageReceived(const QOscMessage& message);
    void bundleReceived(const QOscBundle& bundle);
    void messageSent(const QOscMessage& message);
    void localAddrChanged();

private:
    void bind(quint16 port);
    void readDatagrams();
    void handOnLater(const QByteArray& packet);
    bool acceptsSender(const QHostAddress& sender);

    QUdpSocket socket;
    QHostAddress remoteAddress{QHostAddress::LocalHost};
    quint16 remotePortNumber = 0;
    QHostAddress localAddress{QHostAddress::LocalHost};
    bool listening = false;
    bool anySender = false;
    int droppedDatagrams = 0;
};
