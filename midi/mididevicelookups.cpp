/*
 * Answers questions about MIDI devices by walking the shared lists from the front: handle to
 * record or name, name to handle, and device and channel to the user's mapped names. Nothing is
 * cached, so each answer reflects the lists as they are at the call. No function here takes
 * engineMutex; a caller outside the GUI thread has to hold it already. Returned pointers lead into
 * the lists, while names and mappings found by name are copies.
 */
#include "midi/mididevicelookups.h"

#include "midi/mididevicelists.h"

#include <algorithm>

namespace {

// A mapping whose mask names several channels but not all stands for none of them alone.
bool mappingCoversChannel(const MidiDeviceMapping& mapping, int channel)
{
    // Channels count from 1 here. Channel 3 matches the mask 0x0004 but not 0x0005, which also
    // names channel 1. The range test comes first so that the shift stays within the mask's bits.
    return channel == anyMidiChannel || mapping.channel == 0xFFFF
           || (channel >= 1 && channel <= 16 && mapping.channel == (1u << (channel - 1)));
}

bool maskHasIndex(const MidiDeviceMapping& mapping, int channelIndex)
{
    // Indexes count from 0 and one set bit is enough: the mask 0x0005 has indexes 0 and 2. This is
    // looser than mappingCoversChannel, which wants the channel to stand alone.
    return channelIndex == anyMidiChannelIndex
           || (channelIndex >= 0 && channelIndex < 16 && (mapping.channel & (1u << channelIndex)) != 0);
}

template <typename Device>
Device* findDevice(const std::vector<std::unique_ptr<Device>>& devices, uint64_t handle)
{
    for (const auto& device : devices) {
        // Closed records hold handle 0, so a search for 0 yields the first closed device, not
        // nullptr.
        if (device->handle == handle)
            return device.get();
    }
    return nullptr;
}

template <typename Device>
uint64_t findDeviceHandle(const std::vector<std::unique_ptr<Device>>& devices, const std::string& deviceName)
{
    for (const auto& device : devices) {
        // The first record of that name decides, even when it is closed, so a result of 0 means
        // either closed or unknown.
        if (device->deviceName == deviceName)
            return device->handle;
    }
    return 0;
}

const MidiDeviceMapping* firstMappingNamed(const std::vector<MidiDeviceMapping>& mappings, const std::string& name)
{
    for (const MidiDeviceMapping& mapping : mappings) {
        // Points into the vector, so it holds only until mappings are added or removed.
        if (mapping.deviceMappedName == name)
            return &mapping;
    }
    return nullptr;
}

MidiDeviceMapping copyOrDefault(const MidiDeviceMapping* mapping)
{
    if (mapping)
        return *mapping;
    // A miss is recognizable by its channel word 0, a mask without any channel. Mappings read from
    // the device list file never have it, because 0 is turned into all channels there.
    MidiDeviceMapping none;
    none.channel = 0;
    none.changeToChannel = 0;
    return none;
}

std::string joined(const std::vector<std::string>& names, const std::string& separator)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : separator) + names[i];
    return text;
}

} // namespace

MidiInputDevice* findMidiInputDevice(uint64_t handle)
{
    return findDevice(midiInputDevices, handle);
}

MidiOutputDevice* findMidiOutputDevice(uint64_t handle)
{
    return findDevice(midiOutputDevices, handle);
}

std::string midiInputDeviceName(uint64_t handle)
{
    const MidiInputDevice* device = findMidiInputDevice(handle);
    return device ? device->deviceName : std::string();
}

std::string midiOutputDeviceName(uint64_t handle)
{
    const MidiOutputDevice* device = findMidiOutputDevice(handle);
    return device ? device->deviceName : std::string();
}

std::string midiDeviceText(uint64_t handle, int channel)
{
    // Closed devices and their mappings hold 0 too; an event without a device has no name.
    if (handle == 0)
        return {};
    for (const MidiDeviceMapping& mapping : midiInMappings) {
        if (mapping.inputHandle != handle)
            continue;
        // A virtual device takes its first mapping whatever the channel; for other devices a
        // mapping that does not cover the channel is passed over and the search goes on.
        if (isVirtualMidiDevice(handle) || mappingCoversChannel(mapping, channel))
            return mapping.deviceMappedName;
    }
    return midiInputDeviceName(handle);
}

std::string midiOutDeviceText(uint64_t handle, int channel)
{
    // Output mappings are compared by device name, not by handle, so the record is looked up
    // first. Its name is also the answer when no mapping fits.
    const std::string deviceName = midiOutputDeviceName(handle);
    for (const MidiDeviceMapping& mapping : midiOutMappings) {
        if (mapping.deviceName == deviceName && (channel == anyMidiChannel || mapping.channel == channel))
            return mapping.deviceMappedName;
    }
    return deviceName;
}

std::vector<std::string> midiInMappedNames(uint64_t handle, int channelIndex)
{
    std::vector<std::string> names;
    for (const MidiDeviceMapping& mapping : midiInMappings) {
        // Names are listed once per matching mapping, so the same name can appear more than once;
        // midiOutMappedNames leaves out repeats.
        if (mapping.inputHandle == handle && (isVirtualMidiDevice(handle) || maskHasIndex(mapping, channelIndex)))
            names.push_back(mapping.deviceMappedName);
    }
    return names;
}

std::vector<std::string> midiOutMappedNames(uint64_t handle, int channelIndex)
{
    std::vector<std::string> names;
    for (const MidiDeviceMapping& mapping : midiOutMappings) {
        if (mapping.outputHandle == handle && maskHasIndex(mapping, channelIndex)
            && std::find(names.begin(), names.end(), mapping.deviceMappedName) == names.end())
            names.push_back(mapping.deviceMappedName);
    }
    return names;
}

std::string joinMidiInMappedNames(uint64_t handle, int channelIndex, const std::string& separator)
{
    return joined(midiInMappedNames(handle, channelIndex), separator);
}

std::string joinMidiOutMappedNames(uint64_t handle, int channelIndex, const std::string& separator)
{
    return joined(midiOutMappedNames(handle, channelIndex), separator);
}

uint64_t findMidiInputHandle(const std::string& deviceName)
{
    return findDeviceHandle(midiInputDevices, deviceName);
}

uint64_t findMidiOutputHandle(const std::string& deviceName)
{
    return findDeviceHandle(midiOutputDevices, deviceName);
}

uint64_t findMidiInHandleByName(const std::string& name)
{
    // Mapped names go before device names. A mapping that matches ends the search even if its
    // handle is 0, without a try at a device of the same name.
    if (const MidiDeviceMapping* mapping = firstMappingNamed(midiInMappings, name))
        return mapping->inputHandle;
    return findDeviceHandle(midiInputDevices, name);
}

uint64_t findMidiOutHandleByName(const std::string& name)
{
    if (const MidiDeviceMapping* mapping = firstMappingNamed(midiOutMappings, name))
        return mapping->outputHandle;
    for (const auto& device : midiOutputDevices) {
        // Mapped names were all tried above, so a match here comes from an output without a
        // mapping, whose text is its plain device name.
        if (midiOutDeviceText(device->handle, anyMidiChannel) == name)
            return device->handle;
    }
    return 0;
}

MidiDeviceMapping findMidiInMappingByName(const std::string& mappedName)
{
    return copyOrDefault(firstMappingNamed(midiInMappings, mappedName));
}

MidiDeviceMapping findMidiOutMappingByName(const std::string& mappedName)
{
    return copyOrDefault(firstMappingNamed(midiOutMappings, mappedName));
}

// Both names have to match, as several mappings may share a device. The pointer allows changes in
// place and becomes invalid when the vector grows or loses elements.
MidiDeviceMapping* findMidiDeviceMapping(std::vector<MidiDeviceMapping>& mappings, const std::string& deviceName,
                                         const std::string& mappedName)
{
    for (MidiDeviceMapping& mapping : mappings) {
        if (mapping.deviceName == deviceName && mapping.deviceMappedName == mappedName)
            return &mapping;
    }
    return nullptr;
}

std::vector<MidiDeviceMapping> midiMappingsOfDevice(const std::vector<MidiDeviceMapping>& mappings,
                                                    const std::string& deviceName)
{
    // Copies in list order; changing them does not touch the shared list.
    std::vector<MidiDeviceMapping> copies;
    std::copy_if(mappings.begin(), mappings.end(), std::back_inserter(copies),
                 [&](const MidiDeviceMapping& mapping) { return mapping.deviceName == deviceName; });
    return copies;
}
