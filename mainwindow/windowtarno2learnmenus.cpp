// The context menus that bind a control's command to a MIDI event or a key.

#include "mainwindow/windowtarno2.h"

#include "app/midiassignment.h"
#include "app/modalloops.h"
#include "commands/controllerevent.h"
#include "commands/dialogcaptureuserkeysequence.h"
#include "commands/shortcutentry.h"
#include "midi/midilearnflow.h"

#include <QDir>
#include <QMenu>

#include <limits>

namespace {

// Adds the learn entries to a control's context menu, runs it and carries out the entry picked. A
// control is known by its event id; subtracting commandEventBase gives the command id that finds
// its ShortcutEntry. MIDI learning and editing work on the window's midiAssignments and then save
// the configuration, while a key goes straight to the shortcut entry.
const char midiLearnEntry[] = "MIDI learn...";
const char unlearnEntry[] = "Unlearn/Edit...";
const char keyboardShortcutEntry[] = "Keyboard shortcut...";

} // namespace

QAction* WindowTarno2::execLearnContextMenu(QMenu& menu, int32_t eventId, const QString& learnName,
                                            const QPoint& position, int32_t contextFlags)
{
    // Null when no command has this id; the menu then falls back on learnName and offers no
    // keyboard shortcut.
    ShortcutEntry* entry = findShortcutById(eventId - commandEventBase);
    const QString name = entry ? entry->name : learnName;
    menu.addAction(tr(midiLearnEntry));
    if (scriptLinkWithEventId(eventId))
        menu.addAction(tr(unlearnEntry));
    // An eventId equal to commandEventBase gives command id 0, which gets no key entry, nor does a
    // command that is valueOnly.
    if (eventId - commandEventBase > 0 && entry && !entry->valueOnly)
        menu.addAction(tr(keyboardShortcutEntry));
    QAction* chosen = runModalMenu(menu, position);
    if (!chosen)
        return nullptr;
    const QString text = chosen->text();
    if (text == QLatin1String(midiLearnEntry))
        learnMidiForEvent(eventId, name, contextFlags);
    else if (text == QLatin1String(unlearnEntry))
        editLearnedForEvent(eventId, contextFlags);
    else if (text == QLatin1String(keyboardShortcutEntry) && entry)
        captureKeyForEntry(*entry);
    // The action is returned even when it was handled above, so a caller with entries of its own
    // compares the result with them; null means nothing was chosen.
    return chosen;
}

bool WindowTarno2::learnMidiForEvent(int32_t eventId, const QString& name, int32_t contextFlags)
{
    if (!learnMidiInto(this, midiLearnCapture, midiAssignments, name.toUtf8(), eventId, contextFlags,
                       std::numeric_limits<uint32_t>::max()))
        return false;
    saveConfAfterLearn();
    return true;
}

void WindowTarno2::editLearnedForEvent(int32_t eventId, int32_t contextFlags)
{
    editLearnedIn(this, midiAssignments, eventId, contextFlags, midiLearnCapture);
    saveConfAfterLearn();
}

// Only the key is taken here; MyConf.xml gets it with the configuration at exit. The
// entry is found again after the dialog: a song load may have deleted it meanwhile.
void WindowTarno2::captureKeyForEntry(ShortcutEntry& entry)
{
    // The id is copied before the dialog opens, because the reference may dangle once it closes.
    const int32_t commandId = entry.id;
    DialogCaptureUserKeySequence dialog(
        this, &entry, [this, commandId](const QKeySequence& key) { return keyOwner(key, commandId); });
    if (runModal(dialog) != QDialog::Accepted)
        return;
    if (ShortcutEntry* found = findShortcutById(commandId))
        giveKeyTo(*found, QKeySequence(dialog.newKeyText(), QKeySequence::NativeText));
}

void WindowTarno2::saveConfAfterLearn()
{
    // With confFileDamaged set nothing is written, and the new assignment lives in memory only.
    if (!confFileDamaged)
        saveConf(QDir(confFolder).filePath(QStringLiteral("MyConf.xml")));
}
