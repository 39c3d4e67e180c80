#pragma once

#include "app/myqdialog.h"

#include <QString>

#include <memory>

class MyOscConnection;
namespace Ui {
class DialogNewOSCConnection;
}

// The form of one OSC connection: name, receive port, send port and remote address, with
// the local address shown for information (the connection chooses it), and the two
// permissions of its peer, both off for a new connection. It only holds the fields;
// whoever opens it checks and applies them. Always on top; run with exec. GUI thread.
class DialogNewOSCConnection : public MyQDialog {
    Q_OBJECT

public:
    // Filled from the connection; without one only the local address is filled, with the
    // machine's default local address.
    DialogNewOSCConnection(QWidget* parent, MyOscConnection* connection);
    ~DialogNewOSCConnection() override;

    QString connectionName() const;
    // The port fields as decimal integers, 0 when they are none; a number above 65535
    // comes back as typed.
    int localPort() const;
    QString remoteAddress() const;
    int remotePort() const;

    void setConnectionName(const QString& name);
    void setLocalPort(int port);
    void setRemoteAddress(const QString& address);
    void setRemotePort(int port);
    bool allowAnySender() const;
    bool allowPrivilegedCommands() const;
    void setAllowAnySender(bool allow);
    void setAllowPrivilegedCommands(bool allow);

    // What each permission lets the peer do, for every place that shows it.
    static QString anySenderToolTip();
    static QString privilegedCommandsToolTip();

private:
    std::unique_ptr<Ui::DialogNewOSCConnection> ui;
};
