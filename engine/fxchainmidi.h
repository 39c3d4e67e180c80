#pragma once

#include <cstdint>

class EngineContext;
class Song;
class FxChain;
class PluginFx;
struct MidiAssignment;

// The parts of a chain's MIDI delivery (fxchainmidi.cpp), all under engineMutex on the
// thread the event arrives on (the MIDI input, the engine block). FxChain's
// deliverMidiEvent and receiveMidiEvent are the ways in.

// One event on its way through a chain.
struct LiveMidiEvent {
    uint64_t device = 0; // input handle or virtual id; 0 from another chain or a loop
    int msg = 0;         // the driver's message code
    int status = 0;      // kind without channel; whole byte for system messages
    int channel = 0;     // 0..15; -1 for system messages
    int data1 = 0;
    float value = 0.0f;
    int64_t timestamp = 0; // the driver's time stamp in ms
    int32_t timeMs = 0;    // ms since start
};

// The song position in beats now: that of the last block, moved on at the tempo by the
// time since while the song plays (not in the offline mode, whose blocks do not follow the
// clock).
double liveSongBeat(const Song& song);

// The eventId of a chain's assignments.
inline constexpr int32_t chainVolumeTarget = 0;
inline constexpr int32_t chainPanTarget = 2;

// Matches one assignment (of a chain with chain, of a plug-in with plugin, else a global
// one) and carries it out: the chain's volume or pan, the plug-in's parameter or editor,
// or the command handed to the context's controller queue.
void applyMidiAssignment(MidiAssignment& assignment, FxChain* chain, PluginFx* plugin, const LiveMidiEvent& event,
                         EngineContext* context);
void applyPluginAssignment(MidiAssignment& assignment, PluginFx& plugin, const LiveMidiEvent& event, float value);
// A program number as the normalised value of the plug-in's program parameter.
double programNormalized(const PluginFx& plugin, int program);

void deliverToPlugin(FxChain& chain, PluginFx& plugin, const LiveMidiEvent& event, bool& delivered, int sampleOffset);
// Notes whether the caller of an event the chain's plug-ins take may run privileged
// commands (callerMayRunPrivileged), which the chain's plug-in output then carries.
void takePluginMidiSender(FxChain& chain, const LiveMidiEvent& event);
void deliverToOutputs(FxChain& chain, const LiveMidiEvent& event, bool& delivered);
void forwardMidiEvent(FxChain& chain, const LiveMidiEvent& event, int sampleOffset);

// The input-monitoring decision for a live event that a record loop looked at (tried)
// and kept (recorded).
bool monitoringPasses(const FxChain& chain, bool tried, bool recorded);
