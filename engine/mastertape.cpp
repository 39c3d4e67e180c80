#include "engine/mastertape.h"

#include "app/messagelog.h"
#include "app/timebase.h"
#include "engine/asiodriverstate.h"
#include "engine/enginecontext.h"
#include "model/asideswap.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/song.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

// The tape is kept this far ahead of its write position, so that the GUI thread can
// stall for a while (a modal dialog, a long redraw) without the tape running out.
constexpr double roomAheadSeconds = 10.0;
// It grows by at least this much at a time, so that growing is rare.
constexpr double growthSeconds = 60.0;

int64_t tapeRoom(const Loop& tape)
{
    return std::min<int64_t>(tape.bufs.numSamples, tape.totalBufferSize);
}

bool hasRoomForBlock(const EngineContext& context, const Loop& tape, int32_t frames)
{
    return isStereoBuffer(tape.bufs) && context.masterTapePosition >= 0
           && tapeRoom(tape) >= context.masterTapePosition + frames;
}

} // namespace

bool masterTapeRunsRt(const EngineContext& context)
{
    return context.masterTapeLoop && (context.songInfo.recording || context.masterTapeContinuousRecording);
}

void writeMasterTapeRt(EngineContext& context, int output, const float* samples, int32_t frames)
{
    Loop* tape = context.masterTapeLoop;
    if (!masterTapeRunsRt(context) || !hasRoomForBlock(context, *tape, frames))
        return;
    float* target = tape->bufs.channels[output] + context.masterTapePosition;
    uint32_t nonFinite = 0;
    for (int32_t i = 0; i < frames; ++i) {
        const float sample = samples[i];
        const bool finite = std::isfinite(sample);
        nonFinite += finite ? 0 : 1;
        target[i] = finite ? sample : 0.0f;
    }
    if (nonFinite)
        context.engineFaults.nonFiniteTapeSamples.fetch_add(nonFinite, std::memory_order_relaxed);
    tape->invalidatePeaks(int32_t(context.masterTapePosition), frames);
}

void advanceMasterTapeRt(EngineContext& context, int32_t frames)
{
    Loop* tape = context.masterTapeLoop;
    if (!masterTapeRunsRt(context))
        return;
    if (!hasRoomForBlock(context, *tape, frames))
        context.engineFaults.tapeBlocksLost.fetch_add(1, std::memory_order_relaxed);
    context.masterTapePosition += frames;
    tape->updateHasAudio(true, RecordedTempo::forget);
}

namespace {

// The grown tape, built aside: the samples up to position (final: the block writes at and
// after it) and what the old peak caches knew of them.
std::optional<Loop::ResizedAudio> buildGrownTape(const Loop& tape, int64_t position, double newEnd, double samples)
{
    std::optional<Loop::ResizedAudio> grown(tape.prepareStartEnd(1.0, newEnd, {}));
    if (samples > double(INT32_MAX) || !allocateStereoBuffer(grown->bufs, int64_t(samples)))
        return std::nullopt;
    grown->built = true;
    grown->copiesLoopAudio = false; // the samples written since are copied at the exchange
    const int64_t kept = std::min<int64_t>(position, tape.bufs.numSamples);
    for (int c = 0; c < 2 && isStereoBuffer(tape.bufs); ++c)
        std::memcpy(grown->bufs.channels[c], tape.bufs.channels[c], size_t(kept) * sizeof(float));
    // Only whole entries before the position: the block invalidates the one it writes into.
    const size_t known = size_t(kept / Loop::peakStride);
    for (size_t c = 0; c < grown->peaks.size(); ++c) {
        const size_t count = std::min({known, tape.peakCaches[c].size(), grown->peaks[c].size()});
        std::copy_n(tape.peakCaches[c].begin(), count, grown->peaks[c].begin());
    }
    return grown;
}

} // namespace

// The tape grows in whole bars, a minute or more at a time. The grown buffer and its peak
// caches are built outside the engine's lock with everything written so far; under it
// only the few samples written since are copied and the buffers exchanged.
void EngineContext::prepareMasterTapeRoom()
{
    Loop* tape = nullptr;
    int64_t position = 0;
    int64_t room = 0;
    double samplesPerBar = 0.0;
    {
        QMutexLocker locker(&engineMutex);
        if (!masterTapeRunsRt(*this) || songInfo.beatsPerSample <= 0.0)
            return;
        tape = masterTapeLoop;
        position = masterTapePosition;
        room = isStereoBuffer(tape->bufs) ? tapeRoom(*tape) : 0;
        samplesPerBar = songInfo.numerator / songInfo.beatsPerSample;
    }
    const double rate = asioDriverState.sampleRate > 0.0 ? asioDriverState.sampleRate : fallbackSampleRate;
    const int64_t wanted =
        position + std::max<int64_t>(5 * asioDriverState.blockSize, int64_t(roomAheadSeconds * rate));
    if (room >= wanted || samplesPerBar <= 0.0)
        return;
    const double bars = std::ceil(std::max(growthSeconds * rate, double(wanted - room)) / samplesPerBar);
    const double newEnd = tape->loopEnd + bars;
    const double samples = std::ceil((newEnd - 1.0) * samplesPerBar) + 1.0;
    const bool grown = buildAsideAndSwap(
        [&] { return buildGrownTape(*tape, position, newEnd, samples); },
        [&](Loop::ResizedAudio& grown) {
            // A new take (the position went back) or another tape: the next tick grows it.
            if (tape != masterTapeLoop || masterTapePosition < position)
                return;
            const int64_t kept = std::min<int64_t>(position, tape->bufs.numSamples);
            const int64_t written = std::min<int64_t>(masterTapePosition, tape->bufs.numSamples);
            for (int c = 0; c < 2 && written > kept && isStereoBuffer(tape->bufs); ++c)
                std::memcpy(grown.bufs.channels[c] + kept, tape->bufs.channels[c] + kept,
                            size_t(written - kept) * sizeof(float));
            tape->applyStartEnd(1.0, newEnd, {}, grown);
            tape->totalBufferSize = std::min(tape->totalBufferSize, tape->bufs.numSamples);
        });
    if (!grown)
        logMessage(QStringLiteral("The master tape cannot grow beyond %1 bars: its recording stops at bar %2")
                       .arg(tape->loopEnd - 1.0)
                       .arg(tape->loopEnd),
                   true);
}
