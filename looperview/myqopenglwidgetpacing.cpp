// The looper view's frame clock: it ticks at the view's frame rate while the view is on
// screen, reads the song's change counts and the transport in one short hold of the engine
// lock, moves the play head, and draws a frame only when what the frame would show
// differs from the last one drawn, so that a stopped song costs next to nothing and a
// playing one a frame per pixel the play head moves. While nothing happens it rests,
// looking for changes every 50 ms (a coarse timer, so that the main window's resting
// refresh timer wakes the program at the same moments), and it stands while the view is
// not exposed or held.

#include "looperview/myqopenglwidget.h"

#include "looperview/viewsignature.h"
#include "lyrics/chordsviewer.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/songcontext.h"

#include <QGuiApplication>
#include <QMutexLocker>
#include <QScreen>

#include <cmath>

MyQOpenGLWidget::TransportView MyQOpenGLWidget::readTransport() const
{
    TransportView view;
    if (!song)
        return view;
    const QMutexLocker locker(&engineMutex);
    view.changeCount = song->changeCount.load(std::memory_order_relaxed);
    view.contentCount = song->contentCount.load(std::memory_order_relaxed);
    view.running = song->running;
    view.recording = song->recording;
    view.countIn = song->metronomeCountIn;
    view.tick = tickWithinReach(song->tick, song->numerator);
    view.startTick = tickWithinReach(song->startTick, song->numerator);
    view.tempo = song->currentTempo;
    view.freeTempoArmed = song->freeTempoRecordArmed;
    return view;
}

double MyQOpenGLWidget::playPosition() const
{
    const QMutexLocker locker(&engineMutex);
    return tickWithinReach(song->tick, song->numerator);
}

void MyQOpenGLWidget::keepViewWithinReach()
{
    const double pixelsPerBar = pixelsPerBarWithinReach(song->nbOfPixelForBar);
    if (pixelsPerBar != song->nbOfPixelForBar) {
        song->nbOfPixelForBar = pixelsPerBar;
        updateGridVisibility();
    }
    song->lyricsZoomFactor = lyricsZoomFactorWithinReach(song->lyricsZoomFactor);
    song->horizontalScrollOffset = scrollOffsetWithinReach(song->horizontalScrollOffset, pixelsPerBar);
    smoothedOffsetX = scrollOffsetWithinReach(smoothedOffsetX, pixelsPerBar);
    if (!std::isfinite(song->verticalScrollOffset))
        song->verticalScrollOffset = 0.0;
    song->displayTick = tickWithinReach(song->displayTick, song->numerator);
}

void MyQOpenGLWidget::prepareFrame(const TransportView& transport, int64_t nowNs)
{
    keepViewWithinReach();
    frameTransport = transport;
    framePrepared = true;
    if (++jamBlinkFrame > song->refreshRate)
        jamBlinkFrame = 0;
    if (++automationBlinkCounter > 2 * song->refreshRate)
        automationBlinkCounter = 0;
    advancePlayhead(transport, nowNs);
    // The free-tempo hint asks the performer to arm the recording for as long as it shows.
    if (layerShows.freeTempoHint && !transport.running && !transport.freeTempoArmed && mainWindow)
        mainWindow->showTemporaryMessage(QStringLiteral("Press Record once to arm the Free tempo mode"), 50, 0.85f,
                                         0.65f);
}

void MyQOpenGLWidget::advancePlayhead(const TransportView& transport, int64_t nowNs)
{
    PlayheadFollower::Frame frame;
    frame.running = (transport.running || transport.recording) && !transport.countIn;
    frame.tick = transport.tick;
    frame.tempo = transport.tempo;
    const QScreen* screen = QGuiApplication::primaryScreen();
    frame.refreshRate = screen ? screen->refreshRate() : 60.0;
    frame.swapInterval = swapInterval;
    frame.nowNs = nowNs;
    PlayheadFollower::View view{song->displayTick,     displayOffsetX(), smoothedOffsetX,
                                song->nbOfPixelForBar, song->numerator,  double(width())};
    follower.step(frame, view, [this](const PlayheadFollower::View& moved) {
        song->displayTick = moved.displayTick;
        setDisplayOffsetX(moved.displayOffsetX);
        return computeDisplayOffsetX();
    });
    song->displayTick = tickWithinReach(view.displayTick, song->numerator);
    smoothedOffsetX = scrollOffsetWithinReach(view.smoothedOffsetX, song->nbOfPixelForBar);
    // While the view follows the playing song its picture scrolls in paced steps (each
    // scroll makes the whole window anew); the play head keeps its exact place over it.
    // Once stopped, the glide ends where the picture stands.
    const bool followed = view.displayOffsetX == view.smoothedOffsetX;
    if (frame.running && followPlayhead && followed) {
        const double pixelsPerSecond = frame.tempo / 60.0 * song->nbOfPixelForBar / std::max(1, song->numerator);
        setDisplayOffsetX(pacedFollowOffset(view.smoothedOffsetX, pixelsPerSecond, followScrollsPerSecond));
        scrollPaced = true;
        return;
    }
    setDisplayOffsetX(view.displayOffsetX);
    if (frame.running && followPlayhead)
        return;
    if (scrollPaced && !frame.running)
        smoothedOffsetX = displayOffsetX();
    scrollPaced = false;
}

int MyQOpenGLWidget::nextPlayheadX() const
{
    const int n = std::max(1, song->numerator);
    const int x =
        wholePixel(song->nbOfPixelForBar * song->displayTick / n + timelineLeft - std::trunc(displayOffsetX()));
    return smoothPlayheadX(x, previousPlayheadX);
}

int MyQOpenGLWidget::startPositionX() const
{
    const int n = std::max(1, song->numerator);
    return wholePixel(
        std::trunc(song->nbOfPixelForBar * frameTransport.startTick / n + timelineLeft - std::trunc(displayOffsetX())));
}

uint64_t MyQOpenGLWidget::viewSignature() const
{
    ViewSignature s;
    s.add(viewSignatureBesidesScroll()).add(std::trunc(displayOffsetX()));
    return s.value();
}

uint64_t MyQOpenGLWidget::viewSignatureBesidesScroll() const
{
    ViewSignature s;
    s.add(viewSignatureBesidesZoom());
    if (song)
        s.add(song->nbOfPixelForBar);
    return s.value();
}

uint64_t MyQOpenGLWidget::viewSignatureBesidesZoom() const
{
    ViewSignature s;
    s.add(viewSignatureBesidesZooms()).add(chainHeight).add(rowInnerHeight).add(tracksTop);
    if (song)
        s.add(verticalOffset()).add(song->lyricsZoomFactor);
    return s.value();
}

uint64_t MyQOpenGLWidget::viewSignatureBesidesZooms() const
{
    ViewSignature s;
    s.add(width()).add(height()).add(devicePixelRatio()).add(styleRevision);
    s.add(selectedChain).add(hoveredChain).add(hoveredLoop).add(currentLoop).add(hoveredMarker);
    s.add(hoveredMarkerDestination).add(currentMarker).add(hoveredCurve).add(hoverZone);
    s.add(editingLoopID).add(editingCurveID).add(markerAreaExpanded).add(headerDragDy);
    s.add(uint64_t(selectedLoops.size()));
    for (const Loop* loop : selectedLoops)
        s.add(loop);
    s.add(uint64_t(selectedMarkers.size()));
    for (const EventMarker* marker : selectedMarkers)
        s.add(marker);
    s.add(showLyricsAndChords).add(alwaysShowLyricsAndChordsZoomedIn);
    s.add(gridFlags).add(laneGap).add(headerWidth).add(markerAreaHeight);
    for (const CustomGridLine& line : customGridLines)
        s.add(line.bar).add(line.width).add(uint64_t(line.color.rgba()));
    s.add(settings.songChainsInactive).add(settings.audioInputDisplay).add(settings.midiNoteTransparency);
    s.add(settings.showLoopNameInsideLoop).add(settings.loopNameBackground);
    s.add(settings.forceTrackColorForLinkedLoopToOtherTrack).add(settings.markerRegionBehavior);
    s.add(gfxSubSampling).add(waveFullScale);
    // The label of a hovered automation loop hides under the pointer and offers the resize
    // choices while Shift is held.
    if (hoveredLoop && hoveredLoop->isAutomationLoop())
        s.add(pointer).add(bool(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier));
    if (chordsViewer)
        s.add(chordsViewer->lineDataRevision())
            .add(chordsViewer->pointSize)
            .add(chordsViewer->textScale)
            .add(chordsViewer->showSongSections);
    if (!song)
        return s.value();
    s.add(song->numerator).add(song->markerRegionBehavior);
    // The zoomed lyrics row moves with the play head.
    if (showLyricsAndChords && alwaysShowLyricsAndChordsZoomedIn)
        s.add(int64_t(std::llround(song->displayTick * 1000.0)));
    return s.value();
}

uint64_t MyQOpenGLWidget::layerKey() const
{
    ViewSignature s;
    s.add(layerKeyBesidesScroll()).add(std::trunc(displayOffsetX()));
    return s.value();
}

uint64_t MyQOpenGLWidget::layerKeyBesidesScroll() const
{
    return layerKeyOfView(viewSignatureBesidesScroll());
}

uint64_t MyQOpenGLWidget::layerKeyBesidesZooms() const
{
    return layerKeyOfView(viewSignatureBesidesZooms());
}

uint64_t MyQOpenGLWidget::layerKeyOfView(uint64_t viewKey) const
{
    ViewSignature s;
    s.add(viewKey).add(frameTransport.changeCount).add(frameTransport.contentCount);
    s.add(frameTransport.running).add(frameTransport.recording);
    if (layerShows.blinkingCaptions)
        s.add(jamBlinkFrame < song->refreshRate / 2.0);
    if (!editingLoopID.isEmpty())
        s.add(automationBlinkCounter < song->refreshRate);
    return s.value();
}

uint64_t MyQOpenGLWidget::frameKey() const
{
    ViewSignature s;
    s.add(layerKey());
    if (!song || !chains)
        return s.value();
    s.add(nextPlayheadX()).add(startPositionX()).add(rubberBandActive);
    if (rubberBandActive)
        s.add(QRectF(pressX, pressY, dragDx, dragDy));
    s.add(exportRangeShown).add(exportStartBar).add(exportEndBar);
    s.add(settings.temporaryMessageShown).add(settings.temporaryMessageText).add(settings.temporaryMessageSize);
    s.add(settings.temporaryMessageOpacity).add(hoveredOverlayButton).add(lyricsButtonsShown);
    return s.value();
}

double MyQOpenGLWidget::framePeriodMs() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double refreshRate = screen && screen->refreshRate() >= 1.0 ? screen->refreshRate() : 60.0;
    return swapInterval * 1000.0 / refreshRate;
}

void MyQOpenGLWidget::startFrameClock()
{
    frameClock.setTimerType(Qt::PreciseTimer);
    frameClock.setInterval(std::max(1, int(std::lround(framePeriodMs()))));
    if (!frameClockHeld)
        frameClock.start();
}

void MyQOpenGLWidget::updateFrameClock()
{
    paceFrameClock(frameTimer.nsecsElapsed(), false);
}

bool MyQOpenGLWidget::pictureMoving() const
{
    if (settings.temporaryMessageShown || !editingLoopID.isEmpty())
        return true;
    if (layerShows.changingEveryFrame || layerShows.blinkingCaptions || layerShows.freeTempoHint
        || layerRebuildPending())
        return true;
    if (!song)
        return false;
    return frameTransport.running || frameTransport.recording || song->displayTick != frameTransport.tick
           || smoothedOffsetX != displayOffsetX();
}

MyQOpenGLWidget::FramePace MyQOpenGLWidget::framePace() const
{
    if (!frameClock.isActive())
        return FramePace::standing;
    return frameClock.timerType() == Qt::PreciseTimer ? FramePace::lively : FramePace::resting;
}

void MyQOpenGLWidget::paceFrameClock(int64_t nowNs, bool moving)
{
    if (!isExposed() || frameClockHeld) {
        frameClock.stop();
        return;
    }
    const bool lively = moving || nowNs - lastActivityNs < livelyNs;
    if (framePace() == (lively ? FramePace::lively : FramePace::resting))
        return;
    if (lively) {
        startFrameClock();
        return;
    }
    frameClock.setTimerType(Qt::CoarseTimer);
    frameClock.start(restingTickMs);
}

void MyQOpenGLWidget::wakeFrameClock()
{
    lastActivityNs = frameTimer.nsecsElapsed();
    paceFrameClock(lastActivityNs, false);
}

void MyQOpenGLWidget::holdFrameClock(bool held)
{
    frameClockHeld = held;
    if (held)
        frameClock.stop();
    else
        wakeFrameClock();
}

void MyQOpenGLWidget::exposeEvent(QExposeEvent* event)
{
    BaseLoopGraph::exposeEvent(event);
    // A window shown again may not have kept its frames.
    windowChecksPassed = 0;
    wakeFrameClock();
}

bool MyQOpenGLWidget::frameTick(int64_t nowNs)
{
    // A closed song takes what was copied from it along (the window's paste action follows).
    clipboardHasContent();
    if (!isExposed() || !song || !chains) {
        paceFrameClock(nowNs, false);
        return false;
    }
    readWindowSettings();
    // The block moves the transport and counts the song's edits; a copy of both under the
    // lock is a few instructions long, whatever the song's size.
    prepareFrame(readTransport(), nowNs);
    updateLyricsButtonsHover();
    FramePacer::Tick tick;
    tick.nowNs = nowNs;
    tick.moving = layerShows.changingEveryFrame || layerRebuildPending();
    tick.key = frameKey();
    tick.requested = repaintRequested;
    // The idle refresh is no activity: the clock goes on resting after it.
    if (pacer.changed(tick))
        lastActivityNs = nowNs;
    const bool draw = pacer.shouldDraw(tick);
    paceFrameClock(nowNs, pictureMoving());
    if (draw)
        update();
    return draw;
}
