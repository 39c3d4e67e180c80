// The looper view's selection: the selected track, the loop and marker selections and
// the commands that change them (select all and its left and right variants, by play
// head, by rubber band, by link, toggles) and track navigation.

#include "looperview/myqopenglwidget.h"

#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"
#include "widgets/chainwidget.h"

#include <QGuiApplication>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace {

// Both ends count as inside, so a play head exactly on the border between two adjacent loops lies
// in both. The comparison is in single precision: a play head that misses an end by less than a
// float can tell apart still counts as on it.
bool containsPosition(const Loop* loop, double tick)
{
    const float position = float(tick);
    return float(loop->startBeat) <= position && position <= float(loop->endBeat);
}

// The record loop whose content the loop plays (itself for a record loop); null when none.
Loop* recordLoopOf(const Loop* loop)
{
    // The cast gives callers a loop they can put in the selection, although this lookup itself
    // changes nothing.
    if (loop->isRecordLoop())
        return const_cast<Loop*>(loop);
    // A play loop asks the engine context for its record loop. Without a song or a context it
    // falls through to the stored link, like the other kinds.
    if (loop->isPlayLoop() && loop->song && loop->song->context)
        return loop->song->context->getLinkedRecordLoop(loop);
    return loop->recordLink;
}

// Takes the first match in the order of the track's list, which need not be the earliest in time.
// A null chain or one without a track gives null, so callers can pass each chain unchecked.
Loop* firstRecordLoopUnderPlayhead(const FxChain* chain, double tick)
{
    if (!chain || !chain->track)
        return nullptr;
    for (Loop* loop : chain->track->loops) {
        if (loop->isRecordLoop() && containsPosition(loop, tick))
            return loop;
    }
    return nullptr;
}

} // namespace

// --- The selected track ---

void MyQOpenGLWidget::setSelectedChain(FxChain* chain, bool refreshFirstRecordLoop)
{
    // The old track's flag goes before the pointer moves, since afterwards nothing here would
    // still reach that track to clear it.
    if (selectedChain && selectedChain != chain)
        selectedChain->selected = false;
    if (chain != selectedChain) {
        selectedChain = chain;
        if (chain) {
            chain->selected = true;
            if (chain->chainWidget)
                chain->chainWidget->refreshRequested = true;
        }
        // Runs only on a real change of track and only at the caller's wish, once the pointer and
        // the flags already describe the new track.
        if (refreshFirstRecordLoop && song && song->context)
            song->context->findFirstRecordLoop();
    }
    repaintRequested = true;
}

// Drops the hover and the selected track as well as the loops and markers. Commands that still
// need the hovered loop or the selected track afterwards call the narrower clear functions
// instead.
void MyQOpenGLWidget::clearSelection()
{
    clearLoopSelection();
    currentLoop = nullptr;
    clearMarkerSelection();
    if (selectedChain) {
        selectedChain->selected = false;
        // The track being left must be asked to redraw here, while the pointer to it is still
        // held.
        if (selectedChain->track && selectedChain->chainWidget)
            selectedChain->chainWidget->refreshRequested = true;
        selectedChain = nullptr;
        if (song && song->context)
            song->context->findFirstRecordLoop();
    }
    repaintRequested = true;
    hoveredLoop = nullptr;
    hoveredChain = nullptr;
}

void MyQOpenGLWidget::updateStructureSelection()
{
    if (mainWindow)
        mainWindow->updateSongStructureSelectedItems(false);
}

std::vector<Track*> MyQOpenGLWidget::shownTracks() const
{
    std::vector<Track*> tracks;
    if (!chains)
        return tracks;
    for (FxChain* chain : *chains) {
        if (chain->track && isChainShown(chain))
            tracks.push_back(chain->track);
    }
    return tracks;
}

// Adds to the marker selection; callers that want to replace it clear it first. The test on the
// selected flag keeps a marker from entering the list twice, and temporary or internal markers are
// passed over whatever the predicate says. The predicate runs with engineMutex held, so it should
// stay short and must not take that lock itself.
void MyQOpenGLWidget::selectMarkersWhere(const std::function<bool(const EventMarker*)>& wanted)
{
    if (!song)
        return;
    QMutexLocker locker(&engineMutex);
    for (EventMarker* marker : song->markers) {
        if (!marker->selected && !isTemporaryOrInternalMarker(marker->markerType) && wanted(marker)) {
            marker->selected = true;
            selectedMarkers.push_back(marker);
        }
    }
}

// --- Select all ---

void MyQOpenGLWidget::selectAll(bool includeLoops, bool includeMarkers)
{
    // When the call is handed over to the GUI thread, this pass ends at once. The lambda copies
    // the arguments because it may run after this function has returned. The other commands below
    // use the same pattern.
    if (queuedForGuiThread([=, this] { selectAll(includeLoops, includeMarkers); }))
        return;
    clearSelection();
    if (includeLoops) {
        for (Track* track : shownTracks()) {
            for (Loop* loop : track->loops) {
                if (!loop->selected)
                    addToSelection(loop);
            }
        }
    }
    if (includeMarkers)
        selectMarkersWhere([](const EventMarker*) { return true; });
    updateStructureSelection();
}

// Replaces the loop and marker selection but leaves the selected track and the hover alone, unlike
// selectAll. Only tracks that are shown take part.
void MyQOpenGLWidget::selectAllBeside(bool includeLoops, bool includeMarkers, float bar, bool atRight)
{
    // Bars count from 1, so a bar of 0 or less can stand for "use the pointer", whose bar is then
    // snapped.
    const double reference = bar > 0.0f ? double(bar) : snapBar(barAtX(pointer.x()));
    // A loop must lie wholly on one side. With reference 5, a loop from 3 to 5 is at the left, one
    // from 5 to 7 at the right, and one from 4 to 6 at neither. A marker passes its bar as both
    // start and end, so one exactly on bar 5 belongs to both sides.
    const auto beside = [reference, atRight](double start, double end) {
        return atRight ? start >= reference : end <= reference;
    };
    clearLoopSelection();
    currentLoop = nullptr;
    clearMarkerSelection();
    if (includeLoops) {
        for (Track* track : shownTracks()) {
            for (Loop* loop : track->loops) {
                if (beside(loop->loopStart, loop->loopEnd))
                    addToSelection(loop);
            }
        }
    }
    if (includeMarkers)
        selectMarkersWhere(
            [&beside](const EventMarker* marker) { return beside(marker->markerBar, marker->markerBar); });
    updateStructureSelection();
}

// When the call is queued with a bar of 0 or less, the pointer is read when the queued call runs,
// not when the command was given.
void MyQOpenGLWidget::selectAllAtLeft(bool includeLoops, bool includeMarkers, float bar)
{
    if (!queuedForGuiThread([=, this] { selectAllAtLeft(includeLoops, includeMarkers, bar); }))
        selectAllBeside(includeLoops, includeMarkers, bar, false);
}

void MyQOpenGLWidget::selectAllAtRight(bool includeLoops, bool includeMarkers, float bar)
{
    if (!queuedForGuiThread([=, this] { selectAllAtRight(includeLoops, includeMarkers, bar); }))
        selectAllBeside(includeLoops, includeMarkers, bar, true);
}

// Compares starts only, so a loop that begins before the hovered one counts as left even when it
// ends after it. The hovered loop may be on another track: it only lends its start. With nothing
// hovered, the command ends with an empty selection.
void MyQOpenGLWidget::selectTrackLoopsBesideHovered(bool atRight)
{
    clearLoopSelection();
    currentLoop = nullptr;
    clearMarkerSelection();
    if (hoveredLoop && selectedChain && selectedChain->track) {
        // Both starts are narrowed to float, so tiny differences do not push a loop that starts at
        // the same place to the wrong side.
        const float start = float(hoveredLoop->loopStart);
        for (Loop* loop : selectedChain->track->loops) {
            if (atRight ? float(loop->loopStart) >= start : float(loop->loopStart) <= start)
                addToSelection(loop);
        }
    }
    updateStructureSelection();
}

void MyQOpenGLWidget::selectAllLeft()
{
    if (!queuedForGuiThread([this] { selectAllLeft(); }))
        selectTrackLoopsBesideHovered(false);
}

void MyQOpenGLWidget::selectAllRight()
{
    if (!queuedForGuiThread([this] { selectAllRight(); }))
        selectTrackLoopsBesideHovered(true);
}

void MyQOpenGLWidget::selectAllLoopsOnTrack(Track* track)
{
    // The null test comes after the thread check, so it is made by the call that does the work.
    // The same order in the other commands keeps widget state from being read before the thread is
    // settled.
    if (queuedForGuiThread([=, this] { selectAllLoopsOnTrack(track); }) || !track)
        return;
    clearSelection();
    for (Loop* loop : track->loops)
        addToSelection(loop);
    updateStructureSelection();
}

// --- By the play head ---

void MyQOpenGLWidget::selectLoop()
{
    if (queuedForGuiThread([this] { selectLoop(); }) || !song || !selectedChain || !selectedChain->track)
        return;
    const double position = playPosition();
    // Each loop is flipped by itself: if one loop under the play head is selected and another is
    // not, they swap.
    for (Loop* loop : selectedChain->track->loops) {
        if (containsPosition(loop, position))
            toggleSelectLoop(loop);
    }
}

void MyQOpenGLWidget::toggleSelectLoop(Loop* lp)
{
    if (queuedForGuiThread([=, this] { toggleSelectLoop(lp); }) || !lp)
        return;
    if (!lp->selected) {
        addToSelection(lp);
        return;
    }
    // The flag and the list must change together, as other code here trusts the flag alone to tell
    // whether a loop is selected. The search result is tested because erasing the end iterator is
    // undefined.
    lp->selected = false;
    const auto found = std::find(selectedLoops.begin(), selectedLoops.end(), lp);
    if (found != selectedLoops.end())
        selectedLoops.erase(found);
}

// Takes loops of every kind under the play head on the selected track, and leaves the marker
// selection as it was. The old loops are cleared before the track is checked, so without a
// selected track the loop selection ends empty.
void MyQOpenGLWidget::selectRecordLoopCrossingTickOnSelectedTrack()
{
    if (queuedForGuiThread([this] { selectRecordLoopCrossingTickOnSelectedTrack(); }) || !song)
        return;
    clearLoopSelection();
    currentLoop = nullptr;
    if (!selectedChain || !selectedChain->track)
        return;
    const double position = playPosition();
    for (Loop* loop : selectedChain->track->loops) {
        if (!containsPosition(loop, position))
            continue;
        addToSelection(loop);
        // In jam mode the jam follows: the last such loop ends as the jam loop.
        if (song->loopUsedForJam)
            song->loopUsedForJam = loop;
    }
}

// Moves from the earliest selected record loop to the next one by start. With record loops at 1, 5
// and 9, a selection of 5, or of 5 and 9, moves to 9; no selection moves to 1. From 9 nothing is
// left selected, so the following step begins again at 1. The caller must have checked the
// selected track. The list is searched twice because its order is not relied on.
void MyQOpenGLWidget::selectNextRecordLoopStep()
{
    Loop* earliestSelected = nullptr;
    for (Loop* loop : selectedChain->track->loops) {
        if (loop->isRecordLoop() && loop->selected
            && (!earliestSelected || loop->loopStart < earliestSelected->loopStart))
            earliestSelected = loop;
    }
    Loop* target = nullptr;
    for (Loop* loop : selectedChain->track->loops) {
        // The "not later" test also drops loops that share the start, so each step moves strictly
        // forward in time.
        if (!loop->isRecordLoop() || (earliestSelected && loop->loopStart <= earliestSelected->loopStart))
            continue;
        if (!target || loop->loopStart < target->loopStart)
            target = loop;
    }
    // Clearing has to wait until here, since the search above reads the selected flags.
    clearMarkerSelection();
    clearLoopSelection();
    currentLoop = nullptr;
    if (target)
        addToSelection(target);
}

void MyQOpenGLWidget::selectNextRecordLoop()
{
    if (queuedForGuiThread([this] { selectNextRecordLoop(); }) || !selectedChain || !selectedChain->track)
        return;
    float typed = 0.0f;
    // Clearing first makes the count absolute: the first step lands on the first record loop, so a
    // typed 3 ends on the third whatever was selected before, if their starts differ. A typed 0
    // just leaves the selection empty, and -1 is treated as no number.
    if (takeTypedNumber(typed) && typed != -1.0f) {
        clearMarkerSelection();
        clearLoopSelection();
        currentLoop = nullptr;
        for (int i = 0; i < int(typed); ++i)
            selectNextRecordLoopStep();
        return;
    }
    selectNextRecordLoopStep();
}

// Needs a list that is present and not empty; callers check this. Null leads to the first track
// and the last track wraps to the first. A track not in the list is returned unchanged, which lets
// the search below stop instead of circling forever.
FxChain* MyQOpenGLWidget::chainAfter(FxChain* chain) const
{
    if (!chain)
        return chains->front();
    const auto found = std::find(chains->begin(), chains->end(), chain);
    if (found == chains->end())
        return chain;
    return std::next(found) == chains->end() ? chains->front() : *std::next(found);
}

// Looks at start first, then goes once round the list: with four tracks and the third as start,
// the order is 3, 4, 1, 2. If no track has a record loop under the play head, start stays selected
// with no loop. Callers clear the loop selection beforehand, so the loop found is the only one.
void MyQOpenGLWidget::selectRecordLoopCrossingFrom(FxChain* start)
{
    setSelectedChain(start, true);
    FxChain* chain = start;
    // Read once, so that all tracks are judged against the same moment even while the song plays.
    const double position = playPosition();
    do {
        if (Loop* loop = firstRecordLoopUnderPlayhead(chain, position)) {
            setSelectedChain(chain, true);
            addToSelection(loop);
            return;
        }
        chain = chainAfter(chain);
    } while (chain != start);
}

void MyQOpenGLWidget::selectNextRecordLoopCrossingTick()
{
    if (queuedForGuiThread([this] { selectNextRecordLoopCrossingTick(); }))
        return;
    float ignored = 0.0f;
    // The number is taken and ignored, as this command makes a single move.
    takeTypedNumber(ignored);
    if (!song || !chains || chains->empty())
        return;
    clearMarkerSelection();
    clearLoopSelection();
    currentLoop = nullptr;
    selectRecordLoopCrossingFrom(chainAfter(selectedChain));
}

void MyQOpenGLWidget::selectFirstRecordLoopCrossingTick()
{
    if (queuedForGuiThread([this] { selectFirstRecordLoopCrossingTick(); }))
        return;
    float typed = 0.0f;
    const int count = takeTypedNumber(typed) ? int(typed) : 1;
    if (!song || !chains || chains->empty())
        return;
    clearMarkerSelection();
    // setSelectedChain asks only the incoming track's widget to refresh, and the incoming one is
    // null here, so the outgoing widget is told first.
    if (selectedChain && selectedChain->track && selectedChain->chainWidget)
        selectedChain->chainWidget->refreshRequested = true;
    // With no track selected, chainAfter starts the first round at the top of the list.
    setSelectedChain(nullptr, true);
    clearLoopSelection();
    currentLoop = nullptr;
    // The count-th track from the first (with wrap-around) holding a record loop under
    // the play head.
    for (int i = 0; i < count; ++i) {
        float ignored = 0.0f;
        takeTypedNumber(ignored);
        clearMarkerSelection();
        clearLoopSelection();
        currentLoop = nullptr;
        // Each round goes on from the track the previous one found. With record loops under the
        // play head on tracks 2 and 5, a count of 3 visits 2, 5 and 2 again.
        selectRecordLoopCrossingFrom(chainAfter(selectedChain));
    }
}

// --- By link ---

void MyQOpenGLWidget::selectLinkedLoops()
{
    if (queuedForGuiThread([this] { selectLinkedLoops(); }) || !hoveredLoop || !chains)
        return;
    // clearSelection would not do here, because it also resets hoveredLoop, which is read just
    // below.
    clearLoopSelection();
    currentLoop = nullptr;
    clearMarkerSelection();
    Loop* reference = recordLoopOf(hoveredLoop);
    if (!reference)
        return;
    // Goes through all tracks, including those not shown, unlike the select-all commands.
    for (FxChain* chain : *chains) {
        if (!chain->track)
            continue;
        for (Loop* loop : chain->track->loops) {
            // The first test takes in the reference itself whatever its kind. Since the reference
            // is not null, loops without a record loop cannot match.
            if (loop == reference || recordLoopOf(loop) == reference)
                addToSelection(loop);
        }
    }
}

// --- By rectangle ---

void MyQOpenGLWidget::selectInRect(int x, int y, int dx, int dy)
{
    // A drag to the left or upwards gives negative dx or dy, so the corners are put in order
    // first.
    const double b1 = std::min(barAtX(x), barAtX(x + dx));
    const double b2 = std::max(barAtX(x), barAtX(x + dx));
    const double top = std::min(y, y + dy);
    const double bottom = std::max(y, y + dy);
    const bool adding = inputModifiers.testFlag(Qt::ShiftModifier);
    if (!adding) {
        clearLoopSelection();
        currentLoop = nullptr;
        clearMarkerSelection();
    }
    // While an automation loop is being edited, the rectangle marks curve points and leaves loops
    // and markers out.
    if (!editingLoopID.isEmpty()) {
        selectAutomationPointsInRect(b1, b2, top, bottom, adding);
        return;
    }
    // Row positions must be up to date before they are compared with the rectangle.
    relayoutTracks();
    for (const TrackRow& row : trackRows()) {
        if (row.top + row.height - laneGap < top || bottom < row.top + 2 * laneGap)
            continue;
        for (Loop* loop : row.chain->track ? row.chain->track->loops : std::vector<Loop*>{}) {
            // The whole lane has to be inside, not just a part. With row.top 100, chainHeight 40,
            // laneGap 10 and displayRow 1, the lane runs from 150 to 180.
            const double laneTop = row.top + loop->displayRow * chainHeight + laneGap;
            const double laneBottom = row.top + (loop->displayRow + 1) * chainHeight;
            if (!loop->selected && b1 <= loop->loopStart && loop->loopEnd <= b2 && laneTop >= top
                && bottom >= laneBottom)
                addToSelection(loop);
        }
    }
    const auto inBars = [b1, b2](double bar) { return b1 <= bar && bar <= b2; };
    selectMarkersWhere([&](const EventMarker* marker) {
        // These two kinds also have a destination bar, and either end inside the rectangle is
        // enough.
        const bool twoBars =
            marker->markerType == EventMarker::gotoMarker || marker->markerType == EventMarker::changeTempoMarker;
        if (!inBars(marker->markerBar) && !(twoBars && inBars(marker->destinationBar)))
            return false;
        // Only the rectangle's top edge decides the height match. On level 2 with a 12-pixel font,
        // it must start above pixel 32.
        const int level = markerRegionLevel(marker);
        return level < 1 ? top < 0.75 * margin : top < (markerFontPixelSize + 4) * level;
    });
}

void MyQOpenGLWidget::selectAutomationPointsInRect(double b1, double b2, double top, double bottom, bool adding)
{
    AutomationLoop* loop = getEditingLoop();
    AutomationCurve* curve = getEditingCurve();
    int x0 = 0, laneTop = 0, x1 = 0, laneBottom = 0;
    if (!loop || !curve || !loopCoordinateInPixels(loop, x0, laneTop, x1, laneBottom))
        return;
    const double laneHeight = laneBottom - laneTop;
    for (AutomationPoint& point : curve->points()) {
        // Without Shift the old marks go in the same pass that sets the new ones.
        if (!adding)
            point.removeMark = false;
        // Points are stored relative to the loop, with y pointing up. In a loop at bar 5 that is 4
        // bars long, x 0.5 is bar 7; in a lane from 100 to 140, y 0.25 is pixel 130.
        const double bar = loop->loopStart + point.x * loop->lengthBars;
        const double height = (1.0 - point.y) * laneHeight + laneTop;
        if (b1 <= bar && bar <= b2 && top <= height && height <= bottom)
            point.removeMark = true;
    }
}

// The outputs are valid only when this returns true; on a late failure x0 and x1 have already been
// written.
bool MyQOpenGLWidget::loopCoordinateInPixels(Loop* loop, int& x0, int& y0, int& x1, int& y1)
{
    if (!loop || !loop->track || !isChainShown(loop->track->chain))
        return false;
    x0 = int(barToX(loop->loopStart));
    x1 = int(barToX(loop->loopEnd));
    relayoutTracks();
    for (const TrackRow& row : trackRows()) {
        if (row.chain != loop->track->chain)
            continue;
        y0 = int(row.top + loop->displayRow * chainHeight + laneGap);
        y1 = y0 + chainHeight;
        return true;
    }
    return false;
}

// --- Track navigation ---

void MyQOpenGLWidget::selectTrack(int trackNb, bool lockLastImmediatly)
{
    if (queuedForGuiThread([=, this] { selectTrack(trackNb, lockLastImmediatly); }))
        return;
    float ignored = 0.0f;
    takeTypedNumber(ignored);
    // trackNb counts from 0. A number outside the list changes nothing, and the test must come
    // before the cast to size_t.
    if (chains && trackNb >= 0 && trackNb < int(chains->size()))
        prepareTrackForJamAfterSelectTrack((*chains)[size_t(trackNb)], 1, lockLastImmediatly);
}

void MyQOpenGLWidget::nextTrack()
{
    if (queuedForGuiThread([this] { nextTrack(); }) || !chains || chains->empty())
        return;
    float ignored = 0.0f;
    takeTypedNumber(ignored);
    // chainAfter would hand back a track that has left the list, so that case stops here.
    if (selectedChain && std::find(chains->begin(), chains->end(), selectedChain) == chains->end())
        return;
    prepareTrackForJamAfterSelectTrack(chainAfter(selectedChain), 1, true);
}

void MyQOpenGLWidget::previousTrack()
{
    if (queuedForGuiThread([this] { previousTrack(); }) || !chains || chains->empty())
        return;
    float ignored = 0.0f;
    takeTypedNumber(ignored);
    const auto found = std::find(chains->begin(), chains->end(), selectedChain);
    // From the first track this wraps to the last, and so does no selection or a track not in the
    // list; std::prev on the first position would be undefined.
    FxChain* previous =
        (!selectedChain || found == chains->end() || found == chains->begin()) ? chains->back() : *std::prev(found);
    prepareTrackForJamAfterSelectTrack(previous, 1, true);
}
