// The look-ahead of the engine block: which marker acts next, and where a goto lands.
#include "engine/markerlookahead.h"

#include "engine/enginecontext.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"

#include <algorithm>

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

// The look-ahead's window: from the position to window beats after it, compared in single
// precision.
bool isInWindow(const EventMarker* marker, double position, float window)
{
    const auto p = float(marker->beat);
    return !(p < float(position) || p - float(position) > window);
}

// Which side of the look-ahead's window the disarming takes.
enum class Side { before, after };

// Clears the armed flag of the looked-at markers in the span that lie on that side of the
// window.
void disarmSide(const Song& song, MarkerWindows::Span span, Side side, double position, float window)
{
    const size_t last = std::min(span.last, song.markers.size());
    for (size_t i = span.first; i < last; ++i) {
        EventMarker* marker = song.markers[i];
        if (!marker->active || !isLookedAt(marker))
            continue;
        const auto p = float(marker->beat);
        if (side == Side::before ? p < float(position) : p - float(position) > window)
            marker->armed = false;
    }
}

// A walk of the whole list disarms every marker outside the window as it meets it: those
// before the window before it walks the window (and follows a goto from it), those after
// it afterwards. Only the spans where an earlier walk may have armed markers are visited.
void disarmBeside(const Song& song, Side side, double position, float window)
{
    const MarkerWindows& windows = song.markerWindows;
    if (windows.armedAnywhere()) {
        disarmSide(song, {0, song.markers.size()}, side, position, window);
        return;
    }
    for (const MarkerWindows::BeatSpan& armed : windows.armedSpans())
        disarmSide(song, windows.near(song, armed.from, armed.to), side, position, window);
}

// The walk of one window: arms what it reaches, follows the first goto it meets.
EventMarker* walkWindow(EngineContext& context, MarkerWindows::Span walked, double position, MarkerAhead& ahead,
                        int depth)
{
    Song& song = context.songInfo;
    const double preRecordBeats = song.numerator * song.midiPreRecordBar;
    const auto window = float(preRecordBeats + song.beatsPerBlock);
    EventMarker* result = nullptr;
    bool followedGoto = false;
    const size_t last = std::min(walked.last, song.markers.size());
    for (size_t i = walked.first; i < last; ++i) {
        EventMarker* marker = song.markers[i];
        if (!marker->active || !isLookedAt(marker))
            continue;
        if (!isInWindow(marker, position, window)) {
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
            if (float(marker->destinationBeat) == float(marker->beat)) {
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

} // namespace

EventMarker* scanMarkersAhead(EngineContext& context, double position, MarkerAhead& ahead, int depth)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    if (depth > maximumGotoDepth)
        return nullptr;
    Song& song = context.songInfo;
    MarkerWindows& windows = song.markerWindows;
    if (depth == 0) {
        ahead = {};
        windows.refresh(song);
    }
    const size_t spansBefore = windows.beginArmedPass();
    const double preRecordBeats = song.numerator * song.midiPreRecordBar;
    const auto window = float(preRecordBeats + song.beatsPerBlock);
    const MarkerWindows::BeatSpan reach{position, position + double(window)};
    // Without a search the walk covers the whole list and disarms on its own.
    const bool windowed = windows.searches(song);
    if (windowed)
        disarmBeside(song, Side::before, position, window);
    windows.rememberArmedSpan(reach);
    EventMarker* result = walkWindow(context, windows.near(song, reach.from, reach.to), position, ahead, depth);
    if (windowed)
        disarmBeside(song, Side::after, position, window);
    if (depth == 0)
        windows.endArmedPass(spansBefore);
    return result;
}
