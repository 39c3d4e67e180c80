#pragma once

class FxChain;
class Loop;
struct ChainBlock;
struct LoopRange;

// A loop's MIDI in one range of a block: the events of its source that fall into the
// range, transformed for a play loop (offset, speed, transposition), quantized at the
// track's strength and humanized, go to the chain's plug-ins (or its MIDI outputs) at
// their sample offset; notes the performer has just played are not echoed. Audio
// thread, under engineMutex; allocates nothing.
void playLoopMidiRt(FxChain& chain, Loop& loop, const LoopRange& range, const ChainBlock& chainBlock);

// A loop the block has just left ends the notes it still sounds, once each.
void releaseLeftLoopNotesRt(FxChain& chain, Loop& loop);
