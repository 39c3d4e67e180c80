#pragma once

#include <cstdint>
#include <vector>

class EngineContext;
class Loop;
struct CaptureSourceSelection;

// A loop buffer as a capture tape for the live recorder and the audio export: the engine
// mixes chosen sources into it and plays it back to chosen driver outputs, one block at a
// time, with linear fades at the block edges. Audio thread (or the GUI thread during an
// offline export), under engineMutex; nothing here allocates.

// Writes count frames of the sources, read from sourceOffset in their block buffers, at
// the loop's readPosition (fade: rising over the frames, or falling with fadeOut). The
// context resolves chains and output ports by name. Returns the frames written.
int32_t mixInputsIntoBuffer(EngineContext& context, Loop* loop, const CaptureSourceSelection& sources,
                            int32_t sourceOffset, int32_t count, bool fade, bool fadeOut);
// One block of capture; with wrap the rest of the block goes to the start of the loop.
// Returns the frames written.
int32_t recordBlock(EngineContext& context, Loop* loop, const CaptureSourceSelection& sources, bool fadeIn,
                    bool fadeOut, bool wrap);
// One block of playback added into the driver outputs of targets (output c takes buffer
// channel c mod 2), ending at limit unless cycling. Returns the frames played.
int32_t playBlockToOutputs(Loop* loop, const std::vector<int>& targets, int32_t limit, bool fadeIn, bool fadeOut,
                           bool cycle, bool wrap);
