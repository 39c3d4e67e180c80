#pragma once

#include "engine/engineblockstate.h"

class EngineContext;
class EventMarker;
class Song;
class FxChain;

// The places where the loops and the markers act inside the engine block: the block and
// the chain passes call these at their fixed points. They are audio-thread functions
// under engineMutex; none allocates or waits.

// Before the chains run, while the song plays: the markers that fall into the block act
// (stops, pauses, jumps, scripts) and the MIDI clock starts.
void fireMarkersRt(EngineContext& context, const EngineBlock& block);
// At the start of every block: a jump left pending by the last block is forgotten.
void clearPendingJumpRt(EngineContext& context);
// Whether a pending jump's marker falls into this block (the plug-ins then hear the
// transport as about to jump).
bool jumpPendingInBlockRt(const EngineContext& context, const EngineBlock& block);
// After the outputs are out: a pending jump moves the play head. True when it did.
bool executePendingJumpRt(EngineContext& context, const EngineBlock& block);
// The combined goto marker while its jump is pending in this block, else null.
const EventMarker* pendingJumpRt(const Song& song);

// While the transport runs (plays, records or pauses): the record and play loops of the
// chain's track decide what they do in this block, record its live input, play into its
// process buffers and send their MIDI to its plug-ins; the track learns its block state.
void runTrackLoopsRt(EngineContext& context, FxChain& chain, const ChainBlock& chainBlock);
// While the transport is stopped and the song armed for recording: the loops of the
// chain's track take their block states at the current beat.
void applyArmedLoopStatesRt(EngineContext& context, FxChain& chain, const ChainBlock& chainBlock);
// When the transport stops: the loops of the song leave their play and jam states.
void resetLoopsAtStopRt(EngineContext& context);
