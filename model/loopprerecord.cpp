// The MIDI played just before a loop starts recording: the input callback keeps its last
// messages in a ring, and a loop that starts recording takes in those of its chain that
// arrived within the pre-record window, placed at its start.
#include "model/loop.h"

#include "app/midistatus.h"
#include "app/timebase.h"
#include "engine/fxchain.h"
#include "midi/midiinputlog.h"
#include "model/enginelocks.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/track.h"

#include <algorithm>

namespace {

bool isNote(const MidiEvent& event)
{
    return event.isNoteOn() || event.isNoteOff();
}

// Whether one of the chain's MIDI inputs listens to the event's device and channel.
bool chainListensTo(const FxChain& chain, const MidiEvent& event)
{
    return std::any_of(chain.midiDevicesIn.begin(), chain.midiDevicesIn.end(), [&](const MidiDeviceMapping& mapping) {
        const bool channel = event.channel < 0 || (mapping.channel & (1u << event.channel)) != 0;
        return channel && mapping.inputHandle == event.deviceHandle;
    });
}

} // namespace

void Loop::capturePreRecordedMidi()
{
    capturePreRecordedMidi(clockMsSinceStart());
}

void Loop::capturePreRecordedMidi(int32_t nowMs)
{
    const FxChain* owner = chain();
    if (song->tempo <= 0.0 || song->numerator < 1 || !owner || owner->isMetronome() || LockedState == fullyLocked
        || (cycleState & Done))
        return;
    const int32_t numerator = song->numerator;
    const auto window = int32_t(numerator * song->midiPreRecordBar * 60000.0 / song->tempo);
    // The slot the MIDI thread writes next holds the oldest entry; it is skipped, as the
    // thread may be overwriting it now.
    const int next = midiInputLogIndex.load(std::memory_order_acquire);
    const double start = std::max(song->startTick, startBeat);
    const auto startBar = float(start / numerator + 1.0);
    for (int k = 1; k < midiInputLogSize; ++k) {
        const int slot = (next + k) % midiInputLogSize;
        MidiInputLogEntry entry;
        if (!readMidiInputLogEntry(slot, entry) || entry.shortMessage == 0 || nowMs - entry.msSinceStart >= window)
            continue;
        MidiEvent* event = song->midiEventPool.take();
        if (!event)
            return;
        entry.toMidiEvent(event, numerator);
        if (event->status == MidiStatus::channelPressure || !chainListensTo(*owner, *event)) {
            song->midiEventPool.giveBack(event);
            continue;
        }
        event->noteLengthBar = isNote(*event) ? -1.0f : 0.01f;
        if (isNote(*event)) {
            // A later entry of the same device and note gives a provisional length.
            for (int later = k + 1; later < midiInputLogSize; ++later) {
                MidiInputLogEntry other;
                if (!readMidiInputLogEntry((next + later) % midiInputLogSize, other))
                    continue;
                if (other.deviceHandle == entry.deviceHandle && int((other.shortMessage >> 8) & 0x7F) == event->note
                    && other.shortMessage != 0) {
                    const float length = float((other.songPositionBeats - entry.songPositionBeats) / numerator);
                    event->noteLengthBar = event->isNoteOn() ? length : -length;
                    break;
                }
            }
            track->widenNoteRange(event->note);
        }
        event->bar = event->isNoteOff() ? startBar + float(song->midiPreRecordBar) : startBar;
        event->beat = (event->bar - 1.0f) * float(numerator);
        event->quantizedBar = event->bar;
        event->quantizedBeat = event->beat;
        takePreRecordedEvent(event);
    }
}

bool Loop::recordLiveMidiEvent(MidiEvent* event)
{
    if (!event->isNoteOff() && song->paused) {
        song->midiEventPool.giveBack(event);
        return false;
    }
    return takePreRecordedEvent(event);
}

bool Loop::takePreRecordedEvent(MidiEvent* event)
{
    if (waitsHeldBack(event))
        return true;
    quantizeEvent(event, false);
    if (midiEvents.empty())
        recordMidiNotesHeld(event);
    if (event->isNoteOff()) {
        completeNoteOff(event);
        if (!event->partner) {
            song->midiEventPool.giveBack(event);
            return false;
        }
    }
    return keepMidiEvent(event);
}

bool Loop::holdBackRecording(std::vector<MidiEvent*>& room) const
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    if (holdingBack)
        return false;
    room.clear();
    heldBackEvents.swap(room);
    holdingBack = true;
    return true;
}

std::vector<MidiEvent*> Loop::stopHoldingBack() const
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    holdingBack = false;
    std::vector<MidiEvent*> waiting;
    waiting.swap(heldBackEvents);
    return waiting;
}

void Loop::recordHeldBackEvent(MidiEvent* event)
{
    takePreRecordedEvent(event);
}

bool Loop::waitsHeldBack(MidiEvent* event)
{
    if (!holdingBack)
        return false;
    if (heldBackEvents.size() < heldBackEvents.capacity()) {
        heldBackEvents.push_back(event);
        return true;
    }
    // Order matters more than the edit: a note-off recorded before its note-on would find
    // nothing to end. The room stays for stopHoldingBack to free.
    holdingBack = false;
    for (MidiEvent* waiting : heldBackEvents)
        takePreRecordedEvent(waiting);
    heldBackEvents.clear();
    return false;
}
