// The jam cycle's requests: the performer's jam button and its direct commands move the
// jam loop between record, overdub, lock and resume. They only write the loops' states
// and the temporary markers; the engine acts on them at the jam loop's next pass.
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"

#include <vector>

namespace {

const QString endResumeMarkerName = QStringLiteral("_TemporaryEndResumeMarker_");

// Sets the current and the pending state together, so no earlier request is left to take effect at
// the next pass.
void setStates(Loop* loop, int32_t state)
{
    loop->cycleState = loop->nextCycleState = state;
    loop->noteChange();
}

bool hasBit(int32_t state, int32_t bit)
{
    return (state & bit) != 0;
}

// The jam button's step for a loop in the states of `first`.
struct CycleStep {
    int32_t state; // the new cycleState; -1 keeps each loop's own
    int32_t next;
};

// Chosen from the pending state, so presses between two passes add up: while recording, the first
// makes Overdub pending and the second turns both states to Lock at once.
CycleStep nextCycleStep(const Loop* first, bool forceJam, bool startInOverdub, bool jamming, bool resumeAfterLock)
{
    const int32_t next = first->nextCycleState;
    // Comes before the Record case, which an idle loop could match too; once a jam runs,
    // startInOverdub no longer counts.
    if (hasBit(first->cycleState, Loop::Idle) && startInOverdub && !jamming)
        return {Loop::Overdub, Loop::Overdub};
    // With Idle pending, a loop that is done records again only under forceJam; one refused here,
    // or fully locked, falls to the default and stays Idle.
    if (next == Loop::Idle && (forceJam || !hasBit(first->cycleState, Loop::Done))
        && first->LockedState != Loop::fullyLocked)
        return {Loop::Record, Loop::Record};
    switch (next) {
    case Loop::Record:
        return {-1, Loop::Overdub};
    case Loop::Overdub:
        return {Loop::Lock, Loop::Lock};
    case Loop::Done:
    case Loop::Lock:
        return {-1, resumeAfterLock ? Loop::Resume : Loop::Record};
    case Loop::Resume:
        return {-1, Loop::Record};
    default:
        return {-1, Loop::Idle};
    }
}

// The record loops of the track that lie under the beat.
std::vector<Loop*> recordLoopsUnder(const FxChain* chain, double beat)
{
    std::vector<Loop*> loops;
    if (!chain || !chain->track)
        return loops;
    for (Loop* loop : chain->track->loops) {
        // The end is exclusive: at beat 16, loops from 0 to 16 and from 16 to 32 give only the
        // second.
        if (loop->isRecordLoop() && beat >= loop->startBeat && beat < loop->endBeat)
            loops.push_back(loop);
    }
    return loops;
}

} // namespace

bool EngineContext::cycleRepeatReserveResume(bool forceJam, bool lock, bool startInOverdub)
{
    LockIf guard(engineMutex, lock);
    Song& song = songInfo;
    // Looks one block ahead, so a press just before a boundary counts for the loop about to start:
    // tick 15.99 with 0.02 beats per block searches at 16.01.
    const std::vector<Loop*> loops = recordLoopsUnder(jamSelectedChain(), song.tick + song.beatsPerBlock);
    if (loops.empty())
        return false;
    // The first loop's states decide for all, which keeps the loops on the same pending state; a
    // step of -1 leaves each its own current one.
    const CycleStep step =
        nextCycleStep(loops.front(), forceJam, startInOverdub, song.loopUsedForJam != nullptr, resumeAfterLock);
    for (Loop* loop : loops) {
        if (step.state >= 0)
            loop->cycleState = step.state;
        loop->nextCycleState = step.next;
        loop->noteChange();
    }
    // Set before either branch, because setNextStateToResume and startJam both give up when there
    // is no jam loop.
    song.loopUsedForJam = loops.front();
    if (step.next == Loop::Resume) {
        setNextStateToResume(false);
        // setNextStateToResume has just cleared the jam loop; putting it back lets the next press
        // and the direct commands find it.
        song.loopUsedForJam = loops.front();
    } else {
        startJam(false);
    }
    structureRefreshRequested = true;
    return true;
}

// The loop the direct jam commands act on: the jam loop, else the selected track's record
// loop under the play head.
static Loop* jamCommandLoop(EngineContext& context)
{
    Song& song = context.songInfo;
    if (song.loopUsedForJam)
        return song.loopUsedForJam;
    const std::vector<Loop*> loops = recordLoopsUnder(context.jamSelectedChain(), song.tick + song.beatsPerBlock);
    return loops.empty() ? nullptr : loops.front();
}

// Outside recording the requested state is ignored: LockedState goes to 0 and both states to Idle.
// While recording, only the pending state changes, and a fully locked loop is left alone.
static void setNextJamState(EngineContext& context, int32_t next, bool lock)
{
    LockIf guard(engineMutex, lock);
    Loop* loop = jamCommandLoop(context);
    if (!loop)
        return;
    if (!context.songInfo.recording) {
        loop->setLockedState(0, {.alsoSaved = true});
        setStates(loop, Loop::Idle);
    } else if (loop->LockedState != Loop::fullyLocked) {
        loop->nextCycleState = next;
        loop->noteChange();
    }
}

void EngineContext::setNextStateToRecord(bool lock)
{
    setNextJamState(*this, Loop::Record, lock);
}

void EngineContext::setNextStateToOverdub(bool lock)
{
    setNextJamState(*this, Loop::Overdub, lock);
}

void EngineContext::setNextStateToLock(bool lock)
{
    setNextJamState(*this, Loop::Lock, lock);
}

void EngineContext::setNextStateToResume(bool lock)
{
    LockIf guard(engineMutex, lock);
    Song& song = songInfo;
    Loop* jamLoop = song.loopUsedForJam;
    if (!jamLoop)
        return;
    jamLoop->nextCycleState = Loop::Resume;
    jamLoop->noteChange();
    // The old markers go before the new one is inserted, or this sweep would take it as well.
    // Without the goto, the play head is no longer sent back at the loop's end.
    deleteMarkersOfType(EventMarker::temporaryEndResumeMarker, false);
    deleteMarkersOfType(EventMarker::temporaryGotoMarker, false);
    auto* marker = new EventMarker(&song, endResumeMarkerName, EventMarker::temporaryEndResumeMarker, jamLoop->loopEnd);
    song.insertMarkerSorted(marker, false);
    song.loopUsedForJam = nullptr;
    structureRefreshRequested = true;
}

// Changes only the pending state; the current one and the temporary markers stay as they are.
void EngineContext::jamOutNow(bool lock)
{
    LockIf guard(engineMutex, lock);
    Song& song = songInfo;
    if (!song.loopUsedForJam)
        return;
    song.loopUsedForJam->nextCycleState = Loop::Done;
    song.loopUsedForJam->noteChange();
    song.loopUsedForJam = nullptr;
}

void EngineContext::resetCycleRepeatReserveResumeState(bool deleteMarkers, bool lock)
{
    LockIf guard(engineMutex, lock);
    Song& song = songInfo;
    for (const FxChain* chain : songChains) {
        if (!chain->track)
            continue;
        // Covers the track's other loops as well as its record loops, and leaves LockedState
        // untouched.
        for (Loop* loop : chain->track->loops)
            setStates(loop, Loop::Idle);
    }
    if (deleteMarkers) {
        deleteMarkersOfType(EventMarker::temporaryEndResumeMarker, false);
        deleteMarkersOfType(EventMarker::temporaryGotoMarker, false);
    }
    song.loopUsedForJam = nullptr;
    song.pendingJamLoop = nullptr;
}
