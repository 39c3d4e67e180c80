// What lies under the pointer of the looper view: the track rows, the loop and its zone
// (edges, body, fade and properties handles, a curve), the marker marks, and what the
// hover shows of them (cursor, label and status texts).

#include "looperview/myqopenglwidget.h"

#include "engine/fxchain.h"
#include "looperview/mousemodes.h"
#include "mainwindow/windowtarno2.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/bartext.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"

#include <QDropEvent>
#include <QGuiApplication>
#include <QHoverEvent>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int handleSize = 9;     // the fade and properties handles at a loop's top
constexpr int edgeZoneLimit = 40; // the resize edges are the outer quarter, at most this wide
constexpr int propertiesHalfWidth = 4;

} // namespace

// Refreshes the pointer and modifiers that the hit tests read, so it must run before them. Drop
// events are not single-point events in Qt and need their own branch. A null event asks the view
// and the keyboard for the present state, and an event of another type leaves both values as they
// were.
void MyQOpenGLWidget::takePointer(const QEvent* event)
{
    if (const auto* point = dynamic_cast<const QSinglePointEvent*>(event)) {
        pointer = point->position();
        inputModifiers = point->modifiers();
    } else if (const auto* drop = dynamic_cast<const QDropEvent*>(event)) {
        pointer = drop->position();
        inputModifiers = drop->modifiers();
    } else if (!event) {
        pointer = pointerPosition();
        inputModifiers = QGuiApplication::queryKeyboardModifiers();
    }
}

// Inverse of the bar-to-pixel mapping in loopRectangle. Bars count from 1, so with 50 pixels per
// bar and no scroll, a point 100 pixels into the timeline gives 100 / 50 + 1 = 3.0. A point left
// of the origin can give less than 1, and a zero scale gives bar 1 instead of dividing by zero.
double MyQOpenGLWidget::barAtX(double x) const
{
    const double ppb = pixelsPerBar();
    return ppb > 0.0 ? (std::trunc(x - headerWidth - margin) + displayOffsetX()) / ppb + 1.0 : 1.0;
}

// Scrolling down moves this above the view, so the result can be negative. It also shifts whenever
// the marker area changes height.
double MyQOpenGLWidget::firstRowTop() const
{
    return rulerHeight + markerAreaHeight + shownLyricsRowHeight() - verticalOffset();
}

// Rows are stacked afresh on each call, so a result goes stale after a scroll or layout change.
// Hidden chains take no height, but index stays the position in chains: with the middle one of
// three hidden, the rows carry indexes 0 and 2.
std::vector<MyQOpenGLWidget::TrackRow> MyQOpenGLWidget::trackRows() const
{
    std::vector<TrackRow> rows;
    if (!chains)
        return rows;
    double top = firstRowTop();
    for (int i = 0; i < int(chains->size()); ++i) {
        FxChain* chain = (*chains)[size_t(i)];
        if (!isChainShown(chain))
            continue;
        const int height = laneCount(chain) * chainHeight;
        rows.push_back({chain, i, top, height});
        top += height;
    }
    return rows;
}

// Returns an index into chains, not into the shown rows, or -1 when no row is hit. The lower bound
// of a row is excluded, so a shared border belongs to the row beneath.
int MyQOpenGLWidget::trackIndexAtPointer() const
{
    for (const TrackRow& row : trackRows()) {
        if (pointer.y() >= row.top && pointer.y() < row.top + row.height)
            return row.index;
    }
    return -1;
}

// The box is in view pixels, within the lane given by displayRow. At 40 pixels per bar, a loop
// from bar 2 to bar 4 spans origin + 40 to origin + 120. QRect built from two corners keeps them
// as right() and bottom(), so callers take right() - left(), here 80, where width() would say 81.
QRect MyQOpenGLWidget::loopRectangle(const Loop* loop, double rowTop) const
{
    const int origin = int(headerWidth + margin - displayOffsetX());
    const double ppb = pixelsPerBar();
    const int left = int((loop->loopStart - 1.0) * ppb + origin);
    const int right = int((loop->loopEnd - 1.0) * ppb + origin);
    const int top = int(loop->displayRow * chainHeight + rowTop + laneGap);
    const int bottom = int((loop->displayRow + 1) * chainHeight + rowTop - 2);
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Returns true only for a loop under the pointer, yet a false result may still have set
// hoveredChain and pointerRegion, so callers can use those for an empty spot on a track.
bool MyQOpenGLWidget::hitTestLoops()
{
    // Returning before the resets keeps the loop and chain found earlier while dragOriginStart is
    // set.
    if (dragOriginStart > 0.0)
        return false;
    hoveredLoop = nullptr;
    hoveredChain = nullptr;
    updateTracksTop();
    const double x = pointer.x();
    const double y = pointer.y();
    const std::vector<TrackRow> rows = trackRows();
    for (const TrackRow& row : rows)
        row.chain->hoveredInView = false;
    const int n = int(rows.size());
    int h = -1;
    if (y > tracksTop && y < height() - margin) {
        for (int i = 0; i < n && h < 0; ++i) {
            if (rows[size_t(i)].top <= y && y <= rows[size_t(i)].top + rows[size_t(i)].height)
                h = i;
        }
    }
    // Region 0 means no rows, 5 below the last row, 1 any other place without a row, 2 the top of
    // the first row, 4 the last lane of the last row and 3 what lies between. Two tracks with two
    // lanes each give 2, 3, 3, 4 from top to bottom. The first row is tested first, so a single
    // row with one lane is 2, not 4.
    if (n == 0) {
        pointerRegion = 0;
    } else if (h < 0) {
        pointerRegion = y >= rows.back().top + rows.back().height ? 5 : 1;
    } else {
        const TrackRow& row = rows[size_t(h)];
        const int lane = int((y - row.top) / chainHeight);
        const Track* track = row.chain->track;
        if (h == 0)
            pointerRegion = track && lane > 0 ? 3 : 2;
        else if (h < n - 1)
            pointerRegion = 3;
        else
            pointerRegion = lane == laneCount(row.chain) - 1 ? 4 : 3;
    }
    if (h < 0)
        return false;
    const TrackRow& row = rows[size_t(h)];
    hoveredChain = row.chain;
    row.chain->hoveredInView = true;
    // Over the header, or on a chain without a track, the chain counts as hovered but no loop can
    // be hit.
    if (!row.chain->track || x < headerWidth + margin)
        return false;
    // Where boxes overlap, the first loop in the track's list wins. Its box is kept so that
    // hoverOverLoop can divide it into zones without computing it again.
    for (Loop* loop : row.chain->track->loops) {
        const QRect box = loopRectangle(loop, row.top);
        if (box.left() <= x && x <= box.right() && box.top() <= y && y <= box.bottom()) {
            hoveredLoop = loop;
            hoveredLoopRect = box;
            return true;
        }
    }
    return false;
}

// Counts marker heads and destinations under the pointer, so one marker can count twice. Only the
// first hit is stored, either as hoveredMarker or as hoveredMarkerDestination, never both.
int MyQOpenGLWidget::hitTestMarkers()
{
    if (dragOriginStart > 0.0)
        return 0;
    hoveredMarker = nullptr;
    hoveredMarkerDestination = nullptr;
    if (!song)
        return 0;
    const double y = pointer.y();
    // Leaving the area folds it back to the levels in use: level 2 with a 12 pixel font gives 3 *
    // 16 = 48. The track rows start below this area, hence the new layout, done once per exit
    // because the flag is cleared first.
    if (y > markerAreaHeight) {
        if (markerAreaExpanded) {
            markerAreaExpanded = false;
            markerAreaHeight = (currentMarkerRegionLevel() + 1) * (markerFontPixelSize + 4);
            relayoutTracks();
        }
        return 0;
    }
    markerAreaExpanded = true;
    // The rows are laid out from a copy of the markers; the test then walks a copy of the
    // list, since the audio thread may reorder it meanwhile.
    layoutMarkerRows();
    std::vector<EventMarker*> markers;
    {
        LockIf engineLock(engineMutex, true);
        markers = song->markers;
    }
    const double ppb = pixelsPerBar();
    const double half = markerFontPixelSize / 2.0;
    const auto markX = [&](double bar) { return (bar - 1.0) * ppb + timelineLeft - int(displayOffsetX()); };
    int hits = 0;
    for (EventMarker* marker : markers) {
        if (isTemporaryOrInternalMarker(marker->markerType))
            continue;
        const int level = markerRegionLevel(marker);
        if (!(level * (markerFontPixelSize - 4) < y && y < (level + 1) * (markerFontPixelSize + 4)))
            continue;
        const bool firstHit = !hoveredMarker && !hoveredMarkerDestination;
        if (std::abs(pointer.x() - markX(marker->markerBar)) <= half) {
            ++hits;
            if (firstHit)
                hoveredMarker = marker;
        }
        // These two types have a second position, in value1, which can be hit on its own. If head
        // and destination coincide, the head is stored.
        const bool hasDestination =
            marker->markerType == EventMarker::gotoMarker || marker->markerType == EventMarker::changeTempoMarker;
        if (hasDestination && std::abs(pointer.x() - markX(marker->value1)) <= half) {
            ++hits;
            if (!hoveredMarker && !hoveredMarkerDestination)
                hoveredMarkerDestination = marker;
        }
    }
    return hits;
}

void MyQOpenGLWidget::myMouseHoverEvent(QEvent* event)
{
    takePointer(event);
    hover();
}

// Loops are tried before markers, except in hand and cut mode, where loops are not tested at all.
void MyQOpenGLWidget::hover()
{
    hoveredCurve = nullptr;
    // A press is under way: the loop, marker and zone it began on must stay put until it ends.
    if (pressX >= 0.0)
        return;
    if (mouseMode == handMode || mouseMode == cutMode) {
        hitTestMarkers();
        return;
    }
    if (mainWindow)
        mainWindow->setHoverStatusText(QString());
    if (hitTestLoops()) {
        // A marker hovered before no longer is: the loop takes the gesture.
        hoveredMarker = nullptr;
        hoveredMarkerDestination = nullptr;
        hoverOverLoop();
        return;
    }
    // Setting the current mode again restores its cursor, which an earlier hover over a loop or
    // marker may have replaced.
    if (hitTestMarkers() == 0) {
        hoverZone = noZone;
        MouseMode(mouseMode);
    } else {
        setCursor(Qt::SizeAllCursor);
    }
}

// Zones are tried by priority: the handles in the top strip, then the edges, then the curves of an
// automation loop. What none of them claims is body.
void MyQOpenGLWidget::hoverOverLoop()
{
    const QRect box = hoveredLoopRect;
    const int x = int(pointer.x());
    const int y = int(pointer.y());
    const int left = box.left();
    const int right = box.right();
    const int w = right - left;
    hoverZone = bodyZone;
    Qt::CursorShape shape = Qt::SizeAllCursor;
    if (!hoveredLoop->isAutomationLoop() && y < box.top() + handleSize) {
        // Both fades are fractions of the width measured from the left edge. With left 100 and
        // right 300, a fade-in of 0.25 puts its handle at 150 to 159, and a fade-out of 0.75 at
        // 241 to 250. The clamps keep a whole handle inside the box at the extremes.
        const int fadeIn = std::min(int(w * hoveredLoop->loopFadeIn + left), right - handleSize);
        const int fadeOut = std::max(int(w * hoveredLoop->loopFadeOut + left), left + handleSize);
        if (fadeIn <= x && x <= fadeIn + handleSize) {
            hoverZone = fadeInZone;
            shape = Qt::CrossCursor;
        } else if (fadeOut - handleSize <= x && x <= fadeOut) {
            hoverZone = fadeOutZone;
            shape = Qt::CrossCursor;
        } else if (std::abs(x - (left + right) / 2) <= propertiesHalfWidth) {
            hoverZone = propertiesZone;
            shape = Qt::PointingHandCursor;
        }
    }
    if (hoverZone == bodyZone && !isLoopBeingEdited(hoveredLoop)) {
        const double f = w < 1 ? 0.0 : double(x - left) / w;
        // On a loop 400 pixels wide the quarter would be 100, so the limit of 40 decides; on one
        // of 80 the quarter, 20, decides. A loop without width counts as fraction 0 and gives the
        // start edge.
        if (f <= 0.25 && x - left < edgeZoneLimit) {
            hoverZone = startEdgeZone;
            shape = Qt::SizeHorCursor;
        } else if (f >= 0.75 && right - x < edgeZoneLimit) {
            hoverZone = endEdgeZone;
            shape = Qt::SizeHorCursor;
        }
    }
    if (hoveredLoop->isAutomationLoop()) {
        hoverOverAutomationLoop(box);
        if (hoverZone == curveZone)
            shape = Qt::ArrowCursor;
    }
    // A selected loop tells the chord played under the pointer, transposed as it plays.
    if (chordsViewer && mainWindow && hoveredLoop->selected)
        mainWindow->setHoverStatusText(hoveredLoop->chordAtBar(barAtX(pointer.x())));
    setCursor(shape);
}

void MyQOpenGLWidget::hoverOverAutomationLoop(const QRect& box)
{
    const int w = box.right() - box.left();
    // The curve area leaves curveMargin free at top and bottom, and the y fraction grows upwards.
    // With top 100, bottom 200 and a margin of 5, v is 90: y 105 gives 1 and y 195 gives 0.
    const double v = box.bottom() - 2 * curveMargin - box.top();
    if (w <= 0 || v <= 0.0)
        return;
    hoverXFraction = float((pointer.x() - box.left()) / w);
    hoverYFraction = float(1.0 - (pointer.y() - curveMargin - box.top()) / v);
    auto* automation = static_cast<AutomationLoop*>(hoveredLoop);
    AutomationCurve* curve = getEditingCurve(automation);
    // A curve being edited is taken at any distance. Otherwise the reach is about 6 pixels across
    // and 10 down, turned into fractions of the loop: 4 bars at 50 pixels each give 6 / 200 =
    // 0.03.
    if (!curve) {
        const double xTolerance = std::max(1e-7, 6.0 / (pixelsPerBar() * automation->lengthBars));
        const double yTolerance = std::max(1e-5, 10.0 / v);
        curve = automation->curveNearPoint(hoverXFraction, hoverYFraction, xTolerance, yTolerance);
    }
    if (!curve) {
        showLoopInfo(hoveredLoop);
        return;
    }
    // Edges win over curves, so a loop can still be resized where a curve runs along its side.
    if (hoverZone == startEdgeZone || hoverZone == endEdgeZone)
        return;
    hoverZone = curveZone;
    hoveredCurve = curve;
    if (mainWindow) {
        // Clamped for the text only; the stored fractions may lie outside 0 to 1 when the pointer
        // is in the margin.
        const double xf = std::clamp(double(hoverXFraction), 0.0, 1.0);
        const double yf = std::clamp(double(hoverYFraction), 0.0, 1.0);
        mainWindow->setStatusText(curve->name() + QStringLiteral(" (")
                                  + QString::number(curve->toBarPosition(xf), 'f', 2) + QStringLiteral(", ")
                                  + curve->valueText(yf) + QStringLiteral(")"));
    }
}

void MyQOpenGLWidget::showLoopInfo(const Loop* loop)
{
    if (!typedTextLabel || !loop)
        return;
    const auto barText = [this](double bar) { return QString::fromStdString(barPositionText(bar, song, 1)); };
    QString text =
        QStringLiteral("[ %1 : %2 : %3 ]")
            .arg(barText(loop->loopStart), barText(loop->loopEnd), QString::number(loop->lengthBars, 'f', 2));
    // Long bar positions fall back to plain decimals, such as "[ 1.00 : 5.00 : 4.00 ]", which has
    // 22 characters.
    if (text.size() > 23) {
        text = QStringLiteral("[ %1 : %2 : %3 ]")
                   .arg(QString::number(loop->loopStart, 'f', 2), QString::number(loop->loopEnd, 'f', 2),
                        QString::number(loop->lengthBars, 'f', 2));
    }
    typedTextLabel->setText(text);
}

// A loop matches when all bits of its type are in typeMask: mask 3 accepts types 1, 2 and 3 but
// not 4. Both ends of the span count, so on a beat shared by two loops the earlier one in the list
// is returned.
Loop* MyQOpenGLWidget::findLoopAtPosition(int typeMask, int trackIndex, bool useStartTick) const
{
    if (!chains || !song || trackIndex < 0 || trackIndex >= int(chains->size()))
        return nullptr;
    const FxChain* chain = (*chains)[size_t(trackIndex)];
    if (!chain || !chain->track)
        return nullptr;
    const float position = float(useStartTick ? song->startTick : playPosition());
    for (Loop* loop : chain->track->loops) {
        if ((loop->loopType & typeMask) == loop->loopType && loop->startBeat <= position && position <= loop->endBeat)
            return loop;
    }
    return nullptr;
}

// A selected chain that is no longer in chains yields null.
Loop* MyQOpenGLWidget::findLoopAtPositionOnSelectedTrack(int typeMask, bool useStartTick) const
{
    if (!selectedChain || !chains)
        return nullptr;
    const auto it = std::find(chains->begin(), chains->end(), selectedChain);
    return it == chains->end() ? nullptr : findLoopAtPosition(typeMask, int(it - chains->begin()), useStartTick);
}
