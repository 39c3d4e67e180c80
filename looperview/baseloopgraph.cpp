/*
 * Holds the layout arithmetic of an OpenGL view of loops on a timeline: bars to pixels, row
 * heights, zoom, scrolling and snapping. Scroll offsets and bar width live in the song, while row
 * heights and zoom mode live in the view; without a song the getters fall back to defaults and the
 * setters do nothing. Zooming and undo both lead to relayoutTracks, which derives the row geometry
 * from the visible lanes. Drawing is not triggered directly: changes raise repaintRequested.
 * Geometry that depends on tracksTop needs updateTracksTop to have run after the ruler, marker or
 * lyrics heights changed.
 */
#include "looperview/baseloopgraph.h"

#include "engine/fxchain.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/songcontext.h"
#include "model/track.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

#include <algorithm>
#include <cmath>

BaseLoopGraph::BaseLoopGraph(QWindow* parent)
    : QOpenGLWindow(NoPartialUpdate, parent)
{
}

BaseLoopGraph::~BaseLoopGraph() = default;

double BaseLoopGraph::pixelsPerBar() const
{
    return song ? song->nbOfPixelForBar : 80.0;
}

int BaseLoopGraph::beatsPerBar() const
{
    return song ? song->numerator : 4;
}

double BaseLoopGraph::displayOffsetX() const
{
    return song ? song->horizontalScrollOffset : 0.0;
}

void BaseLoopGraph::setDisplayOffsetX(double offset)
{
    // A NaN is dropped here because it would stay in the song and spoil each position later
    // computed from it.
    if (song && !std::isnan(offset))
        song->horizontalScrollOffset = scrollOffsetWithinReach(offset, song->nbOfPixelForBar);
}

double BaseLoopGraph::verticalOffset() const
{
    return song ? song->verticalScrollOffset : 0.0;
}

void BaseLoopGraph::setVerticalOffset(double offset)
{
    if (song)
        song->verticalScrollOffset = offset;
}

double BaseLoopGraph::barToX(double bar) const
{
    // The :: reaches the free function of the same name, which the member hides.
    return ::barToX(bar, pixelsPerBar(), timelineLeft, displayOffsetX());
}

double BaseLoopGraph::xToBar(double x) const
{
    return ::xToBar(x, pixelsPerBar(), timelineLeft, displayOffsetX());
}

double BaseLoopGraph::beatsToBar(double beats) const
{
    const int n = beatsPerBar();
    // Bars count from 1: in 4 beats per bar, beat 0 is bar 1.0 and beat 6 is bar 2.5.
    return n > 0 ? beats / n + 1.0 : 1.0;
}

int BaseLoopGraph::laneCount(const FxChain* chain)
{
    // A track takes one lane more than its rowCount, so 3 rows give 4 lanes; a chain without a
    // track still takes one.
    return chain && chain->track ? chain->track->rowCount + 1 : 1;
}

// A chain hidden from the looper view has no row.
bool BaseLoopGraph::isChainShown(const FxChain* chain) const
{
    return chain != nullptr && chain->visibleInLooperView;
}

int BaseLoopGraph::visibleLaneCount(const FxChain* excluded) const
{
    int lanes = 0;
    // chains must be set: it is not tested here, and relayoutTracks returns early when it is null.
    for (const FxChain* chain : *chains) {
        if (chain != excluded && isChainShown(chain))
            lanes += laneCount(chain);
    }
    return lanes;
}

void BaseLoopGraph::relayoutTracks(const FxChain* excluded, bool resetHeight)
{
    if (!chains || !song || !isVisible())
        return;
    const int lanes = visibleLaneCount(excluded);
    // Mode 1 fits the rows to the window: 400 free pixels and 5 lanes give rows of 80. With no
    // lanes the old height stays, which avoids a division by zero.
    if (zoomMode == 1) {
        setVerticalOffset(0.0);
        if (lanes > 0)
            rowHeightF = (height() - rulerHeight - markerAreaHeight - margin - shownLyricsRowHeight()) / float(lanes);
    } else if (resetHeight) {
        rowHeightF = defaultRowHeight;
    }
    // Rows that would become too small end the fit mode, so from here on they may reach beyond the
    // window and be scrolled.
    if (rowHeightF < minimumRowHeight) {
        rowHeightF = float(minimumRowHeight);
        zoomMode = 0;
    }
    // Rows are stacked in whole pixels, so the total uses the truncated height: 83.7 with 5 lanes
    // gives 415, not 418.5.
    chainHeight = int(rowHeightF);
    rowInnerHeight = rowHeightF - laneGap - 4;
    totalRowsHeight = float(chainHeight * lanes);
    // Leaves out the extra lane that laneCount adds, and is at least 1.
    maxLanes = 1;
    for (const FxChain* chain : *chains)
        maxLanes = std::max(maxLanes, laneCount(chain) - 1);
    detectLayoutChange();
}

void BaseLoopGraph::detectLayoutChange()
{
    const LayoutSignature now{verticalOffset(), totalRowsHeight,  tracksTop, headerWidth,
                              height(),         markerAreaHeight, maxLanes};
    // The first call has nothing to compare with and only records the layout.
    if (!lastLayoutTaken) {
        lastLayout = now;
        lastLayoutTaken = true;
        return;
    }
    // lastLayout is deliberately not updated while a repaint is pending: a further change is still
    // seen as a difference by the first call after the flag is cleared.
    if (repaintRequested)
        return;
    if (!(now == lastLayout)) {
        repaintRequested = true;
        lastLayout = now;
    }
}

void BaseLoopGraph::computeDefaultChainHeight()
{
    // A row takes a sixth of the free height but at least 75 pixels: 600 gives 100, while 300
    // would give 50 and becomes 75. It must be stored before the relayout, which reads it for the
    // height reset.
    const float h = std::max(75.0f, (height() - 2 * margin - rulerHeight - shownLyricsRowHeight()) / 6.0f);
    defaultRowHeight = h;
    defaultRowInnerHeight = h - laneGap - 4;
    relayoutTracks(nullptr, true);
}

QPointF BaseLoopGraph::pointerPosition() const
{
    return mapFromGlobal(QCursor::pos());
}

bool BaseLoopGraph::isPointerInside() const
{
    const QPointF p = pointerPosition();
    return p.x() >= 0 && p.x() < width() && p.y() >= 0 && p.y() < height();
}

void BaseLoopGraph::verticalZoom(int direction, bool keepPointer)
{
    verticalZoomAt(direction, keepPointer, pointerPosition());
}

void BaseLoopGraph::applyLyricsZoom(int direction)
{
    if (!showLyricsAndChords || !song)
        return;
    song->lyricsZoomFactor = lyricsZoomStep(song->lyricsZoomFactor, direction, lyricsZoomActive);
    repaintRequested = true;
}

void BaseLoopGraph::verticalZoomAt(int direction, bool keepPointer, QPointF pointer)
{
    // Above the rows the gesture zooms the lyrics instead, but only when the pointer counts.
    if (keepPointer && pointer.y() < tracksTop) {
        applyLyricsZoom(direction);
        return;
    }
    // Taken before any relayout, since placeRowsAfterZoom scales the offset by the ratio of new to
    // old height.
    const double oldRowHeight = rowHeightF;
    if (song && song->context)
        song->context->computeAllverticalSlots();
    if (direction == 0) {
        // The mode is cleared before the relayout, which would otherwise replace the new height by
        // the fitted one.
        zoomMode = 0;
        rowHeightF = float(zoomedRowHeight(rowHeightF, 0));
        relayoutTracks();
        // Remembered after the relayout, so that a height raised to the minimum is what leaving
        // fit mode restores.
        rememberedRowHeight = rowHeightF;
    } else if (direction == 1) {
        // Leaving fit mode goes back to the remembered manual height, which a relayout with
        // a height reset would replace by the default one.
        const bool leavingFit = zoomMode == 1;
        if (leavingFit)
            rowHeightF = rememberedRowHeight;
        zoomMode = leavingFit ? 0 : 1;
        relayoutTracks(nullptr, !leavingFit);
    } else if (direction == 2) {
        rowHeightF = float(zoomedRowHeight(rowHeightF, 2));
        zoomMode = 0;
        relayoutTracks();
        rememberedRowHeight = rowHeightF;
    }
    placeRowsAfterZoom(oldRowHeight, keepPointer, pointer);
    detectLayoutChange();
}

void BaseLoopGraph::placeRowsAfterZoom(double oldRowHeight, bool keepPointer, QPointF pointer)
{
    double offset = verticalOffset();
    if (keepPointer && oldRowHeight > 0.0) {
        const double d = pointer.y() - tracksTop;
        // Keeps the same content under the pointer. With the pointer 100 pixels below tracksTop,
        // an offset of 50 and rows growing from 80 to 160, content position 150 moves to 300 and
        // the offset becomes 200.
        offset = (d + offset) * rowHeightF / oldRowHeight - d;
    }
    offset = std::clamp(offset, 0.0, double(std::max(totalRowsHeight, 0.0f)));
    const double visible = height() - margin - tracksTop;
    // Rows that all fit are not scrolled. Otherwise, if the view is taller than one row,
    // pointerRegion 2 pins the rows to the top and 4 or 5 to the bottom, overriding the offset
    // kept for the pointer.
    if (totalRowsHeight < visible) {
        offset = 0.0;
    } else if (visible > chainHeight) {
        if (pointerRegion == 2)
            offset = 0.0;
        else if (pointerRegion == 4 || pointerRegion == 5)
            offset = totalRowsHeight - visible;
    }
    setVerticalOffset(offset);
}

void BaseLoopGraph::clampVerticalOffset()
{
    // The upper bound is applied first and 0 last: without rows the bound is negative, and this
    // order still gives 0, where std::clamp would get reversed bounds.
    setVerticalOffset(std::max(0.0, std::min(verticalOffset(), double(totalRowsHeight - chainHeight))));
    setDisplayOffsetX(std::max(0.0, displayOffsetX()));
}

void BaseLoopGraph::verticalScrollState(float& offset, float& total, float& visible) const
{
    offset = float(verticalOffset());
    total = totalRowsHeight;
    visible = float(height() - margin - tracksTop);
}

void BaseLoopGraph::horizontalScrollState(float& offset, float& songWidth, float& visible) const
{
    offset = float(displayOffsetX());
    // Without a song or a usable numerator, songWidth keeps what the caller put in, so it has to
    // be initialised. The 1.0 is subtracted because bars count from 1.
    if (song && song->numerator > 0)
        songWidth = float((song->songLength - 1.0) * song->nbOfPixelForBar + timelineLeft);
    visible = width() - timelineLeft + 2 * margin;
}

void BaseLoopGraph::updateGridVisibility()
{
    if (!song)
        return;
    gridVisible = computeGridVisibility(gridFlags, song->nbOfPixelForBar, song->numerator, song->minGridSpacing);
}

void BaseLoopGraph::updateTracksTop()
{
    tracksTop = rulerHeight + markerAreaHeight + int(shownLyricsRowHeight());
}

void BaseLoopGraph::addToSelection(Loop* loop)
{
    // Records the bars the loop has at the moment of selection. The list is not searched for the
    // loop, so adding one twice lists it twice.
    loop->originStartBar = loop->loopStart;
    loop->originEndBar = loop->loopEnd;
    loop->selected = true;
    selectedLoops.push_back(loop);
}

double BaseLoopGraph::snappingStepBars() const
{
    return song ? ::snappingStepBars(snappingResolution, song->numerator) : -1.0;
}

double BaseLoopGraph::snapBar(double bar) const
{
    if (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier)
        return bar;
    // A negative step means that no fixed resolution applies, also when there is no song; the
    // finest visible grid line then decides. Holding Alt skips snapping altogether.
    double step = snappingStepBars();
    if (step < 0.0)
        step = finestVisibleStepBars(gridVisible, beatsPerBar());
    return snapBarToStep(bar, step);
}

double BaseLoopGraph::gridStepPixels() const
{
    return ::gridStepPixels(snappingResolution, gridVisible, pixelsPerBar(), beatsPerBar());
}

double BaseLoopGraph::gridStepBars() const
{
    const double p = pixelsPerBar();
    return p != 0.0 ? gridStepPixels() / p : 0.0;
}

double BaseLoopGraph::gridStepTicks() const
{
    const double p = pixelsPerBar();
    // The result is in beats: a step of 20 pixels with 80 pixels and 4 beats per bar gives 1.
    return p != 0.0 ? gridStepPixels() * beatsPerBar() / p : 0.0;
}

// --- Undo and redo ---

void BaseLoopGraph::changeHistory(bool undoing, bool oneRecord)
{
    // A learned MIDI command arrives on the MIDI thread: the layout belongs to the GUI's.
    if (QThread::currentThread() != thread()) {
        // The call is queued, so on another thread this returns before anything is undone. Song
        // and layout are then read on the window's own thread.
        QMetaObject::invokeMethod(
            this, [=, this] { changeHistory(undoing, oneRecord); }, Qt::QueuedConnection);
        return;
    }
    if (!song)
        return;
    // The history takes the locks itself, briefly, for each record it reverts or re-applies.
    const UndoOptions options{.noTimeChain = oneRecord};
    if (undoing)
        song->undoList.undo(options);
    else
        song->undoList.redo(options);
    relayoutTracks();
    // Set regardless of the layout comparison, because a reverted edit can change what is drawn
    // without changing any value in the layout signature.
    repaintRequested = true;
}

void BaseLoopGraph::undo()
{
    changeHistory(true, false);
}

void BaseLoopGraph::redo()
{
    changeHistory(false, false);
}

void BaseLoopGraph::undoOne()
{
    changeHistory(true, true);
}

void BaseLoopGraph::redoOne()
{
    changeHistory(false, true);
}

int BaseLoopGraph::cycleSnappingResolution()
{
    // Steps through 0 to 7 and from 7 back to 0; a value outside that range is left alone and
    // returned as it is.
    if (snappingResolution >= 0 && snappingResolution <= 7)
        snappingResolution = (snappingResolution + 1) % 8;
    return snappingResolution;
}
