#include "engine/audioexport.h"

#include "engine/asiodriverstate.h"
#include "engine/enginecontext.h"
#include "engine/loopcapture.h"
#include "engine/outputsourceselection.h"
#include "model/enginelocks.h"
#include "model/longholds.h"
#include "model/loop.h"

#include <QMutexLocker>

#include <algorithm>

namespace {

void startRange(EngineContext& context, Loop& tape)
{
    context.requestTransportStop(true, true, -1.0);
    context.setTickAtBar(float(tape.loopStart));
    context.asioDeviceManager.startOfflineRender(tape.loopEnd - tape.loopStart);
    context.startTransport(false);
    // No block sees the tape (no track holds it): it is silenced in place, without a second
    // buffer of its size and without marking the song modified as a song loop's clearing does.
    for (int c = 0; c < tape.bufs.numChannels; ++c)
        std::fill_n(tape.bufs.channels[c], tape.bufs.numSamples, 0.0f);
    tape.readPosition = 0;
}

// One block of the tape: the first rises from silence, the one that reaches the tape's
// end falls to it; nothing is written once the tape is full. The render's thread stands in
// for the audio thread, which runs no blocks meanwhile: recording the block's output is the
// block's own work, as the live tape's recording is, and its hold is not a long one.
void recordTapeBlock(EngineContext& context, Loop& tape, const OutputSourceSelection& sources)
{
    const AudioBlockScope renderedBlock;
    const QMutexLocker locker(&engineMutex);
    const bool fadeIn = tape.readPosition == 0;
    const bool fadeOut = tape.readPosition >= tape.totalBufferSize - asioDriverState.blockSize;
    recordBlock(context, &tape, sources, fadeIn, fadeOut, false);
}

} // namespace

int exportProgressPercent(int64_t blocks, int32_t blockSize, int64_t tapeFrames)
{
    return tapeFrames > 0 ? int(blocks * int64_t(blockSize) * 100 / tapeFrames) : 100;
}

bool renderAudioExport(EngineContext& context, Loop& tape, const OutputSourceSelection& sources,
                       std::atomic<bool>& running, const AudioExportObserver& observer)
{
    // The play head goes back where the musician left it, not to the end of the range.
    const double playheadBefore = context.songInfo.tick;
    startRange(context, tape);
    AsioDeviceManager& renderer = context.asioDeviceManager;
    for (int64_t block = 0; running; ++block) {
        if (!renderer.offlineTick())
            break;
        recordTapeBlock(context, tape, sources);
        if (observer.progressChanged)
            observer.progressChanged(exportProgressPercent(block + 1, asioDriverState.blockSize, tape.totalBufferSize));
    }
    const bool complete = running.exchange(false);
    context.requestTransportStop(true, true, playheadBefore);
    if (complete && observer.progressChanged)
        observer.progressChanged(100);
    renderer.endOfflineRender();
    return complete;
}
