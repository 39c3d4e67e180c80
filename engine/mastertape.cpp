#include "engine/mastertape.h"

#include "app/messagelog.h"
#include "app/timebase.h"
#include "engine/asiodriverstate.h"
#include "engine/enginecontext.h"
#include "model/asideswap.h"
#include "model/chunkedaudio.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/song.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// The tape is kept this far ahead of its write position, so that the GUI thread can
// stall for a while (a modal dialog, a long redraw) without the tape running out.
constexpr double roomAheadSeconds = 10.0;
// It grows by at least this much at a time, so that growing is rare.
constexpr double growthSeconds = 60.0;

// Samples the tape holds: its chunks once it records, its buffer before (a new or a loaded
// tape), no more than its length.
int64_t tapeRoom(const Loop& tape)
{
    return std::min<int64_t>(storedFrames(tape), tape.totalBufferSize);
}

bool hasRoomForBlock(const EngineContext& context, const Loop& tape, int32_t frames)
{
    return context.masterTapePosition >= 0 && tapeRoom(tape) >= context.masterTapePosition + frames;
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
    uint32_t nonFinite = 0;
    const auto copyFinite = [&](float* target, int64_t run, int64_t done) {
        for (int64_t i = 0; i < run; ++i) {
            const float sample = samples[done + i];
            const bool finite = std::isfinite(sample);
            nonFinite += finite ? 0 : 1;
            target[i] = finite ? sample : 0.0f;
        }
    };
    if (const ChunkedAudio* chunks = chunkedAudioOf(*tape))
        chunks->forEachRun(output, context.masterTapePosition, frames, copyFinite);
    else
        copyFinite(tape->bufs.channels[output] + context.masterTapePosition, frames, 0);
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

// The tape's next bounds and peak caches, and its chunks with the new ones appended (to
// chunks of its own made here when it still keeps its audio in its buffer).
struct GrownTape {
    Loop::ResizedAudio bounds;
    std::unique_ptr<ChunkedAudio> firstChunks;
    ChunkedAudio::Growth chunks;
};

// A tape that still has its buffer moves into chunks at its first growth: the samples up
// to position (final: the block writes at and after it) are copied into the new chunks.
void copyTapeBuffer(const Loop& tape, int64_t first, int64_t end, ChunkedAudio::Growth& chunks)
{
    end = std::min<int64_t>(end, isStereoBuffer(tape.bufs) ? tape.bufs.numSamples : 0);
    for (int c = 0; c < 2 && end > first; ++c)
        chunks.write(c, first, tape.bufs.channels[c] + first, end - first);
}

// Built without a lock: nothing the tape holds is copied, only the buffer of a tape that
// has no chunks yet, up to the position, and what the old peak caches knew before it.
std::optional<GrownTape> buildGrownTape(const Loop& tape, int64_t position, double newEnd, double samples)
{
    if (samples > double(INT32_MAX))
        return std::nullopt;
    std::optional<GrownTape> grown(std::in_place);
    const ChunkedAudio* chunks = chunkedAudioOf(tape);
    if (!chunks)
        chunks = (grown->firstChunks = std::make_unique<ChunkedAudio>()).get();
    std::optional<ChunkedAudio::Growth> growth = chunks->grownTo(int64_t(samples));
    if (!growth)
        return std::nullopt;
    grown->chunks = std::move(*growth);
    if (grown->firstChunks)
        copyTapeBuffer(tape, 0, position, grown->chunks);
    grown->bounds = tape.prepareStartEnd(1.0, newEnd, {});
    // Only whole entries before the position: the block invalidates the one it writes into.
    const size_t known = size_t(position / Loop::peakStride);
    for (size_t c = 0; c < grown->bounds.peaks.size(); ++c) {
        const size_t count = std::min({known, tape.peakCaches[c].size(), grown->bounds.peaks[c].size()});
        std::copy_n(tape.peakCaches[c].begin(), count, grown->bounds.peaks[c].begin());
    }
    return grown;
}

// With the locks held: the tape's bounds and peaks, its chunks (its first, in place of its
// buffer, which goes with the grown tape after the locks).
void installGrownTape(Loop& tape, int64_t position, int64_t written, double newEnd, GrownTape& grown)
{
    if (grown.firstChunks) {
        // The few samples the block wrote into the buffer since it was copied.
        copyTapeBuffer(tape, position, written, grown.chunks);
        std::swap(tape.bufs, grown.bounds.bufs);
        giveChunkedAudio(tape, std::move(grown.firstChunks));
    }
    tape.applyStartEnd(1.0, newEnd, {}, grown.bounds);
    ChunkedAudio& chunks = *chunkedAudioOf(tape);
    chunks.take(grown.chunks);
    tape.totalBufferSize = int32_t(std::min<int64_t>(tape.totalBufferSize, chunks.frames()));
}

} // namespace

// The tape grows in whole bars, a minute or more at a time, by chunks made aside and
// appended under the lock: what it holds is never copied, however long the take.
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
        room = tapeRoom(*tape);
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
        [&](GrownTape& grown) {
            // A new take (the position went back) or another tape: the next tick grows it.
            if (tape != masterTapeLoop || masterTapePosition < position)
                return;
            installGrownTape(*tape, position, masterTapePosition, newEnd, grown);
        });
    if (!grown)
        logMessage(QStringLiteral("The master tape cannot grow beyond %1 bars: its recording stops at bar %2")
                       .arg(tape->loopEnd - 1.0)
                       .arg(tape->loopEnd),
                   true);
}
