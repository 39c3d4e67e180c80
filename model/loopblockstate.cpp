// Where each block stands relative to a loop, and what the loop does when that changes:
// the flags, the pass ends, the lock ramp and the edge fade. Audio thread, under
// engineMutex; nothing here allocates.
#include "engine/asiodriverstate.h"
#include "engine/fxchain.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/loopscripts.h"
#include "model/song.h"
#include "model/track.h"

#include <algorithm>
#include <cmath>

namespace {

// The song's bar as the pass counting sees it.
double passBar(const Song& song)
{
    return song.numerator > 0 ? song.tick / song.numerator + 1.0 : 0.0;
}

double countInLength(const Song& song)
{
    return song.recording ? song.nbMetronomeTickBeforeStartRecording : song.nbMetronomeTickBeforeStartPlaying;
}

} // namespace

bool Loop::hasJamMarkerAtStart() const
{
    if (!song)
        return false;
    return std::any_of(song->markers.begin(), song->markers.end(), [this](const EventMarker* marker) {
        return marker->active && marker->markerType == EventMarker::jamMarker
               && float(marker->markerBar) == float(loopStart);
    });
}

int32_t Loop::blockStateFlags(float blockStartBeat, float blockLengthBeats)
{
    if (!song || !track || !chain() || !(song->running || song->paused || song->recordArmed))
        return 0;
    const float a = blockStartBeat;
    const float b = blockLengthBeats;
    const bool countInHere = song->metronomeCountIn && !isOnMetronomeChain();
    const float E = float(endBeatOnSampleGrid());
    int32_t flags = 0;
    if (countInHere && float(song->tick) == float(startBeat)) {
        const bool withinPreRecord =
            float(song->numerator * song->midiPreRecordBar) > float(countInLength(*song) - song->countInTick);
        flags = song->running && withinPreRecord ? preRoll : 0;
    } else {
        const float start = float(startBeat);
        const float end = float(endBeat);
        if (start > a && a + b > start)
            flags = startInBlock;
        else if (a <= end && end < a + b)
            flags = endInBlock;
        const float S = float(song->beatOnSampleGrid(startBeat));
        const float W = float(song->midiPreRecordWindowBeats);
        if (a >= S - W - b && E > a) {
            if (a >= S) {
                if (!countInHere)
                    flags |= inside;
                if (a >= E - W - b)
                    flags |= endWindow;
            } else {
                flags |= preRoll;
            }
        }
    }
    if (flags != 0)
        return flags;
    // A loop that jumps back into itself stays inside at its end.
    return a == E && gotoMarkerAtEnd(true) ? inside : 0;
}

Loop::FlagChange Loop::classifyFlagChange(int32_t& flags, bool newPass)
{
    if ((flags & endWindow) && !song->running) {
        flags = 0;
        if (blockState == 0) {
            if (stopOrPauseRequested())
                releaseHeldNotes();
            return FlagChange::store;
        }
    }
    const bool passGoesOn = (flags & endInBlock) || (flags == 0 && newPass);
    if (flags & preRoll) {
        if (chain() && !isEngaged())
            return FlagChange::ignore;
    } else if (flags == 0 && song->recording && isRecordLoop()) {
        closeNotesAtEnd();
    }
    return passGoesOn ? FlagChange::endPass : FlagChange::store;
}

// A loop that flows seamlessly into the next one while recording keeps its notes
// sounding across the seam, unless its MIDI is locked (nothing will continue them).
void Loop::endPassNotes()
{
    if (!stopOrPauseRequested() && seamlessToNext && song->recording && !(LockedState & midiLocked))
        return;
    releaseHeldNotes();
}

void Loop::applyBlockState(int32_t flags, int32_t flagsAfterJump, bool newPass, bool fireScripts)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    lastBlockBar = passBar(*song);
    if (newPass)
        ++m_cycleID;
    blockStateAfterJump = flagsAfterJump;
    // A pass that loops on is not interrupted by the next pre-roll.
    if ((flags & preRoll) && (blockState & inside))
        flags = inside;
    if (flags != blockState) {
        switch (classifyFlagChange(flags, newPass)) {
        case FlagChange::ignore:
            return;
        case FlagChange::endPass:
            endPassNotes();
            break;
        case FlagChange::store:
            break;
        }
    } else if (stopOrPauseRequested()) {
        releaseHeldNotes();
    }
    const int32_t old = blockState;
    previousBlockState = blockState;
    blockState = flags;
    if (flags == 0) {
        edgeFadeGain = 0.0f;
        edgeFadeDirection = 0;
    }
    if (fireScripts && flags != old)
        setAppliedBlockState(flags);
}

void Loop::setAppliedBlockState(int32_t flags)
{
    const double before = lastBlockBar;
    lastBlockBar = passBar(*song);
    if (lastBlockBar < before)
        ++m_cycleID; // the song jumped back: a new pass
    if (flags == appliedBlockState || stopOrPauseRequested())
        return;
    const int32_t old = appliedBlockState;
    appliedBlockState = flags;
    if (isPlayLoop() && recordLink)
        fireLoopScripts(recordLink, this, old, flags);
    fireLoopScripts(this, this, old, flags);
}

void Loop::fireLoopScripts(const Loop* owner, const Loop* subject, int32_t old, int32_t flags)
{
    const FxChain* chain = subject->chain();
    if (!chain || !chain->isActive())
        return;
    const bool own = owner == subject;
    const bool entered =
        ((flags & inside) && !(old & (inside | startInBlock))) || ((flags & startInBlock) && !(old & startInBlock));
    const bool left = flags == 0 && old != 0;
    HandedOffScript request{.subjectLoopId = subject->loopID,
                            .ownerLoopId = owner->loopID,
                            .subjectStart = subject->loopStart,
                            .subjectEnd = subject->loopEnd};
    if (entered && !owner->enterScriptId.isEmpty() && (own || owner->enterScriptApplyToLinkedPlayLoops)) {
        request.kind = HandedOffScript::Kind::loopEnter;
        request.scriptId = owner->enterScriptId;
        request.arguments = owner->enterLoopScriptArguments;
    } else if (left && !owner->leaveScriptId.isEmpty() && (own || owner->leaveScriptApplyToLinkedPlayLoops)) {
        request.kind = HandedOffScript::Kind::loopLeave;
        request.scriptId = owner->leaveScriptId;
        request.arguments = owner->leaveLoopScriptArguments;
    } else {
        return;
    }
    scriptHandOff.handOff(std::move(request));
}

// The block's first sample inside the loop and the read position of every later block
// both count from the sample the loop's start falls in (the song's sample grid, as the
// markers and the block flags have it), so that a start between two samples neither loses
// nor doubles a sample at the first block edge.
double Loop::samplesToStart(double beat) const
{
    return std::floor((startBeat - beat) / song->beatsPerSample + 1e-4);
}

int32_t Loop::samplesBeforeStart(double beat, int32_t minimum, int32_t maximum) const
{
    const auto c = int32_t(samplesToStart(beat));
    if (minimum >= c)
        return minimum;
    return c < asioDriverState.blockSize ? c : maximum;
}

int32_t Loop::samplesUntilEnd(double beat, int32_t minimum, int32_t maximum) const
{
    const auto toEnd = int32_t((endBeat - beat) / song->beatsPerSample + 1e-4);
    return std::clamp(std::min(totalBufferSize - readPosition, toEnd), minimum, maximum);
}

double Loop::endBeatOnSampleGrid() const
{
    return song ? song->beatOnSampleGrid(endBeat) : endBeat;
}

bool Loop::isSampleInCurrentBlock(int64_t index) const
{
    return song && index >= song->blockStartSample && index < song->blockStartSample + asioDriverState.blockSize;
}

int32_t Loop::edgeFadeRun(int32_t position, int64_t samplesToJump, int32_t count, bool& falling) const
{
    const auto ramp = int64_t(song->rampSamples);
    int64_t run = count;
    if (samplesToJump >= 0 && samplesToJump <= ramp) {
        // Falling towards the jump until its sample has passed.
        falling = true;
        return int32_t(std::min(run, samplesToJump + 1));
    }
    if (samplesToJump > ramp)
        run = std::min(run, samplesToJump - ramp);
    // The material left: the buffer's own, and for a play loop also its record loop's
    // (read at the position modulo its length), which starts over at that loop's end.
    const int64_t own = totalBufferSize - position;
    int64_t left = own;
    int64_t untilSourceEnds = run;
    const Loop* source = isPlayLoop() ? linkedRecordLoop() : nullptr;
    if (source && source->totalBufferSize > 0) {
        untilSourceEnds = source->totalBufferSize - position % source->totalBufferSize;
        left = std::min(own, untilSourceEnds);
    }
    falling = left < ramp;
    if (!falling)
        run = std::min(run, left - ramp + 1);
    else if (own >= ramp)
        run = std::min(run, untilSourceEnds);
    return int32_t(run);
}

bool Loop::holdsJamGain() const
{
    return lockRampActive && !(LockedState & audioLocked) && song->loopUsedForJam && isRecordLoop();
}

int32_t Loop::stepEdgeFade(int32_t position, int64_t samplesToJump, int32_t count, float* gains, bool& steady)
{
    auto fill = [gains](int32_t first, int32_t end, float gain) {
        if (gains)
            std::fill(gains + first, gains + end, gain);
    };
    if (holdsJamGain()) {
        edgeFadeGain = 1.0f;
        fill(0, count, edgeFadeGain);
        steady = true;
        return count;
    }
    float step = isOnMetronomeChain() ? 0.25f : float(song->rampStep);
    bool down = true;
    int32_t run = count;
    if (stopOrPauseRequested())
        step = float(song->blockStep);
    else
        run = edgeFadeRun(position, samplesToJump, count, down);
    edgeFadeDirection = down ? -1 : 1;
    steady = run == 1;
    for (int32_t i = 0; i < run; ++i) {
        edgeFadeGain += down ? -step : step;
        if (edgeFadeGain <= 0.0f || edgeFadeGain >= 1.0f) {
            // At a bound the fade stays there for as long as it keeps its direction.
            edgeFadeGain = std::clamp(edgeFadeGain, 0.0f, 1.0f);
            lockRampActive = false;
            fill(i, run, edgeFadeGain);
            steady = steady || i == 0;
            break;
        }
        if (gains)
            gains[i] = edgeFadeGain;
    }
    return run;
}

bool Loop::stepLockRamp(int32_t position)
{
    const auto step = float(song->rampStep);
    if (lockRampUpPending) {
        lockRampGain = 0.0f;
        if (position >= song->rampSamples)
            return true;
        lockRampUpPending = false;
        lockRampingUp = true;
    }
    if (lockRampingUp) {
        lockRampGain += step;
        if (lockRampGain > 1.0f) {
            lockRampGain = 1.0f;
            lockRampingUp = false;
            lockRampActive = false;
        }
        return true;
    }
    if (lockRampDownPending) {
        lockRampDownPending = false;
        lockRampingDown = true;
    }
    if (lockRampingDown) {
        lockRampGain -= step;
        if (lockRampGain <= 0.0f) {
            LockedState = savedLockedState; // the audio lock takes effect
            noteChange();
            lockRampGain = 0.0f;
            lockRampingDown = false;
            lockRampActive = false;
        }
        return true;
    }
    return false;
}

bool Loop::holdsRampsAtBound(int32_t position, int64_t samplesToJump, int32_t count, float* edgeGains, float* lockGains)
{
    if (lockRampUpPending || lockRampingUp || lockRampDownPending || lockRampingDown || holdsJamGain()
        || stopOrPauseRequested() || (edgeFadeGain != 0.0f && edgeFadeGain != 1.0f))
        return false;
    bool falling = true;
    if (edgeFadeRun(position, samplesToJump, count, falling) != count || falling != (edgeFadeGain == 0.0f))
        return false;
    // What the first step of stepEdgeFade does at its bound.
    edgeFadeDirection = falling ? -1 : 1;
    lockRampActive = false;
    if (edgeGains)
        edgeGains[0] = edgeFadeGain;
    if (lockGains)
        lockGains[0] = lockRampGain;
    return true;
}

bool Loop::stepRamps(int32_t position, int64_t samplesToJump, int32_t count, float* edgeGains, float* lockGains)
{
    if (holdsRampsAtBound(position, samplesToJump, count, edgeGains, lockGains))
        return true;
    bool flat = true;
    float firstEdge = 0.0f;
    float firstLock = 0.0f;
    int32_t done = 0;
    while (done < count) {
        const int32_t at = position + done;
        int32_t run = 1;
        bool steady = true;
        if (lockRampUpPending && at >= song->rampSamples) {
            // Held silent until the read position comes back to the loop's start: the
            // position only moves on within these samples.
            lockRampGain = 0.0f;
            run = count - done;
            if (edgeGains)
                std::fill(edgeGains + done, edgeGains + count, edgeFadeGain);
        } else if (stepLockRamp(at)) {
            if (edgeGains)
                edgeGains[done] = edgeFadeGain;
        } else {
            const int64_t toJump = samplesToJump < 0 ? samplesToJump : samplesToJump - done;
            run = stepEdgeFade(at, toJump, count - done, edgeGains ? edgeGains + done : nullptr, steady);
        }
        if (lockGains)
            std::fill(lockGains + done, lockGains + done + run, lockRampGain);
        // A steady run holds the gains it ends with.
        if (done == 0) {
            firstEdge = edgeFadeGain;
            firstLock = lockRampGain;
        }
        flat = flat && steady && edgeFadeGain == firstEdge && lockRampGain == firstLock;
        done += run;
    }
    return flat;
}

int32_t loopBlockFlagsFilter(int32_t a, int32_t b, Loop* loop)
{
    int32_t flags = a | b;
    if (loop && (flags & (Loop::preRoll | Loop::endWindow)) && !loop->isEngaged())
        flags &= ~(Loop::preRoll | Loop::endWindow);
    return flags;
}

void Track::mergeBlockState(int32_t flags, Loop* loop)
{
    // Track bits: 1 record pre-roll, 2 inside a record loop, 4 play pre-roll, 8 inside a
    // play loop (the engine's TrackBlockState).
    const int32_t current = blockState;
    if ((flags & 4) && (current & 8))
        flags = 8;
    else if ((flags & 1) && (current & 2))
        flags = 2;
    else if ((flags & 8) && (current & 4))
        flags = 8;
    else if ((flags & 2) && (current & 1))
        flags = 2;
    else if (loop && (flags == 0 || flags == 1 || flags == 4) && !loop->isEngaged()) {
        blockState = flags & ~(1 | 4);
        return;
    }
    blockState = keptBlockState = flags;
}
