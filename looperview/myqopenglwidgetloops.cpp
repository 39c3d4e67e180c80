// The looper view's track rows and loops: outlines by state, jam captions, fades and
// handles, waveforms from the peak caches, MIDI events in colour batches, automation
// curves and the loop labels.

#include "looperview/myqopenglwidget.h"

#include "app/numberfunctions.h"
#include "engine/fxchain.h"
#include "looperview/loopdrawing.h"
#include "mainwindow/windowtarno2.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/songcontext.h"
#include "model/track.h"
#include "preferences/colorpalette.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The palette is looked up by QString, so this lets the drawing code below name its colours with
// plain literals.
QColor paletteColor(const char* name)
{
    return colorPalette.color(QString::fromLatin1(name));
}

// Painting has no key event at hand, so this asks the system for the keys held right now instead
// of Qt's record from the last event.
bool shiftHeld()
{
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

} // namespace

// Walks the chains from top to bottom with y as the running top edge. Rows outside the window are
// skipped for drawing but still advance y, so the rows below them land in the right place.
void MyQOpenGLWidget::drawTrackRows(QPainter& painter)
{
    // Loop bounds, buffer sizes and the track's loop list stay put while the rows are drawn.
    LockIf bufferLock(loopBufferMutex, true);
    // Opens the round of picture use that dropUnused() closes at the end; the two counters below
    // start again with each pass.
    loopPictures.beginDrawing();
    pictureMakingNs = 0;
    picturesMade = 0;
    float y = float(tracksTop - verticalOffset());
    for (FxChain* chain : *chains) {
        // A hidden chain leaves before y advances, so it takes no height and the next chain moves
        // up into its place.
        if (!isChainShown(chain))
            continue;
        // With two lanes and a chainHeight of 60 the row is 120 pixels high. The same value draws
        // the row and moves y on, which keeps rows from overlapping.
        const int rowHeight = laneCount(chain) * chainHeight;
        if (y < height() && y + rowHeight > 0) {
            const QRectF row(timelineLeft, y, width() - 2 * margin - headerWidth, rowHeight);
            // The muted background goes first because the row's outline and loops are painted over
            // it.
            if (!chain->isActive())
                painter.fillRect(row, paletteColor("Muted Track"));
            painter.setPen(barLinePen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(row);
            painter.setFont(loopNameFont);
            if (chain->track) {
                for (Loop* loop : chain->track->loops)
                    drawLoop(painter, chain, loop, y);
            }
            // drawLoop() leaves the clip narrowed to the last loop's box. Without this reset the
            // next row's background and outline would be cut to that box.
            clipToTracksArea(painter);
        }
        y += rowHeight;
    }
    // A part of the picture drawn after a scroll asks for the pictures of its loops only.
    if (sceneClip.isNull())
        loopPictures.dropUnused();
}

// Turns the state chosen by chooseLoopPen() into a pen. A pen of style NoPen tells drawLoop() to
// skip the loop, and showsOwnContent is set before the switch, so it holds on that path too.
QPen MyQOpenGLWidget::loopStatePen(const Loop* loop, bool& showsOwnContent)
{
    // Limited to the automation loop under edit, and to the part of the blink where the counter is
    // below the refresh rate: with 60 frames, values under 60. The test for an empty id keeps a
    // loop without an id from matching when nothing is edited.
    const bool editingBlink = loop->loopType == Loop::automationLoop && !editingLoopID.isEmpty()
                              && loop->loopID == editingLoopID && automationBlinkCounter < song->refreshRate;
    const LoopPenChoice choice = chooseLoopPen(loop, editingBlink);
    showsOwnContent = choice.ownContent;
    QPen pen;
    switch (choice.pen) {
    case LoopPen::none:
        return QPen(Qt::NoPen);
    case LoopPen::locked:
        pen = lockedLoopPen;
        break;
    case LoopPen::temporaryLocked:
        pen = temporaryLockedLoopPen;
        break;
    case LoopPen::audioLocked:
        pen = audioLockedLoopPen;
        break;
    case LoopPen::midiLocked:
        pen = midiLockedLoopPen;
        break;
    case LoopPen::overdub:
        pen = overdubLoopPen;
        break;
    case LoopPen::record:
        pen = recordLoopPen;
        break;
    case LoopPen::play:
        pen = playLoopPen;
        break;
    case LoopPen::muteWhileRecord:
        pen = muteWhileRecordPen;
        break;
    case LoopPen::muteWhileRecordAndPlay:
        pen = muteWhileRecordAndPlayPen;
        break;
    case LoopPen::automationActive:
        pen = automationActivePen;
        break;
    case LoopPen::automationInactive:
        pen = automationInactivePen;
        break;
    case LoopPen::automationEditing:
        pen = automationEditingPen;
        break;
    }
    // The pen is a copy of the shared member pen, so the width and colour set here stay with this
    // loop. A custom colour replaces that of the state, which then shows through the pen's other
    // properties, such as its line style.
    pen.setWidth(loop->selected ? 7 : 3);
    if (loop->useCustomColor)
        pen.setColor(loop->customColor);
    return pen;
}

// Rejects loops that cannot be seen, then works from back to front: repetition ticks, content,
// label, frame. rowTop is the top of the chain's row; the lane within it comes from displayRow.
void MyQOpenGLWidget::drawLoop(QPainter& painter, FxChain* chain, Loop* loop, float rowTop)
{
    if (loop->loopStart == loop->loopEnd)
        return;
    // The loop drawn before this one left its own box as the clip, so the clip goes back to the
    // tracks' area first.
    clipToTracksArea(painter);
    const int x0 = wholePixel(barToX(loop->loopStart));
    // A loop that begins left of the timeline keeps its label at the visible edge. With
    // timelineLeft 200 and margin 10, a loop starting at x -300 is labelled at 205.
    const int labelX = std::max(x0, int(timelineLeft + margin / 2));
    if (x0 > width() || barToX(loop->loopEnd) < timelineLeft)
        return;
    const double w = song->nbOfPixelForBar * loop->lengthBars;
    // The label may reach beyond a short loop's end, so the test covers the widest label drawn so
    // far (labelReach) as well as the loop's body.
    if (outsideSceneClip(std::min(x0 - 2, labelX), std::max(x0 + w + 3, labelX + labelReach + 8)))
        return;
    bool ownContent = false;
    const QPen pen = loopStatePen(loop, ownContent);
    if (pen.style() == Qt::NoPen)
        return;

    // Stays null for record and automation loops and for a play loop without a link; the
    // repetition width, the label prefix and the ticks below depend on it.
    Loop* record = loop->isPlayLoop() && song->context ? song->context->getLinkedRecordLoop(loop) : nullptr;
    // The loop whose audio and MIDI are shown: a record loop shows itself, a play loop itself when
    // the pen choice says so and otherwise its linked record loop. It can remain null.
    Loop* source = nullptr;
    if (loop->isRecordLoop() || (loop->isPlayLoop() && ownContent))
        source = loop;
    else if (loop->isPlayLoop())
        source = record;
    // The width of one pass of the content. At 40 pixels a bar, a 16-bar play loop linked to a
    // 4-bar record loop has w = 640 and d = 160.
    const double d = record ? record->lengthBars * song->nbOfPixelForBar : w;

    QString label = loop->loopName;
    // While the pointer is on the play loop its real name shows in place of the alternative one.
    if (loop->isPlayLoop() && loop != hoveredLoop && !loop->loopAlternativeName.isEmpty())
        label = loop->loopAlternativeName;
    // A link into another track puts that chain's number, counted from 1, before the name: a loop
    // from the third chain reads "3::Bass".
    if (record && record->track && record->track != loop->track && record->track->chain) {
        const auto it = std::find(chains->begin(), chains->end(), record->track->chain);
        label = QString::number(int(it - chains->begin()) + 1) + QStringLiteral("::") + label;
    }

    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The ticks divide by d, so a record loop of zero length must not get there.
    if (record && d != 0.0)
        drawRepetitionTicks(painter, loop, x0, w, d, rowTop);

    const float laneTop = rowTop + loop->displayRow * chainHeight;
    const double top = laneTop + laneGap - 1;
    const double left = std::max(double(x0 - 2), double(timelineLeft));
    const double bottom = std::min(top + rowInnerHeight + 3, double(height() - margin));
    const double right = std::min(x0 - 2 + w + 3, double(width() - margin));
    const double clipTop = std::max(top, double(tracksTop));
    // The box is a little wider than the loop to leave room for the pen, and is cut to the visible
    // area. The lower limit of 1 keeps it from becoming empty or negative when the loop lies
    // almost wholly under an edge.
    const QRectF box(left, clipTop, std::max(1.0, right - left), std::max(1.0, bottom - clipTop));
    clipTo(painter, box);

    if (loop->isAutomationLoop()) {
        drawAutomationCurves(painter, static_cast<const AutomationLoop*>(loop), x0, w, rowTop);
    } else {
        drawFadesAndHandles(painter, loop, x0, w, rowTop, rowInnerHeight);
        drawLoopContent(painter, PlacedLoop{loop, rowTop, x0, w, d, pen}, source);
    }
    // The content and label drawing may leave another pen behind, so the state pen is set again
    // before each step that relies on it.
    painter.setPen(pen);
    drawLoopLabel(painter, chain, loop, label, labelX, x0, w, rowTop);
    painter.setPen(pen);
    // The frame comes last so that the content does not cover it, under the loop's own clip again.
    clipTo(painter, box);
    drawLoopFrame(painter, loop, QRectF(x0, laneTop + laneGap, w, rowInnerHeight));
}

// Marks in the lane gap where the source starts over, one tick per d / speed pixels. With w = 640,
// d = 160 and speed 2, the step is 80 and end is 8.5, so ticks 1 to 8 are drawn, the last at the
// loop's right edge. The caller ensures that d is not zero.
void MyQOpenGLWidget::drawRepetitionTicks(QPainter& painter, const Loop* loop, int x0, double w, double d, float rowTop)
{
    // A negative speed has its ticks at the same distances, so the sign is dropped; zero would
    // divide by zero below.
    const double speed = std::fabs(loop->playbackSpeed);
    if (speed == 0.0)
        return;
    const double laneTop = rowTop + loop->displayRow * chainHeight;
    // The half step of tolerance keeps the tick at the exact end of the loop when the division
    // comes out slightly low.
    const double end = w / d * speed + 0.5;
    // Only the ticks over the tracks' area (and a wide pen's reach): a long loop's or a fast
    // one's lie far out of the window.
    const int reach = 8;
    const StepRange steps = stepsWithin(x0, d / speed, timelineLeft - reach, width() + reach);
    QVector<QLineF> ticks;
    // Counting starts at 1 because step 0 is the loop's own start, which the frame already marks.
    for (int64_t i = std::max<int64_t>(steps.from, 1); i < steps.to && double(i) < end; ++i) {
        const double x = x0 + double(i) * d / speed;
        ticks.append(QLineF(x, laneTop + margin * 0.5, x, laneTop + laneGap));
    }
    painter.drawLines(ticks);
}

// Returns an empty string when no caption is due in this frame, which drawLoopFrame() takes as the
// sign to draw a plain frame. A pending state change wins over the free tempo hint, and that over
// the jam highlight.
QString MyQOpenGLWidget::jamCaption(Loop* loop, bool& freeTempoHint)
{
    const SongContext* context = song->context;
    // The hint belongs to the first record loop when the song takes its tempo from it, the loop
    // does not start before the song's start tick, and the song is stopped or a free tempo loop is
    // set.
    freeTempoHint = context && loop == context->firstRecordLoop && song->computeTempoFromFirstRecordLoop
                    && loop->startBeat >= song->startTick && (!song->running || context->freeTempoLoop);
    // Half of the counter's range: at 60 frames the caption shows while jamBlinkFrame is below 30.
    const bool blinkOn = jamBlinkFrame < song->refreshRate / 2.0;
    const bool pending = loop->nextCycleState != loop->cycleState;
    // Reported before the early return, so the layer also knows of the blinking in the frames
    // where the caption is dark.
    if (pending || loop->jamHighlightFrames > 0)
        layerShows.blinkingCaptions = true;
    // The free tempo hint passes in both halves of the blink; the other captions need the lit
    // half.
    if (!freeTempoHint && !((loop->jamHighlightFrames > 0 || pending) && blinkOn))
        return {};
    if (pending)
        return pendingJamCaption(loop->nextCycleState);
    if (freeTempoHint)
        return QStringLiteral("Free Tempo Mode");
    if (loop->jamHighlightFrames > 0)
        return loop->cycleState == Loop::Overdub ? QStringLiteral("Jam Mode: Overdub")
                                                 : QStringLiteral("Jam Mode: Record");
    return QStringLiteral(" ");
}

// Expects the loop's state pen on the painter and hands it back unchanged. A captioned loop gets
// its frame three pixels further in, with the text centred over the content.
void MyQOpenGLWidget::drawLoopFrame(QPainter& painter, Loop* loop, QRectF box)
{
    bool freeTempoHint = false;
    const QString caption = jamCaption(loop, freeTempoHint);
    // Leaving here also passes over the countdown of highlight frames below, so frames without a
    // caption do not use it up.
    if (caption.isEmpty()) {
        painter.drawRoundedRect(box, 6, 6);
        return;
    }
    const QPen statePen = painter.pen();
    painter.drawRoundedRect(box.adjusted(3, 3, -3, -3), 6, 6);
    painter.setFont(loopMessageFont);
    painter.setPen(loop->cycleState == Loop::Lock ? QColor(110, 110, 110) : QColor(222, 222, 222));
    QRectF textBox = box;
    // A pending change is centred in the visible part of the loop: the middle of a loop several
    // windows long could lie off screen.
    if (loop->nextCycleState != loop->cycleState)
        textBox = box.intersected(QRectF(timelineLeft, box.top(), width() - margin - timelineLeft, box.height()));
    painter.drawText(textBox, Qt::AlignCenter, caption.trimmed());
    // The frame clock asks the performer to arm the recording while the hint shows.
    if (freeTempoHint && loop->nextCycleState == loop->cycleState)
        layerShows.freeTempoHint = true;
    // The caption lasts a number of frames: while it counts them every frame draws it.
    if (loop->jamHighlightFrames > 0)
        layerShows.changingEveryFrame = true;
    --loop->jamHighlightFrames;
    painter.setFont(loopNameFont);
    painter.setPen(statePen);
}

// Fades are stored as fractions of the loop's width. With w = 400, a fade in of 0.25 ends at x0 +
// 100, and a fade out of 0.75 has its handle's right edge at x0 + 300. The colour is taken from
// the state pen that drawLoop() set.
void MyQOpenGLWidget::drawFadesAndHandles(QPainter& painter, const Loop* loop, int x0, double w, float rowTop,
                                          float innerHeight)
{
    const double y0 = rowTop + laneGap + loop->displayRow * chainHeight;
    const QColor color = painter.pen().color();
    // Handles show on the hovered loop and on its linked partner, whichever of the two the pointer
    // is on.
    const bool related = hoveredLoop
                         && (loop == hoveredLoop || (hoveredLoop->isPlayLoop() && hoveredLoop->recordLink == loop)
                             || (loop->isPlayLoop() && loop->recordLink == hoveredLoop));
    if (related) {
        painter.drawRect(QRectF(x0 + w * loop->loopFadeIn, y0, 9, 9));
        painter.drawRect(QRectF(x0 + w * loop->loopFadeOut - 9, y0, 9, 9));
        // A changed volume has a filled, slightly larger handle; at exactly 1 it is an outline
        // like the fade handles.
        if (loop->loopVolume != 1.0f)
            painter.fillRect(QRectF(x0 + (w - 11) / 2, y0, 11, 11), color);
        else
            painter.drawRect(QRectF(x0 + (w - 9) / 2, y0, 9, 9));
    }
    // The line climbs from the start volume to the top of the loop: volume 0 begins at the bottom,
    // volume 1 at the top, which gives a flat line.
    if (loop->loopFadeIn > 0.0f)
        painter.drawLine(
            QLineF(x0, y0 + (1 - loop->loopFadeInStartVolume) * innerHeight, x0 + loop->loopFadeIn * w, y0));
    if (loop->loopFadeOut < 1.0f)
        painter.drawLine(
            QLineF(x0 + loop->loopFadeOut * w, y0, x0 + w, y0 + (1 - loop->loopFadeOutEndVolume) * innerHeight));
    if (loop->loopVolume != 1.0f) {
        QColor faint = color;
        faint.setAlphaF(0.4f);
        QPen gain(faint, painter.pen().width() + 2);
        // With a chainHeight of 60, volume 0.5 lies 30 pixels below the top. Volume 1.5 would lie
        // 30 above it, so one height is added and it shares that place; the dotted style tells the
        // two apart.
        double y = y0 + (1 - loop->loopVolume) * chainHeight;
        if (loop->loopVolume > 1.0f) {
            gain.setStyle(Qt::DotLine);
            y += chainHeight;
        }
        const QPen kept = painter.pen();
        painter.setPen(gain);
        painter.drawLine(QLineF(x0, y, x0 + w, y));
        painter.setPen(kept);
    }
    // The best-take bar: a record loop with a best take, and a play loop that plays one.
    const double barY = rowTop + loop->displayRow * chainHeight + innerHeight + margin / 2.0;
    const Loop* record = loop->recordLink;
    QColor barColor;
    if (loop->isPlayLoop() && record && record->bestTake && record->useBestTake)
        barColor = color;
    else if (loop->bestTake)
        barColor = QColor(85, 85, 85);
    // A colour left invalid means that neither case applied, and no bar is drawn.
    if (barColor.isValid()) {
        const QPen kept = painter.pen();
        painter.setPen(QPen(barColor, 6));
        painter.drawLine(QLineF(x0 + margin / 2.0, barY, x0 + w - margin / 2.0, barY));
        painter.setPen(kept);
    }
}

// The horizontal range being painted: the timeline, narrowed to the scene clip when just a strip
// is redrawn. The + 1 counts the clip's last column in.
std::pair<double, double> MyQOpenGLWidget::drawnColumns() const
{
    double left = timelineLeft;
    double right = width() - margin;
    if (!sceneClip.isNull()) {
        left = std::max(left, double(sceneClip.left()));
        right = std::min(right, double(sceneClip.right() + 1));
    }
    return {left, right};
}

// A point's x is a fraction of the loop's width and its y grows upwards from the bottom of the
// curve area. The save and restore keep the antialiasing, pens and brushes used here from reaching
// the drawing that follows.
void MyQOpenGLWidget::drawAutomationCurves(QPainter& painter, const AutomationLoop* loop, int x0, double w,
                                           float rowTop)
{
    if (loop->curves.empty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // curveMargin is left free above and below, so curves at their extremes stay clear of the
    // frame; the loop under edit shows these two strips as coloured bands.
    const double top = rowTop + loop->displayRow * chainHeight + laneGap + curveMargin;
    const double areaHeight = rowInnerHeight - 2.0 * curveMargin;
    const double bottom = top + areaHeight;
    const bool edited = !editingLoopID.isEmpty() && loop->loopID == editingLoopID;
    if (edited) {
        QColor band = painter.pen().color();
        band.setAlpha(80);
        painter.fillRect(QRectF(x0, top - curveMargin, w, curveMargin), band);
        painter.fillRect(QRectF(x0, bottom, w, curveMargin), band);
    }
    for (const AutomationCurve* curve : loop->curves) {
        const bool thisEdited = edited && curve->curveId == editingCurveID;
        // While one curve of the loop is edited, its other curves are hidden.
        if (edited && !thisEdited)
            continue;
        // Hovering one curve fades its siblings to a low alpha; otherwise the curve's own colour
        // shows while the loop is active.
        QColor color;
        if (thisEdited)
            color = paletteColor(loop->captureMode ? "Automation Curve - Capture Mode" : "Automation Curve - Editing");
        else if (hoveredCurve && hoveredCurve->owner == loop && curve != hoveredCurve)
            color = QColor(curve->curveColor.red(), curve->curveColor.green(), curve->curveColor.blue(), 80);
        else
            color = loop->active ? curve->curveColor : paletteColor("Automation Loop - Inactive");
        const std::vector<AutomationPoint>& points = curve->points();
        // The edited curve shows every point; the others the points in view and one beyond
        // each side (a scroll draws narrow parts of long curves), as many as their pixels show.
        auto from = points.begin();
        auto to = points.end();
        if (!thisEdited) {
            const auto [left, right] = drawnColumns();
            const auto xOf = [&](const AutomationPoint& point) { return x0 + w * point.x; };
            // The binary searches need the points sorted by x. With points at x -500 and 900 and a
            // view from 200 to 800, both searches stop at 900; stepping back to -500 and past 900
            // keeps the segment that crosses the whole view.
            from = std::lower_bound(points.begin(), points.end(), left - curveSideReach,
                                    [&](const AutomationPoint& point, double x) { return xOf(point) < x; });
            to = std::upper_bound(from, points.end(), right + curveSideReach,
                                  [&](double x, const AutomationPoint& point) { return x < xOf(point); });
            from = from == points.begin() ? from : std::prev(from);
            to = to == points.end() ? to : std::next(to);
        }
        QPolygonF line;
        line.reserve(qsizetype(to - from));
        for (auto point = from; point != to; ++point)
            line.append(QPointF(x0 + w * point->x, bottom - point->y * areaHeight));
        painter.setPen(QPen(color, thisEdited ? 5 : 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(thisEdited ? line : columnReducedPolyline(line));
        if (!thisEdited)
            continue;
        painter.setPen(QPen(color, 1));
        for (size_t i = 0; i < curve->points().size(); ++i) {
            painter.setBrush(curve->points()[i].removeMark ? QColor(Qt::red) : color);
            // line[i] belongs to points()[i] because the edited curve skipped the narrowing to the
            // view above; trimming it too would misplace the handles.
            painter.drawEllipse(line[qsizetype(i)], 8, 8);
        }
    }
    painter.restore();
}

// Draws the name box, the editing hint, the script marks and the choice of drag words. The clip,
// pen and font state are restored at the end, so the caller's clip comes back.
void MyQOpenGLWidget::drawLoopLabel(QPainter& painter, const FxChain* chain, const Loop* loop, const QString& label,
                                    int labelX, int x0, double w, float rowTop)
{
    if (labelX < -500 || labelX > width())
        return;
    const bool edited = loop->isAutomationLoop() && !editingLoopID.isEmpty() && loop->loopID == editingLoopID;
    const auto* automation = loop->isAutomationLoop() ? static_cast<const AutomationLoop*>(loop) : nullptr;
    QString text = label;
    QString hint;
    if (edited) {
        for (const AutomationCurve* curve : automation->curves) {
            if (curve->curveId == editingCurveID)
                text = curve->name();
        }
        hint = automation->captureMode
                   ? QStringLiteral("Capture mode Enabled (Points will be set to playhead) | X: Mouse")
                   : QStringLiteral("Click: Add (+CTRL: Val) | Drag: Draw (+CTRL: Val) | X: Capture");
        hint += QStringLiteral(" | ESC: Done");
    } else if (!(hoveredCurve && hoveredCurve->owner == loop)) {
        // Three cases outside editing: the usual suffix, the hovered curve's name as in "Filter:
        // Cutoff", or the bare name when a curve of this loop is hovered but the loop itself is
        // not.
        text += loopLabelSuffix(loop);
    } else if (loop == hoveredLoop) {
        text += QStringLiteral(": ") + hoveredCurve->name();
    }

    const bool inside = settings.showLoopNameInsideLoop;
    const double insideShift = inside ? margin + 11 : 0.0;
    const double laneTop = rowTop + loop->displayRow * chainHeight;
    const double baseline = laneTop + laneGap - 3 + insideShift;
    painter.save();
    if (!inside) {
        // Above the loop, in the lane gap: widen the clip up to the label area.
        const double areaTop = std::max(double(tracksTop), laneTop);
        clipTo(painter, QRectF(std::max(double(x0 - 2), double(timelineLeft)), areaTop,
                               std::max(1.0, std::min(w + 3, width() - margin - double(x0 - 2))),
                               std::max(1.0, double(laneGap + rowInnerHeight + 3))));
    }
    const Loop* record = loop->isPlayLoop() ? loop->recordLink : nullptr;
    // A play loop linked into another chain can take that chain's colours, so the label shows
    // where its content comes from.
    const bool otherChain = record && record->track && record->track->chain && record->track->chain != chain;
    QColor background = loopNameBackgroundColor;
    QColor foreground = loopNameTextColor;
    if (settings.loopNameBackground == 2 || (otherChain && settings.forceTrackColorForLinkedLoopToOtherTrack)) {
        const FxChain* colored = otherChain ? record->track->chain : chain;
        // chainColor holds the colour's digits without the leading sign that QColor's name parser
        // expects.
        background = QColor(QLatin1Char('#') + colored->chainColor);
        foreground = colored->nameColor;
    }
    background.setAlphaF(0.7f);
    // Has to come before the first labelText(), which lays text out in the font stored by this
    // call.
    const LabelFont& font = labelFont(painter.font());
    // Shift over an end zone of an unedited or edited automation loop offers the drag words, as
    // long as it has curves and no more than one loop is selected.
    const bool dragChoice = automation && loop == hoveredLoop && !automation->curves.empty()
                            && selectedLoops.size() <= 1 && shiftHeld() && (hoverZone == 1 || hoverZone == 3);
    // The label gives way to the drag words, and during editing also when the pointer comes within
    // 75 pixels of the loop's top, where it would cover the curve.
    const bool hideLabel = loop == hoveredLoop && automation
                           && (dragChoice || (edited && std::fabs(pointer.y() - (laneTop + laneGap)) < 75));
    // y is the text's baseline. The box is built from whole-pixel metrics, while drawStaticText()
    // takes the top left corner, hence the subtraction of the exact ascent.
    const auto drawBoxedText = [&](const QString& boxed, double x, double y) {
        const LabelText& laid = labelText(boxed);
        const QRectF box(x, y - font.ascent - 1, laid.width + 5, font.height + 2);
        // Recorded before the clip test, because drawLoop() needs the width even of labels that
        // this pass does not paint.
        labelReach = std::max(labelReach, box.width());
        // A part of the picture drawn after a scroll crosses many loops beside their labels.
        if (outsideSceneClip(box.left(), box.right()))
            return;
        painter.fillRect(box, background);
        painter.setPen(foreground);
        painter.drawStaticText(QPointF(x + 2, y - font.exactAscent), laid.text);
    };
    if (!hideLabel)
        drawBoxedText(text, labelX + (inside ? 3 : 0), baseline);
    const double loopBottom = laneTop + laneGap + rowInnerHeight;
    if (edited && loop == hoveredLoop && !dragChoice && loopBottom - pointer.y() > 75)
        drawBoxedText(hint, labelX, laneTop + rowInnerHeight + laneGap - margin);
    if (!edited) {
        const double scriptBaseline = laneTop + laneGap + rowInnerHeight - 3;
        // A script counts when it is the loop's own, or the linked record loop's with its flag to
        // apply to play loops. The member pointers let one test serve both the enter and the leave
        // script.
        const auto hasScript = [&](QString Loop::*file, bool Loop::*toLinked) {
            return !(loop->*file).isEmpty() || (record && !(record->*file).isEmpty() && record->*toLinked);
        };
        painter.setPen(foreground);
        if (hasScript(&Loop::enterLoopScriptFilename, &Loop::enterScriptApplyToLinkedPlayLoops))
            painter.drawText(QPointF(x0 + 2, scriptBaseline), QStringLiteral("s"));
        if (hasScript(&Loop::leaveLoopScriptFilename, &Loop::leaveScriptApplyToLinkedPlayLoops))
            painter.drawText(QPointF(x0 + w - 10, scriptBaseline), QStringLiteral("s"));
    }
    if (dragChoice) {
        const QStringList words{QStringLiteral("Hold"), QStringLiteral("Stretch"), QStringLiteral("Repeat")};
        for (int i = 0; i < words.size(); ++i) {
            // Puts each baseline in the middle of its third: with rowInnerHeight 60 they lie 10,
            // 30 and 50 pixels below the loop's top.
            const double y = laneTop + laneGap + rowInnerHeight / 6.0 + i * rowInnerHeight / 3.0;
            const double wordWidth = labelText(words[i]).width;
            drawBoxedText(words[i], hoverZone == 1 ? x0 + 5 : x0 + w - wordWidth - 5, y);
        }
    }
    painter.restore();
}

// One font is cached at a time. Another font drops all the laid-out texts, since their widths and
// glyphs belong to the old one.
const MyQOpenGLWidget::LabelFont& MyQOpenGLWidget::labelFont(const QFont& font)
{
    if (labels.font != font) {
        labels.font = font;
        labels.texts.clear();
        const QFontMetricsF metrics(font);
        labels.exactAscent = metrics.ascent();
        labels.ascent = QFontMetrics(font).ascent();
        labels.height = QFontMetrics(font).height();
    }
    return labels;
}

// Lays a text out once and reuses it in later frames. The reference points into the cache, which
// may be cleared by a later call, so take what is needed before asking for the next text.
const MyQOpenGLWidget::LabelText& MyQOpenGLWidget::labelText(const QString& text)
{
    // Names come and go with the song: a full cache starts again.
    if (labels.texts.size() > 4096)
        labels.texts.clear();
    const auto found = labels.texts.constFind(text);
    if (found != labels.texts.cend())
        return *found;
    LabelText laid;
    laid.text.setText(text);
    // Without this a loop name that looks like markup would be rendered as rich text instead of as
    // typed.
    laid.text.setTextFormat(Qt::PlainText);
    laid.text.setPerformanceHint(QStaticText::AggressiveCaching);
    // Does the layout now, in the same font that labels are drawn with, so the first draw does not
    // pay for it.
    laid.text.prepare(QTransform(), labels.font);
    laid.width = QFontMetricsF(labels.font).horizontalAdvance(text);
    return *labels.texts.insert(text, laid);
}
