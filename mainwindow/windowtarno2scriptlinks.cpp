// The learned assignments of the window (midiAssignments), the script links among them
// with their registry entries and resident scripts, the user keys, and where both are
// stored: the "Preferences" element of MyConf.xml and the song's "songConf.xml".
#include "mainwindow/windowtarno2.h"

#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "app/modalloops.h"
#include "commands/myqshortcut.h"
#include "commands/scriptlinks.h"
#include "commands/shortcutentry.h"
#include "files/xmlfile.h"
#include "midi/mididevicelookups.h"
#include "midi/midilearn.h"
#include "midi/midilearnflow.h"
#include "model/enginelocks.h"
#include "model/learnedlists.h"
#include "model/songpaths.h"
#include "remote/interfacefolders.h"
#include "script/myscript.h"
#include "script/dialoglinkscripttomidievent.h"
#include "script/dialogmanagescripts.h"
#include "script/myscriptengine.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

// --- The list of learned assignments ---

// The MIDI input thread walks the list under engineMutex: every change is made on a copy
// that is swapped in under the lock, so the thread always finds a whole list.
void WindowTarno2::replaceMidiAssignments(std::vector<MidiAssignment> assignments)
{
    QMutexLocker locker(&engineMutex);
    midiAssignments.swap(assignments);
}

void WindowTarno2::appendLearnedAssignment(const MidiAssignment& assignment)
{
    appendAssignment(midiAssignments, assignment);
}

void WindowTarno2::addLearnedAssignment(const MidiAssignment& assignment)
{
    appendLearnedAssignment(assignment);
    if (&assignment == &midiLearnCapture)
        midiLearnCapture.scope = MidiAssignment::generalScope;
}

MidiAssignment* WindowTarno2::scriptLinkAt(int n)
{
    return n >= 0 && size_t(n) < midiAssignments.size() ? &midiAssignments[size_t(n)] : nullptr;
}

const MidiAssignment* WindowTarno2::scriptLinkWithEventId(int32_t eventId) const
{
    const auto found = std::find_if(midiAssignments.begin(), midiAssignments.end(),
                                    [eventId](const MidiAssignment& link) { return link.eventId == eventId; });
    return found == midiAssignments.end() ? nullptr : &*found;
}

bool WindowTarno2::findScriptLinkForShortcut(int32_t commandId, int32_t interfaceKey, MidiAssignment*& result,
                                             int32_t contextMask)
{
    for (MidiAssignment& link : midiAssignments) {
        if (link.eventId == commandId + commandEventBase && (link.scope & contextMask) != 0
            && (interfaceKey == 0 || link.interfacePathId == interfaceKey)) {
            result = &link;
            return true;
        }
    }
    result = nullptr;
    return false;
}

// --- Script links ---

int32_t WindowTarno2::freeScriptLinkId() const
{
    for (int32_t k = 0; k < maxScriptLinks; ++k) {
        if (!findShortcutById(firstScriptLinkId + k))
            return firstScriptLinkId + k;
    }
    return -1;
}

ShortcutEntry* WindowTarno2::makeScriptLinkEntry(const QString& name, int32_t id, bool songSpecific)
{
    auto* entry = new ShortcutEntry(name, id, QKeySequence(), this, SLOT(executeScriptShortcut(int)), id, true);
    entry->songSpecific = songSpecific;
    return entry;
}

// The id is taken before the script is loaded, so that no script stays loaded for a link
// that cannot be made.
void WindowTarno2::linkScriptToMidiOrKeyboard(MidiAssignment& record, int contextFlags, const QString& linkName,
                                              const QKeySequence& key)
{
    if (record.scriptName.isEmpty())
        return;
    const int32_t id = freeScriptLinkId();
    if (id < 0)
        return;
    ShortcutEntry* entry = makeScriptLinkEntry(linkName, id, record.songSpecific);
    record.scriptId =
        scriptEngine
            .loadLinkedScript(QString::fromUtf8(record.scriptName), QString::fromUtf8(record.scriptArguments),
                              record.useMidiEventAsArguments, contextFlags, {QStringLiteral("Script link")}, entry)
            .toUtf8();
    if (record.scriptId.isEmpty()) {
        delete entry;
        return;
    }
    entry->activeKey = key;
    entry->applyKey();
    record.eventId = id + commandEventBase;
    if (record.learned)
        record.mappedName = QByteArray::fromStdString(midiDeviceText(record.device, record.channel + 1));
    else
        forgetLearnedEvent(record);
    record.scope = contextFlags;
    appendLearnedAssignment(record);
    if (&record == &midiLearnCapture)
        midiLearnCapture.scope = MidiAssignment::generalScope;
    registerShortcut(entry);
    if (manageScriptsDialog)
        manageScriptsDialog->refreshLinkTable();
}

void WindowTarno2::showLinkScriptDialog(int contextFlags, bool interactive)
{
    DialogLinkScriptToMidiEvent dialog(contextFlags, this, &midiLearnCapture);
    if (interactive) {
        if (runModal(dialog) != QDialog::Accepted)
            return;
    } else {
        dialog.on_pushButtonMidiLearn_clicked();
        if (!dialog.learnedByMidi)
            return;
        dialog.on_buttonBox_accepted();
    }
    linkScriptToMidiOrKeyboard(midiLearnCapture, contextFlags, dialog.linkEntry.name, dialog.linkEntry.activeKey);
    saveConfAfterLearn();
}

void WindowTarno2::on_actionLink_Script_to_Midi_event_triggered()
{
    {
        // The MIDI input thread reads the capture record under the lock.
        const QMutexLocker locker(&engineMutex);
        midiLearnCapture.scriptName.clear();
        midiLearnCapture.scriptArguments.clear();
        midiLearnCapture.scriptId.clear();
        midiLearnCapture.useMidiEventAsArguments = true;
        midiLearnCapture.learned = false;
        midiLearnCapture.scope = MidiAssignment::generalScope;
    }
    showLinkScriptDialog(MidiAssignment::generalScope, true);
}

// A link's entry and its key object go with it: a key left behind would run whatever
// link takes the id next.
void WindowTarno2::dropScriptLink(const MidiAssignment& link)
{
    ShortcutEntry* entry = nullptr;
    {
        QMutexLocker stepping(&scriptSteppingMutex);
        if (MyScript* script = scriptEngine.findScript(QString::fromUtf8(link.scriptId))) {
            entry = script->shortcutEntry;
            script->shortcutEntry = nullptr;
        }
    }
    if (!entry && isScriptLink(link))
        entry = findShortcutById(link.eventId - commandEventBase);
    if (!link.scriptId.isEmpty())
        scriptEngine.stopScript(QString::fromUtf8(link.scriptId));
    if (entry) {
        unregisterShortcut(entry);
        delete entry;
    }
}

void WindowTarno2::unlearnScriptLink(int n)
{
    const int size = int(midiAssignments.size());
    const int index = n < 0 ? size + n : n;
    if (index < 0 || index >= size)
        return;
    dropScriptLink(takeFromLearnedList(midiAssignments, size_t(index)));
}

// An interface id is converted by the version of the file it comes from: a song older
// than the configuration keeps the ids of its own time. One that no interface file has
// counts as lost (start-up warns).
void WindowTarno2::upgradeInterfaceOfAssignment(MidiAssignment& assignment, const QString& fileVersion)
{
    if (assignment.interfacePathId > 0
        && !upgradeInterfacePathId(interfaceFolders(), assignment.scope, assignment.interfacePathId, fileVersion))
        ++lostMidiLearnCount;
}

// The selection read replaces the one held (the song's, or the program's).
void WindowTarno2::readScriptLinks(const XmlNode* parent, bool songSpecific, const QString& fileVersion)
{
    std::vector<MidiAssignment> assignments;
    for (MidiAssignment& assignment : copyOfLearnedList(midiAssignments)) {
        if (assignment.songSpecific != songSpecific)
            assignments.push_back(std::move(assignment));
        else
            dropScriptLink(assignment);
    }
    for (const XmlNode* element = parent ? parent->first_node("MidiAssigned") : nullptr; element;
         element = element->next_sibling("MidiAssigned")) {
        MidiAssignment assignment;
        assignment.songSpecific = songSpecific;
        assignment.readXml(element, QLatin1String(songSpecific ? "songConf.xml" : "MyConf.xml"));
        upgradeInterfaceOfAssignment(assignment, fileVersion);
        resolveMidiAssignmentDevice(assignment);
        if (isScriptLink(assignment)) {
            const int32_t id = assignment.eventId - commandEventBase;
            ShortcutEntry* entry = makeScriptLinkEntry(
                QStringLiteral("Execute ") + QString::fromUtf8(assignment.scriptName), id, songSpecific);
            assignment.scriptId =
                scriptEngine
                    .loadLinkedScript(QString::fromUtf8(assignment.scriptName),
                                      QString::fromUtf8(assignment.scriptArguments), assignment.useMidiEventAsArguments,
                                      assignment.scope, {QStringLiteral("Script link")}, entry)
                    .toUtf8();
            registerShortcut(entry);
        }
        assignments.push_back(std::move(assignment));
    }
    replaceMidiAssignments(std::move(assignments));
}

// --- User keys ---

// A key from songConf.xml hides the command's own key while the song is open; the key it
// had before comes back when the song closes. A key for a command this build does not
// have (one a newer version saved) is kept for the next save of MyConf.xml.
void WindowTarno2::readUserShortcuts(const XmlNode* parent, bool songSpecific)
{
    for (const XmlNode* element = parent->first_node("UserShortcut"); element;
         element = element->next_sibling("UserShortcut")) {
        const XmlAttribute* id = element->first_attribute("shortcutId");
        const XmlAttribute* key = element->first_attribute("activeKey");
        if (!id || !key)
            continue;
        bool isNumber = false;
        const int32_t shortcutId = xmlAttributeText(id).toInt(&isNumber);
        bool applied = false;
        for (ShortcutEntry* entry : myShortcutVector) {
            if (!isNumber || entry->id != shortcutId)
                continue;
            if (songSpecific && !entry->songSpecific && !isScriptLinkId(entry->id))
                keysBeforeSongKeys.emplace_back(entry, entry->activeKey);
            entry->activeKey = QKeySequence(xmlAttributeText(key), QKeySequence::NativeText);
            entry->applyKey();
            entry->songSpecific = songSpecific;
            applied = true;
        }
        if (!applied && !songSpecific)
            confUnknownContent.unmatchedUserShortcuts.push_back(XmlElementCopy::of(element));
    }
}

// The learned assignments and the changed keys of one selection (the song's, or the
// program's), then what was read and could not be applied.
void WindowTarno2::writeScriptLinksAndUserShortcuts(XmlNode* parent, XmlDocument& document, bool songSpecific) const
{
    for (const MidiAssignment& assignment : copyOfLearnedList(midiAssignments)) {
        if (assignment.songSpecific != songSpecific)
            continue;
        // The command's name as the registry knows it now; an element of no known
        // command is written under the name it was read with.
        const ShortcutEntry* entry = findShortcutById(assignment.eventId - commandEventBase);
        assignment.writeXml(document, parent, entry ? entry->name.toUtf8() : assignment.name);
    }
    for (const ShortcutEntry* entry : myShortcutVector) {
        const QKeySequence key = songSpecific ? (entry->songSpecific ? entry->activeKey : entry->defaultKey)
                                              : programKey(entry);
        if (key != entry->defaultKey)
            entry->writeXml(appendElement(document, parent, "UserShortcut"), document, key);
    }
    if (!songSpecific) {
        for (const XmlElementCopy& element : confUnknownContent.unmatchedUserShortcuts)
            element.appendTo(document, parent);
    }
}

// While the song keys a command, the program's own key waits in keysBeforeSongKeys; it is
// the one the program's file keeps.
QKeySequence WindowTarno2::programKey(const ShortcutEntry* entry) const
{
    if (!entry->songSpecific)
        return entry->activeKey;
    const auto before = std::find_if(keysBeforeSongKeys.begin(), keysBeforeSongKeys.end(),
                                     [entry](const auto& kept) { return kept.first == entry; });
    return before == keysBeforeSongKeys.end() ? entry->defaultKey : before->second;
}

// --- The song's own file ---

bool WindowTarno2::writeSongConfiguration(const QString& songPath)
{
    const QString file = songSideFilePath(songPath, QStringLiteral("songConf.xml"));
    if (file.isEmpty())
        return true;
    XmlDocument document;
    XmlNode* root = appendCadenzioRoot(document, "Song configuration");
    writeScriptLinksAndUserShortcuts(appendElement(document, root, "SongSpecificShortcuts"), document, true);
    const QString folder = QFileInfo(inDataFolder(file)).absolutePath();
    if (!QDir().mkpath(folder)) {
        logMessage(QStringLiteral("Unable to create the song folder ") + folder, true);
        return false;
    }
    return writeXmlFile(file, document);
}

// A missing, empty or damaged file leaves the song without its own links and keys.
void WindowTarno2::readSongConfiguration(const QString& songPath)
{
    const QString file = songSideFilePath(songPath, QStringLiteral("songConf.xml"));
    if (file.isEmpty())
        return;
    XmlDocument document;
    std::vector<char> buffer;
    if (readXmlFile(file.toStdString(), buffer, document, configurationFileBytes) != XmlFileState::Parsed)
        return;
    const XmlNode* root = rootElement(document);
    const XmlNode* shortcuts = root ? root->first_node("SongSpecificShortcuts") : nullptr;
    if (!shortcuts)
        return;
    readScriptLinks(shortcuts, true, xmlAttributeText(root->first_attribute("version")));
    readUserShortcuts(shortcuts, true);
    if (manageScriptsDialog)
        manageScriptsDialog->refresh();
}

// The song's links go with their entries and scripts; a command the song had keyed keeps
// its place in the registry and takes back the key it had before the song's (its default
// when the song's key was given while the song was open).
void WindowTarno2::forgetSongKeysAndLinks()
{
    readScriptLinks(nullptr, true);
    for (ShortcutEntry* entry : myShortcutVector) {
        if (!entry->songSpecific)
            continue;
        entry->activeKey = programKey(entry);
        entry->songSpecific = false;
        entry->applyKey();
    }
    keysBeforeSongKeys.clear();
}
