// The press that starts a gesture of the looper view and the moves while a button is
// held: panning, moving, resizing and fading loops, dragging markers and goto
// destinations, drawing new loops, reordering tracks and the rubber band. One drag is one
// undo step: its first move opens a group that the release closes.

#include "looperview/myqopenglwidget.h"

#include "app/timebase.h"
#include "engine/fxchain.h"
#include "looperview/mousemodes.h"
#include "mainwindow/windowtarno2.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/track.h"
#include "model/undoaction.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// moveSelection refuses a resize that would leave the shortest selected loop below this length.
constexpr double minimumLoopBars = 0.05;
// The name of the rectangle a drawing drag shows; the song writer leaves it out.
const QString drawingRectName = QStringLiteral("[Drawing Rect]");

// The temporary type of a drawing drag's rectangle by mode; the release turns it into
// the loop the mode draws.
int drawingTypeOf(int mode)
{
    switch (mode) {
    case playMode:
        return 2;
    case automationMode:
        return 5;
    default:
        return 1;
    }
}

} // namespace

// Selects the row that holds the pointer; a row includes its top edge but not its bottom one, so
// neighbours never both match. A press below the last row keeps the track selected before, and the
// steps after the search then apply to that one.
void MyQOpenGLWidget::selectTrackUnderPointer(QMouseEvent*)
{
    if (!chains || pointer.y() < firstRowTop())
        return;
    for (const TrackRow& row : trackRows()) {
        if (pointer.y() >= row.top && pointer.y() < row.top + row.height) {
            selectChain(row.chain);
            selectedChainTop = int(row.top);
            break;
        }
    }
    if (!selectedChain)
        return;
    if (selectedChain->track) {
        for (Loop* loop : selectedChain->track->loops) {
            // The bounds before the gesture are stored for the whole track, as the undo record
            // needs them once the loops have moved.
            loop->originStartBar = loop->loopStart;
            loop->originEndBar = loop->loopEnd;
        }
    }
    prepareTrackForJamAfterSelectTrack(selectedChain);
}

// Notes down the state that the following moves measure against: the place, the view's offsets,
// the cursor shape and the bounds of what lies under the pointer. Nothing is moved yet, and no
// undo group is opened until the first move.
void MyQOpenGLWidget::myMouseButtonPress(QMouseEvent* event)
{
    takePointer(event);
    const double x = pointer.x();
    const double y = pointer.y();
    // A negative pressX means that no press is under way, which myMouseMoveEvent checks first.
    pressX = x;
    pressY = y;
    pressTimeMs = clockNowMs();
    selectTrackUnderPointer(event);
    if (mouseMode != selectMode)
        hitTestLoops();
    // A press on a track header needs no more than the point stored above: the move handler works
    // out the reordering distance from it.
    if (x < margin + headerWidth && y > markerAreaHeight)
        return;
    // The middle button switches hand mode on, or back to select mode. It comes before the hand
    // mode test below, so that the same press can already pan.
    if (event->button() == Qt::MiddleButton)
        MouseMode(mouseMode == handMode ? selectMode : handMode);
    // Stored before the return for hand mode, since panView works from these two offsets.
    pressDisplayOffsetX = displayOffsetX();
    pressVerticalOffset = verticalOffset();
    if (mouseMode == handMode)
        return;
    // The cursor shape at the press decides in dragLoop between fading, resizing and moving; it is
    // kept because the cursor may change during the drag.
    pressCursor = cursor().shape();
    pressHoverZone = hoverZone;
    const double pressBar = barAtX(x);
    const double snapped = snapBar(pressBar);
    // The values for a press on an empty place, where dragOriginStart becomes the start of a newly
    // drawn loop. A loop or marker under the pointer replaces them below.
    dragOriginStart = pressOffsetFromStart = pressOffsetFromEnd = snapped;
    if (hoveredLoop) {
        pressedLoopWasSelected = hoveredLoop->selected;
        // The distances to the two edges use the unsnapped bar, so that dragLoop can tell which
        // edge was nearer to the pointer.
        pressOffsetFromStart = pressBar - hoveredLoop->loopStart;
        pressOffsetFromEnd = hoveredLoop->loopEnd - pressBar;
        dragOriginStart = hoveredLoop->loopStart;
        dragOriginEnd = hoveredLoop->loopEnd;
        // The curves as they were before the drag, from which moveSelection stretches them at
        // every move.
        if (hoveredLoop->isAutomationLoop())
            automationBackup.copyFrom(hoveredLoop, {.lock = true});
    } else if (EventMarker* marker = hoveredMarker ? hoveredMarker : hoveredMarkerDestination) {
        dragOriginStart = marker->markerBar;
        dragOriginEnd = marker->destinationBar;
    }
    // The undo record of a drag reverts to these bounds: selected loops of other tracks
    // keep them from this press too, not from when they were selected.
    for (Loop* loop : selectedLoops) {
        loop->originStartBar = loop->loopStart;
        loop->originEndBar = loop->loopEnd;
    }
    if (song) {
        for (EventMarker* marker : song->markers)
            marker->saveBarAndDestination();
    }
}

// May be called at each move: the flag lets the group open once per drag. Since dragLoop and
// dragMarker read the flag to recognise the first move, they have to settle the selection before
// calling this.
void MyQOpenGLWidget::openDragGroup()
{
    if (dragStarted || !song)
        return;
    dragStarted = true;
    song->undoList.beginGroup();
}

// Picks the gesture by what the press found, in a fixed order: hand mode, a loop whose curves are
// being edited, a loop, a marker, its destination, then an empty lane, a header and the rubber
// band. An earlier case wins, so a loop under the pointer is dragged even in a drawing mode.
void MyQOpenGLWidget::myMouseMoveEvent(QMouseEvent* event)
{
    takePointer(event);
    if (pressX < 0.0 || (event->buttons() & Qt::RightButton))
        return;
    dragDx = pointer.x() - pressX;
    dragDy = pointer.y() - pressY;
    if (mouseMode == handMode) {
        panView();
        return;
    }
    if (!song)
        return;
    const double bar = snapBar(barAtX(pointer.x()));
    if (hoveredLoop && isLoopBeingEdited(hoveredLoop)) {
        drawAutomationStroke();
    } else if (hoveredLoop) {
        dragLoop();
    } else if (hoveredMarker) {
        dragMarker();
    } else if (hoveredMarkerDestination) {
        dragDestination();
    } else if (selectedChain && pressX > headerWidth
               && (mouseMode == recordMode || mouseMode == playMode || mouseMode == automationMode)) {
        drawNewLoop(bar);
    } else if (selectedChain && pressX < headerWidth) {
        if (mainWindow)
            mainWindow->stopDragIndicator();
        // Just the distance is kept here; the tracks are not reordered while the button is held.
        headerDragDy = int(pointer.y() - pressY);
        repaintRequested = true;
    } else if (pressX > headerWidth && mouseMode == selectMode) {
        keepCursorInView(pointer.toPoint(), zoomMode != 1);
        rubberBandActive = true;
        repaintRequested = true;
    }
}

void MyQOpenGLWidget::panView()
{
    // Worked out from the values at the press, so that rounding does not add up over many moves.
    // Pressed at 300 with an offset of 1000, a pointer at 250 gives 1050; the start of the song
    // stops it at 0.
    setDisplayOffsetX(std::max(0.0, pressX + pressDisplayOffsetX - pointer.x()));
    if (zoomMode != 1)
        setVerticalOffset(std::clamp(pressVerticalOffset + pressY - pointer.y(), 0.0, double(totalRowsHeight)));
    openDragGroup();
    clampVerticalOffset();
    if (mainWindow) {
        mainWindow->adjustVerticalLooperSlider();
        mainWindow->requestViewRepaint();
    }
    repaintRequested = true;
}

// The flag on each loop and the list have to agree, so both are cleared together, the flags first
// while the list still names the loops.
void MyQOpenGLWidget::clearLoopSelection()
{
    for (Loop* loop : selectedLoops)
        loop->selected = false;
    selectedLoops.clear();
}

void MyQOpenGLWidget::selectLoopForDrag(Loop* loop)
{
    // Removed first, so that a loop already in the list does not end up there twice.
    selectedLoops.erase(std::remove(selectedLoops.begin(), selectedLoops.end(), loop), selectedLoops.end());
    loop->selected = true;
    addToSelection(loop);
}

void MyQOpenGLWidget::dragLoop()
{
    Loop* loop = hoveredLoop;
    // On the first move an unselected loop becomes the selection, replacing the earlier one unless
    // Shift alone is held. A loop already selected takes its whole selection along.
    if (!dragStarted && !loop->selected) {
        if (inputModifiers != Qt::ShiftModifier) {
            clearLoopSelection();
            currentLoop = nullptr;
            clearMarkerSelection();
        }
        selectLoopForDrag(loop);
    }
    openDragGroup();
    if (mouseMode <= automationMode) {
        keepCursorInView(pointer.toPoint(), false);
        const double d = (pointer.x() - pressX - (displayOffsetX() - pressDisplayOffsetX)) / pixelsPerBar();
        // The snapped target is compared with where the loop stands now, because moveSelection
        // adds to the current place. If the target is bar 7 and earlier moves brought the loop to
        // 6, the difference is 1; with no new snap point reached it is 0.
        const double ds = snapBar(dragOriginStart + d) - loop->loopStart;
        const double de = snapBar(dragOriginEnd + d) - loop->loopEnd;
        if (ds != 0.0 || de != 0.0)
            loopChangedByDrag = true;
        if (pressCursor == Qt::CrossCursor) {
            const QRect& box = hoveredLoopRect;
            const int width = box.right() - box.left();
            // The fade is the pointer's place within the box from 0 to 1: with edges at 100 and
            // 300, a pointer at 150 gives 0.25. A box without width gives 0 instead of a division
            // by zero.
            const float f = width > 0 ? std::clamp(float((pointer.x() - box.left()) / width), 0.0f, 1.0f) : 0.0f;
            (pressHoverZone == fadeInZone ? loop->loopFadeIn : loop->loopFadeOut) = f;
        } else if (pressCursor == Qt::SizeHorCursor && pressOffsetFromEnd > pressOffsetFromStart) {
            // The left edge was nearer at the press, so the start alone moves, and not past the
            // end.
            if (loop->loopStart + ds < loop->loopEnd)
                moveSelection(ds, 0.0, false, false);
        } else if (pressCursor == Qt::SizeHorCursor) {
            if (loop->loopEnd + de > loop->loopStart)
                moveSelection(0.0, de, false, false);
        } else {
            // Both ends shift alike and the length stays. Selected markers come along if the press
            // showed the four-way cursor.
            moveSelection(ds, 0.0, pressCursor == Qt::SizeAllCursor, true);
        }
    }
    showLoopInfo(loop);
}

void MyQOpenGLWidget::dragMarker()
{
    EventMarker* marker = hoveredMarker;
    // As for loops, the first move of an unselected marker makes it the only thing selected, so
    // that no loop is carried along.
    if (!dragStarted && !marker->selected) {
        clearMarkerSelection();
        clearLoopSelection();
        currentLoop = nullptr;
        marker->selected = true;
        selectedMarkers.push_back(marker);
    }
    keepCursorInView(pointer.toPoint(), false);
    const double bar =
        snapBar((pointer.x() - pressX - (displayOffsetX() - pressDisplayOffsetX)) / pixelsPerBar() + dragOriginStart);
    openDragGroup();
    // The difference to the marker's present place is applied to the whole selection, so that
    // selected loops and markers keep their distances.
    moveSelection(bar - marker->markerBar, bar - marker->markerBar, true, true);
    song->setModified(true);
}

void MyQOpenGLWidget::dragDestination()
{
    EventMarker* marker = hoveredMarkerDestination;
    keepCursorInView(pointer.toPoint(), false);
    const double d = (pointer.x() - pressX - (displayOffsetX() - pressDisplayOffsetX)) / pixelsPerBar();
    {
        // The lock covers just the writes, so that whoever holds it sees the marker's bar,
        // destination and ticks change together. With Shift the marker itself moves along with its
        // destination.
        LockIf engineLock(engineMutex, true);
        marker->setDestinationBar(snapBar(d + dragOriginEnd));
        if (inputModifiers.testFlag(Qt::ShiftModifier)) {
            marker->markerBar = snapBar(d + dragOriginStart);
            marker->updateTicks();
        }
    }
    openDragGroup();
}

void MyQOpenGLWidget::drawNewLoop(double bar)
{
    keepCursorInView(pointer.toPoint(), false);
    const double start = dragOriginStart; // the snapped press bar, whatever the scrolling since
    Track* track = selectedChain->track;
    // A loop is drawn to the right only: until the pointer passes the next snap point after the
    // press, nothing is created.
    if (bar <= start || !track)
        return;
    // The first useful move creates the loop and puts it into the track; later moves find it here
    // and change its end.
    if (!loopBeingDrawn) {
        loopBeingDrawn = new Loop(song, track);
        loopBeingDrawn->setName(drawingRectName);
        loopBeingDrawn->loopType = drawingTypeOf(mouseMode);
        track->insertLoop(loopBeingDrawn, {.lockEngine = true});
    }
    loopBeingDrawn->setStartEnd(start, bar, {.placeRow = true, .lockEngine = true, .continuity = true});
    showLoopInfo(loopBeingDrawn);
}

// Moves or resizes all selected loops by the two deltas, in bars, and the markers too if asked.
// Limits are checked for the selection as a whole before anything changes, so it moves together or
// not at all.
void MyQOpenGLWidget::moveSelection(double startDelta, double endDelta, bool moveMarkers, bool sameDelta)
{
    if (!song || (float(startDelta) == 0.0f && float(endDelta) == 0.0f))
        return;
    if (sameDelta)
        endDelta = startDelta;
    const bool markersMove = moveMarkers && !selectedMarkers.empty();
    if (!selectedLoops.empty() || markersMove) {
        double earliest = std::numeric_limits<double>::max();
        double shortest = std::numeric_limits<double>::max();
        for (const Loop* loop : selectedLoops) {
            earliest = std::min(earliest, loop->loopStart);
            shortest = std::min(shortest, loop->lengthBars);
        }
        if (moveMarkers) {
            for (const EventMarker* marker : selectedMarkers)
                earliest = std::min(earliest, marker->markerBar);
        }
        // Bar 1 is the earliest place. If the first item is at 2 and the move is -3, the delta
        // becomes -1 for all; a plain move passes this on to the end so that lengths stay, while a
        // resize of the start keeps its end.
        if (earliest + startDelta < 1.0) {
            const bool together = std::abs(endDelta - startDelta) < 1e-5;
            startDelta = 1.0 - earliest;
            if (together)
                endDelta = startDelta;
        }
        // The shortest loop decides for all: 0.5 bars with the start moved by 0.48 would leave
        // 0.02, so the whole step is dropped.
        if (!selectedLoops.empty() && shortest + endDelta - startDelta < minimumLoopBars)
            return;
    }
    LockIf engineLock(engineMutex, true);
    const bool shiftResize = inputModifiers.testFlag(Qt::ShiftModifier) && selectedLoops.size() < 2;
    for (Loop* loop : selectedLoops) {
        // Recorded before the bounds and curves change, so that undoing brings back the earlier
        // state.
        if (loop->isAutomationLoop())
            song->undoList.pushLoopAction(UndoAction::curveChange, loop, QString(), 0.0);
        const double oldLength = loop->lengthBars;
        loop->setStartEnd(loop->loopStart + startDelta, loop->loopEnd + endDelta,
                          {.lockEngine = true, .continuity = true});
        if (shiftResize && loop->isAutomationLoop() && oldLength > 0.0 && loop->lengthBars > 0.0) {
            auto* automation = static_cast<AutomationLoop*>(loop);
            // With Shift, the pointer's height in the loop chooses what the curves do: in the
            // upper third they are stretched from the copy taken at the press, in the lower third
            // rescaled by old over new length (4 bars grown to 8 give 0.5), and between the two
            // neither is done.
            if (hoverYFraction < 0.33f && hoveredLoop)
                automation->stretchCurvesFrom(&automationBackup);
            else if (hoverYFraction > 0.66f)
                automation->scaleCurves(oldLength / loop->lengthBars, startDelta != 0.0);
        }
        // Events store their place in the song, not in the loop, so they follow the start, in bars
        // and in beats: half a bar with a numerator of 4 is 2 beats. If the end alone moves, the
        // delta is 0 and they stay.
        for (MidiEvent* event : loop->midiEvents) {
            event->bar += float(startDelta);
            event->beat += float(startDelta * song->numerator);
        }
        // Has to follow the shift of the events, as the quantized places are worked out from it.
        loop->quantizeAllEvents(false);
    }
    if (moveMarkers) {
        // A single marker moved without Shift and without loops leaves its destination where it
        // is; in a larger selection the destinations travel along.
        const bool destinationsFollow =
            inputModifiers.testFlag(Qt::ShiftModifier) || !selectedLoops.empty() || selectedMarkers.size() > 1;
        for (EventMarker* marker : selectedMarkers) {
            marker->markerBar += startDelta;
            const bool hasDestination =
                marker->markerType == EventMarker::gotoMarker || marker->markerType == EventMarker::changeTempoMarker;
            if (hasDestination && destinationsFollow)
                marker->setDestinationBar(marker->value1 + startDelta);
            marker->updateTicks();
        }
        song->insertMarkerSorted(nullptr, false);
    }
    // A separate pass after all loops have their new bounds, so that no row is chosen by the old
    // place of a loop that is moving too. The layout comes last because it depends on these rows.
    for (Loop* loop : selectedLoops)
        loop->assignDisplayRow(false);
    relayoutTracks();
}
