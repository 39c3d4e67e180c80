// The looper view's jam commands: they pick the jam loop on the selected track, write its
// current and pending jam states and lock bits, and lay the temporary markers the engine
// follows (a goto from the jam loop's end back to its start, or an end-resume marker).
// The engine carries a pending state out at the loop's end.

#include "looperview/myqopenglwidget.h"

#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"

#include <QMutexLocker>

namespace {

const QString temporaryGotoName = QStringLiteral("_TemporaryMarker_");
const QString endResumeName = QStringLiteral("_TemporaryEndResumeMarker_");

bool hasBit(int32_t state, int32_t bit)
{
    return (state & bit) != 0;
}

void setStates(Loop* loop, int32_t state)
{
    loop->cycleState = loop->nextCycleState = state;
    loop->noteChange();
}

// Locks and unlocks from the jam commands: the saved state follows, nothing waits for a
// ramp; refresh lets the program look for its first record loop again when stopped.
void setLockBits(Loop* loop, int bits, bool refresh = true)
{
    loop->setLockedState(bits, {.refresh = refresh, .alsoSaved = true});
}

struct JamStates {
    int32_t state;
    int32_t next;
};

// The jam button's step from a loop's states: an idle or finished loop starts recording
// (or overdubbing), an active one moves its pending state on; locking takes effect at once.
JamStates nextJamStates(const Loop* loop, bool forceJam, bool startInOverdub, bool resumeAfterLock)
{
    const int32_t state = loop->cycleState;
    if (hasBit(state, Loop::Idle)) {
        if (startInOverdub)
            return {Loop::Overdub, Loop::Overdub};
        if ((forceJam || !hasBit(state, Loop::Done)) && loop->LockedState != Loop::fullyLocked)
            return {Loop::Record, Loop::Record};
        return {state, loop->nextCycleState};
    }
    switch (loop->nextCycleState) {
    case Loop::Record:
        return {state, Loop::Overdub};
    case Loop::Overdub:
        return {Loop::Lock, Loop::Lock};
    case Loop::Done:
    case Loop::Lock:
        return {state, resumeAfterLock ? Loop::Resume : Loop::Record};
    case Loop::Resume:
        return {state, Loop::Record};
    default:
        return {state, Loop::Idle};
    }
}

} // namespace

// The window's option; without a window, the engine's copy of it.
static bool resumeInJamCycle()
{
    if (mainWindow)
        return mainWindow->includeResumeInJameModeCycle;
    const EngineContext* context = EngineContext::current();
    return context && context->resumeAfterLock;
}

// The first record loop of the selected track whose span holds the play head (both ends).
Loop* MyQOpenGLWidget::loopUnderPlayhead() const
{
    if (!song || !selectedChain || !selectedChain->track)
        return nullptr;
    const float position = float(song->tick);
    for (Loop* loop : selectedChain->track->loops) {
        if (loop->loopType <= Loop::recordLoop && float(loop->startBeat) <= position
            && position <= float(loop->endBeat))
            return loop;
    }
    return nullptr;
}

Loop* MyQOpenGLWidget::jamTarget(bool trackOnly) const
{
    if (!trackOnly && song && song->loopUsedForJam)
        return song->loopUsedForJam;
    return loopUnderPlayhead();
}

void MyQOpenGLWidget::deleteTemporaryJamMarkers(int lockAudioProcess)
{
    if (EngineContext* context = EngineContext::current()) {
        context->deleteMarkersOfType(EventMarker::temporaryEndResumeMarker, lockAudioProcess != 0);
        context->deleteMarkersOfType(EventMarker::temporaryGotoMarker, lockAudioProcess != 0);
    }
}

void MyQOpenGLWidget::addEndResumeMarker(const Loop* loop, int lockAudioProcess)
{
    auto* marker = new EventMarker(song, endResumeName, EventMarker::temporaryEndResumeMarker, loop->loopEnd);
    song->insertMarkerSorted(marker, lockAudioProcess != 0);
}

// The jam moves to currentLoop: an idle one starts its cycle, a running one repeats.
void MyQOpenGLWidget::moveJamToCurrentLoop(int lockAudioProcess)
{
    deleteTemporaryJamMarkers(lockAudioProcess);
    if (currentLoop && hasBit(currentLoop->cycleState, Loop::Idle))
        cycleRepeatReserveResume(false, lockAudioProcess, false);
    else
        song->jamGotoMarker = addGotoMarker(temporaryGotoName, currentLoop, 1, EventMarker::temporaryGotoMarker);
    song->loopUsedForJam = currentLoop;
}

void MyQOpenGLWidget::cycleRepeatReserveResume(bool forceJam, int lockAudioProcess, bool startInOverdubMode)
{
    if (queuedForGuiThread([=, this] { cycleRepeatReserveResume(forceJam, lockAudioProcess, startInOverdubMode); }))
        return;
    // The block reads the play head and the loops' states we write: one step between two blocks.
    const QMutexLocker engine(&engineMutex);
    if (!song || !song->recording || !selectedChain || !selectedChain->track)
        return;
    currentLoop = nullptr;
    jamBlinkFrame = -1;
    if (selectCurrentRecordLoops(song->tick, true) == 0)
        selectCurrentRecordLoops(song->tick, false);
    // A jam that starts here shows its loop for a second and a half and may overdub first.
    const bool starting = song->loopUsedForJam == nullptr;
    const int32_t highlightFrames = starting ? int32_t(song->refreshRate * 3.0 * 0.5) : 0;
    const bool overdubFirst = starting && startInOverdubMode;
    song->loopUsedForJam = currentLoop;
    const double lookAhead = song->tick + song->beatsPerBlock;
    JamStates states{};
    Loop* decided = nullptr;
    for (Loop* loop : selectedLoops) {
        if (loop->loopType != Loop::recordLoop || loop->startBeat > lookAhead || lookAhead > loop->endBeat)
            continue;
        if (!decided) {
            states = nextJamStates(loop, forceJam, overdubFirst, resumeInJamCycle());
            decided = loop;
        }
        loop->cycleState = states.state;
        loop->nextCycleState = states.next;
        loop->jamHighlightFrames = highlightFrames;
        loop->noteChange();
    }
    if (!decided)
        return;
    currentLoop = decided;
    deleteTemporaryJamMarkers(lockAudioProcess);
    if (states.next == Loop::Resume)
        addEndResumeMarker(currentLoop, lockAudioProcess);
    else
        song->jamGotoMarker =
            addGotoMarker(temporaryGotoName, currentLoop, lockAudioProcess, EventMarker::temporaryGotoMarker);
}

void MyQOpenGLWidget::armNextJamState(int32_t next)
{
    const QMutexLocker engine(&engineMutex);
    Loop* loop = jamTarget(false);
    if (!loop)
        return;
    if (!song->recording) {
        setLockBits(loop, 0);
        setStates(loop, Loop::Idle);
    } else if (loop->LockedState != Loop::fullyLocked) {
        loop->nextCycleState = next;
        loop->noteChange();
    }
}

void MyQOpenGLWidget::setNextStateToRecord()
{
    if (!queuedForGuiThread([this] { setNextStateToRecord(); }))
        armNextJamState(Loop::Record);
}

void MyQOpenGLWidget::setNextStateToOverdub()
{
    if (!queuedForGuiThread([this] { setNextStateToOverdub(); }))
        armNextJamState(Loop::Overdub);
}

void MyQOpenGLWidget::setNextStateToLock()
{
    if (!queuedForGuiThread([this] { setNextStateToLock(); }))
        armNextJamState(Loop::Lock);
}

void MyQOpenGLWidget::setNextStateToResume(int lockAudioProcess)
{
    if (queuedForGuiThread([=, this] { setNextStateToResume(lockAudioProcess); }))
        return;
    if (EngineContext* context = EngineContext::current())
        context->setNextStateToResume(lockAudioProcess != 0);
}

void MyQOpenGLWidget::jamNow(bool trackOnly, int32_t state)
{
    const QMutexLocker engine(&engineMutex);
    Loop* loop = jamTarget(trackOnly);
    if (!loop)
        return;
    if (!song->recording) {
        setLockBits(loop, 0);
        setStates(loop, Loop::Idle);
    } else {
        setStates(loop, state);
    }
}

void MyQOpenGLWidget::recordNow(bool trackOnly)
{
    if (!queuedForGuiThread([=, this] { recordNow(trackOnly); }))
        jamNow(trackOnly, Loop::Record);
}

void MyQOpenGLWidget::overdubNow(bool trackOnly)
{
    if (!queuedForGuiThread([=, this] { overdubNow(trackOnly); }))
        jamNow(trackOnly, Loop::Overdub);
}

void MyQOpenGLWidget::lockJamLoopOrSelectedNow(bool trackOnly)
{
    if (queuedForGuiThread([=, this] { lockJamLoopOrSelectedNow(trackOnly); }) || !song)
        return;
    const QMutexLocker engine(&engineMutex);
    if (trackOnly || selectedLoops.empty()) {
        if (Loop* loop = jamTarget(trackOnly)) {
            if (song->recording && loop->cycleState != Loop::Done) {
                setLockBits(loop, 0);
                setStates(loop, Loop::Done);
            } else {
                setLockBits(loop, Loop::fullyLocked);
                setStates(loop, Loop::Idle);
            }
        }
        if (trackOnly)
            return;
    }
    if (selectedLoops.empty())
        return;
    // One decision for the whole selection, from its first loop.
    const bool takeOut = song->recording && selectedLoops.front()->nextCycleState != Loop::Done;
    for (Loop* loop : selectedLoops) {
        if (takeOut) {
            setLockBits(loop, 0);
            setStates(loop, Loop::Done);
        } else {
            setLockBits(loop, Loop::fullyLocked, !song->running);
            setStates(loop, Loop::Overdub);
        }
    }
}

void MyQOpenGLWidget::unlockJamOrSelectedLoopNow()
{
    if (queuedForGuiThread([this] { unlockJamOrSelectedLoopNow(); }) || !song)
        return;
    const QMutexLocker engine(&engineMutex);
    Loop* jamLoop = song->loopUsedForJam;
    if (selectedLoops.empty() && jamLoop && hasBit(jamLoop->cycleState, Loop::Done)) {
        if (song->recording) {
            setStates(jamLoop, Loop::Overdub);
        } else {
            setLockBits(jamLoop, 0);
            setStates(jamLoop, Loop::Idle);
        }
    }
    for (Loop* loop : selectedLoops) {
        setLockBits(loop, 0, !song->running);
        if (loop != jamLoop)
            setStates(loop, Loop::Record);
    }
}

void MyQOpenGLWidget::jamOutNow()
{
    if (queuedForGuiThread([this] { jamOutNow(); }))
        return;
    if (EngineContext* context = EngineContext::current())
        context->jamOutNow(true);
}

void MyQOpenGLWidget::resetCycleRepeatReserveResumeState(bool deleteAllMarkers, int lockAudioProcess)
{
    if (EngineContext* context = EngineContext::current())
        context->resetCycleRepeatReserveResumeState(deleteAllMarkers, lockAudioProcess != 0);
}

void MyQOpenGLWidget::setTrackInJamMode(int lockAudioProcess)
{
    if (queuedForGuiThread([=, this] { setTrackInJamMode(lockAudioProcess); }))
        return;
    const QMutexLocker engine(&engineMutex);
    if (!song || !song->loopUsedForJam)
        return;
    if (selectCurrentRecordLoops(song->tick, true) > 0)
        moveJamToCurrentLoop(lockAudioProcess);
}

int MyQOpenGLWidget::selectCurrentRecordLoops(double songTick, bool onlyRecordLoop)
{
    if (!selectedChain || !song)
        return 0;
    clearLoopSelection();
    currentLoop = nullptr;
    if (!selectedChain->track)
        return 0;
    const double lookAhead = song->beatsPerBlock;
    int selected = 0;
    for (Loop* loop : selectedChain->track->loops) {
        if (loop->LockedState == Loop::fullyLocked || (onlyRecordLoop && loop->loopType != Loop::recordLoop))
            continue;
        // Its end must lie beyond the look-ahead: a loop ending there has no pass left.
        if (loop->startBeat > song->tick + lookAhead || songTick + lookAhead >= loop->endBeat)
            continue;
        addToSelection(loop);
        if (!currentLoop)
            currentLoop = loop;
        ++selected;
    }
    return selected;
}

void MyQOpenGLWidget::moveJamAfterTrackChange(int lockAudioProcess, bool lockLastImmediatly)
{
    const QMutexLocker engine(&engineMutex);
    Loop* jamLoop = song ? song->loopUsedForJam : nullptr;
    if (!selectedChain || !jamLoop
        || (hasBit(jamLoop->cycleState, Loop::Idle) && jamLoop->LockedState != Loop::fullyLocked))
        return;
    // A pending lock, resume or done of the loop left takes effect now.
    if (lockLastImmediatly && hasBit(jamLoop->nextCycleState, Loop::Done)) {
        jamLoop->cycleState = jamLoop->nextCycleState;
        jamLoop->noteChange();
    }
    if (selectCurrentRecordLoops(song->tick, true) > 0)
        moveJamToCurrentLoop(lockAudioProcess);
}

void MyQOpenGLWidget::prepareTrackForJamAfterSelectTrack(FxChain* fxChain, int lockAudioProcess,
                                                         bool lockLastImmediatly)
{
    if (queuedForGuiThread(
            [=, this] { prepareTrackForJamAfterSelectTrack(fxChain, lockAudioProcess, lockLastImmediatly); }))
        return;
    if (!fxChain && chains && !chains->empty())
        fxChain = chains->front();
    setSelectedChain(fxChain, true);
    moveJamAfterTrackChange(lockAudioProcess, lockLastImmediatly);
    if (mainWindow) {
        EngineContext* context = mainWindow; // its rack layout, not the window's helper of that name
        context->layoutChainRack();
    }
}
