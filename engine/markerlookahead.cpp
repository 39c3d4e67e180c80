// The look-ahead of the engine block: which marker acts next, and where a goto lands.
#include "engine/markerlookahead.h"

#include "engine/enginecontext.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"

namespace {

constexpr int maximumGotoDepth = 20;

bool isLookedAt(const EventMarker* marker)
{
    switch (marker->markerType) {
    case EventMarker::stopMarker:
    case EventMarker::pauseMarker:
    case EventMarker::gotoMarker:
    case EventMarker::temporaryGotoMarker:
    case EventMarker::jamMarker:
    case EventMarker::temporaryStopMarker:
    case EventMarker::temporaryPauseMarker:
        return true;
    default:
        return false;
    }
}

bool isStopOrPause(const EventMarker* marker)
{
    return marker->markerType == EventMarker::stopMarker || marker->markerType == EventMarker::pauseMarker
           || marker->markerType == EventMarker::temporaryStopMarker
           || marker->markerType == EventMarker::temporaryPauseMarker;
}

} // namespace

EventMarker* scanMarkersAhead(EngineContext& context, double position, MarkerAhead& ahead, int depth)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    if (depth > maximumGotoDepth)
        return nullptr;
    if (depth == 0)
        ahead = {};
    Song& song = context.songInfo;
    const double preRecordBeats = song.numerator * song.midiPreRecordBar;
    const auto window = float(preRecordBeats + song.beatsPerBlock);
    EventMarker* result = nullptr;
    bool followedGoto = false;
    for (EventMarker* marker : song.markers) {
        if (!marker->active || !isLookedAt(marker))
            continue;
        const auto p = float(marker->beat);
        if (p < float(position) || p - float(position) > window) {
            marker->armed = false;
            continue;
        }
        if (followedGoto || marker->armed) {
            marker->armed = true;
            continue;
        }
        if (marker->isGoto()) {
            // A goto onto itself does nothing. Armed only after its destination is seen:
            // the search there clears the flags of the markers it leaves behind.
            if (float(marker->destinationBeat) == p) {
                marker->armed = true;
                continue;
            }
            ahead.targetBar = marker->destinationBar;
            result = scanMarkersAhead(context, marker->destinationBeat - preRecordBeats * 0.5, ahead, depth + 1);
            followedGoto = true;
            ahead.markerBar = marker->markerBar;
            ahead.markerSample = marker->sampleTick();
            if (Loop* jamLoop = song.loopUsedForJam) {
                jamLoop->cycleState = jamLoop->nextCycleState;
                jamLoop->noteChange();
            }
            marker->armed = true;
            continue;
        }
        marker->armed = true;
        if (isStopOrPause(marker)) {
            // A later stop or pause in the same window decides instead.
            ahead.markerBar = ahead.targetBar = marker->markerBar;
            ahead.markerSample = marker->sampleTick();
            result = marker;
        } else if (song.recording && !song.loopUsedForJam) {
            context.startJamAtMarker(marker, float(position));
            ahead.markerSample = marker->sampleTick();
            result = marker;
        }
    }
    return result;
}
