// The looper view's frame: the play-head follower, the grid and ruler, the lyrics row, the
// track headers, the play head, the marker rows and what is drawn over everything.

#include "looperview/myqopenglwidget.h"

#include "app/timebase.h"
#include "engine/fxchain.h"
#include "looperview/loopdrawing.h"
#include "looperview/messagefitting.h"
#include "lyrics/chordsviewer.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/markerorder.h"
#include "model/song.h"
#include "model/songcontext.h"
#include "model/track.h"
#include "preferences/colorpalette.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace {

// The room between a message box's frame and its text.
constexpr double messageMargin = 6.0;

// The lyrics row's text: chords this much larger than the lyrics, a few pixels between
// the row's frame and the text, and the sizes the lyrics never go below and are measured at.
const QString lyricsFamily = QStringLiteral("Tahoma");
constexpr double chordScale = 1.2;
constexpr double lyricsRowPadding = 2.0;
constexpr double smallestLyricsSize = 0.4;
constexpr double referenceLyricsSize = 100.0;

// The lines of one grid level as one drawing call.
void drawVerticalLines(QPainter& painter, const std::vector<double>& xs, double top, double bottom, const QPen& pen)
{
    if (xs.empty())
        return;
    QVector<QLineF> lines;
    lines.reserve(qsizetype(xs.size()));
    for (double x : xs)
        lines.append(QLineF(x, top, x, bottom));
    painter.setPen(pen);
    painter.drawLines(lines);
}

// A colour name of a chain: six hex digits, with "#" added when missing.
QColor chainColorOf(const FxChain* chain)
{
    const QString text = chain->chainColor;
    if (text.isEmpty())
        return {};
    return QColor(text.startsWith(QLatin1Char('#')) ? text : QLatin1Char('#') + text);
}

} // namespace

void MyQOpenGLWidget::readWindowSettings()
{
    if (!mainWindow)
        return;
    const WindowTarno2& window = *mainWindow;
    settings.showLoopNameInsideLoop = window.showLoopNameInsideLoop;
    settings.loopNameBackground = window.loopNameBackground;
    settings.forceTrackColorForLinkedLoopToOtherTrack = window.forceTrackColorForLinkedLoopToOtherTrack;
    settings.midiNoteTransparency = window.midiNoteTransparency;
    settings.audioInputDisplay = window.audioInputDisplay;
    settings.maxZoomPixelsPerBar = window.maxZoomPixelsPerBar;
    settings.debugMode = window.debugMode;
    settings.lyricsZoomPixelsPerBar = window.lyricsZoomPixelsPerBar;
    settings.markerRegionBehavior = window.markerRegionBehavior;
    settings.songChainsInactive = window.songChainsInactive;
    const WindowTarno2::TemporaryMessage& message = window.temporaryMessage;
    settings.temporaryMessageShown = message.visible && uint32_t(clockNowMs()) - message.startMs < message.durationMs;
    settings.temporaryMessageText = message.text;
    settings.temporaryMessageSize = message.sizeFactor;
    settings.temporaryMessageOpacity = message.opacity;
}

void MyQOpenGLWidget::initializeGL()
{
    const auto* renderer = reinterpret_cast<const char*>(context()->functions()->glGetString(GL_RENDERER));
    const QByteArray name = QByteArray(renderer ? renderer : "").toLower();
    softwareRenderer = name.contains("llvmpipe") || name.contains("softpipe");
}

void MyQOpenGLWidget::paintGL()
{
    readWindowSettings();
    if (!song || !chains) {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width(), height()), backgroundBrush);
        repaintRequested = false;
        return;
    }
    keepViewWithinReach();
    // A frame the clock did not ask for (an expose, a test) reads the transport itself.
    if (!framePrepared)
        prepareFrame(readTransport(), frameTimer.nsecsElapsed());
    framePrepared = false;
    const bool forced = repaintRequested;
    if (selectedChain && selectedChain->track && selectedChain->track->updateRowCount(false))
        relayoutTracks();
    updateTracksTop();
    tracksBottom = int(tracksTop + totalRowsHeight - verticalOffset());
    selectOnlyChain();
    updateLyricsButtonsHover();

    const int xp = nextPlayheadX();
    previousPlayheadX = xp;
    if (!drawLayered(forced)) {
        QPainter painter(this);
        drawScene(painter);
        drawOverlay(painter, xp);
    }
    repaintRequested = false;

    if (previousLyricsRowHeight < 0.0f)
        previousLyricsRowHeight = lyricsRowHeight;
    if (lyricsRowHeight != previousLyricsRowHeight) {
        relayoutTracks();
        previousLyricsRowHeight = lyricsRowHeight;
    }
}

bool MyQOpenGLWidget::drawLayered(bool forced)
{
    if (!frameLayering || !context())
        return false;
    const QSize size = (QSizeF(width(), height()) * devicePixelRatio()).toSize();
    if (!layer.prepare(size, pictureSamples))
        return false;
    const uint64_t key = layerKey();
    const int64_t now = frameTimer.nsecsElapsed();
    // What no key sees is caught up with at least once per idle refresh period.
    const bool stale = now - layerDrawnNs >= FramePacer::idleRefreshNs;
    const bool rebuilding = layerRebuildPending() && key == rebuildKey && !forced && !stale;
    if (rebuilding) {
        drawPendingBands(key);
    } else if (forced || stale || layerShows.changingEveryFrame || !layer.holds(key)) {
        const uint64_t stillKey = layerKeyBesidesScroll();
        const uint64_t outlineKey = layerKeyBesidesZooms();
        const bool zoomed = song->nbOfPixelForBar != layerPixelsPerBar || std::trunc(displayOffsetX()) != layerScrollX;
        const bool rowsMoved =
            chainHeight != layerChainHeight || verticalOffset() != layerVerticalOffset || tracksTop != layerTracksTop;
        const bool scrolled =
            !forced && !stale && !layerRebuildPending() && stillKey == layerStillKey && scrollLayer(key);
        const bool stretched = !scrolled && !stale && (zoomed || rowsMoved) && outlineKey == layerOutlineKey
                               && stretchLayer(key, zoomed, rowsMoved);
        // A drawing finds the lyrics row's height for the zoom and puts the rows below it;
        // the stretched picture keeps them where they were until the bands reach them.
        const int stretchedTracksTop = tracksTop;
        if (stretched) {
            drawPendingBands(key);
        } else if (!scrolled) {
            rebuildNextColumn = std::numeric_limits<int>::max();
            QPainter painter(layer.beginPainting(key, devicePixelRatio()));
            labelReach = 0.0;
            drawScene(painter);
            painter.end();
            layer.endPainting();
            layerDrawnNs = now;
        }
        layerStillKey = stillKey;
        layerOutlineKey = outlineKey;
        layerScrollX = std::trunc(displayOffsetX());
        layerPixelsPerBar = song->nbOfPixelForBar;
        layerChainHeight = chainHeight;
        layerVerticalOffset = verticalOffset();
        layerTracksTop = stretched ? stretchedTracksTop : tracksTop;
    }
    if (const size_t held = framesWindowMayHold(); held > 0 && windowHoldsRecentFrame(held)) {
        ++mendedFrames;
        // Only where the recent frames drew over the picture, their overlapping areas as one.
        QRegion drawnOver;
        for (auto drawn = drawnOverlays.end() - qsizetype(held); drawn != drawnOverlays.end(); ++drawn) {
            for (const QRect& area : drawn->areas)
                drawnOver += toDevicePixels(area);
        }
        for (const QRect& area : drawnOver)
            layer.copyToWindow(area);
    } else {
        layer.copyToWindow();
    }
    QPainter painter(this);
    drawOverlay(painter, previousPlayheadX);
    painter.end();
    rememberOverlay(previousPlayheadX);
    return true;
}

QRect MyQOpenGLWidget::toDevicePixels(const QRect& area) const
{
    const qreal ratio = devicePixelRatio();
    return QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio).toAlignedRect();
}

bool MyQOpenGLWidget::overlayIsPlayheadOnly() const
{
    return !exportRangeShown && !rubberBandActive && !settings.temporaryMessageShown && !settings.songChainsInactive
           && !lyricsButtonsShown && headerDragDy == 0;
}

// After the swap the window's back buffer holds one of the last few frames (a software
// renderer's the last one; a graphics card's often the one before). When each of those
// frames showed the layer's present picture with only the play head over it, a frame
// that only moves the play head mends the areas they drew over instead of copying the
// whole picture. The newest of them is checked, not assumed: its play head must be there.
// Reading a pixel back makes the renderer finish the frames before (and a software one
// asks the display server for it), so once the checks have found the window keeping its
// frames a number of times in a row, only every so many mending frames check again; a
// check that fails starts the count anew.
size_t MyQOpenGLWidget::framesWindowMayHold() const
{
    // A software renderer's window holds the last frame: only that one must show the
    // picture (the frame after a scroll mends; the checks still look for its play head). A
    // graphics card's may hold any of the recent ones.
    return softwareRenderer ? 1 : recentFrames;
}

bool MyQOpenGLWidget::windowHoldsRecentFrame(size_t held)
{
    if (drawnOverlays.size() < held || !overlayIsPlayheadOnly())
        return false;
    for (auto drawn = drawnOverlays.end() - qsizetype(held); drawn != drawnOverlays.end(); ++drawn) {
        if (drawn->areas.empty() || drawn->layerSerial != layer.serial() || drawn->windowSize != size())
            return false;
    }
    const int x = drawnOverlays.back().playheadX;
    if (x < timelineLeft || x >= width() - margin || tracksBottom - tracksTop < 4)
        return false;
    if (windowChecksPassed >= checksBeforeTrust && ++uncheckedMends < mendsBetweenChecks)
        return true;
    uncheckedMends = 0;
    if (!windowShowsPlayhead(x)) {
        windowChecksPassed = 0;
        return false;
    }
    ++windowChecksPassed;
    return true;
}

bool MyQOpenGLWidget::windowShowsPlayhead(int x)
{
    ++windowChecks;
    const QColor expected = colorPalette.color(QStringLiteral("Playhead Position"));
    QOpenGLFunctions* f = context()->functions();
    const qreal ratio = devicePixelRatio();
    const int deviceHeight = int(height() * ratio);
    for (const int y : {tracksTop + 1, (tracksTop + std::min(tracksBottom, height() - margin)) / 2}) {
        uchar pixel[4] = {0, 0, 0, 0};
        f->glReadPixels(int(x * ratio), deviceHeight - 1 - int(y * ratio), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        if (std::abs(pixel[0] - expected.red()) > 2 || std::abs(pixel[1] - expected.green()) > 2
            || std::abs(pixel[2] - expected.blue()) > 2)
            return false;
    }
    return true;
}

// Where the overlay just drew: the play head, the start position and the lyrics play head
// (no areas when it drew more: a frame after it copies the whole picture).
void MyQOpenGLWidget::rememberOverlay(int playheadX)
{
    DrawnOverlay drawn{layer.serial(), size(), playheadX, {}};
    if (overlayIsPlayheadOnly()) {
        const int top = tracksTop;
        const int bottom = std::max(tracksTop, tracksBottom) + 2;
        drawn.areas.push_back(QRect(playheadX - 3, top, 7, bottom - top));
        drawn.areas.push_back(QRect(startPositionX() - 2, top, 5, bottom - top));
        if (showLyricsAndChords && playheadX > timelineLeft) {
            const int rowTop = int(tracksTop - lyricsRowHeight) - 1;
            drawn.areas.push_back(
                QRect(int(timelineLeft) - 1, rowTop, playheadX - int(timelineLeft) + 4, int(lyricsRowHeight) + 2));
        }
    }
    drawnOverlays.push_back(std::move(drawn));
    while (drawnOverlays.size() > recentFrames)
        drawnOverlays.pop_front();
}

bool MyQOpenGLWidget::scrollLayer(uint64_t key)
{
    const qreal ratio = devicePixelRatio();
    const int dx = int(std::trunc(displayOffsetX()) - layerScrollX);
    const LayerShows& shows = layerShows;
    // Blinking and growing things are drawn anew every time; so is everything at a
    // fractional pixel ratio, where columns do not move by whole device pixels.
    if (dx == 0 || !layer.hasPicture() || ratio != std::round(ratio) || shows.blinkingCaptions
        || shows.changingEveryFrame || shows.freeTempoHint)
        return false;
    // Labels of loops that start left of the timeline stay at its left edge: that edge is
    // drawn anew as far as they reach, before and after the scroll; so is the right edge,
    // where the track rows' outlines end and the ruler leaves out bar numbers that would
    // not fit.
    const int left = int(timelineLeft);
    const int right = width() - margin;
    const int labels = margin / 2 + int(std::ceil(labelReach)) + 12 + std::abs(dx);
    const int keptLeft = std::max(left, left - dx) + labels;
    const int keptRight = std::min(right, right - dx) - rulerNumberReach;
    // Moving less than a third of the timeline is no saving.
    if (3 * (keptRight - keptLeft) < right - left)
        return false;
    // The track headers beside the tracks' rows do not scroll: they stay as they are, up to
    // half a margin before the timeline, where the rows' drawing may reach (above the rows,
    // lyrics and markers reach further left).
    const QRect headers(0, tracksTop, left - margin / 2, height() - tracksTop);
    const int ratioPixels = int(ratio);
    if (!layer.scrollColumns(toDevicePixels(QRect(keptLeft, 0, keptRight - keptLeft, height())), dx * ratioPixels,
                             toDevicePixels(headers)))
        return false;
    QPainter painter(layer.beginPainting(key, ratio));
    QRegion drawn;
    for (const QRect& area :
         {QRect(0, 0, keptLeft, headers.top()),
          QRect(headers.right() + 1, headers.top(), keptLeft - headers.right() - 1, headers.height()),
          QRect(keptRight, 0, width() - keptRight, height())}) {
        sceneClip = area;
        drawScene(painter);
        drawn += toDevicePixels(area);
    }
    sceneClip = QRect();
    painter.end();
    layer.endPainting(drawn);
    ++scrolledLayers;
    return true;
}

bool MyQOpenGLWidget::stretchLayer(uint64_t key, bool zoomed, bool rowsMoved)
{
    // As for a scroll: what blinks or grows is drawn anew every time, and the pixels of a
    // fractional pixel ratio do not fall on whole device pixels.
    const qreal ratio = devicePixelRatio();
    const LayerShows& shows = layerShows;
    if (!layer.hasPicture() || ratio != std::round(ratio) || shows.blinkingCaptions || shows.changingEveryFrame
        || shows.freeTempoHint)
        return false;
    const AxisStretch columns = stretchedTimeline();
    const AxisStretch rows = stretchedTrackRows();
    if ((zoomed && columns.isEmpty()) || (rowsMoved && rows.isEmpty()))
        return false;
    const auto area = [this](const AxisStretch& x, const AxisStretch& y) {
        return FrameLayer::StretchedArea{toDevicePixels(QRect(x.from, y.from, x.fromEnd - x.from, y.fromEnd - y.from)),
                                         toDevicePixels(QRect(x.to, y.to, x.toEnd - x.to, y.toEnd - y.to))};
    };
    // Along one axis the picture's whole height or width stretches at once (each area costs
    // the software renderer a pass of its own). Along both, the picture is in four parts:
    // the track headers and the timeline beside each other, the ruler, markers and lyrics row
    // above the track rows; the headers keep their columns and follow their rows, what lies
    // above the rows keeps its rows and follows the timeline.
    std::vector<FrameLayer::StretchedArea> areas;
    if (!rowsMoved) {
        areas.push_back(area(columns, {0, height(), 0, height()}));
    } else if (!zoomed) {
        areas.push_back(area({0, width(), 0, width()}, rows));
    } else {
        areas.push_back(area(columns, rows));
        if (const int headersEnd = int(timelineLeft); headersEnd > 0)
            areas.push_back(area({0, headersEnd, 0, headersEnd}, rows));
        if (const int aboveEnd = std::min(tracksTop, layerTracksTop); aboveEnd > 0)
            areas.push_back(area(columns, {0, aboveEnd, 0, aboveEnd}));
    }
    if (!layer.stretch(areas))
        return false;
    // The bands draw all of the picture again and find what it shows anew.
    layerShows = {};
    rebuildKey = key;
    rebuildNextColumn = 0;
    ++stretchedLayers;
    return true;
}

AxisStretch MyQOpenGLWidget::stretchedTimeline() const
{
    // The timeline's left edge stays; the rest scales by the zoom.
    if (layerPixelsPerBar <= 0.0 || song->nbOfPixelForBar <= 0.0)
        return {};
    return stretchedSpan(timelineLeft, layerScrollX, timelineLeft, std::trunc(displayOffsetX()),
                         song->nbOfPixelForBar / layerPixelsPerBar, width() - margin);
}

AxisStretch MyQOpenGLWidget::stretchedTrackRows() const
{
    // The rows' top edge moves with the lyrics row's height; the rest scales by the rows'.
    if (layerChainHeight <= 0 || chainHeight <= 0)
        return {};
    return stretchedSpan(layerTracksTop, layerVerticalOffset, tracksTop, verticalOffset(),
                         double(chainHeight) / layerChainHeight, height() - margin);
}

int MyQOpenGLWidget::nextBandWidth(int64_t spentNs) const
{
    const int left = width() - rebuildNextColumn;
    if (rebuildNsPerColumn <= 0.0)
        return std::min(left, firstBand);
    const double affordable = double(rebuildBudgetNs - spentNs) / rebuildNsPerColumn;
    return std::min(left, std::max(narrowestBand, int(affordable)));
}

void MyQOpenGLWidget::drawPendingBands(uint64_t key)
{
    QElapsedTimer spent;
    spent.start();
    QOpenGLFunctions* f = context()->functions();
    QRegion drawn;
    do {
        const int64_t before = spent.nsecsElapsed();
        const QRect band(rebuildNextColumn, 0, nextBandWidth(before), height());
        sceneClip = band;
        QPainter painter(layer.beginPainting(key, devicePixelRatio()));
        drawScene(painter);
        painter.end();
        // A software renderer rasterizes on its own threads: the band's time is known
        // once they finished it.
        f->glFinish();
        drawn += toDevicePixels(band);
        rebuildNextColumn += band.width();
        ++rebuiltBands;
        const double perColumn = double(spent.nsecsElapsed() - before) / band.width();
        rebuildNsPerColumn = rebuildNsPerColumn > 0.0 ? (rebuildNsPerColumn + perColumn) / 2.0 : perColumn;
    } while (layerRebuildPending() && spent.nsecsElapsed() + narrowestBand * rebuildNsPerColumn <= rebuildBudgetNs);
    sceneClip = QRect();
    layer.endPainting(drawn, !layerRebuildPending());
    if (!layerRebuildPending())
        layerDrawnNs = frameTimer.nsecsElapsed();
}

bool MyQOpenGLWidget::outsideSceneClip(double left, double right) const
{
    return !sceneClip.isNull() && (right < sceneClip.left() - 1 || left > sceneClip.right() + 1);
}

void MyQOpenGLWidget::drawScene(QPainter& painter)
{
    // The still picture is drawn at a whole-pixel scroll: a scroll moves everything in it by
    // whole pixels, so that the loops' pictures stay as they are.
    const double offset = displayOffsetX();
    setDisplayOffsetX(std::trunc(offset));
    // A part drawn after a scroll adds to what the rest of the picture shows.
    if (sceneClip.isNull())
        layerShows = {};
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.save();
    if (!sceneClip.isNull())
        painter.setClipRect(sceneClip);
    painter.fillRect(QRect(0, 0, width(), height()), backgroundBrush);
    drawGrid(painter);
    drawLyricsRow(painter);
    updateTracksTop();
    drawTrackHeaders(painter);
    clipToTracksArea(painter);
    copyShownMarkers();
    drawTrackRows(painter);
    drawMarkerRows(painter);
    painter.restore();
    setDisplayOffsetX(offset);
}

void MyQOpenGLWidget::drawOverlay(QPainter& painter, int playheadX)
{
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.save();
    drawLyricsButtons(painter);
    drawHeaderDrag(painter);
    clipToTracksArea(painter);
    drawPlayheadAndStart(painter, playheadX);
    drawExportRange(painter);
    drawSelectionRectangle(painter);
    drawLyricsPlayhead(painter, playheadX);
    painter.setClipping(false);
    if (settings.songChainsInactive) {
        drawMessageBox(painter, QRectF(0.2 * width(), height() / 2.0, 0.6 * width(), height() / 10.0),
                       QStringLiteral("Song's chains are inactive! Press Rewind, Play or Record to activate!"), 15.0);
    }
    if (settings.temporaryMessageShown) {
        painter.setOpacity(settings.temporaryMessageOpacity);
        drawMessageBox(painter, QRectF(0.15 * width(), height() / 2.0, 0.7 * width(), height() / 10.0),
                       settings.temporaryMessageText, 21.0 * settings.temporaryMessageSize * (width() / 1400.0));
        painter.setOpacity(1.0);
    }
    painter.restore();
}

// A song of one chain always has that chain's track selected.
void MyQOpenGLWidget::selectOnlyChain()
{
    if (chains->size() != 1)
        return;
    FxChain* only = chains->front();
    if (selectedChain != only) {
        if (selectedChain)
            selectedChain->selected = false;
        selectedChain = only;
        only->selected = true;
        if (song->context)
            song->context->findFirstRecordLoop();
    }
    repaintRequested = true;
}

void MyQOpenGLWidget::clipTo(QPainter& painter, const QRectF& area) const
{
    painter.setClipRect(sceneClip.isNull() ? area.toAlignedRect() : area.toAlignedRect().intersected(sceneClip));
}

void MyQOpenGLWidget::clipToTracksArea(QPainter& painter) const
{
    clipTo(painter, QRectF(timelineLeft, tracksTop, width() - margin - timelineLeft, height() - margin - tracksTop));
}

// --- Grid and ruler ---

void MyQOpenGLWidget::drawGrid(QPainter& painter)
{
    clipTo(painter, QRect(margin, markerAreaHeight, width() - 2 * margin, height() - margin - markerAreaHeight));
    if (gridFlags != 0 && song->nbOfPixelForBar > 0.0) {
        GridLineInput in;
        in.grid = gridVisible;
        in.pixelsPerBar = song->nbOfPixelForBar;
        in.beatsPerBar = song->numerator;
        in.offsetX = displayOffsetX();
        in.timelineLeft = timelineLeft;
        in.windowWidth = width();
        in.margin = margin;
        const GridLines lines = computeGridLines(in);
        painter.setPen(barTextPen);
        painter.setFont(rulerFont);
        for (const auto& [x, bar] : lines.barNumbers)
            painter.drawText(QPointF(x, markerAreaHeight + 15), QString::number(bar));
        drawVerticalLines(painter, lines.bars, tracksTop, tracksBottom, barLinePen);
        drawVerticalLines(painter, lines.beats, tracksTop, tracksBottom, beatLinePen);
        drawVerticalLines(painter, lines.subBeats, tracksTop, tracksBottom, subBeatLinePen);
        drawVerticalLines(painter, lines.subSubBeats, tracksTop, tracksBottom, subSubBeatLinePen);
    }
    for (const CustomGridLine& line : customGridLines) {
        const double x = barToX(line.bar);
        if (x < timelineLeft || x >= width() - margin)
            continue;
        QPen pen(line.color, line.width);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(QLineF(x, tracksTop, x, tracksBottom));
    }
}

// --- Lyrics row ---

float MyQOpenGLWidget::applyLyricsFont(QPainter* painter, float& charWidth, double pointSize)
{
    QFont font = painter ? painter->font() : lyricsFont;
    font.setPointSizeF(std::max(pointSize, smallestLyricsSize));
    font.setFamily(lyricsFamily);
    if (painter)
        painter->setFont(font);
    const QFontMetricsF metrics(font);
    charWidth = float(metrics.horizontalAdvance(QLatin1Char('X')));
    QFont chordFont = font;
    chordFont.setPointSizeF(chordScale * font.pointSizeF());
    const QFontMetricsF chordMetrics(chordFont);
    chordsBaseline = float(lyricsRowPadding + chordMetrics.ascent());
    lyricsBaseline = float(chordsBaseline + chordMetrics.descent() + metrics.ascent());
    lyricsRowHeight = float(std::ceil(lyricsBaseline + metrics.descent() + lyricsRowPadding));
    return float(font.pointSizeF());
}

double MyQOpenGLWidget::lyricsPointSize(double pixelsPerBar)
{
    const double documentSize = chordsViewer ? chordsViewer->pointSize * chordsViewer->textScale : 12.0;
    double size = std::max(documentSize * pixelsPerBar / 20.0, smallestLyricsSize);
    if (!chordsViewer)
        return size;
    // Advances grow with the size: each neighbour gives the size at which the one before
    // it would end a space short of it.
    QFont reference(lyricsFamily);
    reference.setPointSizeF(referenceLyricsSize);
    const QFontMetricsF metrics(reference);
    const auto perPoint = [&](const QString& text) {
        auto known = lyricsAdvances.constFind(text);
        if (known == lyricsAdvances.constEnd())
            known = lyricsAdvances.insert(text, metrics.horizontalAdvance(text) / referenceLyricsSize);
        return known.value();
    };
    const double charPerPoint = perPoint(QStringLiteral("X"));
    const double spacePerPoint = perPoint(QStringLiteral(" "));
    struct Previous {
        bool seen = false;
        double bar = 0.0;
        double endPerPoint = 0.0; // its end past its bar, per point
    } previous[2];
    QString text;
    const MyUserData* data = nullptr;
    for (int index = 0; chordsViewer->lineText(index, text, data); ++index) {
        if (!data || (data->kind != 3 && data->kind != 4))
            continue;
        const bool chords = data->kind == 3;
        Previous& before = previous[chords ? 1 : 0];
        const double scale = chords ? chordScale : 1.0;
        for (const LineToken& item : data->tokens) {
            if (!item.visible)
                continue;
            const double startPerPoint = chords ? 0.0 : item.charOffset * charPerPoint;
            const double reach = before.endPerPoint + scale * spacePerPoint - startPerPoint;
            if (before.seen && item.bar > before.bar && reach > 0.0)
                size = std::min(size, (item.bar - before.bar) * pixelsPerBar / reach);
            before = {true, item.bar, startPerPoint + scale * perPoint(item.text)};
        }
    }
    return std::max(size, smallestLyricsSize);
}

int MyQOpenGLWidget::lyricsTextWidth(const QString& text, float& charWidth) const
{
    const auto fallback = [&] {
        charWidth = float(pixelsPerBar() / 30.0);
        return int(text.size() * charWidth);
    };
    if (lyricsFont == QFont())
        return fallback();
    const QFontMetricsF metrics(lyricsFont);
    charWidth = float(metrics.horizontalAdvance(QLatin1Char('X')));
    if (charWidth < 1.0f || charWidth > 300.0f)
        return fallback();
    return int(metrics.horizontalAdvance(text));
}

void MyQOpenGLWidget::drawLyricsRow(QPainter& painter)
{
    lyricsZoomActive = false;
    if (!showLyricsAndChords || !chordsViewer) {
        lyricsPixelsPerBar = float(song->nbOfPixelForBar);
        return;
    }
    double scale = song->nbOfPixelForBar;
    double shift = 0.0;
    const double zoomedScale = pixelsPerBarWithinReach(settings.lyricsZoomPixelsPerBar * song->lyricsZoomFactor);
    if (alwaysShowLyricsAndChordsZoomedIn && song->nbOfPixelForBar <= zoomedScale) {
        lyricsZoomActive = true;
        scale = zoomedScale;
        // The two scales agree at the play head: lyrics there line up with the loops.
        const double b = song->numerator > 0 ? song->displayTick / song->numerator : 0.0;
        shift = b * song->nbOfPixelForBar - b * scale;
    }
    painter.save();
    const float size = applyLyricsFont(&painter, lyricsCharWidth, lyricsPointSize(scale));
    lyricsFont = painter.font();
    lyricsFont.setHintingPreference(QFont::PreferNoHinting);
    lyricsFont.setPointSizeF(size);
    lyricsPixelsPerBar = float(scale);
    const int rowTop = rulerHeight + markerAreaHeight;
    painter.setPen(barLinePen);
    clipTo(painter, QRectF(timelineLeft, rowTop, width() - margin - timelineLeft, lyricsRowHeight));
    painter.drawRect(QRectF(timelineLeft, rowTop + 1, width() - 2 * margin - headerWidth, lyricsRowHeight - 2));
    drawLyricsLines(painter, scale, shift, rowTop);
    painter.restore();
}

void MyQOpenGLWidget::drawLyricsLines(QPainter& painter, double scale, double shift, int rowTop)
{
    const double offset = std::trunc(displayOffsetX());
    const auto xOf = [&](double bar) { return (bar - 1.0) * scale + timelineLeft - offset + shift; };
    const float size = float(lyricsFont.pointSizeF());
    int previousKind = 0;
    QString text;
    const MyUserData* data = nullptr;
    drawnLyricsBoxes.clear();
    QFontMetricsF metrics(painter.font());
    for (int index = 0; chordsViewer->lineText(index, text, data); ++index) {
        if (!data)
            continue;
        const MyUserData& line = *data;
        if (xOf(line.endBar) < timelineLeft - 3 * headerWidth || xOf(line.firstBar) > width() + 3 * headerWidth)
            continue;
        const bool chords = line.kind == 3;
        if (!chords && line.kind != 4)
            continue;
        if (line.kind != previousKind) {
            QFont font = painter.font();
            font.setPointSizeF(chords ? chordScale * size : size);
            painter.setFont(font);
            painter.setPen(chords ? chordsTextPen : lyricsTextPen);
            metrics = QFontMetricsF(font);
            if (!chords)
                lyricsLineFont = font;
        }
        previousKind = line.kind;
        const double y = rowTop + (chords ? chordsBaseline : lyricsBaseline);
        for (const LineToken& item : line.tokens) {
            const double x = xOf(item.bar) + (chords ? 0.0 : lyricsCharWidth * item.charOffset);
            if (x > width())
                break;
            if (!item.visible)
                continue;
            painter.drawText(QPointF(x, y), item.text);
            drawnLyricsBoxes.push_back({QRectF(x, y - metrics.ascent(), metrics.horizontalAdvance(item.text),
                                               metrics.ascent() + metrics.descent()),
                                        chords});
        }
    }
}

QRectF MyQOpenGLWidget::lyricsButtonsCell() const
{
    const int rowTop = rulerHeight + markerAreaHeight;
    return QRectF(margin + 5, rowTop + 5, headerWidth - margin - 10, lyricsRowHeight - 10);
}

void MyQOpenGLWidget::lyricsButtonBoxes(QRectF& zoomOut, QRectF& zoomIn) const
{
    const QRectF cell = lyricsButtonsCell();
    zoomOut = QRectF(cell.left(), cell.top(), cell.width() / 2, cell.height()).adjusted(5, 5, -5, -5);
    zoomIn = QRectF(cell.center().x(), cell.top(), cell.width() / 2, cell.height()).adjusted(5, 5, -5, -5);
}

// From the pointer of the last mouse event: the frame clock asks the window system nothing.
void MyQOpenGLWidget::updateLyricsButtonsHover()
{
    hoveredOverlayButton = -1;
    lyricsButtonsShown = showLyricsAndChords && chordsViewer && pointerInside && alwaysShowLyricsAndChordsZoomedIn
                         && lyricsButtonsCell().contains(pointer);
    if (!lyricsButtonsShown)
        return;
    QRectF zoomOut;
    QRectF zoomIn;
    lyricsButtonBoxes(zoomOut, zoomIn);
    if (lyricsZoomActive && zoomOut.contains(pointer))
        hoveredOverlayButton = 0;
    else if (zoomIn.contains(pointer))
        hoveredOverlayButton = 2;
}

void MyQOpenGLWidget::drawLyricsButtons(QPainter& painter)
{
    if (!lyricsButtonsShown)
        return;
    const QRectF cell = lyricsButtonsCell();
    QFont font(QStringLiteral("sans-serif"));
    int pixels = std::min(int(cell.height() * 0.5), 20);
    font.setPixelSize(pixels < 8 ? 7 : pixels);
    painter.save();
    painter.setClipping(false);
    painter.setFont(font);
    const auto button = [&](int number, const QRectF& box, const QString& label) {
        const bool hovered = hoveredOverlayButton == number;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, hovered ? 65 : 25));
        painter.drawRoundedRect(box, 4, 4);
        painter.setPen(hovered ? QColor(Qt::white) : QColor(215, 220, 230));
        painter.drawText(box, Qt::AlignCenter, label);
    };
    QRectF zoomOut;
    QRectF zoomIn;
    lyricsButtonBoxes(zoomOut, zoomIn);
    if (lyricsZoomActive)
        button(0, zoomOut, QString(QChar(0x2212)));
    button(2, zoomIn, QStringLiteral("+"));
    painter.restore();
}

// --- Track headers ---

void MyQOpenGLWidget::drawTrackHeaders(QPainter& painter)
{
    const QRect clip(margin, tracksTop, headerWidth, height() - margin - tracksTop);
    // A scroll keeps the headers as they are: the parts it draws beside them skip their text.
    if (!sceneClip.isNull() && !sceneClip.intersects(clip))
        return;
    LockIf bufferLock(loopBufferMutex, true);
    clipTo(painter, clip);
    int y = int(tracksTop - verticalOffset());
    for (const FxChain* chain : *chains) {
        if (!isChainShown(chain))
            continue;
        const int rowHeight = laneCount(chain) * chainHeight;
        if (y > clip.bottom())
            break;
        if (y + rowHeight >= clip.top())
            drawTrackHeader(painter, chain, y, rowHeight, clip);
        y += rowHeight;
    }
}

void MyQOpenGLWidget::drawTrackHeader(QPainter& painter, const FxChain* chain, int y, int rowHeight, const QRect& clip)
{
    const QRectF box(margin, y + 1, headerWidth - margin, rowHeight - 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(chainColorOf(chain));
    painter.drawRoundedRect(box, 6, 6);
    QFont nameFont = chainNameFont;
    nameFont.setWeight(chain->selected ? QFont::Bold : QFont::Normal);
    if (chain->selected) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(selectedTrackPen);
        painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), 6, 6);
    }
    QRectF text = box.adjusted(10, 7, -10, -7).intersected(QRectF(clip));
    QPen textPen = barTextPen;
    textPen.setColor(chain->nameColor);
    painter.setPen(textPen);
    painter.setFont(nameFont);
    painter.drawText(text, Qt::AlignCenter, chain->Name);
    const auto it = std::find(chains->begin(), chains->end(), chain);
    const int number = int(it - chains->begin()) + 1;
    painter.setFont(chainPositionFont);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, QString::number(number));
    const Track* track = chain->track;
    if (track && track->quantizeValue() > 0.001f) {
        QString quantize = track->quantizeText;
        if (track->quantizeStrength < 100.0f)
            quantize += QStringLiteral(" - ") + QString::number(track->quantizeStrength, 'g', 6);
        painter.setFont(chainInfoFont);
        painter.drawText(text, Qt::AlignRight | Qt::AlignBottom, quantize);
    }
}

void MyQOpenGLWidget::drawHeaderDrag(QPainter& painter)
{
    if (headerDragDy == 0 || !selectedChain)
        return;
    repaintRequested = true;
    clipTo(painter, QRectF(margin, margin, timelineLeft, height()));
    const QRectF box(margin, selectedChainTop + headerDragDy, headerWidth - margin,
                     laneCount(selectedChain) * chainHeight);
    QColor fill = chainColorOf(selectedChain);
    fill.setAlpha(128);
    painter.fillRect(box, fill);
    painter.setPen(barTextPen);
    painter.setFont(chainNameFont);
    painter.drawText(box, Qt::AlignCenter, selectedChain->Name);
    if (selectedChain->track) {
        painter.setFont(chainInfoFont);
        painter.drawText(box, Qt::AlignRight | Qt::AlignBottom, selectedChain->track->quantizeText);
    }
}

// --- Play head, export range, selection ---

void MyQOpenGLWidget::drawPlayheadAndStart(QPainter& painter, int playheadX)
{
    clipTo(painter,
           QRectF(timelineLeft - 5, tracksTop, width() - margin - timelineLeft + 5, height() - margin - tracksTop));
    const int n = std::max(1, song->numerator);
    const double startTick = tickWithinReach(song->startTick, song->numerator);
    const double startX =
        std::trunc(song->nbOfPixelForBar * startTick / n + timelineLeft - std::trunc(displayOffsetX()));
    painter.setPen(QPen(colorPalette.color(QStringLiteral("Playhead Start Position")), 1));
    painter.drawLine(QLineF(startX, tracksTop, startX, tracksBottom));
    QPen pen(colorPalette.color(QStringLiteral("Playhead Position")), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    painter.drawLine(QLineF(playheadX, tracksTop, playheadX, tracksBottom));
}

void MyQOpenGLWidget::drawExportRange(QPainter& painter)
{
    if (!exportRangeShown)
        return;
    painter.save();
    const QRectF range(QPointF(barToX(exportStartBar), tracksTop), QPointF(barToX(exportEndBar), tracksBottom));
    painter.setPen(QPen(colorPalette.color(QStringLiteral("Export Audio Selection Contour")), 2));
    painter.setBrush(colorPalette.color(QStringLiteral("Export Audio Selection")));
    painter.drawRect(range);
    painter.restore();
}

void MyQOpenGLWidget::drawSelectionRectangle(QPainter& painter)
{
    if (!rubberBandActive)
        return;
    clipTo(painter, QRectF(headerWidth, 0, width() - headerWidth, height()));
    painter.setPen(QPen(colorPalette.color(QStringLiteral("Selection Rectangle")), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(pressX, pressY, dragDx, dragDy));
}

void MyQOpenGLWidget::drawLyricsPlayhead(QPainter& painter, int playheadX)
{
    if (!showLyricsAndChords || playheadX <= timelineLeft)
        return;
    const QRectF played(timelineLeft, tracksTop - lyricsRowHeight, playheadX - timelineLeft, lyricsRowHeight);
    clipTo(painter, played);
    if (lyricsZoomActive)
        painter.fillRect(played, QColor(42, 130, 218, 40));
    painter.setPen(QPen(QColor(42, 130, 218, 70), 3));
    painter.drawLine(QLineF(playheadX, played.top(), playheadX, played.bottom()));
}

void MyQOpenGLWidget::drawMessageBox(QPainter& painter, const QRectF& box, const QString& text, double pointSize)
{
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::black);
    painter.drawRect(box);
    const QRectF inside = box.adjusted(messageMargin, 0.0, -messageMargin, 0.0);
    QFont font = painter.font();
    font.setPointSizeF(fittingPointSize(font, inside, text, pointSize));
    painter.setFont(font);
    painter.drawText(inside, messageTextFlags, text);
}

// --- Marker rows ---

int MyQOpenGLWidget::currentMarkerRegionLevel() const
{
    const int behaviour =
        song && song->markerRegionBehavior != 0 ? song->markerRegionBehavior : settings.markerRegionBehavior;
    return behaviour == 2 || markerAreaExpanded ? highestMarkerRow : 0;
}

int MyQOpenGLWidget::markerRegionLevel(const EventMarker* marker) const
{
    return marker->rulerRow <= currentMarkerRegionLevel() ? marker->rulerRow : 0;
}

namespace {

// What the marker row layout needs of a marker: its position copied under engineMutex
// (the block moves jam markers), its caption taken after it (only this thread renames).
struct MarkerPlace {
    EventMarker* marker = nullptr;
    int key = 0; // markerRulerKey
    double bar = 0.0;
    double destination = 0.0;
    bool hasDestination = false; // a goto or tempo change, drawn to its destination
    bool laidOut = false;        // not a temporary or internal marker
    QString caption;
};

// Under engineMutex; the marker and the caption are left for the caller.
MarkerPlace markerPlace(const EventMarker* marker)
{
    const bool hasDestination =
        marker->markerType == EventMarker::gotoMarker || marker->markerType == EventMarker::changeTempoMarker;
    return {nullptr,
            markerRulerKey(marker),
            marker->markerBar,
            marker->destinationBar,
            hasDestination,
            !isTemporaryOrInternalMarker(marker->markerType),
            {}};
}

// The pixels a marker's symbol (half wide either side of x), name and destination cover.
std::pair<int, int> placeExtent(const MarkerPlace& place, double x, double destination, int half, const QFont& font)
{
    const double nameWidth = place.caption.isEmpty() ? 0.0 : QFontMetricsF(font).horizontalAdvance(place.caption);
    int left = wholePixel(x - half);
    int right = wholePixel(x + half + nameWidth);
    if (place.hasDestination) {
        if (place.destination > place.bar)
            right = std::max(right, wholePixel(destination + half));
        else
            left = std::min(left, wholePixel(destination - half));
    }
    return {left, right};
}

// The rows are the looper view's alone (the block never reads them): written outside the
// lock, as the captions are read. rows holds one row for each laid-out place, in order.
void writeMarkerRows(const std::vector<MarkerPlace>& places, const std::vector<int>& rows)
{
    size_t next = 0;
    for (const MarkerPlace& place : places)
        place.marker->rulerRow = place.laidOut ? rows[next++] : 0;
}

} // namespace

void MyQOpenGLWidget::markerExtent(const EventMarker* marker, int& left, int& right) const
{
    MarkerPlace place = markerPlace(marker);
    place.caption = markerCaption(marker);
    std::tie(left, right) =
        placeExtent(place, barToX(place.bar), barToX(place.destination), markerFontPixelSize / 2, markerNameFont);
}

// The engine walks the marker list every block: the markers' positions are copied in short
// holds of many markers each, then measured and laid out in the ruler's order with no lock
// held (measuring names is what takes long). The song's list keeps its own order, by bar,
// which the block and the goto search rely on. Markers leave the list only on this thread
// or retire through it, so the copied pointers stay alive.
void MyQOpenGLWidget::layoutMarkerRows()
{
    if (!song)
        return;
    std::vector<MarkerPlace> places = readMarkersInSteps<MarkerPlace>(song->copyOfMarkerList(), [](EventMarker* marker) {
        MarkerPlace place = markerPlace(marker);
        place.marker = marker;
        return place;
    });
    std::stable_sort(places.begin(), places.end(),
                     [](const MarkerPlace& a, const MarkerPlace& b) { return a.key < b.key; });
    std::vector<std::pair<int, int>> extents;
    for (MarkerPlace& place : places) {
        if (!place.laidOut)
            continue;
        place.caption = markerCaption(place.marker);
        extents.push_back(
            placeExtent(place, barToX(place.bar), barToX(place.destination), markerFontPixelSize / 2, markerNameFont));
    }
    const std::vector<int> rows = assignMarkerRows(extents);
    highestMarkerRow = rows.empty() ? 0 : *std::max_element(rows.begin(), rows.end());
    writeMarkerRows(places, rows);
    markerAreaHeight = (currentMarkerRegionLevel() + 1) * (markerFontPixelSize + 4);
    relayoutTracks();
}

bool MyQOpenGLWidget::isMarkerDrawn(const EventMarker* marker) const
{
    if (!marker->active && isTemporaryOrInternalMarker(marker->markerType))
        return false;
    if (marker->markerType == EventMarker::lyricsLineMarker)
        return chordsViewer && chordsViewer->showSongSections;
    return true;
}

// The block changes markers and the list: what the drawing reads of them (the marker rows,
// and the goto markers the loops' pictures wrap at) is copied in short holds of many markers
// each and drawn after them; the captions are made after the holds (only this thread
// renames markers). Markers leave the list only on this thread or retire through it, so
// the copied pointers stay alive.
void MyQOpenGLWidget::copyShownMarkers()
{
    struct Read {
        const EventMarker* marker = nullptr; // null when not drawn
        ShownMarker shown;
    };
    const std::vector<Read> read =
        readMarkersInSteps<Read>(song->copyOfMarkerList(), [this](EventMarker* marker) -> Read {
            if (!isMarkerDrawn(marker))
                return {};
            if (marker->markerType == EventMarker::changeTempoMarker)
                marker->showMarkerName = false;
            return {marker,
                    {markerRegionLevel(marker), marker->markerBar, marker->destinationBar, marker->color,
                     marker->selected, marker->active, marker->isGoto(), {}}};
        });
    shownMarkers.clear();
    for (auto it = read.rbegin(); it != read.rend(); ++it) {
        if (!it->marker)
            continue;
        shownMarkers.push_back(it->shown);
        shownMarkers.back().caption = markerCaption(it->marker);
    }
    gotoMarkerBars.clear();
    for (const ShownMarker& marker : shownMarkers) {
        if (marker.active && marker.isGoto)
            gotoMarkerBars.push_back(float(marker.bar));
    }
    std::sort(gotoMarkerBars.begin(), gotoMarkerBars.end());
}

// As Loop::gotoMarkerAtEnd(false) finds it, from the drawing's copy.
bool MyQOpenGLWidget::endsAtGotoMarker(const Loop* loop) const
{
    return std::binary_search(gotoMarkerBars.begin(), gotoMarkerBars.end(), float(loop->loopEnd));
}

void MyQOpenGLWidget::drawMarkerRows(QPainter& painter)
{
    painter.setFont(markerNameFont);
    clipTo(painter, QRectF(headerWidth, 0, width() - timelineLeft, markerAreaHeight));
    for (const ShownMarker& marker : shownMarkers)
        drawMarker(painter, marker);
}

void MyQOpenGLWidget::drawMarker(QPainter& painter, const ShownMarker& marker)
{
    const int e = markerFontPixelSize;
    const int top = marker.row * (e + 4);
    const int x = wholePixel(barToX(marker.bar));
    painter.setPen(QPen(marker.color, marker.selected ? 3 : 1));
    const QRect square(x - e / 2, top + 1, e, e);
    // An inactive marker keeps its outline only.
    if (marker.active)
        painter.fillRect(square, marker.color);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(square);
    if (marker.isGoto) {
        const int destination = wholePixel(barToX(marker.destination));
        const int small = markerSmallSymbolSize;
        painter.drawRect(QRect(destination - small / 2, top + small / 2, small, small));
        painter.drawLine(destination, e + top + 3, x, e + top + 3);
    }
    if (!marker.caption.isEmpty())
        painter.drawText(QPoint(x + e + 1, e + top), marker.caption);
}
