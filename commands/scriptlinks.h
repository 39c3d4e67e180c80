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
bool isScriptLink(const MidiAssignment& assignment);

// A link made by key only reacts to no MIDI event: no device, and message, status,
// channel, note and value 0.
void forgetLearnedEvent(MidiAssignment& assignment);

// Whether a song's "songConf.xml" reaches scripts: a learned assignment in it names a
// script, or a key in it goes to a script link. A missing or damaged file reaches none, as
// the song then opens without it. GUI thread (it reads the file).
bool songConfigurationReachesScripts(const QString& path);

// The queue entry a matched assignment makes: its event id and script, and the event
// that matched (a matched copy carries the event's status and the value delivered).
// Bar and time stamp are the caller's.
ControllerEvent controllerEventOf(const MidiAssignment& assignment);
