#pragma once

#include "app/midiassignment.h"
#include "commands/controllerevent.h"

#include <QString>

#include <cstdint>

// Script links: learned assignments whose command is a script. Their registry ids run
// from firstScriptLinkId; the last id of the range is never given out, so at most
// maxScriptLinks links exist at once.
inline constexpr int32_t firstScriptLinkId = 2053096;
inline constexpr int32_t lastScriptLinkId = 2055143;
inline constexpr int32_t maxScriptLinks = 2047;

bool isScriptLinkId(int32_t shortcutId);

// The fields of a learned assignment that the command registry reads, taken from the
// attributes its "MidiAssigned" element stores ("MidiLearnIndex", "midiLearnScriptName",
// "scriptArguments", "useMidiEventAsArguments", "InterfacePathID").
int32_t eventIdOf(const MidiAssignment& assignment);
void setEventId(MidiAssignment& assignment, int32_t eventId);
bool isScriptLink(const MidiAssignment& assignment);
QString scriptNameOf(const MidiAssignment& assignment);
QString scriptArgumentsOf(const MidiAssignment& assignment);
bool usesMidiEventAsArguments(const MidiAssignment& assignment); // true unless stored as 0
int32_t interfacePathIdOf(const MidiAssignment& assignment);

// A link made by key only reacts to no MIDI event: no device, and message, status,
// channel, note and value 0.
void forgetLearnedEvent(MidiAssignment& assignment);

// The queue entry a matched assignment makes: its event id and script, and the event
// that matched (its status and value when the match recorded them, else the learned
// ones). Bar and time stamp are the caller's.
ControllerEvent controllerEventOf(const MidiAssignment& assignment);
