#pragma once

#include <cstdint>

class EngineContext;
class Loop;
struct OutputSourceSelection;

// A loop buffer as a capture tape for the live recorder and the audio export: the engine
// mixes chosen sources into it and plays it back to chosen driver outputs, one block at a
// time, with linear fades at the block edges. Audio thread (or the GUI thread during an
// offline export), under engineMutex; nothing here allocates.

// Writes count frames of the selection's sources (physical outputs, the outputs of the
// named tracks or the mapped output ports, each side into its channel), read from
// sourceOffset in their block buffers, at the loop's readPosition (fade: rising over the
// frames, or falling with fadeOut). The context resolves chains and output ports by name.
// Returns the frames written.
int32_t mixInputsIntoBuffer(EngineContext& context, Loop* loop, const OutputSourceSelection& sources,
                            int32_t sourceOffset, int32_t count, bool fade, bool fadeOut);
// One block of capture; with cycling, a head that reaches the loop's end inside the block
// writes the rest of it at the start (unfaded). Returns the frames written.
int32_t recordBlock(EngineContext& context, Loop* loop, const OutputSourceSelection& sources, bool fadeIn, bool fadeOut,
                    bool cycling);
// One block of the take added into the selection's resolved driver outputs: the loop's
// left channel into the 1st, 3rd ... listed channel, its right channel into the 2nd, 4th
// ... The take ends at the loop's end when wrapped, else at recordedLength; wrapped or
// cycling, a head that reaches the end goes on from frame 0 (the rest of the block
// unfaded). Returns the frames played.
int32_t playBlockToOutputs(Loop* loop, const OutputSourceSelection& targets, int32_t recordedLength, bool fadeIn,
                           bool fadeOut, bool wrapped, bool cycling);
