#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

class EngineContext;
class Loop;
struct OutputSourceSelection;

// The audio export's render: the song played through the offline renderer on the calling
// thread, block by block and faster than real time, the chosen outputs of every block
// recorded into a stereo tape loop (a record loop of the song that no track holds, bounded
// by the range to export). The audio driver is stopped meanwhile, so the engine block runs
// on this thread only.

// What the render tells its caller between blocks. GUI thread.
struct AudioExportObserver {
    // The progress in percent after each block, 100 once the render ran to its end. The
    // caller may run pending GUI events here, at a pace of its own (Cancel clears
    // running; Close only hides the dialog).
    std::function<void(int percent)> progressChanged;
};

// The progress after blocks blocks of blockSize frames into a tape of tapeFrames frames,
// in percent (not capped); 64-bit throughout, as long exports pass 2^31 in the product.
int exportProgressPercent(int64_t blocks, int32_t blockSize, int64_t tapeFrames);

// Renders the tape's range: the transport stops, the play head goes to the tape's start
// bar, the offline renderer starts over the tape's span and the song plays (not
// recording); the tape is cleared and its head set to 0; then block after block the
// engine runs and the sources are written at the tape's head, the first block rising
// from silence and the last falling to it, until the render passes the range's end or
// running goes false. Then the transport stops and the offline renderer ends (100 more
// blocks for the plug-ins' tails, the real-time clock back). The caller has stopped the
// driver's callbacks (ASIOStop), sets running before and restarts the driver after.
// Returns whether it ran to its end; running is false afterwards either way.
bool renderAudioExport(EngineContext& context, Loop& tape, const OutputSourceSelection& sources,
                       std::atomic<bool>& running, const AudioExportObserver& observer);
