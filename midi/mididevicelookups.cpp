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

namespace {

template <typename Device>
uint64_t findDeviceHandle(const std::vector<std::unique_ptr<Device>>& devices, const std::string& deviceName)
{
    for (const auto& device : devices) {
        if (device->deviceName == deviceName)
            return device->handle;
    }
    return 0;
}

const MidiDeviceMapping* firstMappingNamed(const std::vector<MidiDeviceMapping>& mappings, const std::string& name)
{
    for (const MidiDeviceMapping& mapping : mappings) {
        if (mapping.deviceMappedName == name)
            return &mapping;
    }
    return nullptr;
}

} // namespace

uint64_t findMidiInHandleByName(const std::string& name)
{
    if (const MidiDeviceMapping* mapping = firstMappingNamed(midiInMappings, name))
        return mapping->inputHandle;
    return findDeviceHandle(midiInputDevices, name);
}

uint64_t findMidiOutHandleByName(const std::string& name)
{
    if (const MidiDeviceMapping* mapping = firstMappingNamed(midiOutMappings, name))
        return mapping->outputHandle;
    return findDeviceHandle(midiOutputDevices, name);
}

uint64_t findMidiInputHandle(const std::string& deviceName)
{
    return findDeviceHandle(midiInputDevices, deviceName);
}

uint64_t findMidiOutputHandle(const std::string& deviceName)
{
    return findDeviceHandle(midiOutputDevices, deviceName);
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

const MidiDeviceMapping* findMidiInMappingByName(const std::string& name)
{
    return firstMappingNamed(midiInMappings, name);
}
