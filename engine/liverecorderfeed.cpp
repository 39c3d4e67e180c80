/*
 * Follows a take block by block: from the buffer loop's read position it publishes how far the
 * take reaches, passes on peaks and decides whether the run ends.
 */
#include "engine/liverecorderfeed.h"

#include "engine/asiodriverstate.h"
#include "model/loop.h"

#include <algorithm>

bool LiveRecorderFeed::hasBuffer() const
{
    return bufferLoop && bufferLoop->totalBufferSize > 0 && isStereoBuffer(bufferLoop->bufs)
           && bufferLoop->bufs.numSamples >= bufferLoop->totalBufferSize;
}

void LiveRecorderFeed::requestRefresh()
{
    stopRequested = true;
    needsRefresh = true;
}

void LiveRecorderFeed::processAudioBlock(bool wrappedNow)
{
    if (wrappedNow)
        wrapped = true;
    if (startPending.exchange(false))
        needsRefresh = true;
    if (!hasBuffer()) {
        recording = false;
        playing = false;
        needsRefresh = true;
        return;
    }
    const int32_t size = bufferLoop->totalBufferSize;
    const int32_t position = bufferLoop->readPosition;
    headPosition = position;
    if (recording) {
        // Stays below the buffer size: at position 48000 of 48000 the length is 47999, while
        // recordedEnd keeps 48000.
        recordedLength = std::min(position, size - 1);
        recordedEnd = position;
        cycleStart = cycling && wrapped ? position : 0;
        recordPosition = position;
    }
    if (position >= size && !cycling) {
        recording = false;
        playing = false;
        needsRefresh = true;
    } else if (recording || playing) {
        // With blocks of 256 and a buffer of 1000 frames, position 100 gives frames 0 to 99, and
        // position 1000 while cycling gives 744 to 999.
        const int32_t first = std::max(0, position - asioDriverState.blockSize);
        handBlockPeaksRt(bufferLoop->bufs.channels[0] + first, bufferLoop->bufs.channels[1] + first,
                         std::min(position, size) - first);
    }
    // Handled last, so the final block's positions and peaks still go out before the run ends.
    if (stopRequested) {
        recording = false;
        playing = false;
        stopRequested = false;
        needsRefresh = true;
    }
}
