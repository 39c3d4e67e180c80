// The MIDI played just before a loop starts recording: the input callback keeps its last
// messages in a ring, and a loop that starts recording takes in those of its chain that
// arrived within the pre-record window, placed at its start.
#include "model/loop.h"

#include "app/midistatus.h"
#include "app/timebase.h"
#include "engine/fxchain.h"
#include "midi/midiinputlog.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/track.h"

#include <algorithm>

namespace {

bool isNote(const MidiEvent& event)
{
    return event.isNoteOn() || event.isNoteOff();
}

// The ring's entry as an event: status and channel from the status byte (system messages
// keep the whole byte and channel -1), the time and the bar it arrived at.
void fillEvent(MidiEvent& event, const MidiInputLogEntry& entry, int32_t numerator)
{
    const int statusByte = int(entry.shortMessage & 0xFF);
    const bool system = statusByte >= 0xF0;
    event.status = system ? statusByte : statusByte & 0xF0;
    event.channel = system ? -1 : statusByte & 0x0F;
    event.note = int((entry.shortMessage >> 8) & 0x7F);
    event.velocity = float((entry.shortMessage >> 16) & 0x7F);
    event.deviceHandle = entry.deviceHandle;
    event.messageKind = int32_t(entry.messageCode);
    event.driverTime = int32_t(entry.driverTimeMs);
    event.timeMs = entry.msSinceStart;
    event.captureBar = float(entry.songPositionBeats / numerator + 1.0);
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
        const MidiInputLogEntry entry = midiInputLog[size_t(slot)];
        if (entry.shortMessage == 0 || nowMs - entry.msSinceStart >= window)
            continue;
        MidiEvent* event = song->midiEventPool.take();
        if (!event)
            return;
        fillEvent(*event, entry, numerator);
        if (event->status == MidiStatus::channelPressure || !chainListensTo(*owner, *event)) {
            song->midiEventPool.giveBack(event);
            continue;
        }
        event->noteLengthBar = isNote(*event) ? -1.0f : 0.01f;
        if (isNote(*event)) {
            // A later entry of the same device and note gives a provisional length.
            for (int later = k + 1; later < midiInputLogSize; ++later) {
                const MidiInputLogEntry& other = midiInputLog[size_t((next + later) % midiInputLogSize)];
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

void Loop::takePreRecordedEvent(MidiEvent* event)
{
    quantizeEvent(event, false);
    if (midiEvents.empty())
        recordMidiNotesHeld(event);
    if (event->isNoteOff()) {
        completeNoteOff(event);
        if (!event->partner) {
            song->midiEventPool.giveBack(event);
            return;
        }
    }
    keepMidiEvent(event);
}
