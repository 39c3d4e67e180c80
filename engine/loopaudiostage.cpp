// The sample arithmetic between a loop's buffer and a chain's block: recording, overdub
// and playback at the loop's read position, with the lock ramp on what is recorded and
// the edge fade on what is played.
#include "engine/loopaudiostage.h"

#include "engine/asiodriverstate.h"
#include "engine/engineblockstate.h"
#include "engine/fxchain.h"
#include "engine/loopstages.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"

#include <algorithm>
#include <cmath>

namespace {

// The block samples of the range in which the loop's buffer is read or written.
struct SampleWindow {
    int32_t first = 0;
    int32_t end = 0;
    bool empty() const { return first < 0 || end <= first; }
};

SampleWindow sampleWindowOf(const Loop& loop, const LoopRange& range)
{
    // A loop that jumps back into itself at its end reads on across the seam.
    if (loop.gotoMarkerAtEnd(false) && loop.readPosition != 0)
        return {range.first, range.end};
    const int32_t span = range.end - range.first;
    return {range.first + loop.samplesBeforeStart(range.beat, 0, span),
            range.first + loop.samplesUntilEnd(range.beat, 0, span)};
}

int64_t samplesToJumpAt(const LoopRange& range, int32_t i)
{
    return range.samplesToJump < 0 ? -1 : range.samplesToJump - i;
}

// No recording while a jump is pending that leaves before the loop has begun: the loop
// plays what it holds instead.
bool jumpLeavesBeforeStart(const Loop& loop)
{
    const EventMarker* jump = pendingJumpRt(*loop.song);
    return jump && !(jump->beatOnSampleGrid() > loop.startBeat);
}

bool recordingApplies(const Loop& loop)
{
    return loop.isRecordLoop() && loop.song->recording && !(loop.LockedState & Loop::audioLocked)
           && !(loop.cycleState & Loop::Done) && !jumpLeavesBeforeStart(loop);
}

bool isBus(const FxChain& chain)
{
    return chain.chainType == FxChain::Kind::outputBus || chain.chainType == FxChain::Kind::masterBus;
}

// Marks a written run of the buffer for the peak caches.
void markWritten(Loop& loop, int32_t first, int32_t last)
{
    loop.invalidatePeaks(first, last - first);
}

// Copies the live input into the buffer (scaled by the lock ramp unless plain); stops
// at the buffer's end, where the read position goes back to 0.
void copyInputRt(Loop& loop, const LoopRange& range, SampleWindow window, bool plain)
{
    float* const* buffer = loop.bufs.channels;
    int32_t& rp = loop.readPosition;
    const int32_t runStart = rp;
    for (int32_t i = window.first; i < window.end; ++i) {
        float gain = 1.0f;
        if (!plain) {
            loop.updateLockRamp(samplesToJumpAt(range, i));
            gain = loop.lockRampGain;
        }
        buffer[0][rp] = scratchStereoBuffer[0][i] * gain;
        buffer[1][rp] = scratchStereoBuffer[1][i] * gain;
        if (++rp == loop.totalBufferSize) {
            markWritten(loop, runStart, rp);
            rp = 0;
            return;
        }
    }
    markWritten(loop, runStart, rp);
}

// The kept material is heard and mixed with the input: old x ratio + input. An overdub
// goes on round the buffer's end.
void overdubRt(FxChain& chain, Loop& loop, const LoopRange& range, SampleWindow window)
{
    float* const* buffer = loop.bufs.channels;
    float* const* process = chain.processBuffers.channels;
    const float ratio = loop.loopOverdubRatio;
    int32_t& rp = loop.readPosition;
    int32_t runStart = rp;
    for (int32_t i = window.first; i < window.end; ++i) {
        loop.updateLockRamp(samplesToJumpAt(range, i));
        const float heard = ratio * loop.currentGain * loop.edgeFadeGain;
        for (int c = 0; c < 2; ++c) {
            process[c][i] += buffer[c][rp] * heard;
            buffer[c][rp] = scratchStereoBuffer[c][i] * loop.lockRampGain + ratio * buffer[c][rp];
        }
        if (++rp >= loop.totalBufferSize) {
            markWritten(loop, runStart, rp);
            rp %= loop.totalBufferSize;
            runStart = rp;
        }
    }
    markWritten(loop, runStart, rp);
}

void recordRt(FxChain& chain, Loop& loop, const LoopRange& range, SampleWindow window, const ChainBlock& chainBlock)
{
    const Song& song = *loop.song;
    if (loop.readPosition >= loop.totalBufferSize) {
        if (song.countInTick == 0.0)
            loop.readPosition = 0;
        return;
    }
    if (loop.muteWhileRecording || loop.muteWhileRecordingButNotPlaying) {
        copyInputRt(loop, range, window, true);
    } else if (loop.cycleState != Loop::Overdub) {
        copyInputRt(loop, range, window, false);
        if (!chainBlock.monitoringForced && !isBus(chain))
            chain.monitorTarget = loop.currentGain;
    } else {
        overdubRt(chain, loop, range, window);
        if (!chain.monitorMuted)
            chain.monitorTarget = loop.currentGain;
    }
    loop.updateHasAudio(true, RecordedTempo::forget);
}

// The source sample a play loop reads at its own sample rp: forwards from the offset,
// or backwards from just before it; always inside the source, whatever the offset's sign.
int64_t sourceIndex(int64_t rp, double speed, int64_t offset, int64_t length)
{
    const double v = std::fabs(speed);
    const int64_t k =
        speed > 0.0 ? int64_t(v * double(rp) + double(offset)) : offset + length - int64_t(v * double(rp)) % length - 1;
    return (k % length + length) % length;
}

void playOwnBufferRt(FxChain& chain, Loop& loop, const LoopRange& range, SampleWindow window)
{
    int32_t& rp = loop.readPosition;
    if (rp >= loop.totalBufferSize) {
        rp = 0;
        return;
    }
    float* const* buffer = loop.bufs.channels;
    float* const* process = chain.processBuffers.channels;
    for (int32_t i = window.first; i < window.end; ++i) {
        loop.updateLockRamp(samplesToJumpAt(range, i));
        const float gain = loop.currentGain * loop.edgeFadeGain;
        process[0][i] += buffer[0][rp] * gain;
        process[1][i] += buffer[1][rp] * gain;
        if (++rp == loop.totalBufferSize) {
            rp = 0;
            return;
        }
    }
}

void playSourceRt(FxChain& chain, Loop& loop, const Loop& source, const LoopRange& range, SampleWindow window)
{
    int32_t& rp = loop.readPosition;
    rp = std::max(rp, 0);
    if (rp >= loop.totalBufferSize) {
        rp = 0;
        return;
    }
    const int64_t length = source.totalBufferSize;
    float* const* buffer = source.bufs.channels;
    float* const* process = chain.processBuffers.channels;
    for (int32_t i = window.first; i < window.end; ++i) {
        loop.updateLockRamp(samplesToJumpAt(range, i));
        const float gain = loop.currentGain * loop.edgeFadeGain;
        const int64_t k = sourceIndex(rp, loop.playbackSpeed, loop.playOffsetSamples, length);
        process[0][i] += buffer[0][k] * gain;
        process[1][i] += buffer[1][k] * gain;
        if (++rp >= loop.totalBufferSize) {
            rp = 0;
            return;
        }
    }
}

} // namespace

const Loop* loopSource(const Loop& loop)
{
    const Loop* source = loop.isPlayLoop() ? loop.linkedRecordLoop() : &loop;
    if (!source || source->totalBufferSize <= 0 || source->bufs.numChannels < 2
        || source->bufs.numSamples < source->totalBufferSize)
        return nullptr;
    return source;
}

void runLoopAudioRt(FxChain& chain, Loop& loop, const LoopRange& range, const ChainBlock& chainBlock)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    loop.setReadPosition(range.beat);
    const SampleWindow window = sampleWindowOf(loop, range);
    if (window.empty())
        return;
    if (recordingApplies(loop)) {
        if (loopSource(loop))
            recordRt(chain, loop, range, window, chainBlock);
        return;
    }
    if (loop.isRecordLoop()) {
        if (!loop.muteWhileRecording && loopSource(loop))
            playOwnBufferRt(chain, loop, range, window);
    } else if (const Loop* source = loopSource(loop)) {
        playSourceRt(chain, loop, *source, range, window);
    }
}
