/*
 * Brings the lists that name MIDI devices in line with the devices present, and makes and removes
 * virtual devices along with their mappings. A refresh gives the mappings of real devices the
 * handle found by device name, then gives each virtual mapping an id found by its mapped name or
 * newly made. The input side goes first, because the output side relies on the ids in the input
 * mappings. Lists are read without a lock on the one thread that changes them, and engineMutex is
 * held just for the change.
 */
#include "midi/mididevicemappings.h"

#include "app/textfunctions.h"
#include "midi/mididevicelists.h"
#include "midi/mididevicelookups.h"
#include "midi/mididevices.h"
#include "midi/midiinput.h"
#include "model/asideswap.h"
#include "model/enginelocks.h"

#include <QMutexLocker>

#include <algorithm>
#include <optional>

namespace {

constexpr int mappedNameNumbers = 1000;

bool mappedNameUsed(const std::vector<MidiDeviceMapping>& mappings, const std::string& name)
{
    return std::any_of(mappings.begin(), mappings.end(),
                       [&](const MidiDeviceMapping& mapping) { return mapping.deviceMappedName == name; });
}

// The device name itself, else the first of "name 1" to "name 1000" that no mapping uses;
// the last one repeats when all are taken.
std::string freeMappedName(const std::vector<MidiDeviceMapping>& mappings, const std::string& deviceName)
{
    if (!mappedNameUsed(mappings, deviceName))
        return deviceName;
    std::string name;
    for (int number = 1; number <= mappedNameNumbers; ++number) {
        name = deviceName + ' ' + std::to_string(number);
        if (!mappedNameUsed(mappings, name))
            break;
    }
    return name;
}

bool isVirtualMapping(const MidiDeviceMapping& mapping)
{
    return mapping.deviceName == virtualMidiDeviceName;
}

// The handles keep their defaults, so the caller sets the one for its direction. For inputs 0xFFFF
// is the mask of all 16 channels.
MidiDeviceMapping newMapping(const std::string& deviceName, const std::string& mappedName, uint16_t channel)
{
    MidiDeviceMapping mapping;
    mapping.deviceName = deviceName;
    mapping.deviceMappedName = mappedName;
    mapping.channel = channel;
    return mapping;
}

// The handles of the system's devices; a device seen for the first time gets a mapping
// when it is open.
void refreshSystemDevices(std::vector<MidiDeviceMapping>& mappings, const std::vector<std::string>& names,
                          uint64_t MidiDeviceMapping::*handleField, uint64_t (*deviceHandle)(const std::string&),
                          uint16_t newChannel)
{
    for (const std::string& name : names) {
        const uint64_t handle = deviceHandle(name);
        bool mapped = false;
        // No break at the first hit: one device may have several mappings, and each needs the
        // handle.
        for (MidiDeviceMapping& mapping : mappings) {
            if (mapping.deviceName == name) {
                mapping.*handleField = handle;
                mapped = true;
            }
        }
        if (!mapped && handle != 0) {
            MidiDeviceMapping mapping = newMapping(name, freeMappedName(mappings, name), newChannel);
            mapping.*handleField = handle;
            // Appended before the next name is handled, so a second device of the same name finds
            // this mapping and gets none of its own.
            mappings.push_back(mapping);
        }
    }
}

// Each virtual mapping takes the id its mapped name stands for, the device pair being made
// when there is none; its other handle is cleared.
void refreshVirtualMappings(std::vector<MidiDeviceMapping>& mappings, uint64_t MidiDeviceMapping::*handleField,
                            uint64_t MidiDeviceMapping::*otherField, uint64_t (*handleByName)(const std::string&))
{
    for (MidiDeviceMapping& mapping : mappings) {
        if (!isVirtualMapping(mapping))
            continue;
        // The lookup gets just a name, so it reads the global lists and not a copy that is being
        // refreshed aside.
        uint64_t id = handleByName(mapping.deviceMappedName);
        // addVirtualMidiDevice takes engineMutex itself, so refreshes run outside that lock. When
        // it returns 0, the mapping stays without an id.
        if (id == 0)
            id = addVirtualMidiDevice(mapping.deviceMappedName);
        mapping.*handleField = id;
        // deleteVirtualMidiDevice takes the larger of the two fields as the id, so the unused one
        // has to be 0.
        mapping.*otherField = 0;
    }
}

uint64_t smallestFreeVirtualId()
{
    // Input records alone are searched, since addVirtualMidiDevice adds an input and an output
    // under one id. With 1, 2 and 4 taken the result is 3, so the id of a deleted device is used
    // again.
    for (uint64_t id = 1; id <= lastVirtualMidiDevice; ++id) {
        const bool taken = std::any_of(midiInputDevices.begin(), midiInputDevices.end(), [&](const auto& device) {
            return device->deviceName == virtualMidiDeviceName && device->handle == id;
        });
        if (!taken)
            return id;
    }
    return 0;
}

template <typename Device>
bool lessMidiDevice(const std::unique_ptr<Device>& a, const std::unique_ptr<Device>& b)
{
    if (a->deviceName != b->deviceName)
        return lessCaseInsensitive(a->deviceName, b->deviceName);
    // Virtual devices share one name, so their ids decide the order among them.
    return a->handle < b->handle;
}

bool lessMidiDeviceMapping(const MidiDeviceMapping& a, const MidiDeviceMapping& b)
{
    if (a.deviceName != b.deviceName)
        return lessCaseInsensitive(a.deviceName, b.deviceName);
    return lessCaseInsensitive(a.deviceMappedName, b.deviceMappedName);
}

} // namespace

void refreshMidiInMappings(std::vector<MidiDeviceMapping>& mappings)
{
    for (MidiDeviceMapping& mapping : mappings) {
        // Virtual mappings keep their id: when the list is the global one, findMidiInHandleByName
        // reads the id back from it. Clearing it would make addVirtualMidiDevice create another
        // device for the same mapped name.
        if (!isVirtualMapping(mapping))
            mapping.inputHandle = 0;
    }
    refreshSystemDevices(mappings, systemMidiInputNames(), &MidiDeviceMapping::inputHandle, findMidiInputHandle,
                         0xFFFF);
    refreshVirtualMappings(mappings, &MidiDeviceMapping::inputHandle, &MidiDeviceMapping::outputHandle,
                           findMidiInHandleByName);
}

void refreshMidiOutMappings(std::vector<MidiDeviceMapping>& mappings)
{
    for (MidiDeviceMapping& mapping : mappings)
        mapping.outputHandle = 0;
    refreshSystemDevices(mappings, systemMidiOutputNames(), &MidiDeviceMapping::outputHandle, findMidiOutputHandle, 1);
    // The handles were cleared above, so the id comes from the input mapping of the same
    // name: the input refresh runs first.
    refreshVirtualMappings(mappings, &MidiDeviceMapping::outputHandle, &MidiDeviceMapping::inputHandle,
                           findMidiOutHandleByName);
}

void refreshMidiMappingLists()
{
    // The output refresh finds a virtual device's id through the global input mappings.
    std::vector<MidiDeviceMapping> inMappings = midiInMappings;
    refreshMidiInMappings(inMappings);
    {
        const QMutexLocker locker(&engineMutex);
        midiInMappings.swap(inMappings);
    }
    std::vector<MidiDeviceMapping> outMappings = midiOutMappings;
    refreshMidiOutMappings(outMappings);
    // Declared after outMappings and so destroyed before it: the lock is released before the old
    // list is freed.
    const QMutexLocker locker(&engineMutex);
    midiOutMappings.swap(outMappings);
}

void createDefaultMidiInMappings(std::vector<MidiDeviceMapping>& mappings)
{
    for (const auto& device : midiInputDevices) {
        MidiDeviceMapping mapping = newMapping(device->deviceName, device->deviceName, 0xFFFF);
        mapping.inputHandle = device->handle;
        mappings.push_back(mapping);
    }
}

void createDefaultMidiOutMappings(std::vector<MidiDeviceMapping>& mappings)
{
    // The names come from the system and not from the records, so an output that failed to open is
    // mapped too.
    for (const std::string& name : systemMidiOutputNames())
        mappings.push_back(newMapping(name, name, 1));
}

void createDefaultMidiMappings()
{
    std::vector<MidiDeviceMapping> inMappings;
    std::vector<MidiDeviceMapping> outMappings;
    if (midiInMappings.empty())
        createDefaultMidiInMappings(inMappings);
    if (midiOutMappings.empty())
        createDefaultMidiOutMappings(outMappings);
    const QMutexLocker locker(&engineMutex);
    // The check is needed again here: for a list that was already filled the local twin is still
    // empty, and swapping it in would wipe the existing mappings.
    if (midiInMappings.empty())
        midiInMappings.swap(inMappings);
    if (midiOutMappings.empty())
        midiOutMappings.swap(outMappings);
}

uint64_t addVirtualMidiDevice(const std::string& mappedName)
{
    // Asking again for a mapped name gives the same id only once a global input mapping holds it.
    // Until the caller has stored the id there, another call makes another device.
    if (const uint64_t held = findMidiInMappingByName(mappedName).inputHandle; held != 0)
        return held;
    const uint64_t id = smallestFreeVirtualId();
    if (id == 0)
        return 0;
    listenToVirtualMidiDevices();
    auto input = std::make_unique<MidiInputDevice>(MidiInputDevice{id, virtualMidiDeviceName});
    auto output = std::make_unique<MidiOutputDevice>();
    output->handle = id;
    output->deviceName = virtualMidiDeviceName;
    // Both records go in under one lock, so a thread that holds engineMutex doesn't find an input
    // without its output.
    QMutexLocker locker(&engineMutex);
    midiInputDevices.push_back(std::move(input));
    midiOutputDevices.push_back(std::move(output));
    return id;
}

void appendVirtualMidiMappings(const std::string& mappedName, uint64_t id)
{
    MidiDeviceMapping input = newMapping(virtualMidiDeviceName, mappedName, 0xFFFF);
    input.inputHandle = id;
    MidiDeviceMapping output = newMapping(virtualMidiDeviceName, mappedName, 1);
    output.outputHandle = id;
    {
        const QMutexLocker locker(&engineMutex);
        midiInMappings.push_back(input);
        midiOutMappings.push_back(output);
    }
    sortMidiDeviceLists();
}

void deleteVirtualMidiDevice(const MidiDeviceMapping& mapping)
{
    // An input mapping has the id in inputHandle, an output mapping in outputHandle, and the other
    // field is 0, so the larger value is the id: 5 and 0 give 5, as do 0 and 5. The id is a copy,
    // so the erasures below may destroy the very entry that the parameter refers to.
    const uint64_t id = std::max(uint64_t(uint32_t(mapping.inputHandle)), uint64_t(uint32_t(mapping.outputHandle)));
    if (!isVirtualMapping(mapping) || !isVirtualMidiDevice(id))
        return;
    const QMutexLocker locker(&engineMutex);
    const auto removeFirst = [](auto& list, auto isIt) {
        if (const auto found = std::find_if(list.begin(), list.end(), isIt); found != list.end())
            list.erase(found);
    };
    removeFirst(midiInputDevices, [&](const auto& device) { return device->handle == id; });
    removeFirst(midiOutputDevices, [&](const auto& device) { return device->handle == id; });
    removeFirst(midiInMappings, [&](const MidiDeviceMapping& entry) { return entry.inputHandle == id; });
    removeFirst(midiOutMappings, [&](const MidiDeviceMapping& entry) { return entry.outputHandle == id; });
}

void removeMidiMapping(const MidiDeviceMapping& mapping, std::vector<MidiDeviceMapping>& mappings)
{
    const auto found = std::find_if(mappings.begin(), mappings.end(), [&](const MidiDeviceMapping& entry) {
        return entry.deviceName == mapping.deviceName && entry.deviceMappedName == mapping.deviceMappedName;
    });
    if (found == mappings.end())
        return;
    const QMutexLocker locker(&engineMutex);
    // The parameter may refer to an element of this list, so it must not be read after the erase.
    mappings.erase(found);
}

// The mappings are large records: they are sorted aside (only this thread changes the
// lists) and swapped in. The device lists hold pointers, sorted in place.
void sortMidiDeviceLists()
{
    struct SortedMappings {
        std::vector<MidiDeviceMapping> in;
        std::vector<MidiDeviceMapping> out;
    };
    const auto sortedCopy = [](std::vector<MidiDeviceMapping> list) {
        std::stable_sort(list.begin(), list.end(), lessMidiDeviceMapping);
        return list;
    };
    buildAsideAndSwap(
        [&] {
            return std::make_optional(SortedMappings{sortedCopy(midiInMappings), sortedCopy(midiOutMappings)});
        },
        [](SortedMappings& sorted) {
            // Only the pointers change places. The records stay at their addresses, so the SysEx
            // header that the driver holds for an open input remains valid.
            std::stable_sort(midiInputDevices.begin(), midiInputDevices.end(), lessMidiDevice<MidiInputDevice>);
            std::stable_sort(midiOutputDevices.begin(), midiOutputDevices.end(), lessMidiDevice<MidiOutputDevice>);
            midiInMappings.swap(sorted.in);
            midiOutMappings.swap(sorted.out);
        },
        {.engine = true, .buffers = false});
}

void resolveChainMidiMappings(const std::vector<MidiDeviceMapping>& global, std::vector<MidiDeviceMapping>& chain)
{
    std::vector<MidiDeviceMapping> resolved;
    std::vector<MidiDeviceMapping> additions;
    for (const MidiDeviceMapping& entry : chain) {
        if (mappedNameUsed(resolved, entry.deviceMappedName))
            continue;
        // This stands when no global mapping has the name: the mapped name and the channels are
        // kept, the device and the handles emptied.
        MidiDeviceMapping refreshed = entry;
        refreshed.deviceName.clear();
        refreshed.inputHandle = 0;
        refreshed.outputHandle = 0;
        bool first = true;
        for (const MidiDeviceMapping& mapping : global) {
            if (mapping.deviceMappedName != entry.deviceMappedName)
                continue;
            // The first match takes the entry's place, and further ones wait in additions so that
            // they follow all the entries. A chain A, B, A with the global mappings A1, A2, B1
            // becomes A1, B1, A2, and a second run gives the same list.
            if (first)
                refreshed = mapping;
            else
                additions.push_back(mapping);
            first = false;
        }
        resolved.push_back(refreshed);
    }
    resolved.insert(resolved.end(), additions.begin(), additions.end());
    chain = std::move(resolved);
}
