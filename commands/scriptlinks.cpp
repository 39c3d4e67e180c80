#include "commands/scriptlinks.h"

namespace {

int32_t numberAttribute(const MidiAssignment& assignment, const char* name)
{
    return assignment.attribute(name).toInt();
}

} // namespace

bool isScriptLinkId(int32_t shortcutId)
{
    return shortcutId >= firstScriptLinkId && shortcutId <= lastScriptLinkId;
}

int32_t eventIdOf(const MidiAssignment& assignment)
{
    return assignment.learnIndex;
}

void setEventId(MidiAssignment& assignment, int32_t eventId)
{
    assignment.setAttribute("MidiLearnIndex", QString::number(eventId));
}

bool isScriptLink(const MidiAssignment& assignment)
{
    return isScriptLinkId(eventIdOf(assignment) - commandEventBase);
}

QString scriptNameOf(const MidiAssignment& assignment)
{
    return assignment.attribute("midiLearnScriptName");
}

QString scriptArgumentsOf(const MidiAssignment& assignment)
{
    return assignment.attribute("scriptArguments");
}

bool usesMidiEventAsArguments(const MidiAssignment& assignment)
{
    return assignment.attribute("useMidiEventAsArguments") != QLatin1String("0");
}

int32_t interfacePathIdOf(const MidiAssignment& assignment)
{
    return numberAttribute(assignment, "InterfacePathID");
}

void forgetLearnedEvent(MidiAssignment& assignment)
{
    assignment.device = 0;
    for (const char* name : {"MidiLearnMsg", "MidiLearnStatus", "MidiLearnChannel", "MidiLearnNote"})
        assignment.setAttribute(name, QStringLiteral("0"));
    assignment.setAttribute("MidiLearnVelocity", QStringLiteral("0.000000"));
}

ControllerEvent controllerEventOf(const MidiAssignment& assignment)
{
    ControllerEvent event;
    event.id = eventIdOf(assignment);
    event.device = assignment.device;
    event.message = numberAttribute(assignment, "MidiLearnMsg");
    event.status =
        assignment.matchedStatus != 0 ? assignment.matchedStatus : numberAttribute(assignment, "MidiLearnStatus");
    event.channel = numberAttribute(assignment, "MidiLearnChannel");
    event.data1 = numberAttribute(assignment, "MidiLearnNote");
    event.value = assignment.matchedValue;
    event.text = assignment.scriptId;
    return event;
}
