#pragma once

#include "platform/winmm/mmsystem.h"

#include <cstddef>
#include <cstdint>

class EngineContext;
class MidiMapperList;

// The rewrite rules in front of all MIDI input (script commands addMidiMapper and
// deleteAllMidiMappers).
MidiMapperList& midiMapperRules();

// One decoded short message of an input (status the kind without channel, the whole byte
// for system messages; channel -1 for those).
struct MidiShortEvent {
    uint64_t device = 0;
    int msg = 0;
    int status = 0;
    int channel = 0;
    int data1 = 0;
    float value = 0.0f;
    int64_t timestamp = 0;
    int32_t timeMs = 0;
    bool fromInput = false;
};

// Short messages from the input callback or a command that plays MIDI, in their order,
// all under one hold of engineMutex: each completes the context's pending MIDI learn,
// fires the matching learned assignments through the controller queue (outside the
// lock) and is routed into the chains that listen to its device, in the engine's pass
// order. Nothing without a current context, with 0 beats per bar or while a song opens.
void dispatchMidiShortMessages(const MidiShortEvent* events, size_t count);
void dispatchMidiShortMessage(uint64_t device, int msg, int status, int channel, int data1, float value,
                              int64_t timestamp, int32_t timeMs, bool fromInput);

// A SysEx buffer of an input: echoed, and an MMC transport command to all devices
// (F0 7F 7F 06 cc F7) queued as a transport action. False when it is not to be looked at
// (no context, a song opening, an unknown input, no bytes).
bool dispatchMidiSysEx(uint64_t device, uint32_t message, uintptr_t instance, uintptr_t param1, uintptr_t param2,
                       int32_t timeMs);

// The transport action (a controller queue code) of an MMC command byte; -1 for none.
int mmcTransportAction(int command);
