// Jam mode where it meets the engine: which loop a Jam marker jams on, the start of the
// jam at the marker, and the temporary goto that sends the play head back to the jam
// loop's start at every pass.
#include "app/messagelog.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"

#include <QMutexLocker>

namespace {

const QLatin1String selectedTrackTarget("Selected track");
const QLatin1String firstEmptyLoopTarget("First empty loop");

bool isLockedForJam(const Loop* loop)
{
    const FxChain* chain = loop->chain();
    return loop->LockedState == Loop::fullyLocked || loop->LockedState == Loop::audioLocked
           || (loop->LockedState == Loop::midiLocked && chain && chain->isInstrument);
}

// The first record loop of the active song chains that starts at the bar and may still
// record.
Loop* firstFreeRecordLoopAt(const std::vector<FxChain*>& chains, double bar)
{
    for (const FxChain* chain : chains) {
        if (!chain->track || !chain->isActive())
            continue;
        for (Loop* loop : chain->track->loops) {
            if (loop->isRecordLoop() && float(loop->loopStart) == float(bar) && !isLockedForJam(loop))
                return loop;
        }
    }
    return nullptr;
}

// Among the bound chain's record loops at the bar, the first not fully locked one; when
// all are, the first of them, only to be held.
Loop* boundChainLoopAt(const FxChain* chain, double bar)
{
    if (!chain->track)
        return nullptr;
    Loop* firstLocked = nullptr;
    for (Loop* loop : chain->track->loops) {
        if (!loop->isRecordLoop() || float(loop->loopStart) != float(bar))
            continue;
        if (loop->LockedState != Loop::fullyLocked) {
            loop->jamMarkerTarget = false;
            return loop;
        }
        if (!firstLocked)
            firstLocked = loop;
    }
    if (firstLocked)
        firstLocked->jamMarkerTarget = true;
    return firstLocked;
}

int32_t firstJamState(const EventMarker* marker, const Loop* loop)
{
    if (loop->jamMarkerTarget)
        return Loop::Lock;
    return marker->value3 != 0.0 ? Loop::Overdub : Loop::Record;
}

} // namespace

FxChain* EngineContext::jamSelectedChain() const
{
    for (FxChain* chain : songChains) {
        if (chain->selected)
            return chain;
    }
    return nullptr;
}

void EngineContext::selectJamChain(FxChain* chain)
{
    for (FxChain* other : songChains)
        other->selected = other == chain;
    songInfo.noteChange();
}

FxChain* EngineContext::findJamLoopForMarker(EventMarker* marker, Loop** loop)
{
    *loop = nullptr;
    if (!marker || marker->markerType != EventMarker::jamMarker)
        return nullptr;
    const float bar = float(marker->markerBar);
    const QString& target = marker->trackName;
    if (target.isEmpty() || target == selectedTrackTarget)
        marker->jamChain = jamSelectedChain();
    if (target == firstEmptyLoopTarget) {
        Loop* found = findLoopStartingAt(Loop::recordLoop, bar, true);
        if (found) {
            found->jamMarkerTarget = false;
        } else if ((found = firstFreeRecordLoopAt(songChains, bar))) {
            found->jamMarkerTarget = true;
        }
        marker->jamChain = found ? found->chain() : nullptr;
        if (!found)
            return nullptr;
        *loop = found;
    } else if (marker->jamChain) {
        selectJamChain(marker->jamChain);
        *loop = boundChainLoopAt(marker->jamChain, bar);
    } else if (Loop* found = firstFreeRecordLoopAt(songChains, bar)) {
        found->jamMarkerTarget = false;
        marker->jamChain = found->chain();
        *loop = found;
    }
    selectJamChain(marker->jamChain);
    return marker->jamChain;
}

void EngineContext::startJamAtMarker(EventMarker* marker, float position)
{
    Song& song = songInfo;
    if (Loop* old = song.loopUsedForJam) {
        if (float(marker->beat) >= float(old->startBeat) && float(marker->beat) < float(old->endBeat))
            return;
        old->cycleState = old->nextCycleState = Loop::Finished;
        old->noteChange();
    }
    Loop* jamLoop = nullptr;
    if (!findJamLoopForMarker(marker, &jamLoop))
        return;
    if (jamLoop) {
        song.loopUsedForJam = jamLoop;
        jamLoop->cycleState = jamLoop->nextCycleState = firstJamState(marker, jamLoop);
        jamLoop->noteChange();
    }
    // The rest only acts when the marker is at most a tenth of a bar behind the play head.
    if (song.numerator < 1 || float(position) / song.numerator + 1.0f - 0.1f > float(marker->markerBar))
        return;
    const bool clearAhead =
        song.recording && clearJamLoopsWhenStartAtOrBefore && marker->trackName != firstEmptyLoopTarget;
    for (const FxChain* chain : songChains) {
        for (Loop* loop : chain->track->loops) {
            if (!loop->isRecordLoop() || (loop->LockedState & Loop::fullyLocked) || (loop->cycleState & Loop::Done))
                continue;
            if (float(loop->loopStart) < float(marker->markerBar) || float(loop->loopEnd) <= float(marker->markerBar))
                continue;
            if (jamLoop && float(loop->loopStart) >= float(jamLoop->loopEnd))
                continue;
            if (clearAhead && float(loop->startBeat) >= position)
                loop->clearDataRt({.force = true});
            if (loop != jamLoop && marker->value2 != 0.0) {
                loop->cycleState = loop->nextCycleState = Loop::Lock;
                loop->noteChange();
            }
        }
    }
}

void EngineContext::deleteMarkersOfType(int type, bool lock)
{
    Song& song = songInfo;
    LockIf guard(engineMutex, lock);
    for (size_t i = song.markers.size(); i-- > 0;) {
        if (song.markers[i]->markerType == type)
            retireMarker(song.markers[i]);
    }
}

void EngineContext::startJam(bool lock)
{
    deleteMarkersOfType(EventMarker::temporaryEndResumeMarker, lock);
    deleteMarkersOfType(EventMarker::temporaryGotoMarker, lock);
    Song& song = songInfo;
    Loop* jamLoop = song.loopUsedForJam;
    if (!jamLoop) {
        logMessage(QStringLiteral("Trying to start jam with songInfo.loopUsedForJam = null!"), false);
        return;
    }
    // A goto from the jam loop's end back to its start, gone once it has fired: the jam
    // marker at the start lays it again when the jump lands there. The block may lay it,
    // so it is one the GUI timer made ready.
    LockIf guard(engineMutex, lock);
    EventMarker* marker = takeSpareJamMarker();
    if (!marker)
        return;
    marker->markerBar = jamLoop->loopEnd;
    marker->setDestinationBar(jamLoop->loopStart);
    marker->updateTicks();
    song.insertMarkerSorted(marker, false);
    song.jamGotoMarker = marker;
}

bool EngineContext::startJamOnLoop(Loop* loop, bool overdub)
{
    if (!loop)
        return false;
    QMutexLocker locker(&engineMutex);
    songInfo.loopUsedForJam = loop;
    startJam(false);
    structureRefreshRequested = true;
    loop->cycleState = loop->nextCycleState = overdub ? Loop::Overdub : Loop::Record;
    loop->noteChange();
    return songInfo.jamGotoMarker != nullptr;
}

bool EngineContext::resolveJamMarkerTrack(EventMarker* marker)
{
    if (!marker)
        return true;
    QMutexLocker locker(&engineMutex);
    marker->jamChain = nullptr;
    const QString& target = marker->trackName;
    if (target.isEmpty() || target == selectedTrackTarget || target == firstEmptyLoopTarget)
        return true;
    for (FxChain* chain : songChains) {
        if (chain->Name == target) {
            marker->jamChain = chain;
            return true;
        }
    }
    if ((marker->jamChain = jamSelectedChain()))
        return true;
    for (FxChain* chain : songChains) {
        for (const Loop* loop : chain->track->loops) {
            if (loop->isRecordLoop() && loop->loopStart == marker->markerBar) {
                marker->jamChain = chain;
                return true;
            }
        }
    }
    return true;
}
