#pragma once

#include "platform/winmm/mmsystem.h"

#include <cstdint>
#include <string>

// The record of one MIDI input known to the program, kept in midiInputDevices. While the
// input is open the driver may hold its SysEx buffer: the record is freed only after the
// input is closed.
struct MidiInputDevice {
    static constexpr uint32_t sysExBufferSize = 24;

    uint64_t handle = 0;    // the open input, a virtual id 1..1023, or 0 when known but not open
    std::string deviceName; // the device's name, the input's identity in every file
    char sysExBuffer[sysExBufferSize] = {};
    MIDIHDR sysExHeader = {}; // describes sysExBuffer while the input is open
};
