#pragma once

#include <array>
#include <atomic>
#include <cstdint>

class MidiEvent;

// One MIDI message as the input callback received it, kept so that a recording can take
// in the notes played just before the record button took effect.
struct MidiInputLogEntry {
    uint64_t deviceHandle = 0;
    uint32_t messageCode = 0;     // the driver's message code (MIM_DATA ...)
    uint32_t shortMessage = 0;    // status byte, data 1 and data 2 in the three low bytes
    uint32_t driverTimeMs = 0;    // the driver's time stamp
    int32_t msSinceStart = 0;     // clockMsSinceStart when it arrived
    double songPositionBeats = 0; // song position in beats when it arrived
    bool restrictedSender = false; // its sender may not run privileged commands

    // The entry as a loop event: status and channel from the status byte (system
    // messages keep the whole byte and channel -1), data 1 and 2, the times, the device and
    // its sender's restriction, and the bar it arrived at in its three bar fields. Nothing without an event
    // or with 0 beats per bar.
    void toMidiEvent(MidiEvent* event, int32_t beatsPerBar) const;
};

// The last 40 messages of the MIDI inputs and the next slot to write. Several threads
// write it (the MIDI input thread, and the commands that play MIDI on theirs): each writer
// reserves its slot by advancing the index atomically and marks the slot busy while it
// writes, so readers take only whole entries (readMidiInputLogEntry).
constexpr int midiInputLogSize = 40;
extern std::array<MidiInputLogEntry, midiInputLogSize> midiInputLog;
extern std::atomic<int> midiInputLogIndex;

// Empties the ring: every entry zero, the next message into slot 0. Called whenever the
// time base of the positions in the ring changes (start-up, offline rendering).
void resetMidiInputLog();

// Writes the entry into the next slot. Any thread; never blocks, never allocates.
void writeMidiInputLog(const MidiInputLogEntry& entry);
// A whole copy of the slot; false while a writer is in it (or it changed during the copy).
bool readMidiInputLogEntry(int slot, MidiInputLogEntry& entry);
