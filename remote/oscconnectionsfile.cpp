/*
 * Converts between the XML file of OSC connections and an OscConnectionsFile. Reading walks the
 * list's elements with a single record, so values carry over from one element to the next, and
 * hands over the result only once the document has parsed. Attributes and elements it does not
 * know, and elements with a refused port, go into the extras. Writing builds a fresh document, the
 * connections first and the extras behind them.
 */
#include "remote/oscconnectionsfile.h"

#include "app/messagelog.h"
#include "files/xmlfile.h"

namespace {

const char* const listName = "oscConnections";
const char* const connectionName = "oscConnection";

// The port attribute read into port (which keeps its value when it is absent); false,
// logged, for one that is no number or no 16-bit port.
bool readPort(const QString& path, const XmlNode* element, const char* name, int32_t& port)
{
    // Reading into a copy keeps a refused value, such as 70000, out of port, so the next element
    // still inherits the last good one.
    int32_t read = port;
    if (!readXmlNumber(path, element, name, read))
        return false;
    if (read < 0 || read > 65535) {
        logMessage(QStringLiteral("%1: %2=\"%3\" is no UDP port (0 to 65535); the OSC connection is left out")
                       .arg(path, QString::fromLatin1(name))
                       .arg(read),
                   true);
        return false;
    }
    port = read;
    return true;
}

// The next record from the element, starting from the previous one's values.
bool readConnection(const QString& path, const XmlNode* element, OscConnectionRecord& record)
{
    // The record is changed even when a port is refused further down: the next element then
    // inherits this one's name, address and any good port.
    readXmlText(element, "connectionName", record.name);
    readXmlText(element, "remoteAddress", record.remoteAddress);
    // Both ports are read, so each fault is logged.
    const bool localPortRead = readPort(path, element, "localPort", record.localPort);
    const bool remotePortRead = readPort(path, element, "remotePort", record.remotePort);
    // The record is reused from element to element, so without this reset an element lacking the
    // attributes would take over its predecessor's permissions.
    record.allowAnySender = false;
    record.allowPrivilegedCommands = false;
    readXmlFlag(path, element, "allowAnySender", record.allowAnySender);
    readXmlFlag(path, element, "allowPrivilegedCommands", record.allowPrivilegedCommands);
    // This list must name every attribute that has a field of its own. One left out would be kept
    // here too, and written twice.
    record.otherAttributes = unknownXmlAttributes(element, {"connectionName", "remoteAddress", "localPort",
                                                            "remotePort", "allowAnySender", "allowPrivilegedCommands"});
    return localPortRead && remotePortRead;
}

} // namespace

XmlFileState readOscConnectionsFile(const QString& path, OscConnectionsFile& file)
{
    XmlDocument document;
    std::vector<char> buffer;
    const XmlFileState state = readXmlFile(path.toStdString(), buffer, document, configurationFileBytes);
    if (state != XmlFileState::Parsed)
        return state;
    const XmlNode* root = rootElement(document);
    if (!root)
        return XmlFileState::NotFoundOrEmpty;
    // Starts empty, so the caller's earlier connections and extras are replaced as a whole, not
    // added to.
    OscConnectionsFile read;
    read.extras.rootAttributes = unknownXmlAttributes(root, {"version", "type"});
    read.extras.rootElements = unknownXmlElements(root, {listName});
    // A root without the list element still counts as parsed and gives no connections.
    if (const XmlNode* list = root->first_node(listName)) {
        read.extras.listAttributes = unknownXmlAttributes(list, {});
        read.extras.listElements = unknownXmlElements(list, {connectionName});
        OscConnectionRecord record;
        for (const XmlNode* element = list->first_node(connectionName); element;
             element = element->next_sibling(connectionName)) {
            if (readConnection(path, element, record))
                read.connections.push_back(record);
            else
                read.extras.listElements.push_back(XmlElementCopy::of(element));
        }
    }
    file = std::move(read);
    return XmlFileState::Parsed;
}

bool writeOscConnectionsFile(const QString& path, const OscConnectionsFile& file)
{
    XmlDocument document;
    XmlNode* root = appendCadenzioRoot(document, "OSC Connections File");
    appendXmlAttributes(document, root, file.extras.rootAttributes);
    XmlNode* list = appendElement(document, root, listName);
    appendXmlAttributes(document, list, file.extras.listAttributes);
    for (const OscConnectionRecord& record : file.connections) {
        XmlNode* element = appendElement(document, list, connectionName);
        setXmlAttribute(document, element, "connectionName", record.name);
        setXmlAttribute(document, element, "remoteAddress", record.remoteAddress);
        setXmlAttribute(document, element, "localPort", int(record.localPort));
        setXmlAttribute(document, element, "remotePort", int(record.remotePort));
        // Both permissions are written even when off, as 0, and as 1 when on.
        setXmlAttribute(document, element, "allowAnySender", int(record.allowAnySender));
        setXmlAttribute(document, element, "allowPrivilegedCommands", int(record.allowPrivilegedCommands));
        appendXmlAttributes(document, element, record.otherAttributes);
    }
    // Refused elements come back behind the good ones: a list A, B, C with a bad port in B is
    // written as A, C, B. C loses nothing by this, as its inherited values are now written out in
    // full.
    for (const XmlElementCopy& copy : file.extras.listElements)
        copy.appendTo(document, list);
    for (const XmlElementCopy& copy : file.extras.rootElements)
        copy.appendTo(document, root);
    return writeXmlFile(path, document);
}
