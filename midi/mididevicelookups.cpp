#include "midi/mididevicelookups.h"

#include "midi/mididevicelists.h"

namespace {

constexpr uint64_t lastVirtualMidiId = 1023;

bool isVirtualMidiId(uint64_t handle)
{
    return handle >= 1 && handle <= lastVirtualMidiId;
}

// A mapping whose mask names several channels but not all stands for none of them alone.
bool mappingCoversChannel(const MidiDeviceMapping& mapping, int channel)
{
    return channel == anyMidiChannel || mapping.channel == 0xFFFF
           || (channel >= 1 && channel <= 16 && mapping.channel == (1u << (channel - 1)));
}

std::string midiInputDeviceName(uint64_t handle)
{
    for (const auto& device : midiInputDevices) {
        if (device->handle == handle)
            return device->deviceName;
    }
    return {};
}

} // namespace

uint64_t findMidiInHandleByName(const std::string& name)
{
    for (const MidiDeviceMapping& mapping : midiInMappings) {
        if (mapping.deviceMappedName == name)
            return mapping.inputHandle;
    }
    for (const auto& device : midiInputDevices) {
        if (device->deviceName == name)
            return device->handle;
    }
    return 0;
}

std::string midiDeviceText(uint64_t handle, int channel)
{
    // Closed devices and their mappings hold 0 too; an event without a device has no name.
    if (handle == 0)
        return {};
    for (const MidiDeviceMapping& mapping : midiInMappings) {
        if (mapping.inputHandle != handle)
            continue;
        if (isVirtualMidiId(handle) || mappingCoversChannel(mapping, channel))
            return mapping.deviceMappedName;
    }
    return midiInputDeviceName(handle);
}
