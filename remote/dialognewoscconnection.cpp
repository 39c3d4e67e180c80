/*
 * Puts the settings of one OSC connection into form widgets and reads them back from there. The
 * widgets are the one place the values are kept: setters write to them, getters read them at the
 * time of the call, so text edited by the user is seen at once. The constructor copies from the
 * connection a single time and keeps no pointer to it, so later changes on either side don't reach
 * the other.
 */
#include "remote/dialognewoscconnection.h"

#include "remote/myoscconnection.h"

#include "ui_dialognewoscconnection.h"

DialogNewOSCConnection::DialogNewOSCConnection(QWidget* parent, MyOscConnection* connection)
    : MyQDialog(parent)
    , ui(std::make_unique<Ui::DialogNewOSCConnection>())
{
    // Creates the widgets behind ui, so it must come before the first use of ui and before the
    // setters called below.
    ui->setupUi(this);
    setAlwaysOnTop(true);
    ui->checkBoxAllowAnySender->setToolTip(anySenderToolTip());
    ui->checkBoxAllowPrivilegedCommands->setToolTip(privilegedCommandsToolTip());
    // Without a connection the constructor ends here, before the pointer is used; the other fields
    // keep what the form gives them.
    if (!connection) {
        ui->lineEditLocalAddress->setText(QOscInterface::defaultLocalAddr());
        return;
    }
    setConnectionName(connection->name);
    ui->lineEditLocalAddress->setText(connection->localAddr());
    setLocalPort(connection->localPort());
    setRemoteAddress(connection->remoteAddr());
    setRemotePort(connection->remotePort());
    setAllowAnySender(connection->acceptsAnySender());
    setAllowPrivilegedCommands(connection->allowPrivilegedCommands);
}

// Defined here, where the generated header makes the Ui class complete: unique_ptr can't delete
// the type that the class header merely forward-declares.
DialogNewOSCConnection::~DialogNewOSCConnection() = default;

QString DialogNewOSCConnection::connectionName() const
{
    return ui->lineEditName->text();
}

int DialogNewOSCConnection::localPort() const
{
    // "9000" gives 9000, while "" and "abc" both give 0, so a caller can't tell those from a typed
    // 0.
    return ui->lineEditReceivePort->text().toInt();
}

QString DialogNewOSCConnection::remoteAddress() const
{
    return ui->lineEditRemoteAddress->text();
}

int DialogNewOSCConnection::remotePort() const
{
    return ui->lineEditSendPort->text().toInt();
}

void DialogNewOSCConnection::setConnectionName(const QString& name)
{
    ui->lineEditName->setText(name);
}

void DialogNewOSCConnection::setLocalPort(int port)
{
    ui->lineEditReceivePort->setText(QString::number(port));
}

void DialogNewOSCConnection::setRemoteAddress(const QString& address)
{
    ui->lineEditRemoteAddress->setText(address);
}

void DialogNewOSCConnection::setRemotePort(int port)
{
    ui->lineEditSendPort->setText(QString::number(port));
}

bool DialogNewOSCConnection::allowAnySender() const
{
    return ui->checkBoxAllowAnySender->isChecked();
}

bool DialogNewOSCConnection::allowPrivilegedCommands() const
{
    return ui->checkBoxAllowPrivilegedCommands->isChecked();
}

void DialogNewOSCConnection::setAllowAnySender(bool allow)
{
    ui->checkBoxAllowAnySender->setChecked(allow);
}

void DialogNewOSCConnection::setAllowPrivilegedCommands(bool allow)
{
    ui->checkBoxAllowPrivilegedCommands->setChecked(allow);
}

QString DialogNewOSCConnection::anySenderToolTip()
{
    return tr("Messages from any address and port are accepted.\n"
              "Off: only messages sent from the Remote Address are accepted.");
}

QString DialogNewOSCConnection::privilegedCommandsToolTip()
{
    return tr("The peer may run programs; load or name scripts, QML interfaces, songs or chains;\n"
              "write files or settings; send raw bytes to devices; restart the audio driver.\n"
              "Off: such commands are refused.");
}
