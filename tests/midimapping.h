#pragma once

#include "app/mididevicemapping.h"

#include <string>

// A device mapping for the MIDI tests: names, channel mask and handles, the event filter
// letting everything through.
inline MidiDeviceMapping mapping(const std::string& device, const std::string& mapped, uint16_t channel = 0xFFFF,
                                 uint64_t inputHandle = 0, uint64_t outputHandle = 0)
{
    MidiDeviceMapping result;
    result.deviceName = device;
    result.deviceMappedName = mapped;
    result.channel = channel;
    result.inputHandle = inputHandle;
    result.outputHandle = outputHandle;
    return result;
}
