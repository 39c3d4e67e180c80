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

int32_t Loop::samplesBeforeStart(double beat, int32_t minimum, int32_t maximum) const
{
    const auto c = int32_t((startBeat - beat) / song->beatsPerSample + 1e-4);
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

// The samples left before the material this loop reads runs out: its own buffer's end,
// and for a play loop also its record loop's (read at readPosition modulo its length).
int32_t Loop::samplesLeftInSource() const
{
    int32_t left = totalBufferSize - readPosition;
    const Loop* source = isPlayLoop() ? linkedRecordLoop() : nullptr;
    if (source && source->totalBufferSize > 0)
        left = std::min(left, source->totalBufferSize - readPosition % source->totalBufferSize);
    return left;
}

void Loop::stepEdgeFade(int64_t samplesToJump)
{
    if (lockRampActive && !(LockedState & audioLocked) && song->loopUsedForJam && isRecordLoop()) {
        edgeFadeGain = 1.0f;
        return;
    }
    const auto ramp = int64_t(song->rampSamples);
    float step = isOnMetronomeChain() ? 0.25f : float(song->rampStep);
    bool down;
    if (stopOrPauseRequested()) {
        step = float(song->blockStep);
        down = true;
    } else if (samplesToJump < 0 || samplesToJump > ramp) {
        down = samplesLeftInSource() < ramp;
    } else {
        down = true;
    }
    edgeFadeGain += down ? -step : step;
    edgeFadeDirection = down ? -1 : 1;
    if (edgeFadeGain <= 0.0f || edgeFadeGain >= 1.0f) {
        edgeFadeGain = std::clamp(edgeFadeGain, 0.0f, 1.0f);
        lockRampActive = false;
    }
}

void Loop::updateLockRamp(int64_t samplesToJump)
{
    const auto step = float(song->rampStep);
    if (lockRampUpPending) {
        lockRampGain = 0.0f;
        if (readPosition >= song->rampSamples)
            return;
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
        return;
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
        return;
    }
    stepEdgeFade(samplesToJump);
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
