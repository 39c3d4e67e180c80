#include "midi/heldassignment.h"

#include "app/custommessagebox.h"
#include "app/messagelog.h"
#include "model/enginelocks.h"

#include <QMutexLocker>

#include <algorithm>
#include <utility>

namespace {

const QString goneText = QStringLiteral(
    "The MIDI assignment \"%1\" was changed or removed while the dialog was open (a song was loaded, a device came "
    "or went, or a script or remote command changed the list); nothing was changed.");

// Modes whose match ignores data 1: the MIDI thread may store the data 1 of the event
// that matched.
bool matchIgnoresData1(int32_t mode)
{
    return mode == MidiAssignment::PitchBend || mode == MidiAssignment::AnyEvent;
}

} // namespace

HeldAssignment::HeldAssignment(std::vector<MidiAssignment>& assignments, const MidiAssignment& shown,
                               QWidget* parent)
    : list(assignments)
    , held(shown)
    , teller(parent)
{
}

bool HeldAssignment::sameEntry(const MidiAssignment& listed, const MidiAssignment& shown)
{
    return listed.eventId == shown.eventId && listed.midiLearnId == shown.midiLearnId && listed.mode == shown.mode
           && listed.msg == shown.msg && listed.status == shown.status && listed.channel == shown.channel
           && (listed.data1 == shown.data1 || matchIgnoresData1(shown.mode)) && listed.minValue == shown.minValue
           && listed.maxValue == shown.maxValue && listed.mappedName == shown.mappedName
           && listed.scope == shown.scope && listed.songSpecific == shown.songSpecific
           && listed.interfacePathId == shown.interfacePathId && listed.scriptId == shown.scriptId
           && listed.scriptName == shown.scriptName && listed.scriptArguments == shown.scriptArguments;
}

bool HeldAssignment::atEntry(const std::function<void(std::vector<MidiAssignment>::iterator)>& act)
{
    bool found = false;
    {
        const QMutexLocker locker(&engineMutex);
        const auto entry = std::find_if(list.begin(), list.end(),
                                        [this](const MidiAssignment& listed) { return sameEntry(listed, held); });
        found = entry != list.end();
        if (found)
            act(entry);
    }
    if (!found)
        tellGone();
    return found;
}

// The entry's old fields are swapped out and freed after the lock.
bool HeldAssignment::write(const MidiAssignment& edited)
{
    MidiAssignment replacing = edited;
    return atEntry([&](std::vector<MidiAssignment>::iterator entry) {
        if (replacing.mappedName == entry->mappedName)
            replacing.device = entry->device;
        replacing.toggleState = entry->toggleState;
        replacing.lastTriggerTime = entry->lastTriggerTime;
        held = replacing;
        std::swap(*entry, replacing);
    });
}

// The entry is moved out under the lock and freed after it.
bool HeldAssignment::erase()
{
    MidiAssignment removed;
    return atEntry([&](std::vector<MidiAssignment>::iterator entry) {
        removed = std::move(*entry);
        list.erase(entry);
    });
}

// Only the GUI thread changes the list: the position found under the lock holds until
// eraseAt, which takes the lock itself, changes it.
bool HeldAssignment::eraseThrough(const std::function<void(size_t)>& eraseAt)
{
    size_t position = 0;
    if (!atEntry([&](std::vector<MidiAssignment>::iterator entry) { position = size_t(entry - list.begin()); }))
        return false;
    eraseAt(position);
    return true;
}

void HeldAssignment::tellGone() const
{
    const QString text = goneText.arg(QString::fromUtf8(held.name));
    logMessage(text);
    showNonModalWarningBox(teller, QStringLiteral("MIDI assignment gone"), text);
}
