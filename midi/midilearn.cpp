#include "midi/midilearn.h"

#include "app/midiassignment.h"
#include "midi/mididevicelookups.h"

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
    if (name != midiInputDeviceName(assignment.device))
        return;
    const std::string shown = midiDeviceText(assignment.device, assignment.channel + 1);
    if (!shown.empty())
        assignment.mappedName = QByteArray::fromStdString(shown);
}
