#pragma once

#include "engine/engineblockstate.h"
#include "engine/enginecontext.h"

class FxChain;

// The chains of one engine block, in seven passes by kind, so that every chain finds its
// inputs complete when its turn comes: input buses, chains that send into other chains,
// tracks, output buses, an empty pass, master buses (after the output ports are summed
// into the driver outputs) and the metronome. Audio thread (or the offline renderer's),
// under engineMutex, with the driver inputs converted and the chains' buffers cleared.
void runChainPassesRt(EngineContext& context, const EngineBlock& block);

// The steps of one chain's turn (chainpasses.cpp runs them in order). Each is an
// audio-thread function under engineMutex.

// The chain procedure: live input, loops, monitoring, plug-ins, volume, pan, routing.
// beat is what its loops and plug-ins see as the song's position.
void processChainRt(EngineContext& context, FxChain& chain, EngineContext::ChainList list, int slot, int pass,
                    const EngineBlock& block, double beat);
// Fills each input port of the chain from its driver input once per block.
void fillInputPortsRt(FxChain& chain, int32_t frames);
// The chain's live input into scratchStereoBuffer (and, for buses, into processBuffers).
void buildLiveInputRt(FxChain& chain, int32_t frames);
// The active plug-ins in order, with their transport, MIDI and sidechains; without one
// the process buffers become the output. Then MIDI to the chain's devices.
void runPluginsRt(EngineContext& context, FxChain& chain, const ChainBlock& chainBlock);
// The smoothed volume and pan, the routing by kind and the meters.
void routeChainOutputRt(EngineContext& context, FxChain& chain, int32_t frames);
// An output or master bus whose input is not monitored leaves its outputs silent.
void silenceUnmonitoredBusRt(FxChain& chain, int32_t frames);
// The metronome chains: the merged feed, then the metronome chain the transport wants.
void runMetronomePassRt(EngineContext& context, const EngineBlock& block);

// Whether the track holds loops that record or play.
bool trackHasLoops(const FxChain& chain);
// Marks (or clears) the chain's display bit of a note after the chain's transposition.
// Audio or MIDI thread; never allocates.
void showNote(FxChain& chain, int note, bool on);
// The driver output buffer of a channel, or null outside the engine's outputs.
float* driverOutputOf(int32_t channel);
