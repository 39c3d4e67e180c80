#pragma once

#include <cstdint>

class FxChain;
class Loop;
struct ChainBlock;

// One range of a block's samples as the loops see it: the whole block, or one side of a
// jump that splits it.
struct LoopRange {
    double beat = 0.0;        // the song position at the range's first sample
    double lengthBeats = 0.0; // how far the range reaches
    int32_t first = 0;        // block samples [first, end)
    int32_t end = 0;
    int64_t samplesToJump = -1; // from block sample 0 to the next acting marker; -1 without one
    bool afterJump = false;     // the range after a pending jump's sample, at its destination
};

// The audio of one loop over one range: a record loop records the chain's live input
// (scratchStereoBuffer) into its buffer, plainly or as an overdub, or plays its buffer; a
// play loop plays its record loop's material at its own speed and offset. Playback is
// added into the chain's processBuffers. The caller has found the loop active in the
// block. Audio thread, under engineMutex; allocates nothing.
void runLoopAudioRt(FxChain& chain, Loop& loop, const LoopRange& range, const ChainBlock& chainBlock);

// The material a loop plays: a record loop its own, a play loop its record loop's (or
// that loop's best take); null for a play loop without a record loop with samples.
const Loop* loopSource(const Loop& loop);
