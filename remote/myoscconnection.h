#pragma once

#include "files/xmlelementcopy.h"
#include "platform/osc/qoscinterface.h"

#include <QString>

#include <vector>

// One named OSC connection of "MyOSCConnections.xml", owned by the main window's list.
// Only an active connection's messages reach the dispatcher: one whose receive port was
// free when it was made or last edited. It keeps reporting, saving and showing the port
// the user asked for even while another socket holds it. GUI thread.
class MyOscConnection : public QOscInterface {
    Q_OBJECT

public:
    explicit MyOscConnection(QObject* parent = nullptr);

    // The socket's port while active (it becomes the port asked for); the port asked for
    // otherwise.
    quint16 localPort();
    // Asks for the receive port; a bind that does not take makes the connection inactive.
    // Never makes it active.
    void setLocalPort(quint16 port);
    void setActive(bool flag) { active = flag; }

    QString name;
    bool active = true;
    quint16 requestedLocalPort = 0;
    // Commands that run programs, load scripts or QML, or write files or settings are
    // taken from this connection's peer only when this is set (it is off by default).
    bool allowPrivilegedCommands = false;
    // Attributes of its file element that this build does not read, written back.
    std::vector<XmlElementCopy::Attribute> otherAttributes;
};
