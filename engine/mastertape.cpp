#include "engine/mastertape.h"

#include "app/messagelog.h"
#include "app/timebase.h"
#include "engine/asiodriverstate.h"
#include "engine/enginecontext.h"
#include "model/asideswap.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/loopmemory.h"
#include "model/song.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

namespace {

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

// A growth of the tape as planned in one short hold, from the tape as it was then.
struct TapeGrowthPlan {
    Loop* tape = nullptr;
    int64_t position = 0;        // the write position: every sample before it is final
    AudioBuffer bufs;            // the tape's buffer (not owned: a view of the tape's own)
    size_t peakRoom = 0;         // the peak entries the tape's caches hold without moving
    double beatsPerSample = 0.0; // the timing the new bounds assume
    double newEnd = 1.0;         // the tape's end in bars after the growth
    int64_t frames = 0;          // its buffer's frames then
    int32_t boundsFrames = 0;    // its totalBufferSize then
};

size_t peakEntries(int64_t frames)
{
    return size_t((std::max<int64_t>(frames, 0) + Loop::peakStride - 1) / Loop::peakStride);
}

// The tape grows in whole bars, by a step or more at a time, once its room ahead of the
// write position runs short; nothing when it need not grow.
std::optional<TapeGrowthPlan> planTapeGrowth(const EngineContext& context)
{
    const QMutexLocker locker(&engineMutex);
    const Song& song = context.songInfo;
    if (!masterTapeRunsRt(context) || song.beatsPerSample <= 0.0)
        return std::nullopt;
    TapeGrowthPlan plan;
    plan.tape = context.masterTapeLoop;
    plan.position = context.masterTapePosition;
    plan.bufs = plan.tape->bufs;
    plan.peakRoom = std::min(plan.tape->peakCaches[0].capacity(), plan.tape->peakCaches[1].capacity());
    plan.beatsPerSample = song.beatsPerSample;
    const int64_t room = isStereoBuffer(plan.bufs) ? tapeRoom(*plan.tape) : 0;
    const double samplesPerBar = song.numerator / song.beatsPerSample;
    const MasterTapeGrowth& growth = context.masterTapeGrowth;
    const double rate = asioDriverState.sampleRate > 0.0 ? asioDriverState.sampleRate : fallbackSampleRate;
    const int64_t wanted =
        plan.position + std::max<int64_t>(5 * asioDriverState.blockSize, int64_t(growth.roomAheadSeconds * rate));
    if (room >= wanted || samplesPerBar <= 0.0)
        return std::nullopt;
    const double bars = std::ceil(std::max(growth.stepSeconds * rate, double(wanted - room)) / samplesPerBar);
    plan.newEnd = plan.tape->loopEnd + bars;
    // Beyond 32 bits no buffer holds it, and the growth fails.
    plan.frames = int64_t(std::min(std::ceil((plan.newEnd - 1.0) * samplesPerBar) + 1.0, double(INT32_MAX) + 1.0));
    plan.boundsFrames = framesOfBounds(1.0, plan.newEnd, song.numerator, song.beatsPerSample);
    return plan;
}

// Under the locks: whether the plan still holds (the same tape and buffer at the same
// timing, in the same take). A new take, another tape or another tempo is planned again
// at the next tick.
bool planStillHolds(const EngineContext& context, const TapeGrowthPlan& plan)
{
    const Loop* tape = context.masterTapeLoop;
    return tape == plan.tape && context.masterTapePosition >= plan.position && tape->bufs.channels == plan.bufs.channels
           && context.songInfo.beatsPerSample == plan.beatsPerSample;
}

// New peak caches for the grown tape with room for its whole reservation (the growths
// after this one fill them in place), with what the old caches knew of the samples before
// the position: the block invalidates the entry it writes into and those after.
Loop::PeakCaches reservedPeakCaches(const TapeGrowthPlan& plan, int64_t reservedFrames)
{
    const size_t entries = peakEntries(plan.boundsFrames);
    const auto known = size_t(std::min<int64_t>(plan.position, plan.bufs.numSamples) / Loop::peakStride);
    Loop::PeakCaches peaks;
    for (size_t c = 0; c < peaks.size(); ++c) {
        peaks[c].reserve(std::max(entries, peakEntries(reservedFrames)));
        peaks[c].resize(entries, -1.0f);
        const std::vector<float>& old = plan.tape->peakCaches[c];
        std::copy_n(old.begin(), std::min({known, old.size(), entries}), peaks[c].begin());
    }
    return peaks;
}

// The memory the cache's entries up to entries will take, within its capacity, written
// with what the growth under the locks writes there (stale entries): the pages come into
// being here, not during the hold. The entries are made in storage the vector owns but
// does not use yet; it makes them again when it grows over them.
void prepareCacheRoom(std::vector<float>& caches, size_t entries)
{
    std::uninitialized_fill_n(caches.data() + caches.size(), entries - caches.size(), -1.0f);
}

// Under the locks: the tape takes its new bounds and what grown holds (a new buffer, when
// built, and the peak caches, which know everything the tape's own knew).
void installGrownTape(Loop& tape, const TapeGrowthPlan& plan, Loop::ResizedAudio& grown)
{
    grown.frames = plan.boundsFrames;
    grown.peaksKnown = true;
    grown.peaksWritesSeen = tape.audioWrites.load();
    tape.applyStartEnd(1.0, plan.newEnd, {}, grown);
    tape.totalBufferSize = std::min(tape.totalBufferSize, tape.bufs.numSamples);
}

// The tape grows inside its reservation: the new frames' memory (and its peak caches',
// when they have room) is brought into being outside the locks, so that neither the
// hold nor the block touches fresh memory; under the locks the bounds and the
// buffer's length move over it. Nothing is copied, no channel moves.
void growTapeInPlace(EngineContext& context, const TapeGrowthPlan& plan)
{
    const size_t entries = peakEntries(plan.boundsFrames);
    const bool peaksInPlace = plan.peakRoom >= entries;
    buildAsideAndSwap(
        [&] {
            prepareReservedFrames(plan.bufs, plan.frames);
            std::optional<Loop::ResizedAudio> grown(std::in_place);
            if (!peaksInPlace)
                grown->peaks = reservedPeakCaches(plan, plan.bufs.reservedFrames);
            for (std::vector<float>& caches : plan.tape->peakCaches) {
                if (peaksInPlace && entries > caches.size())
                    prepareCacheRoom(caches, entries);
            }
            return grown;
        },
        [&](Loop::ResizedAudio& grown) {
            if (!planStillHolds(context, plan))
                return;
            Loop& tape = *plan.tape;
            extendReservedBuffer(tape.bufs, plan.frames);
            if (peaksInPlace) {
                grown.peaks = std::move(tape.peakCaches);
                for (std::vector<float>& caches : grown.peaks)
                    caches.resize(entries, -1.0f);
            }
            installGrownTape(tape, plan, grown);
        });
}

// The tape moves into a new reservation, as long again as the one it had, when its
// reservation is full (or it holds a buffer made without one: a copy an undo exchanged into
// it): the samples written before the plan are copied aside, only those the block wrote
// since under the locks. False when no reservation can be had.
bool moveTapeIntoReservation(EngineContext& context, const TapeGrowthPlan& plan)
{
    const int64_t capacity = context.masterTapeGrowth.capacityFor(plan.frames);
    const int64_t kept = std::min({plan.position, int64_t(plan.bufs.numSamples), plan.frames});
    return buildAsideAndSwap(
        [&] {
            std::optional<Loop::ResizedAudio> grown(std::in_place);
            if (!reserveStereoBuffer(grown->bufs, plan.frames, capacity))
                return std::optional<Loop::ResizedAudio>();
            grown->built = true;
            grown->copiesLoopAudio = false; // the samples written since are copied at the exchange
            for (int c = 0; c < 2 && isStereoBuffer(plan.bufs); ++c)
                std::memcpy(grown->bufs.channels[c], plan.bufs.channels[c], size_t(kept) * sizeof(float));
            grown->peaks = reservedPeakCaches(plan, grown->bufs.reservedFrames);
            return grown;
        },
        [&](Loop::ResizedAudio& grown) {
            if (!planStillHolds(context, plan))
                return;
            Loop& tape = *plan.tape;
            const int64_t written = std::min<int64_t>(
                {context.masterTapePosition, tape.bufs.numSamples, grown.bufs.numSamples});
            for (int c = 0; c < 2 && written > kept && isStereoBuffer(tape.bufs); ++c)
                std::memcpy(grown.bufs.channels[c] + kept, tape.bufs.channels[c] + kept,
                            size_t(written - kept) * sizeof(float));
            installGrownTape(tape, plan, grown);
        });
}

} // namespace

void EngineContext::prepareMasterTapeRoom()
{
    const std::optional<TapeGrowthPlan> plan = planTapeGrowth(*this);
    if (!plan)
        return;
    // Only the GUI thread replaces a loop's buffer: the tape's is still the planned one.
    if (hasReservedRoom(plan->bufs, plan->frames))
        growTapeInPlace(*this, *plan);
    else if (!moveTapeIntoReservation(*this, *plan))
        logMessage(QStringLiteral("The master tape cannot grow beyond %1 bars: its recording stops at bar %2")
                       .arg(plan->tape->loopEnd - 1.0)
                       .arg(plan->tape->loopEnd),
                   true);
}
