#pragma once

#include "app/mididevicemapping.h"
#include "midi/mididevicelists.h"

#include <memory>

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

// A device record at the end of the process-wide input (output) list: an open device with
// a handle, a known but closed one with 0.
inline void addMidiInputRecord(uint64_t handle, const std::string& name)
{
    midiInputDevices.push_back(std::make_unique<MidiInputDevice>(MidiInputDevice{handle, name}));
}

inline void addMidiOutputRecord(uint64_t handle, const std::string& name)
{
    auto output = std::make_unique<MidiOutputDevice>();
    output->handle = handle;
    output->deviceName = name;
    midiOutputDevices.push_back(std::move(output));
}
