// The release that completes a gesture of the looper view (a drawn loop, a rubber band, a
// move or resize with its undo records, clicks that select, seek, add a "Stop" marker or
// reorder tracks, the cut), the choice of the context menu of a right click, and the
// double click.

#include "looperview/myqopenglwidget.h"

#include "app/modalloops.h"
#include "app/numberfunctions.h"
#include "app/timebase.h"
#include "dialogs/dialogmarkerproperties.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "looperview/mousemodes.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"
#include "model/undoaction.h"

#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace {

constexpr int clickDistance = 10; // a rubber band smaller than this, and quicker than
constexpr int clickTimeMs = 250;  // this, was a click

// The record loop a play loop drawn at start links to: the first selected record loop
// of the track, else the one that ends nearest before the start (a record loop less than
// a bar before it only when nothing was found before it).
Loop* recordLoopToLink(const Track* track, double start)
{
    // Stays null when the track has no record loop, so callers must test the result.
    Loop* candidate = nullptr;
    int bestGap = 0;
    for (Loop* loop : track->loops) {
        if (!loop->isRecordLoop())
            continue;
        // A selected loop ends the search at once, whatever candidate was found before it.
        if (loop->selected)
            return loop;
        // The gap is in whole bars, cut toward zero: a start at 5.9 and an end at 5 give 0. A loop
        // that ends after the start gives zero or less.
        const int gap = int(float(start) - loop->loopEnd);
        if (gap < 1) {
            if (!candidate) {
                candidate = loop;
                bestGap = gap;
            }
        } else if (!candidate || bestGap < 1 || gap < bestGap) {
            // A gap of at least one bar replaces a stopgap candidate, and after that only a
            // smaller one wins. Gaps of -3, 4 and 2 pick the first, then the second, then the
            // third. Of equal gaps the earlier loop in the list stays.
            candidate = loop;
            bestGap = gap;
        }
    }
    return candidate;
}

} // namespace

void MyQOpenGLWidget::myMouseButtonReleaseEvent(QMouseEvent* event)
{
    // The pointer must be updated first, since the bar of the release is computed from it.
    takePointer(event);
    dragOriginStart = -1.0;
    firstAutomationPoint = true;
    if (song) {
        const double releaseBar = snapBar(barAtX(pointer.x()));
        switch (event->button()) {
        case Qt::LeftButton:
            releaseLeft(releaseBar);
            afterLeftRelease();
            break;
        case Qt::RightButton:
            openContextMenu(releaseBar);
            break;
        case Qt::MiddleButton:
            // The middle button enters hand mode from any other mode, but leaves it for select
            // mode, not for the mode that was on before.
            MouseMode(mouseMode == handMode ? selectMode : handMode);
            break;
        default:
            break;
        }
    }
    // This comes after the handlers because they still read the press position and dragStarted,
    // which it resets.
    endGesture();
}

void MyQOpenGLWidget::releaseLeft(double releaseBar)
{
    const bool nothingHovered = !hoveredLoop && !hoveredMarker && !hoveredMarkerDestination;
    // The comparison relies on the order of the mode values: each mode up to automationMode takes
    // clicks on loops and markers.
    const bool drawingMode = mouseMode <= automationMode;
    // The order of the branches matters: a loop being drawn is completed first, then a rubber band
    // is closed, and only then does what lies under the pointer decide.
    if (loopBeingDrawn && selectedChain) {
        completeDrawnLoop();
    } else if (rubberBandActive) {
        // The flag is cleared before the call to itself below, so that the second pass skips this
        // branch and treats the release as a plain click. Left set, it would repeat without end.
        rubberBandActive = false;
        const bool small = std::abs(dragDx) < clickDistance && std::abs(dragDy) < clickDistance;
        // Both tests must hold for a click: 4 pixels after 100 ms is a click, 4 pixels after 400
        // ms still selects in the rectangle.
        if (small && clockNowMs() - pressTimeMs < clickTimeMs)
            releaseLeft(releaseBar);
        else
            selectInRect(int(pressX), int(pressY), int(dragDx), int(dragDy));
    } else if (drawingMode && nothingHovered) {
        clickOnEmptySpace(releaseBar);
    } else if (drawingMode && hoveredLoop && !hoveredMarker && !hoveredMarkerDestination) {
        releaseOnLoop();
    } else if (drawingMode && (hoveredMarker || hoveredMarkerDestination)) {
        releaseOnMarker();
    } else if (mouseMode == cutMode && hoveredLoop && !hoveredMarker && selectedChain) {
        cutHoveredLoopAt(releaseBar, inputModifiers.testFlag(Qt::ShiftModifier));
        song->setModified(true);
    }
}

// The drawn loop is only a template: its type and its start and end are taken over into a new loop
// with its own id. Type 2 gives a play loop, type 5 an automation loop and any other a record
// loop.
Loop* MyQOpenGLWidget::newLoopFromDrawing(Track* track) const
{
    const Loop* drawn = loopBeingDrawn;
    const std::string id = makeUniqueId();
    if (drawn->loopType == 2) {
        Loop* play = track->addLoop(Loop::unlinkedPlayLoopName, QString::fromStdString(id), drawn->loopStart,
                                    drawn->loopEnd, Loop::playLoop, {.sort = true, .lockEngine = true});
        // Without a record loop to link to, the play loop keeps the name for unlinked ones.
        if (Loop* record = recordLoopToLink(track, play->loopStart)) {
            play->setRecordLink(record);
            // The link is read back, through the song's context if there is one, and the loop it
            // leads to supplies the name and is made the best take.
            if (Loop* linked = song->context ? song->context->getLinkedRecordLoop(play) : play->linkedRecordLoop()) {
                play->setName(linked->loopName);
                linked->makeBestTake(true);
            }
        }
        return play;
    }
    if (drawn->loopType == 5) {
        return track->addLoop(QStringLiteral("Automation loop"), QString::fromStdString(id), drawn->loopStart,
                              drawn->loopEnd, Loop::automationLoop, {.sort = true, .lockEngine = true});
    }
    Loop* record = track->addLoop(QStringLiteral("Record loop"), QString::fromStdString(id), drawn->loopStart,
                                  drawn->loopEnd, Loop::recordLoop, {.sort = true, .lockEngine = true});
    // The loop is already in the track here, but its first name, "Record loop", cannot collide
    // with the numbered names that are tried.
    record->setName(getUniqueRecordName());
    return record;
}

void MyQOpenGLWidget::completeDrawnLoop()
{
    Track* track = selectedChain->track;
    if (track) {
        Loop* loop = newLoopFromDrawing(track);
        // The row is copied before the drawn loop is deleted on the next line.
        loop->displayRow = loopBeingDrawn->displayRow;
        track->deleteLoop(loopBeingDrawn, true);
        // The undo record names the finished loop; the drawn one never gets into the undo list
        // here.
        song->undoList.pushLoopAction(UndoAction::addLoop, loop, QString(), 0.0);
    }
    // The pointer is dropped in either case, as the loop it pointed to may just have been deleted.
    loopBeingDrawn = nullptr;
}

void MyQOpenGLWidget::clickOnEmptySpace(double releaseBar)
{
    // The place of the press, not of the release, decides which area was clicked. In the marker
    // area, the part above the track headers does nothing.
    if (pressY < markerAreaHeight) {
        if (pressX > margin + headerWidth)
            clickInMarkerArea();
        return;
    }
    if (pressX > margin + headerWidth) {
        selectOnlyLoop(nullptr);
        clearMarkerSelection();
        // Bars count from 1 and ticks from 0: bar 3 with a numerator of 4 is tick 8.
        seekTo((releaseBar - 1.0) * song->numerator);
    } else if (headerDragDy != 0) {
        // A header that was not moved vertically leaves the order of the tracks alone.
        reorderTrackAtRelease();
    }
}

void MyQOpenGLWidget::clickInMarkerArea()
{
    // The marker is put at the bar of the press, so a small slip before the release does not shift
    // it.
    addMarkerFromArea(QStringLiteral("Stop"), EventMarker::stopMarker, snapBar(barAtX(pressX)));
}

void MyQOpenGLWidget::seekTo(double tick)
{
    tick = tickWithinReach(tick, song->numerator);
    const bool shift = inputModifiers.testFlag(Qt::ShiftModifier);
    // The block reads where playing starts (a jump back to it) while the song runs.
    QMutexLocker locker(&engineMutex);
    // While the song runs, a plain click changes only where playing starts; the present position
    // and the display go on undisturbed.
    if (song->running && !shift) {
        song->startTick = tick;
        song->startTickOnSampleGrid = song->beatOnSampleGrid(tick);
    } else {
        // With Shift the display and the start move, but the engine's position is not set, whether
        // the song runs or not.
        if (shift) {
            song->displayTick = tick;
            song->startTick = tick;
            song->startTickOnSampleGrid = tick;
        } else if (EngineContext* context = EngineContext::current()) {
            // After the engine has been moved, the other positions are read back from the song
            // rather than taken from the requested tick, so they agree with what the engine holds.
            // With no engine context none of them changes.
            context->setTick(tick, false);
            song->clearAuxPosition();
            song->startTick = song->tick;
            song->displayTick = song->tick;
            song->startTickOnSampleGrid = song->currentBeat();
        }
        // The follower and the smoothed offset start afresh from the new position, so the view
        // does not glide there from the old one.
        follower.restart(song->displayTick, frameTimer.nsecsElapsed());
        smoothedOffsetX = displayOffsetX();
    }
    // The label needs no engine data beyond the start, so the block is not held up by the text
    // update.
    locker.unlock();
    // The start is shown as a bar counted from 1: tick 10 with a numerator of 4 reads 3.500.
    if (typedTextLabel)
        typedTextLabel->setText(QString::number(song->startTick / song->numerator + 1.0, 'f', 3));
}

void MyQOpenGLWidget::reorderTrackAtRelease()
{
    headerDragDy = 0;
    const std::vector<TrackRow> rows = trackRows();
    // The target is a gap between rows: it lies behind the last row whose middle is above the
    // pointer, or at 0 if there is none.
    int target = 0;
    int current = -1;
    for (int i = 0; i < int(rows.size()); ++i) {
        if (rows[size_t(i)].top + rows[size_t(i)].height / 2.0 < pointer.y())
            target = i + 1;
        if (rows[size_t(i)].chain == selectedChain)
            current = i;
    }
    // A chain without a row cannot be moved, and the gap right before the dragged row is where it
    // already lies.
    if (current < 0 || target == current)
        return;
    {
        const QMutexLocker locker(&engineMutex); // the block walks the chain list
        // Taking the chain out shifts the rows below it up by one. If row 1 is dragged past the
        // middle of row 2, the gap is 3 and the final index is 2.
        moveChainToIndex(*chains, selectedChain, target > current ? target - 1 : target, true);
    }
    song->setModified(true);
    relayoutTracks();
}

void MyQOpenGLWidget::releaseOnLoop()
{
    Loop* loop = hoveredLoop;
    // A loop under edit takes the release for its points, ahead of selection and the properties
    // zone.
    if (isLoopBeingEdited(loop)) {
        clickOnAutomationPoint();
    } else if (inputModifiers == Qt::ShiftModifier && !dragStarted) {
        // The state at the time of the press decides, so the result does not depend on what has
        // changed the selection since then.
        if (pressedLoopWasSelected) {
            loop->selected = false;
            selectedLoops.erase(std::remove(selectedLoops.begin(), selectedLoops.end(), loop), selectedLoops.end());
        } else {
            currentLoop = loop;
            selectLoopForDrag(loop);
        }
    } else if (hoverZone == propertiesZone) {
        editLoopProperties();
    } else if (!dragStarted) {
        clearMarkerSelection();
        selectOnlyLoop(loop);
        loop->dump();
    } else {
        recordDragUndo();
    }
    showLoopInfo(loop);
}

void MyQOpenGLWidget::recordDragUndo()
{
    for (Loop* loop : selectedLoops) {
        // The undo record is pushed before a resize calls setStartEnd; keep this order, as that
        // call changes the loop further.
        song->undoList.pushLoopAction(UndoAction::moveLoop, loop, QString(), 0.0);
        if (pressCursor == Qt::SizeHorCursor) {
            // A resize reallocates the buffer for the new length, built aside and swapped in
            // a short hold; play starts again at 0. The block moves the read position of a
            // playing loop.
            loop->setStartEnd(loop->loopStart, loop->loopEnd,
                              {.resize = true, .placeRow = true, .lockEngine = true, .continuity = true});
            // setStartEnd is told to take the engine lock itself, so this hold may begin only
            // after it has returned.
            const QMutexLocker locker(&engineMutex);
            loop->readPosition = 0;
        }
    }
    for (EventMarker* marker : selectedMarkers)
        song->undoList.pushMarkerAction(UndoAction::modifyMarker, marker, 0.0);
}

void MyQOpenGLWidget::releaseOnMarker()
{
    // When both are hovered, the marker at its bar is preferred to the one whose destination lies
    // there.
    EventMarker* marker = hoveredMarker ? hoveredMarker : hoveredMarkerDestination;
    // Shift toggles the marker's selection on a click; after a drag (Shift also moves a
    // goto marker's bar with its destination) the drag's undo records come first.
    if (inputModifiers == Qt::ShiftModifier && !dragStarted) {
        marker->selected = !marker->selected;
        if (marker->selected) {
            currentMarker = marker;
            selectedMarkers.push_back(marker);
        } else {
            selectedMarkers.erase(std::remove(selectedMarkers.begin(), selectedMarkers.end(), marker),
                                  selectedMarkers.end());
        }
    } else if (!dragStarted) {
        // The flag is kept because clearMarkerSelection resets it two lines below. A plain click
        // on a selected marker thus deselects it, while one on an unselected marker leaves it as
        // the only selection.
        const bool wasSelected = marker->selected;
        selectOnlyLoop(nullptr);
        clearMarkerSelection();
        if (!wasSelected) {
            marker->selected = true;
            selectedMarkers.push_back(marker);
        }
    } else {
        // recordDragUndo covers selected markers only, so a marker dragged without any selection
        // gets its record here.
        if (selectedMarkers.empty())
            song->undoList.pushMarkerAction(UndoAction::modifyMarker, marker, 0.0);
        recordDragUndo();
        song->insertMarkerSorted(nullptr, true);
    }
    if (mainWindow)
        mainWindow->updateSongStructureView(false);
}

void MyQOpenGLWidget::afterLeftRelease()
{
    if (!song)
        return;
    // A release may have added, moved or resized loops, so the rows of the selected track are
    // assigned again.
    if (selectedChain && selectedChain->track) {
        for (Loop* loop : selectedChain->track->loops)
            loop->assignDisplayRow(false);
    }
    // A tempo change can be held at either end: unless the marker under the pointer is one itself,
    // the one whose destination is there is looked at.
    EventMarker* marker = hoveredMarker;
    if (!marker || marker->markerType != EventMarker::changeTempoMarker)
        marker = hoveredMarkerDestination;
    // A tempo change runs from its bar to its destination, never backwards.
    if (marker && marker->markerType == EventMarker::changeTempoMarker && marker->value1 > marker->markerBar) {
        LockIf engineLock(engineMutex, true);
        const double bar = marker->markerBar;
        const double destination = marker->value1;
        marker->setDestinationBar(bar);
        marker->markerBar = destination;
        marker->updateTicks();
    }
}

void MyQOpenGLWidget::endGesture()
{
    // A negative value marks that no press is in progress.
    pressX = -1.0;
    // Only a drag has an undo group to close; the moves and changes recorded during it end with
    // this call.
    if (dragStarted) {
        dragStarted = false;
        if (song)
            song->undoList.endGroup();
    }
    loopChangedByDrag = false;
    rubberBandActive = false;
    lastAutomationDragBar = -1.0;
    MouseMode(mouseMode);
    // What lies under the pointer may have changed through the gesture, so it is found again after
    // the drag state is cleared.
    hover();
    repaintRequested = true;
}

void MyQOpenGLWidget::openContextMenu(double releaseBar)
{
    // The most specific target wins: a marker, then the areas outside the tracks, then a track
    // without a loop under the pointer, and last the loop.
    if (hoveredMarker) {
        showMarkerMenu(hoveredMarker);
    } else if (trackIndexAtPointer() == -1) {
        if (pressY < markerAreaHeight) {
            if (pressX > margin + headerWidth)
                showMarkerAreaMenu(releaseBar, snapBar(barAtX(pressX)));
        } else {
            showChainAreaMenu();
        }
    } else if (!hoveredLoop && selectedChain) {
        if (pointer.x() < margin + headerWidth)
            showTrackMenu(selectedChain);
        else
            showEmptyTrackMenu(releaseBar);
    } else if (hoveredLoop) {
        execLoopContextMenu(hoveredLoop);
    }
}

void MyQOpenGLWidget::showChainAreaMenu()
{
    if (!mainWindow)
        return;
    QMenu menu;
    // The text of the chosen entry is what showChainMenu receives, so a change of wording here
    // must be matched there.
    for (const char* text :
         {"Add new chain", "Load chain(s) from song...", "Load chain from file...", "Load shared chain from file..."})
        menu.addAction(QString::fromLatin1(text));
    if (mainWindow->trackSharingIsEnabled)
        menu.addAction(QStringLiteral("Load a shared track..."));
    // The result is null when the menu is closed without a choice.
    if (const QAction* chosen = runModalMenu(menu, QCursor::pos()))
        mainWindow->showChainMenu(chosen->text(), false);
}

void MyQOpenGLWidget::myMouseButtonDblClick(QMouseEvent* event)
{
    takePointer(event);
    // A double click in the marker area ends here even if it hits no marker, so it never zooms a
    // track.
    if (pressY < markerAreaHeight && pressY >= 0.0) {
        if (hoveredMarker)
            editMarkerProperties(hoveredMarker, chains, mainWindow, false, &selectedMarkers);
        return;
    }
    // A loop under edit keeps its double clicks, and outside the tracks there is nothing to zoom.
    if (isLoopBeingEdited(hoveredLoop) || trackIndexAtPointer() == -1 || !selectedChain)
        return;
    toggleOneTrackZoom();
    if (mainWindow)
        mainWindow->requestViewRepaint();
    repaintRequested = true;
}

void MyQOpenGLWidget::toggleOneTrackZoom()
{
    // The value -1 means that no track is zoomed. The first call saves the layout and zooms, the
    // next one restores it, whichever track was clicked.
    if (savedChainHeight == -1) {
        savedChainHeight = chainHeight;
        savedVerticalOffset = int(verticalOffset());
        savedZoomMode = zoomMode;
        zoomMode = 0;
        if (mainWindow)
            mainWindow->on_zoomMinusButton_clicked();
        const int available = height() - 2 * margin - rulerHeight - markerAreaHeight - int(shownLyricsRowHeight());
        // The height is per lane, in whole pixels: 600 available pixels and 4 lanes give 150.
        chainHeight = available / laneCount(selectedChain);
        // The sum uses the new lane height, so it must come after the assignment above. Two rows
        // of 1 and 2 lanes before the selected one, at 150 pixels, give 450.
        double above = 0.0;
        for (const TrackRow& row : trackRows()) {
            if (row.chain == selectedChain)
                break;
            above += laneCount(row.chain) * chainHeight;
        }
        setVerticalOffset(above - margin / 2);
    } else {
        chainHeight = savedChainHeight;
        setVerticalOffset(savedVerticalOffset);
        if (savedZoomMode != zoomMode && mainWindow)
            mainWindow->on_verticalZoomToggleButton_clicked();
        // This makes the next call save and zoom again.
        savedChainHeight = -1;
    }
    rowHeightF = float(chainHeight);
    relayoutTracks();
}

// --- Selection operations of the gestures ---

void MyQOpenGLWidget::selectOnlyLoop(Loop* loop)
{
    // The old selection is cleared first. With null nothing is selected afterwards, and
    // currentLoop becomes null too.
    clearLoopSelection();
    if (loop) {
        loop->selected = true;
        addToSelection(loop);
    }
    currentLoop = loop;
}

void MyQOpenGLWidget::clearMarkerSelection()
{
    // The flags are reset while the list still names the markers; emptied first, it would leave
    // them marked as selected.
    for (EventMarker* marker : selectedMarkers)
        marker->selected = false;
    selectedMarkers.clear();
    currentMarker = nullptr;
    if (mainWindow)
        mainWindow->requestViewRepaint();
}

Loop* MyQOpenGLWidget::getRecordLink(float bar) const
{
    // The bar is judged by the same rule as a newly drawn play loop; the result is null without a
    // selected track.
    return selectedChain && selectedChain->track ? recordLoopToLink(selectedChain->track, bar) : nullptr;
}

QString MyQOpenGLWidget::getUniqueRecordName() const
{
    if (!selectedChain || !selectedChain->track)
        return QString();
    const std::vector<Loop*>& loops = selectedChain->track->loops;
    // The lowest free number is taken: with "Record 0" and "Record 2" present the result is
    // "Record 1". The search ends because a track holds a finite number of loops.
    for (int n = 0;; ++n) {
        const QString name = QStringLiteral("Record %1").arg(n);
        const bool taken = std::any_of(loops.begin(), loops.end(), [&name](const Loop* loop) {
            // Only record loops count; a play loop that bears the name of its record loop does not
            // block a number.
            return loop->isRecordLoop() && loop->loopName == name;
        });
        if (!taken)
            return name;
    }
}
