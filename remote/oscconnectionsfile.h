#pragma once

#include "app/filehelpers.h"
#include "files/xmlelementcopy.h"

#include <QString>

#include <cstdint>
#include <vector>

// "MyOSCConnections.xml" in the user folder: one element per OSC connection with its
// name, remote address and two ports, in the order of the main window's list. Besides
// those, each connection stores whether it takes datagrams from any host and whether its
// peer may run programs, load scripts or QML and write files; both are off when absent,
// so older files read as they did. What this build does not know is kept and written
// back. GUI thread.

struct OscConnectionRecord {
    QString name;
    QString remoteAddress;
    int32_t localPort = 0;  // the receive port, 0 .. 65535
    int32_t remotePort = 0; // the send port, 0 .. 65535
    bool allowAnySender = false;
    bool allowPrivilegedCommands = false;
    std::vector<XmlElementCopy::Attribute> otherAttributes;
};

// What the file holds beside the connections, put back when it is written.
struct OscConnectionsFileExtras {
    std::vector<XmlElementCopy::Attribute> rootAttributes;
    std::vector<XmlElementCopy> rootElements;
    std::vector<XmlElementCopy::Attribute> listAttributes;
    std::vector<XmlElementCopy> listElements;
};

struct OscConnectionsFile {
    std::vector<OscConnectionRecord> connections;
    OscConnectionsFileExtras extras;
};

// Reads the connections in file order. The root is the first element whatever its name.
// A name, address or port that an element lacks keeps the previous element's (the first
// takes the empty text and 0); the two permissions do not carry over. An element whose
// port is no number or lies outside 0 .. 65535 is logged and kept aside in the extras,
// written back as it was; the others are still read. A missing, empty or damaged file
// leaves file as it was.
XmlFileState readOscConnectionsFile(const QString& path, OscConnectionsFile& file);

// Writes the file through a temporary file renamed over path; false, logged, on failure.
bool writeOscConnectionsFile(const QString& path, const OscConnectionsFile& file);
