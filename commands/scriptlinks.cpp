#include "commands/scriptlinks.h"

bool isScriptLinkId(int32_t shortcutId)
{
    return shortcutId >= firstScriptLinkId && shortcutId <= lastScriptLinkId;
}

bool isScriptLink(const MidiAssignment& assignment)
{
    return isScriptLinkId(assignment.eventId - commandEventBase);
}

void forgetLearnedEvent(MidiAssignment& assignment)
{
    assignment.device = 0;
    assignment.msg = 0;
    assignment.status = 0;
    assignment.channel = 0;
    assignment.data1 = 0;
    assignment.value = 0.0f;
}

ControllerEvent controllerEventOf(const MidiAssignment& assignment)
{
    ControllerEvent event;
    event.id = assignment.eventId;
    event.device = assignment.device;
    event.message = assignment.msg;
    event.status = assignment.status;
    event.channel = assignment.channel;
    event.data1 = assignment.data1;
    event.value = assignment.value;
    event.toggleState = uint8_t(assignment.toggleState);
    event.text = QString::fromUtf8(assignment.scriptId);
    return event;
}
