#include "remote/dialognewoscconnection.h"

#include "remote/myoscconnection.h"

#include "ui_dialognewoscconnection.h"

DialogNewOSCConnection::DialogNewOSCConnection(QWidget* parent, MyOscConnection* connection)
    : MyQDialog(parent)
    , ui(std::make_unique<Ui::DialogNewOSCConnection>())
{
    ui->setupUi(this);
    setAlwaysOnTop(true);
    if (!connection) {
        ui->lineEditLocalAddress->setText(QOscInterface::defaultLocalAddr());
        return;
    }
    setConnectionName(connection->name);
    ui->lineEditLocalAddress->setText(connection->localAddr());
    setLocalPort(connection->localPort());
    setRemoteAddress(connection->remoteAddr());
    setRemotePort(connection->remotePort());
}

DialogNewOSCConnection::~DialogNewOSCConnection() = default;

QString DialogNewOSCConnection::connectionName() const
{
    return ui->lineEditName->text();
}

int DialogNewOSCConnection::localPort() const
{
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
