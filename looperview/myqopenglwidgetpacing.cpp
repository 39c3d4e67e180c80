// The looper view's frame clock: it ticks at the view's frame rate and draws a frame only
// when the picture moves or what it shows has changed, so that a stopped song costs
// next to nothing while the view is on screen. While nothing happens it rests, looking
// for changes every 50 ms (a coarse timer, so that the main window's resting refresh
// timer wakes the program at the same moments), and it stands while the view is not
// exposed.

#include "looperview/myqopenglwidget.h"

#include "engine/fxchain.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/songcontext.h"
#include "model/track.h"

#include <QGuiApplication>
#include <QMutexLocker>
#include <QScreen>

#include <bit>
#include <cmath>

namespace {

// Mixes values into a 64-bit signature (FNV-1a over the values' bits).
class Signature {
public:
    Signature& add(uint64_t value)
    {
        for (int i = 0; i < 8; ++i) {
            hash ^= (value >> (8 * i)) & 0xffu;
            hash *= 0x100000001b3ull;
        }
        return *this;
    }
    Signature& add(double value) { return add(std::bit_cast<uint64_t>(value)); }
    Signature& add(float value) { return add(double(value)); }
    Signature& add(int value) { return add(uint64_t(int64_t(value))); }
    Signature& add(bool value) { return add(uint64_t(value)); }
    Signature& add(const void* pointer) { return add(uint64_t(reinterpret_cast<uintptr_t>(pointer))); }
    Signature& add(const QString& text) { return add(uint64_t(qHash(text))); }
    Signature& add(const QColor& color) { return add(uint64_t(color.rgba())); }
    uint64_t value() const { return hash; }

private:
    uint64_t hash = 0xcbf29ce484222325ull;
};

void addLoop(Signature& s, const Loop* loop)
{
    s.add(loop).add(loop->loopStart).add(loop->loopEnd).add(loop->loopType).add(loop->cycleState);
    s.add(loop->nextCycleState).add(loop->jamHighlightFrames > 0).add(loop->selected).add(loop->LockedState);
    s.add(loop->displayRow).add(uint64_t(loop->totalBufferSize)).add(uint64_t(loop->midiEvents.size()));
    s.add(loop->playbackSpeed).add(loop->midiNoteTranspose).add(loop->offsetBar).add(loop->loopVolume);
    s.add(loop->loopFadeIn).add(loop->loopFadeOut).add(loop->loopName).add(loop->loopAlternativeName);
    s.add(loop->useCustomColor).add(loop->customColor).add(loop->hasAudio).add(loop->isOverdubbing());
    s.add(loop->recordLink).add(loop->bestTake).add(loop->useBestTake);
    if (!loop->isAutomationLoop())
        return;
    const auto* automation = static_cast<const AutomationLoop*>(loop);
    s.add(automation->active).add(automation->captureMode);
    for (const AutomationCurve* curve : automation->curves) {
        s.add(curve).add(curve->curveColor);
        for (const AutomationPoint& point : curve->points())
            s.add(point.x).add(point.y).add(point.removeMark);
    }
}

} // namespace

uint64_t MyQOpenGLWidget::viewSignature() const
{
    Signature s;
    s.add(width()).add(height()).add(devicePixelRatio());
    s.add(selectedChain).add(hoveredChain).add(hoveredLoop).add(currentLoop).add(hoveredMarker);
    s.add(hoveredMarkerDestination).add(currentMarker).add(hoveredCurve).add(hoveredOverlayButton);
    s.add(editingLoopID).add(editingCurveID).add(uint64_t(selectedLoops.size())).add(rubberBandActive);
    s.add(mouseMode).add(hoverZone).add(pressX).add(pressY).add(dragDx).add(dragDy).add(typedText);
    s.add(exportRangeShown).add(exportStartBar).add(exportEndBar).add(markerAreaExpanded);
    s.add(showLyricsAndChords).add(zoomMode).add(chainHeight).add(gridFlags).add(laneGap).add(headerWidth);
    s.add(settings.songChainsInactive).add(settings.audioInputDisplay).add(settings.midiNoteTransparency);
    s.add(settings.showLoopNameInsideLoop).add(settings.loopNameBackground);
    if (!song || !chains)
        return s.value();
    s.add(song->tick).add(song->startTick).add(song->displayTick).add(song->nbOfPixelForBar);
    s.add(displayOffsetX()).add(verticalOffset()).add(song->lyricsZoomFactor).add(song->numerator);
    s.add(song->running).add(song->recording).add(uint64_t(song->markers.size()));
    for (const EventMarker* marker : song->markers) {
        s.add(marker).add(marker->markerBar).add(marker->destinationBar).add(marker->markerType);
        s.add(marker->active).add(marker->selected).add(marker->showMarkerName).add(marker->markerName);
        s.add(marker->color).add(marker->value2);
    }
    s.add(uint64_t(chains->size()));
    for (const FxChain* chain : *chains) {
        s.add(chain).add(chain->isActive()).add(chain->selected).add(chain->visibleInLooperView);
        s.add(chain->Name).add(chain->chainColor).add(chain->nameColor);
        if (!chain->track)
            continue;
        s.add(uint64_t(chain->track->loops.size())).add(chain->track->noteMin).add(chain->track->noteMax);
        for (const Loop* loop : chain->track->loops)
            addLoop(s, loop);
    }
    return s.value();
}

bool MyQOpenGLWidget::pictureMoving() const
{
    if (settings.temporaryMessageShown || !editingLoopID.isEmpty())
        return true;
    if (!song || !chains)
        return false;
    if (song->running || song->recording || song->displayTick != song->tick || smoothedOffsetX != displayOffsetX())
        return true;
    // Jam captions and the free-tempo hint blink.
    const Loop* firstRecord = song->context ? song->context->firstRecordLoop : nullptr;
    if (firstRecord && song->computeTempoFromFirstRecordLoop)
        return true;
    for (const FxChain* chain : *chains) {
        if (!chain->track)
            continue;
        for (const Loop* loop : chain->track->loops) {
            if (loop->jamHighlightFrames > 0 || loop->nextCycleState != loop->cycleState)
                return true;
        }
    }
    return false;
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
    frameClock.start();
}

MyQOpenGLWidget::FramePace MyQOpenGLWidget::framePace() const
{
    if (!frameClock.isActive())
        return FramePace::standing;
    return frameClock.timerType() == Qt::PreciseTimer ? FramePace::lively : FramePace::resting;
}

void MyQOpenGLWidget::paceFrameClock(int64_t nowNs, bool moving)
{
    if (!isExposed()) {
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

void MyQOpenGLWidget::exposeEvent(QExposeEvent* event)
{
    BaseLoopGraph::exposeEvent(event);
    wakeFrameClock();
}

bool MyQOpenGLWidget::frameTick(int64_t nowNs)
{
    readWindowSettings();
    // A closed song takes what was copied from it along (the window's paste action follows).
    clipboardHasContent();
    FramePacer::Tick tick;
    tick.nowNs = nowNs;
    {
        // The block moves the transport and the loops' states while the view looks at
        // them; one short hold of the engine lock per frame gives a consistent picture.
        const QMutexLocker locker(&engineMutex);
        tick.moving = pictureMoving();
        tick.signature = viewSignature();
    }
    tick.requested = repaintRequested || (song && song->context && song->context->viewRepaintRequested.load());
    // The idle refresh is no activity: the clock goes on resting after it.
    if (pacer.changed(tick))
        lastActivityNs = nowNs;
    const bool draw = pacer.shouldDraw(tick);
    paceFrameClock(nowNs, tick.moving);
    if (draw)
        update();
    return draw;
}
