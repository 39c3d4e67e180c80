#pragma once

#include <cstdint>
#include <string>

// A user-chosen name for a MIDI device, with the channels it stands for. Kept by value in
// midiInMappings; several mappings may share one mapped name.
struct MidiDeviceMapping {
    std::string deviceName;       // the device the mapping belongs to
    std::string deviceMappedName; // the user's name for it
    uint16_t channel = 0xFFFF;    // bit n stands for MIDI channel n + 1; 0xFFFF for all
    uint64_t inputHandle = 0;     // the mapped input's handle or virtual id; 0 when not open
};
