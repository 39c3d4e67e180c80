#pragma once

#include <cstdint>
#include <string>

// The record of one MIDI output known to the program, kept in midiOutputDevices, with the
// transport messages the song sends it.
struct MidiOutputDevice {
    uint64_t handle = 0;    // the open output, a virtual id 1..1023, or 0 when known but not open
    std::string deviceName; // the device's name, the output's identity in every file
    bool sendMidiClock = false;
    bool sendStartInsteadOfContinue = false;
    bool sendSongPositionPointer = true;
    bool sendEvenIfSongIsStopped = false;
};
