/*
 * Tells script links from other assignments by their id range, scans a song's configuration for
 * anything that leads to a script, and turns a matched assignment into a queue entry. Both kinds
 * of id end up in isScriptLinkId, which works on registry ids. The scan stops at the first element
 * that answers the question.
 */
#include "commands/scriptlinks.h"

#include "app/filehelpers.h"
#include "files/xmlfile.h"

#include <vector>

namespace {

bool namesScript(const XmlNode* assignment)
{
    return !xmlAttributeText(assignment->first_attribute("midiLearnScriptName")).isEmpty();
}

bool keysScriptLink(const XmlNode* userKey)
{
    bool isNumber = false;
    // Text that is no number gives 0 and clears isNumber.
    const int32_t id = xmlAttributeText(userKey->first_attribute("shortcutId")).toInt(&isNumber);
    return isNumber && isScriptLinkId(id);
}

template <typename Test>
bool anyChildNamed(const XmlNode* parent, const char* name, Test test)
{
    for (const XmlNode* child = parent->first_node(name); child; child = child->next_sibling(name)) {
        if (test(child))
            return true;
    }
    return false;
}

} // namespace

bool isScriptLinkId(int32_t shortcutId)
{
    // Both ends pass, so the test covers 2048 ids although at most 2047 are given out.
    return shortcutId >= firstScriptLinkId && shortcutId <= lastScriptLinkId;
}

bool isScriptLink(const MidiAssignment& assignment)
{
    // An assignment stores its command's id raised by commandEventBase, so the base comes off
    // before the range test.
    return isScriptLinkId(assignment.eventId - commandEventBase);
}

// The elements the song's links and keys are read from when it opens.
bool songConfigurationReachesScripts(const QString& path)
{
    XmlDocument document;
    // rapidxml nodes point into the parsed text, so the buffer stays in scope for as long as nodes
    // are read.
    std::vector<char> buffer;
    if (readXmlFile(path.toStdString(), buffer, document, configurationFileBytes) != XmlFileState::Parsed)
        return false;
    const XmlNode* root = rootElement(document);
    const XmlNode* shortcuts = root ? root->first_node("SongSpecificShortcuts") : nullptr;
    return shortcuts
           && (anyChildNamed(shortcuts, "MidiAssigned", namesScript)
               || anyChildNamed(shortcuts, "UserShortcut", keysScriptLink));
}

void forgetLearnedEvent(MidiAssignment& assignment)
{
    // The event id, script and toggle state are left alone, so the assignment still names its
    // command.
    assignment.device = 0;
    assignment.msg = 0;
    assignment.status = 0;
    assignment.channel = 0;
    assignment.data1 = 0;
    assignment.value = 0.0f;
}

ControllerEvent controllerEventOf(const MidiAssignment& assignment)
{
    ControllerEvent event;
    event.id = assignment.eventId;
    event.device = assignment.device;
    event.message = assignment.msg;
    event.status = assignment.status;
    event.channel = assignment.channel;
    event.data1 = assignment.data1;
    event.value = assignment.value;
    event.toggleState = uint8_t(assignment.toggleState);
    event.text = QString::fromUtf8(assignment.scriptId);
    return event;
}
