#pragma once

#include "app/filehelpers.h"
#include "files/xmlelementcopy.h"

#include <QString>

#include <cstdint>
#include <vector>

// "MyScriptWidgets.xml": the script buttons of the configuration folder (the global ones)
// or of a song's folder (the song's own). Root "Cadenzio" of type "ScriptWidgets file",
// one "ScriptButtons" element, one "ScriptButton" element per button. Any thread; the
// window turns the records into buttons.

// One ScriptButton element.
struct ScriptButtonRecord {
    QString buttonLabel;
    QString filename; // a script file (relative: in the scripts folder) or a command word
    QString arguments;
    int32_t position = 0; // 0 top, 1 middle, 2 bottom
    QString description;
    QString oscAddress;
    QString buttonColor;                                    // six hex digits, or empty
    std::vector<XmlElementCopy::Attribute> otherAttributes; // not read by this build, kept
};

// The file's content; what this build does not read is kept for the writer.
struct ScriptWidgetsContent {
    std::vector<ScriptButtonRecord> buttons;
    std::vector<XmlElementCopy> otherRootElements;    // root children beside "ScriptButtons"
    std::vector<XmlElementCopy> otherButtonsElements; // "ScriptButtons" children of other names
};

// Reads the file's buttons in document order. An element without "filename" is skipped;
// every other missing attribute takes its empty value (position 0), never the previous
// element's. A damaged or oversized file is logged by the XML reader and gives Damaged
// with content empty.
XmlFileState readScriptWidgetsFile(const QString& path, ScriptWidgetsContent& content);

// Adds the attributes of one ScriptButton element in the file's order, then the kept ones.
void writeScriptButtonAttributes(XmlDocument& document, XmlNode* element, const ScriptButtonRecord& record);

// Writes the file through a temporary file renamed over it; false (logged) when it could
// not be written, the earlier file then whole.
bool writeScriptWidgetsFile(const QString& path, const ScriptWidgetsContent& content);

// Whether the file holds at least one button (a song's buttons run its scripts).
bool scriptWidgetsFileHasButtons(const QString& path);
