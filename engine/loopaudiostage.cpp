// The sample arithmetic between a loop's buffer and a chain's block: recording, overdub
// and playback at the loop's read position, with the lock ramp on what is recorded and
// the edge fade on what is played.
#include "engine/loopaudiostage.h"

#include "engine/asiodriverstate.h"
#include "engine/engineblockstate.h"
#include "engine/fxchain.h"
#include "engine/loopstages.h"
#include "engine/vectorclones.h"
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

// Asks for the samples [first, first + count) of a buffer of length samples, wrapped round
// its end, before they are read: a loop's next block reads memory no other loop touched,
// and the rest of this block's work runs while it arrives instead of every read waiting.
void prefetchSamples(float* const* channels, int64_t first, int64_t count, int64_t length)
{
    constexpr int64_t samplesPerLine = 64 / sizeof(float);
    count = std::min(count, length);
    first = (first % length + length) % length;
    for (int c = 0; c < 2; ++c) {
        for (int64_t k = 0; k < count; k += samplesPerLine) {
            const int64_t at = first + k < length ? first + k : first + k - length;
            __builtin_prefetch(channels[c] + at);
        }
    }
}

// The gains of a loop's samples are worked out this many at a time, on the stack.
constexpr int32_t gainChunk = 256;

// One gain for all the samples of a run (the common case: no fade moves), used where a
// gain per sample (const float*) can be.
struct Constant {
    float value;
    float operator[](int32_t) const { return value; }
};

// Calls mix with the gains of a chunk: one for all when the ramps left them flat, else
// each sample's, scaled by factor first.
template <typename Mix>
void withGains(bool flat, float* gains, float factor, int32_t count, Mix mix)
{
    if (flat) {
        mix(Constant{factor * gains[0]});
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        gains[i] = factor * gains[i];
    mix(static_cast<const float*>(gains));
}

// out[i] += in[i x Stride] x gains[i], at a stride the compiler knows: it turns the
// reads into whole vectors and shuffles.
template <int Stride, typename Gains>
CADENZIO_VECTOR_CLONES void addScaledAt(float* __restrict out, const float* __restrict in, Gains gains, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        out[i] += in[i * Stride] * gains[i];
}

// out[i] += in[i x stride] x gains[i]; in runs backwards at a negative stride.
template <typename Gains>
void addScaled(float* __restrict out, const float* __restrict in, Gains gains, int32_t count, int64_t stride)
{
    switch (stride) {
    case 1:
        return addScaledAt<1>(out, in, gains, count);
    case -1:
        return addScaledAt<-1>(out, in, gains, count);
    case 2:
        return addScaledAt<2>(out, in, gains, count);
    case -2:
        return addScaledAt<-2>(out, in, gains, count);
    default:
        for (int32_t i = 0; i < count; ++i)
            out[i] += in[i * stride] * gains[i];
    }
}

// Copies the live input into the buffer (scaled by the lock ramp unless plain); stops
// at the buffer's end, where the read position goes back to 0.
void copyInputRt(Loop& loop, const LoopRange& range, SampleWindow window, bool plain)
{
    float* const* buffer = loop.bufs.channels;
    int32_t& rp = loop.readPosition;
    const int32_t runStart = rp;
    const int32_t end = window.first + std::min(window.end - window.first, loop.totalBufferSize - rp);
    for (int32_t i = window.first; i < end;) {
        const int32_t count = std::min(gainChunk, end - i);
        if (plain) {
            for (int c = 0; c < 2; ++c)
                std::copy_n(scratchStereoBuffer[c] + i, count, buffer[c] + rp);
        } else {
            float lock[gainChunk];
            const bool flat = loop.stepRamps(rp, samplesToJumpAt(range, i), count, nullptr, lock);
            withGains(flat, lock, 1.0f, count, [&](auto gains) {
                for (int c = 0; c < 2; ++c) {
                    float* const out = buffer[c] + rp;
                    const float* const input = scratchStereoBuffer[c] + i;
                    for (int32_t k = 0; k < count; ++k)
                        out[k] = input[k] * gains[k];
                }
            });
        }
        rp += count;
        i += count;
    }
    markWritten(loop, runStart, rp);
    if (rp == loop.totalBufferSize)
        rp = 0;
}

// The kept material is heard and mixed with the input: old x ratio + input. An overdub
// goes on round the buffer's end.
void overdubRt(FxChain& chain, Loop& loop, const LoopRange& range, SampleWindow window)
{
    float* const* buffer = loop.bufs.channels;
    float* const* process = chain.processBuffers.channels;
    const float ratio = loop.loopOverdubRatio;
    const float heardRatio = ratio * loop.currentGain;
    int32_t& rp = loop.readPosition;
    for (int32_t i = window.first; i < window.end;) {
        const int32_t count = std::min({gainChunk, window.end - i, loop.totalBufferSize - rp});
        float heard[gainChunk];
        float lock[gainChunk];
        const bool flat = loop.stepRamps(rp, samplesToJumpAt(range, i), count, heard, lock);
        withGains(flat, heard, heardRatio, count, [&](auto heardGains) {
            withGains(flat, lock, 1.0f, count, [&](auto lockGains) {
                for (int c = 0; c < 2; ++c) {
                    float* const kept = buffer[c] + rp;
                    const float* const input = scratchStereoBuffer[c] + i;
                    float* const out = process[c] + i;
                    for (int32_t k = 0; k < count; ++k) {
                        out[k] += kept[k] * heardGains[k];
                        kept[k] = input[k] * lockGains[k] + ratio * kept[k];
                    }
                }
            });
        });
        markWritten(loop, rp, rp + count);
        rp += count;
        i += count;
        if (rp >= loop.totalBufferSize)
            rp = 0;
    }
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

// Where a play loop reads its source: at its own sample rp, forwards from the offset or
// backwards from just before it, at the loop's speed; always inside the source, whatever
// the offset's sign. Worked out once per block; the index of each sample follows from the
// one before without a division.
class SourceReader {
public:
    SourceReader(const Loop& loop, const Loop& source)
        : speed(loop.playbackSpeed)
        , rate(std::fabs(speed))
        , offset(loop.playOffsetSamples)
        , length(source.totalBufferSize)
        , stride(wholeStride())
        , buffer(source.bufs.channels)
    {
    }

    // Asks for the source samples that count samples from the loop's sample rp on read.
    void prefetch(int64_t rp, int32_t count) const
    {
        const auto span = int64_t(std::ceil(rate * count)) + 1;
        const int64_t first = unwrapped(rp);
        prefetchSamples(buffer, speed > 0.0 ? first : first - span + 1, span, length);
    }

    // Adds count samples read from the loop's sample rp on into out, at the gains.
    template <typename Gains>
    void addInto(float* const* out, int64_t rp, int32_t count, Gains gains) const
    {
        if (stride != 0)
            addStrided(out, rp, count, gains);
        else
            addGathered(out, rp, count, gains);
    }

private:
    // At a whole speed below the source's length, the source samples a run reads lie
    // the speed apart, and a run ends only where the source starts over.
    int64_t wholeStride() const
    {
        if (rate < 1.0 || rate != std::floor(rate) || rate >= double(length))
            return 0;
        return speed > 0.0 ? int64_t(rate) : -int64_t(rate);
    }

    // The index before it is brought into the source: it grows with rp at a positive
    // speed and shrinks at a negative one.
    int64_t unwrapped(int64_t rp) const
    {
        return speed > 0.0 ? int64_t(rate * double(rp) + double(offset)) : offset - 1 - int64_t(rate * double(rp));
    }

    int64_t wrapped(int64_t index) const { return (index % length + length) % length; }

    template <typename Gains>
    void addStrided(float* const* out, int64_t rp, int32_t count, Gains gains) const
    {
        int64_t k = wrapped(unwrapped(rp));
        for (int32_t i = 0; i < count;) {
            const int64_t untilWrap = stride > 0 ? (length - k + stride - 1) / stride : k / -stride + 1;
            const auto run = int32_t(std::min<int64_t>(count - i, untilWrap));
            for (int c = 0; c < 2; ++c)
                addScaled(out[c] + i, buffer[c] + k, offsetGains(gains, i), run, stride);
            i += run;
            k += stride * run;
            if (k >= length)
                k -= length;
            else if (k < 0)
                k += length;
        }
    }

    // At any other speed: the index of every sample, then the samples at them.
    template <typename Gains>
    void addGathered(float* const* out, int64_t rp, int32_t count, Gains gains) const
    {
        int32_t index[gainChunk];
        const int64_t first = unwrapped(rp);
        int64_t base = first - wrapped(first);
        for (int32_t i = 0; i < count; ++i) {
            int64_t k = unwrapped(rp + i) - base;
            for (; k >= length; k -= length)
                base += length;
            for (; k < 0; k += length)
                base -= length;
            index[i] = int32_t(k);
        }
        for (int c = 0; c < 2; ++c) {
            const float* in = buffer[c];
            float* o = out[c];
            for (int32_t i = 0; i < count; ++i)
                o[i] += in[index[i]] * gains[i];
        }
    }

    static Constant offsetGains(Constant gains, int32_t) { return gains; }
    static const float* offsetGains(const float* gains, int32_t i) { return gains + i; }

    const double speed;
    const double rate;
    const int64_t offset;
    const int64_t length;
    const int64_t stride; // 0: no whole speed
    float* const* buffer;
};

// The played samples of a loop over the window, from the read position to the window's
// end or the buffer's (where the read position goes back to 0): the gains of each chunk
// (loop gain x edge fade), then play(block sample, read position, count, gains) mixes.
template <typename Play>
void playRt(Loop& loop, const LoopRange& range, SampleWindow window, Play play)
{
    int32_t& rp = loop.readPosition;
    const int32_t end = window.first + std::min(window.end - window.first, loop.totalBufferSize - rp);
    for (int32_t i = window.first; i < end;) {
        const int32_t count = std::min(gainChunk, end - i);
        float gains[gainChunk];
        const bool flat = loop.stepRamps(rp, samplesToJumpAt(range, i), count, gains, nullptr);
        withGains(flat, gains, loop.currentGain, count, [&](auto chunkGains) { play(i, rp, count, chunkGains); });
        rp += count;
        i += count;
    }
    if (rp >= loop.totalBufferSize)
        rp = 0;
}

void playOwnBufferRt(FxChain& chain, Loop& loop, const LoopRange& range, SampleWindow window)
{
    if (loop.readPosition >= loop.totalBufferSize) {
        loop.readPosition = 0;
        return;
    }
    float* const* buffer = loop.bufs.channels;
    float* const* process = chain.processBuffers.channels;
    playRt(loop, range, window, [&](int32_t i, int32_t rp, int32_t count, auto gains) {
        for (int c = 0; c < 2; ++c)
            addScaled(process[c] + i, buffer[c] + rp, gains, count, 1);
    });
}

void playSourceRt(FxChain& chain, Loop& loop, const Loop& source, const LoopRange& range, SampleWindow window)
{
    loop.readPosition = std::max(loop.readPosition, 0);
    if (loop.readPosition >= loop.totalBufferSize) {
        loop.readPosition = 0;
        return;
    }
    const SourceReader reader(loop, source);
    float* const* process = chain.processBuffers.channels;
    playRt(loop, range, window, [&](int32_t i, int32_t rp, int32_t count, auto gains) {
        float* out[2] = {process[0] + i, process[1] + i};
        reader.addInto(out, rp, count, gains);
    });
    reader.prefetch(loop.readPosition, asioDriverState.blockSize);
}

// The loop's own samples its next block reads or writes.
void prefetchOwnSamples(const Loop& loop)
{
    prefetchSamples(loop.bufs.channels, loop.readPosition, asioDriverState.blockSize, loop.totalBufferSize);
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
        if (loopSource(loop)) {
            recordRt(chain, loop, range, window, chainBlock);
            prefetchOwnSamples(loop);
        }
        return;
    }
    if (loop.isRecordLoop()) {
        if (!loop.muteWhileRecording && loopSource(loop)) {
            playOwnBufferRt(chain, loop, range, window);
            prefetchOwnSamples(loop);
        }
    } else if (const Loop* source = loopSource(loop)) {
        playSourceRt(chain, loop, *source, range, window);
    }
}
