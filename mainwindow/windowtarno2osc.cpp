// The OSC connections of the window: made, found, edited, written to and read from
// "MyOSCConnections.xml", and the messages the command sendOscMessage and the connection
// test send. GUI thread.
#include "mainwindow/windowtarno2.h"

#include "app/custommessagebox.h"
#include "app/messagelog.h"
#include "commands/commandcall.h"
#include "platform/osc/qoscmessage.h"
#include "preferences/dialogpreferences.h"
#include "remote/myoscconnection.h"
#include "remote/oscconnectionsfile.h"
#include "remote/oscmonitor.h"
#include "remote/oscports.h"
#include "script/myscriptaction.h"

namespace {

// The warning of a receive port held by another socket, naming the holder when known.
void warnPortAlreadyUsed(QWidget* parent, const QString& description)
{
    // The description is empty when the port check found no holder but the bind still failed; the
    // general text stands in then.
    showNonModalWarningBox(parent, QStringLiteral("Port already used"),
                           QStringLiteral("The OSC Receive Port selected is already used!\n")
                               + (description.isEmpty() ? QStringLiteral("There is already an OSC connection (or an "
                                                                         "application) using the same Receive Port!")
                                                        : description));
}

// One value of sendOscMessage: argument j, typed by the word after it when that is a type
// word. Returns how many arguments it took.
int appendTypedValue(QOscMessage& message, const CommandCall& call, int j)
{
    // The word after the value is looked at only when there is one. A text that equals a type word
    // is taken as the type of the value before it, so to send "a" and then "s" as texts the call
    // needs a s s s.
    const QByteArray type = j + 1 < call.count() ? call.bytes(j + 1) : QByteArray();
    if (type == "i" || type == "int") {
        message.append(QOscValue::int32(call.integer(j)));
        return 2;
    }
    if (type == "f" || type == "float") {
        message.append(QOscValue::float32(call.number(j)));
        return 2;
    }
    if (type == "s" || type == "string") {
        message.append(QOscValue::string(call.text(j)));
        return 2;
    }
    // Without a type word the call's own parsing decides: a number goes out as float32, even a
    // whole one such as 5, which needs "i" after it to be sent as int32.
    message.append(call.action().isNumber[j] ? QOscValue::float32(call.number(j)) : QOscValue::string(call.text(j)));
    return 1;
}

} // namespace

// Returns null only for a name already in the list, and then nothing is created. Both flags are
// only ever set to true here, so the caller must pass them in as false.
MyOscConnection* WindowTarno2::addOscConnection(const QString& name, const QString& remoteAddress, int localPort,
                                                quint16 remotePort, bool& nameExists, bool& portInUse)
{
    if (findOscConnection(name)) {
        nameExists = true;
        return nullptr;
    }
    auto* connection = new MyOscConnection(this);
    QString description;
    // Asked before this connection is given the port, so that the answer is about other holders.
    if (isLocalPortInUse(quint16(localPort), description))
        portInUse = true;
    connection->name = name;
    connection->setRemoteAddr(remoteAddress);
    connection->setRemotePort(remotePort);
    connection->setLocalPort(quint16(localPort));
    // A bind that did not take counts as a port in use: the port check may not see every
    // holder (a process of another user).
    if (!connection->active)
        portInUse = true;
    // The connection stays in the list with its settings, only inactive, so a caller can get a
    // valid pointer together with portInUse set.
    if (portInUse) {
        qDebug("OSC connection port already used: %d", localPort);
        connection->setActive(false);
    }
    // Wired whatever its state: the dispatcher serves active connections only, so one
    // that becomes active by a later edit is heard from then on.
    connect(connection, &QOscInterface::messageReceived, this, &WindowTarno2::dispatchOscMessage);
    connect(connection, &QOscInterface::bundleReceived, this, &WindowTarno2::dispatchOscBundle);
    oscConnections.push_back(connection);
    return connection;
}

MyOscConnection* WindowTarno2::findOscConnection(const QString& name) const
{
    for (MyOscConnection* connection : oscConnections) {
        if (connection->name == name)
            return connection;
    }
    return nullptr;
}

// Activates first, so that the new settings are applied to an active connection; the result tells
// whether it is still active after them. The name is not compared with the others here, and
// findOscConnection returns the first match, so the caller must keep names distinct.
bool WindowTarno2::editOscConnection(MyOscConnection* connection, const QString& name, quint16 localPort,
                                     const QString& remoteAddress, quint16 remotePort)
{
    connection->setActive(true);
    connection->name = name;
    connection->setRemoteAddr(remoteAddress);
    connection->setLocalPort(localPort);
    connection->setRemotePort(remotePort);
    return connection->active;
}

void WindowTarno2::sendOscMessage(const QString& connectionName, const QString& address, const CommandCall& call)
{
    MyOscConnection* connection = findOscConnection(connectionName);
    // With the message display off, an unknown name drops the message without a trace.
    if (!connection) {
        if (showOscMessages) {
            qDebug("OSC connection not found: %s", qUtf8Printable(connectionName));
            logMessageFiltered(QStringLiteral("OSC connection not found: ") + connectionName, true);
        }
        return;
    }
    QOscMessage message(address);
    // Values start at argument 2, and each step is the count appendTypedValue took. With 5 and "i"
    // at 2 and 3 and a lone 0.5 at 4, j goes 2, 4, 5 and two values are sent.
    for (int j = 2; j < call.count();)
        j += appendTypedValue(message, call, j);
    connection->send(message);
    logOscMessage(connection, true, message);
}

void WindowTarno2::testOscConnection(MyOscConnection* connection)
{
    showErrorConsole(true);
    qDebug("Testing OSC communication");
    logMessage(QStringLiteral("Testing OSC communication"));
    // Without a connection the console still opens with the heading line, but nothing is sent.
    if (!connection)
        return;
    QOscMessage message(QStringLiteral("/ping"));
    message.append(QOscValue::string(QStringLiteral("12345")));
    connection->send(message);
    // logOscMessage writes nothing while the display is off, so it is switched on for this one
    // line and then put back as the user had it.
    const bool wasShowing = showOscMessages;
    showOscMessages = true;
    logOscMessage(connection, true, message);
    showOscMessages = wasShowing;
}

void WindowTarno2::updateOSCPreferences()
{
    if (preferencesDialog)
        preferencesDialog->fillOscConnectionTable();
}

void WindowTarno2::logOscMessage(MyOscConnection* connection, bool outgoing, const QOscMessage& message)
{
    if (showOscMessages)
        logMessageFiltered(oscMessageLine(connection, outgoing, message, hideAddress), false);
}

// --- "MyOSCConnections.xml" ---

bool WindowTarno2::writeOscConnections(const QString& path)
{
    OscConnectionsFile file;
    // What the last successful read kept beside the connections goes back into the file, as
    // otherAttributes does for each connection.
    file.extras = oscConnectionsFileExtras;
    // Inactive connections are written too, but their state is not: the next read decides it anew
    // from whether the port can be had.
    for (MyOscConnection* connection : oscConnections) {
        OscConnectionRecord record;
        record.name = connection->name;
        record.remoteAddress = connection->remoteAddr();
        record.localPort = connection->localPort();
        record.remotePort = connection->remotePort();
        record.allowAnySender = connection->acceptsAnySender();
        record.allowPrivilegedCommands = connection->allowPrivilegedCommands;
        record.otherAttributes = connection->otherAttributes;
        file.connections.push_back(record);
    }
    if (writeOscConnectionsFile(path, file))
        return true;
    qDebug("Error saving OSC connections file %s", qUtf8Printable(path));
    return false;
}

bool WindowTarno2::readOscConnections(const QString& path)
{
    OscConnectionsFile file;
    const XmlFileState state = readOscConnectionsFile(path, file);
    // Set before the early return, because the result false alone does not tell a damaged file
    // from one that could not be read for another reason.
    oscConnectionsFileDamaged = state == XmlFileState::Damaged;
    if (state != XmlFileState::Parsed)
        return false;
    oscConnectionsFileExtras = file.extras;
    // Records are added to the connections already there. Reading the same file twice changes none
    // of them, as each name is then found and its record skipped.
    for (const OscConnectionRecord& record : file.connections) {
        // Fresh for each record: a flag left true by one taken port would otherwise switch off all
        // the connections after it.
        bool nameExists = false;
        bool portInUse = false;
        MyOscConnection* connection = addOscConnection(record.name, record.remoteAddress, record.localPort,
                                                       quint16(record.remotePort), nameExists, portInUse);
        if (!connection)
            continue; // the first of two of the same name stays
        // These are not arguments of addOscConnection, so they are set afterwards, also on a
        // connection left inactive by a taken port.
        connection->setAcceptAnySender(record.allowAnySender);
        connection->allowPrivilegedCommands = record.allowPrivilegedCommands;
        connection->otherAttributes = record.otherAttributes;
        if (portInUse) {
            // addOscConnection reports only that the port is taken, so the holder's description is
            // asked for again.
            QString description;
            isLocalPortInUse(quint16(record.localPort), description);
            warnPortAlreadyUsed(this, description);
        }
    }
    return true;
}
