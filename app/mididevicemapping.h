#pragma once

#include <cstdint>
#include <string>

// A user-chosen name for a MIDI device, with the channels it stands for. Kept by value in
// midiInMappings and in a chain's lists of the devices it listens to and plays
// (FxChain::midiDevicesIn, midiDevicesOut); several mappings may share one mapped name.
// A plain record of the MIDI subsystem, here so that the engine's chains can hold it.
struct MidiDeviceMapping {
    std::string deviceName;       // the device the mapping belongs to
    std::string deviceMappedName; // the user's name for it
    uint16_t channel = 0xFFFF;    // bit n stands for MIDI channel n + 1; 0xFFFF for all
    uint64_t inputHandle = 0;     // the mapped input's handle or virtual id; 0 when not open
    uint64_t outputHandle = 0;    // the mapped output's handle or virtual id; 0 when not open
};

// Virtual MIDI devices (the loop-back ports) have the ids 1 to 1023; real handles lie above.
constexpr bool isVirtualMidiDevice(uint64_t handle)
{
    return handle >= 1 && handle <= 1023;
}
