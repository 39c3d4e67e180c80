#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// One MIDI message as the input callback received it, kept so that a recording can take
// in the notes played just before the record button took effect.
struct MidiInputLogEntry {
    uint64_t deviceHandle = 0;
    uint32_t messageCode = 0;     // the driver's message code (MIM_DATA ...)
    uint32_t shortMessage = 0;    // status byte, data 1 and data 2 in the three low bytes
    uint32_t driverTimeMs = 0;    // the driver's time stamp
    int32_t msSinceStart = 0;     // clockMsSinceStart when it arrived
    double songPositionBeats = 0; // song position in beats when it arrived
};

// The last 40 messages of the MIDI input thread, written there without a lock, and the
// next slot to write.
constexpr int midiInputLogSize = 40;
extern std::array<MidiInputLogEntry, midiInputLogSize> midiInputLog;
extern std::atomic<int> midiInputLogIndex;

// Empties the ring: every entry zero, the next message into slot 0. Called whenever the
// time base of the positions in the ring changes (start-up, offline rendering).
void resetMidiInputLog();
