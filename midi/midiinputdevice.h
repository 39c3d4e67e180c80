#pragma once

#include <cstdint>
#include <string>

// The record of one MIDI input known to the program, kept in midiInputDevices.
struct MidiInputDevice {
    uint64_t handle = 0;    // the open input, a virtual id 1..1023, or 0 when known but not open
    std::string deviceName; // the device's name, the input's identity in every file
};
