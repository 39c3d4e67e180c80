/*
 * Opens and closes the system's MIDI inputs and outputs and keeps a record for each, whose handle
 * is 0 while it is closed. At start the devices are opened into local lists, which then join the
 * global ones, and the mappings are built on top. Later a device is opened or closed by name: its
 * record is looked up, the driver is called without engineMutex, and the handle is changed under
 * it. Device ids are positions in the system's list, so opening by name looks them up afresh.
 */
#include "midi/mididevices.h"

#include "midi/mididevicemappings.h"
#include "midi/midiinput.h"
#include "model/enginelocks.h"

#include <QMutexLocker>
#include <QtDebug>

#include <algorithm>
#include <type_traits>

namespace {

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

template <typename Device>
Device* firstRecordNamed(const std::vector<std::unique_ptr<Device>>& devices, const std::string& name)
{
    for (const auto& device : devices) {
        if (device->deviceName == name)
            return device.get();
    }
    return nullptr;
}

std::string inputName(uint32_t id)
{
    MIDIINCAPS caps;
    return midiInGetDevCaps(id, &caps, sizeof caps) == MMSYSERR_NOERROR ? std::string(caps.szPname) : std::string();
}

std::string outputName(uint32_t id)
{
    MIDIOUTCAPS caps;
    return midiOutGetDevCaps(id, &caps, sizeof caps) == MMSYSERR_NOERROR ? std::string(caps.szPname) : std::string();
}

// The input takes midiInCallback, in the batches the driver's hooks mark, the record's
// SysEx buffer (when the header is accepted) and is started; the record keeps its handle
// as it was.
MMRESULT openInput(uint32_t id, MidiInputDevice& record, uint64_t& handle)
{
    setMidiInputBatchHooks(&beginMidiInputBatch, &endMidiInputBatch);
    const MMRESULT result = midiInOpen(&handle, id, reinterpret_cast<uintptr_t>(&midiInCallback), 0, CALLBACK_FUNCTION);
    if (result != MMSYSERR_NOERROR)
        return result;
    // The buffer is queued before the input is started, so even a SysEx message that comes first
    // finds room. The driver holds on to the header's address, so the record must not move while
    // the input is open.
    record.sysExHeader = MIDIHDR();
    rearmSysExBuffer(handle, record.sysExHeader, record.sysExBuffer);
    midiInStart(handle);
    return MMSYSERR_NOERROR;
}

MMRESULT openOutput(uint32_t id, MidiOutputDevice&, uint64_t& handle)
{
    return midiOutOpen(&handle, id, 0, 0, CALLBACK_NULL);
}

MMRESULT closeInput(uint64_t handle)
{
    // The reset makes the driver give back the queued SysEx buffer; midiInClose refuses to close
    // while one is still queued.
    midiInStop(handle);
    midiInReset(handle);
    return midiInClose(handle);
}

// A record not yet in a global list opens without the lock.
template <typename Device, typename Open>
bool openNewRecord(uint32_t id, Device& record, Open open)
{
    uint64_t handle = 0;
    if (open(id, record, handle) != MMSYSERR_NOERROR)
        return false;
    record.handle = handle;
    return true;
}

// Records for the system's devices 0..count-1 that no known record names: opened, or
// closed when disabled; left out when they fail to open.
template <typename Device, typename Name, typename Open>
void openNewDevices(uint32_t count, std::vector<std::unique_ptr<Device>>& opened,
                    const std::vector<std::unique_ptr<Device>>& known, const std::vector<std::string>& disabled,
                    Name name, Open open)
{
    for (uint32_t id = 0; id < count; ++id) {
        auto record = std::make_unique<Device>();
        record->deviceName = name(id);
        // The known records are compared, not those opened in this run, so two new devices of one
        // name get a record each.
        if (record->deviceName.empty() || firstRecordNamed(known, record->deviceName))
            continue;
        // A disabled name ends the test before the open, so its record is kept with the handle 0
        // and openByName can open it later.
        if (contains(disabled, record->deviceName) || openNewRecord(id, *record, open))
            opened.push_back(std::move(record));
    }
}

// The system id of the first device of that name; false when there is none now.
bool systemDeviceId(const std::vector<std::string>& names, const std::string& name, uint32_t& id)
{
    const auto found = std::find(names.begin(), names.end(), name);
    // The position is the id, as the names are listed in id order: "B" in the list A, B gives 1.
    // Without a match it is the list's size, so it counts only when the result is true.
    id = uint32_t(found - names.begin());
    return found != names.end();
}

// The record's device is opened (found by name in the system's list) when it is closed,
// and the mappings of its name take its handle; handles change under engineMutex.
template <typename Device, typename Open>
bool openByName(std::vector<std::unique_ptr<Device>>& devices, std::vector<MidiDeviceMapping>& mappings,
                uint64_t MidiDeviceMapping::*handleField, Open open, const std::string& name)
{
    Device* record = firstRecordNamed(devices, name);
    if (!record)
        return false;
    // Virtual devices share the name and hold ids, not handles: nothing to open or move.
    if (name == virtualMidiDeviceName)
        return true;
    uint32_t id = 0;
    const std::vector<std::string> systemNames =
        std::is_same_v<Device, MidiInputDevice> ? systemMidiInputNames() : systemMidiOutputNames();
    if (record->handle == 0 && systemDeviceId(systemNames, name, id)) {
        uint64_t handle = 0;
        // A failed open is only logged. The function still returns true, which means that a record
        // was found, not that the device is open.
        if (const MMRESULT result = open(id, *record, handle); result != MMSYSERR_NOERROR)
            qInfo("Unable to open %s error code = %d!", name.c_str(), int(result));
        const QMutexLocker locker(&engineMutex);
        record->handle = handle;
    }
    const QMutexLocker locker(&engineMutex);
    // Runs for a device that was already open too, so mappings added since then get its handle.
    for (MidiDeviceMapping& mapping : mappings) {
        if (mapping.deviceName == name)
            mapping.*handleField = record->handle;
    }
    return true;
}

// Closed outside engineMutex (an input waits for its callback to end), then marked closed
// under it.
template <typename Device, typename Close>
void closeRecord(Device& record, Close close)
{
    // A virtual id isn't a driver handle and must not reach the close call.
    if (record.handle == 0 || isVirtualMidiDevice(record.handle))
        return;
    close(record.handle);
    const QMutexLocker locker(&engineMutex);
    record.handle = 0;
}

template <typename Device, typename Close>
bool closeByName(std::vector<std::unique_ptr<Device>>& devices, Close close, const std::string& name)
{
    Device* record = firstRecordNamed(devices, name);
    if (!record) {
        qInfo("Device %s not found!", name.c_str());
        return false;
    }
    if (name != virtualMidiDeviceName)
        closeRecord(*record, close);
    return true;
}

} // namespace

void openEnabledMidiDevices(MidiInputDeviceList& inputs, MidiOutputDeviceList& outputs,
                            const std::vector<std::string>& disabledInputs,
                            const std::vector<std::string>& disabledOutputs)
{
    const uint32_t inputCount = midiInGetNumDevs();
    const uint32_t outputCount = midiOutGetNumDevs();
    openNewDevices(inputCount, inputs, midiInputDevices, disabledInputs, inputName, openInput);
    openNewDevices(outputCount, outputs, midiOutputDevices, disabledOutputs, outputName, openOutput);
}

void openMidiDevicesAtStart(const std::vector<std::string>& disabledInputs,
                            const std::vector<std::string>& disabledOutputs)
{
    MidiInputDeviceList inputs;
    MidiOutputDeviceList outputs;
    openEnabledMidiDevices(inputs, outputs, disabledInputs, disabledOutputs);
    // The order matters: the default input mappings are made from the global records, the refresh
    // then fills in handles, and the sort comes last because the refresh may append mappings.
    appendMidiDevices(inputs, outputs);
    createDefaultMidiMappings();
    refreshMidiMappingLists();
    sortMidiDeviceLists();
}

bool openMidiInputByName(const std::string& deviceName)
{
    return openByName(midiInputDevices, midiInMappings, &MidiDeviceMapping::inputHandle, openInput, deviceName);
}

bool openMidiOutputByName(const std::string& deviceName)
{
    return openByName(midiOutputDevices, midiOutMappings, &MidiDeviceMapping::outputHandle, openOutput, deviceName);
}

bool closeMidiInputByName(const std::string& deviceName)
{
    return closeByName(midiInputDevices, closeInput, deviceName);
}

bool closeMidiOutputByName(const std::string& deviceName)
{
    return closeByName(midiOutputDevices, midiOutClose, deviceName);
}

bool rearmSysExBuffer(uint64_t handle, MIDIHDR& header, char* buffer)
{
    header.lpData = buffer;
    // The flags must be 0 when a header is prepared, and only a prepared header can be queued. The
    // header and the buffer must stay in place until the driver gives them back.
    header.dwFlags = 0;
    header.dwBufferLength = MidiInputDevice::sysExBufferSize;
    return midiInPrepareHeader(handle, &header, sizeof header) == MMSYSERR_NOERROR
           && midiInAddBuffer(handle, &header, sizeof header) == MMSYSERR_NOERROR;
}

void closeMidiInputs()
{
    // closeRecord takes engineMutex for each record, so the loop doesn't hold it. The closed
    // records stay in the list and can be opened again by name.
    for (const auto& input : midiInputDevices)
        closeRecord(*input, closeInput);
}

void closeMidiOutputs()
{
    for (const auto& output : midiOutputDevices)
        closeRecord(*output, midiOutClose);
}

void appendMidiDevices(MidiInputDeviceList& inputs, MidiOutputDeviceList& outputs)
{
    const QMutexLocker locker(&engineMutex);
    // Moving the pointers leaves the records at their addresses, which the driver needs for the
    // SysEx headers of open inputs.
    for (auto& input : inputs)
        midiInputDevices.push_back(std::move(input));
    for (auto& output : outputs)
        midiOutputDevices.push_back(std::move(output));
    inputs.clear();
    outputs.clear();
}

int countMidiDevices()
{
    // A device with both an input and an output counts twice.
    return int(midiOutGetNumDevs() + midiInGetNumDevs());
}

std::vector<std::string> systemMidiInputNames()
{
    std::vector<std::string> names;
    const uint32_t count = midiInGetNumDevs();
    // A failed query still adds its empty name: leaving it out would shift the later names, and
    // systemDeviceId takes the position for the id.
    for (uint32_t id = 0; id < count; ++id)
        names.push_back(inputName(id));
    return names;
}

std::vector<std::string> systemMidiOutputNames()
{
    std::vector<std::string> names;
    const uint32_t count = midiOutGetNumDevs();
    for (uint32_t id = 0; id < count; ++id)
        names.push_back(outputName(id));
    return names;
}
