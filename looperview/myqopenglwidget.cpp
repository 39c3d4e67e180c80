/*
 * Sets up the looper view's surface, fonts and pens and controls its zoom and scroll position. The
 * constructor starts a clock whose ticks hand the elapsed time to frameTick. Zooming changes the
 * song's pixels per bar first, then the offset that depends on it, then the grid, and sets
 * repaintRequested instead of drawing. Changes of palette or text size raise styleRevision. The
 * remaining methods answer the main window's questions about the selection, typed text and loops
 * at a position.
 */
#include "looperview/myqopenglwidget.h"

#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"
#include "preferences/colorpalette.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QSurfaceFormat>
#include <QTimer>

#include <algorithm>
#include <cmath>

MyQOpenGLWidget::MyQOpenGLWidget(QWindow* parent, int swapInterval)
    : BaseLoopGraph(parent)
    , swapInterval(swapInterval)
{
    const QSurfaceFormat format = viewSurfaceFormat(swapInterval);
    QSurfaceFormat::setDefaultFormat(format);
    setFormat(format);
    applyPaletteColors();
    applyTextSizes();
    // Runs before the clock is connected and started, because each tick reads its elapsed time.
    frameTimer.start();
    connect(&frameClock, &QTimer::timeout, this, [this] { frameTick(frameTimer.nsecsElapsed()); });
    startFrameClock();
}

MyQOpenGLWidget::~MyQOpenGLWidget()
{
    // The layer's framebuffer belongs to the view's context.
    if (context()) {
        // Releasing OpenGL objects needs their context current; a view that never got a context
        // skips this.
        makeCurrent();
        layer.release();
        doneCurrent();
    }
}

QSurfaceFormat MyQOpenGLWidget::viewSurfaceFormat(int swapInterval)
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    // The window itself has no samples: the still picture is drawn with them in the frame
    // layer and resolved once, and what each frame draws over it (the play head) lies on
    // whole pixels. A multisampled window would cost four samples a pixel in every frame
    // and every swap, however little changed.
    format.setSamples(0);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setAlphaBufferSize(8);
    format.setStencilBufferSize(8); // the painter fills translucent strokes and paths through it
    format.setProfile(QSurfaceFormat::CoreProfile);
    // The MIDI renderer's shaders are written for GLSL 330 core, which needs OpenGL 3.3.
    format.setVersion(3, 3);
    format.setSwapInterval(swapInterval);
    return format;
}

double MyQOpenGLWidget::setFrameRateDivider(double wantedRate)
{
    // A screen that reports no rate counts as 60 Hz: the rate divides the frame clock.
    const double refreshRate = song && song->screenRefreshRate >= 1.0 ? song->screenRefreshRate : 60.0;
    swapInterval = frameRateDivider(refreshRate, wantedRate);
    // The rate follows from the whole divider, so it can differ from the one wanted: a 144 Hz
    // screen with divider 2 gives 72.
    const double rate = refreshRate / swapInterval;
    if (song)
        song->refreshRate = rate;
    const QSurfaceFormat format = viewSurfaceFormat(swapInterval);
    QSurfaceFormat::setDefaultFormat(format);
    setFormat(format);
    startFrameClock();
    return rate;
}

void MyQOpenGLWidget::applyTextSizes()
{
    if (!mainWindow)
        return;
    const WindowTarno2& window = *mainWindow;
    applyTextSizes(TextSizes{window.chainNameFontSize, window.loopMessageFontSize, window.chainInfoFontSize,
                             window.chainPositionFontSize, window.loopNameFontSize, window.markerNameFontSize,
                             window.showLoopNameInsideLoop},
                   window.songChains);
}

void MyQOpenGLWidget::applyTextSizes(const TextSizes& sizes, const std::vector<FxChain*>& songChains)
{
    // Fractions are cut off and the result is at least 1, since a font's pixel size must be
    // positive: 12.8 becomes 12 and 0.4 becomes 1.
    const auto pixels = [](float points) { return std::max(1, int(points)); };
    chainNameFont.setPixelSize(pixels(sizes.chainName));
    loopMessageFont.setPixelSize(pixels(sizes.loopMessage));
    chainInfoFont.setPixelSize(pixels(sizes.chainInfo));
    chainPositionFont.setPixelSize(pixels(sizes.chainPosition));
    loopNameFont.setPixelSize(pixels(sizes.loopName));
    markerNameFont.setPixelSize(pixels(sizes.markerName));
    // Reads the loop name font, so it has to follow the setting of that font's size.
    laneGap = laneGapFor(sizes.showLoopNameInsideLoop, margin, loopNameFont.pixelSize());

    // Names are measured in bold, which normally runs wider than plain text. The copy leaves
    // chainNameFont itself plain or bold as it was.
    QFont boldName = chainNameFont;
    boldName.setBold(true);
    const QFontMetrics metrics(boldName);
    int widest = 0;
    for (const FxChain* chain : songChains)
        widest = std::max(widest, metrics.horizontalAdvance(chain->Name));
    headerWidth = headerWidthForNames(widest);
    timelineLeft = float(headerWidth + margin);

    const MarkerSymbolSizes symbols = markerSymbolSizes(sizes.markerName);
    markerFontPixelSize = symbols.fontPixelSize;
    markerSmallSymbolSize = symbols.smallSymbolSize;
    // Levels count from 0, so level 2 means three rows: with a font of 12 pixels the area is 3 *
    // 16 = 48 high.
    markerAreaHeight = (currentMarkerRegionLevel() + 1) * (markerFontPixelSize + 4);
    ++styleRevision;
    // Comes last, once fonts, gap, header width and marker area have their new values.
    relayoutTracks();
}

static QPen palettePen(const char* name, int width)
{
    QPen pen(colorPalette.color(QString::fromLatin1(name)));
    // A width of 0 leaves QPen's default of 1, as for the text pens.
    if (width > 0)
        pen.setWidth(width);
    return pen;
}

void MyQOpenGLWidget::applyPaletteColors()
{
    backgroundBrush = QBrush(colorPalette.color(QStringLiteral("Looper View Background")));
    barLinePen = palettePen("Bar Line", 2);
    selectedTrackPen = palettePen("Selected Track Rectangle", 3);
    beatLinePen = palettePen("Beat Line", 1);
    subBeatLinePen = palettePen("Beat Sub Division Line", 1);
    subSubBeatLinePen = palettePen("Beat Sub Sub Division Line", 1);
    barTextPen = palettePen("Bar Text", 0);
    recordLoopPen = palettePen("Record Loop", 2);
    playLoopPen = palettePen("Play Loop", 3);
    automationActivePen = palettePen("Automation Loop - Active", 3);
    automationInactivePen = palettePen("Automation Loop - Inactive", 3);
    automationEditingPen = palettePen("Automation Loop - Editing", 3);
    overdubLoopPen = palettePen("Overdub Loop", 2);
    muteWhileRecordPen = palettePen("Mute While Record Loop", 3);
    muteWhileRecordAndPlayPen = palettePen("Mute While Record And Play Loop", 3);
    lockedLoopPen = palettePen("Locked Loop", 2);
    temporaryLockedLoopPen = palettePen("Temporary Locked Loop", 2);
    audioLockedLoopPen = palettePen("Audio Locked Loop", 2);
    midiLockedLoopPen = palettePen("MIDI Locked Loop", 2);
    lyricsTextPen = palettePen("Lyrics Text", 0);
    chordsTextPen = palettePen("Chords Text", 0);
    loopNameBackgroundColor = colorPalette.color(QStringLiteral("Loop Name Text Background"));
    loopNameTextColor = colorPalette.color(QStringLiteral("Loop Name Text"));
    ++styleRevision;
}

void MyQOpenGLWidget::setGfxSubSampling(int value)
{
    gfxSubSampling = value;
}

void MyQOpenGLWidget::setAmplitudeFullScale(float gain)
{
    waveFullScale = gain;
}

void MyQOpenGLWidget::selectChain(FxChain* chain)
{
    setSelectedChain(chain, true);
}

void MyQOpenGLWidget::resizeEvent(QResizeEvent* event)
{
    BaseLoopGraph::resizeEvent(event);
    relayoutTracks();
    repaintRequested = true;
}

// --- Zoom and scroll ---

void MyQOpenGLWidget::horizontalZoom(float scale, bool centeredOnMouse)
{
    if (!song)
        return;
    // The anchor is a bar and the x where it stands now. Both are taken before the zoom changes,
    // because the conversions depend on the current pixels per bar and offset.
    double anchorX = 0.0;
    double anchorBar = 1.0;
    if (centeredOnMouse) {
        anchorX = pointerPosition().x();
        anchorBar = xToBar(anchorX);
    } else {
        anchorBar = beatsToBar(playPosition());
        anchorX = barToX(anchorBar);
    }
    song->nbOfPixelForBar = zoomedPixelsPerBar(song->nbOfPixelForBar, scale, settings.maxZoomPixelsPerBar,
                                               settings.debugMode, gridVisible, song->numerator);
    // Solves for the offset that leaves the anchor bar at its x. With header and margin 160
    // together, bar 5 at x 400 and 100 pixels per bar, it is 400 - 400 + 160 = 160.
    double offset = (anchorBar - 1.0) * song->nbOfPixelForBar - anchorX + headerWidth + margin;
    const double position = playPosition();
    song->displayTick = position;
    follower.restart(position, frameTimer.nsecsElapsed());
    // Near the song's start the result can be negative; it is then held at 0, and the anchor moves
    // instead.
    setDisplayOffsetX(std::max(offset, 0.0));
    // Takes the offset just set, so that the smoothed value does not lag behind at the old zoom.
    smoothedOffsetX = displayOffsetX();
    updateGridVisibility();
    relayoutTracks();
    repaintRequested = true;
}

void MyQOpenGLWidget::showFullSong()
{
    if (!song || !chains)
        return;
    // Bars count from 1, so a song with no loops or markers ends where it starts.
    double lastBar = 1.0;
    for (const FxChain* chain : *chains) {
        if (!chain->track)
            continue;
        for (const Loop* loop : chain->track->loops)
            lastBar = std::max(lastBar, loop->loopEnd);
    }
    for (const EventMarker* marker : song->markers)
        lastBar = std::max(lastBar, marker->markerBar);
    // A view too narrow for any timeline keeps its zoom; a narrow one gets the minimum.
    const double p = fullSongPixelsPerBar(width(), timelineLeft, margin, lastBar, followPlayhead);
    if (p <= 0.0)
        return;
    song->nbOfPixelForBar = p;
    setDisplayOffsetX(0.0);
    updateGridVisibility();
    repaintRequested = true;
}

double MyQOpenGLWidget::computeDisplayOffsetX()
{
    if (!song)
        return 0.0;
    FollowInput in;
    in.windowWidth = width();
    in.timelineLeft = timelineLeft;
    in.margin = margin;
    in.displayTick = song->displayTick;
    in.pixelsPerBar = song->nbOfPixelForBar;
    in.beatsPerBar = song->numerator;
    in.currentOffset = displayOffsetX();
    in.following = followPlayhead;
    if (const Loop* jam = song->loopUsedForJam) {
        in.hasJamLoop = true;
        // The jam loop's edges go in as x positions in the window, so they depend on the current
        // offset, which is passed along with them.
        in.jamStartX = barToX(jam->loopStart);
        in.jamEndX = barToX(jam->loopEnd);
    }
    return followOffset(in);
}

void MyQOpenGLWidget::initDisplayOffsetX()
{
    if (!song)
        return;
    const double position = playPosition();
    // Has to be set before computeDisplayOffsetX, which reads the play position from displayTick
    // and not from the playback itself.
    song->displayTick = position;
    follower.restart(position, frameTimer.nsecsElapsed());
    setDisplayOffsetX(computeDisplayOffsetX());
    smoothedOffsetX = displayOffsetX();
}

void MyQOpenGLWidget::keepCursorInView(QPoint mousePos, bool allowVerticalScrolling)
{
    // The scroll equals the distance by which the pointer has left the track area: at x 830 in a
    // view 800 wide, dx is 30. Inside the area it is 0.
    double dx = 0.0;
    if (mousePos.x() < timelineLeft)
        dx = mousePos.x() - timelineLeft;
    else if (mousePos.x() > width())
        dx = mousePos.x() - width();
    double dy = 0.0;
    if (allowVerticalScrolling) {
        if (mousePos.y() < tracksTop)
            dy = mousePos.y() - tracksTop;
        else if (mousePos.y() > height())
            dy = mousePos.y() - height();
    }
    double offset = displayOffsetX() + dx;
    if (offset < 0.0) {
        // Reduces dx to the distance really scrolled: offset 10 with dx -25 gives -15, so dx
        // becomes -10 and the offset 0. The drag values below rely on this corrected distance.
        dx -= offset;
        offset = 0.0;
    }
    setDisplayOffsetX(offset);
    double vertical = verticalOffset() + dy;
    if (vertical < 0.0) {
        dy -= vertical;
        vertical = 0.0;
    }
    setVerticalOffset(vertical);
    if (pixelsPerBar() != 0.0) {
        // Drag origins are in bars, so the pixels are converted: 30 pixels at 60 per bar add half
        // a bar.
        dragOriginStart += dx / pixelsPerBar();
        dragOriginEnd += dx / pixelsPerBar();
    }
    // The content moves against the scroll, and the press point moves with it, so it stays on the
    // same spot of the song.
    pressX -= dx;
    pressY -= dy;
}

void MyQOpenGLWidget::zoomLyrics(int direction)
{
    // Passes a point one pixel above the tracks, so the zoom does not depend on where the pointer
    // is.
    verticalZoomAt(direction, true, QPointF(0.0, tracksTop - 1));
}

// --- Helpers of the main window ---

Loop* MyQOpenGLWidget::getSelectedLoop() const
{
    return selectedLoops.empty() ? nullptr : selectedLoops.front();
}

QStringList MyQOpenGLWidget::typedTextFields() const
{
    if (typedText.isEmpty())
        return {};
    // Splits at a semicolon followed by an even number of quotes, that is, one outside a quoted
    // part: a;"b;c";d gives three fields, the second with its quotes kept. The pattern is static,
    // so it is built once.
    static const QRegularExpression separator(QStringLiteral(";(?=(?:[^\"]*\"[^\"]*\")*[^\"]*$)"));
    return typedText.split(separator);
}

Loop* MyQOpenGLWidget::findLoopAtPosition(const FxChain* chain, int loopType, double position) const
{
    if (!chain || !chain->track)
        return nullptr;
    // Compared as float, so tiny rounding differences at an edge vanish: 3.9999999999 equals 4.
    const float at = float(position);
    for (Loop* loop : chain->track->loops) {
        // Type 0 matches any loop. Both ends are inclusive, so where two loops meet, the first in
        // the track's list is returned.
        if ((loopType == 0 || loop->loopType == loopType) && float(loop->startBeat) <= at && float(loop->endBeat) >= at)
            return loop;
    }
    return nullptr;
}
