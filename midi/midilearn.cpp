/*
 * Finds the input a learned assignment's mapped name stands for, for one assignment or a whole
 * list. A list takes two steps: resolvedDevicesOf does the lookups on scratch copies, then
 * applyResolvedDevices moves the results in by position under engineMutex.
 */
#include "midi/midilearn.h"

#include "app/midiassignment.h"
#include "midi/mididevicelookups.h"
#include "model/enginelocks.h"

#include <algorithm>

std::atomic<int> lostMidiLearnCount{0};

void resolveMidiAssignmentDevice(MidiAssignment& assignment)
{
    if (assignment.mappedName.isEmpty())
        return;
    const std::string name = assignment.mappedName.toStdString();
    const bool known = !findMidiInMappingByName(name).deviceMappedName.empty() || findMidiInputHandle(name) != 0;
    if (!known)
        return; // a name no device has now keeps its last handle
    assignment.device = findMidiInHandleByName(name);
    // Only a raw device name is replaced by the shown text; a name that is already a mapped one
    // stays. The text is asked for with channels counted from 1, so stored channel 0 passes 1.
    if (name != midiInputDeviceName(assignment.device))
        return;
    const std::string shown = midiDeviceText(assignment.device, assignment.channel + 1);
    if (!shown.empty())
        assignment.mappedName = QByteArray::fromStdString(shown);
}

std::vector<ResolvedDevice> resolvedDevicesOf(const std::vector<MidiAssignment>& list)
{
    std::vector<ResolvedDevice> devices;
    devices.reserve(list.size());
    for (const MidiAssignment& entry : list) {
        MidiAssignment resolved;
        resolved.device = entry.device;
        resolved.mappedName = entry.mappedName;
        resolved.channel = entry.channel;
        resolveMidiAssignmentDevice(resolved);
        devices.push_back({resolved.device, std::move(resolved.mappedName)});
    }
    return devices;
}

void applyResolvedDevices(std::vector<MidiAssignment>& list, std::vector<ResolvedDevice>& devices)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    Q_ASSERT(list.size() == devices.size());
    // The shorter length bounds the loop where asserts are compiled out.
    for (size_t i = 0; i < std::min(list.size(), devices.size()); ++i) {
        list[i].device = devices[i].device;
        list[i].mappedName.swap(devices[i].mappedName);
    }
}
