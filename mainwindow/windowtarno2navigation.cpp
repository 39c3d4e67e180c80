// The play head and the start tick: moves to a bar, a marker, the start of the song or of
// its first loop, one bar or one loop back, and the start tick set from the play head or
// a typed bar. While the transport runs these move only the start tick, where Rewind goes.
#include "mainwindow/windowtarno2.h"

#include "app/timebase.h"
#include "engine/fxchain.h"
#include "looperview/myqopenglwidget.h"
#include "looperview/timelinegeometry.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/track.h"

#include <QGuiApplication>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace {

// Presses of previousLoop closer together than this keep stepping back from the start tick.
constexpr uint32_t previousLoopRepeatMs = 5000;

bool isNavigationMarker(int32_t type, bool sectionsShown)
{
    return type == EventMarker::stopMarker || type == EventMarker::pauseMarker || type == EventMarker::gotoMarker
           || type == EventMarker::sectionMarker || (type == EventMarker::lyricsLineMarker && sectionsShown);
}

} // namespace

// A marker, a loop or a typed bar may stand anywhere: the play head and the start go no
// farther than the looper view follows them.
void WindowTarno2::moveTickOrStart(double beat)
{
    beat = tickWithinReach(beat, songInfo.numerator);
    const QMutexLocker locker(&engineMutex);
    if (songInfo.running)
        songInfo.startTick = beat;
    else
        setTick(beat, true);
}

void WindowTarno2::setTickToSelectedMarker()
{
    const auto found = std::find_if(songInfo.markers.begin(), songInfo.markers.end(),
                                    [](const EventMarker* marker) { return marker->active && marker->selected; });
    if (found == songInfo.markers.end())
        return;
    const double beat = tickWithinReach((*found)->beat, songInfo.numerator);
    const QMutexLocker locker(&engineMutex);
    if (!songInfo.running)
        setTick(beat, true);
    songInfo.startTick = beat;
}

void WindowTarno2::startOfSong()
{
    moveTickOrStart(0.0);
}

void WindowTarno2::startOfFirstLoop()
{
    double first = std::numeric_limits<double>::max();
    for (const FxChain* chain : songChains) {
        if (!chain->track)
            continue;
        for (const Loop* loop : chain->track->loops)
            first = std::min(first, loop->startBeat);
    }
    moveTickOrStart(first == std::numeric_limits<double>::max() ? 0.0 : first);
}

// A tenth of a bar before the play head, down to its bar line: a play head just after a
// bar line goes to the previous one.
void WindowTarno2::previousBar()
{
    const int numerator = std::max(songInfo.numerator, 1);
    auto beat = static_cast<long long>(std::trunc(tickWithinReach(songInfo.tick, numerator) - 0.1 * numerator));
    beat -= beat % numerator;
    moveTickOrStart(double(std::max(beat, 0LL)));
}

void WindowTarno2::previousLoop()
{
    const Song& song = songInfo;
    const auto now = uint32_t(clockNowMs());
    double base = song.tick;
    if (song.running) {
        if (lastPreviousLoopMs != 0 && now - lastPreviousLoopMs < previousLoopRepeatMs)
            base = song.startTick;
        lastPreviousLoopMs = now;
    } else {
        lastPreviousLoopMs = 0;
    }
    moveTickOrStart(previousLoopTarget(base));
}

double WindowTarno2::previousLoopTarget(double base) const
{
    const Song& song = songInfo;
    double target = 0.0;
    const double loopBase = base - song.beatsPerBlock;
    for (const FxChain* chain : songChains) {
        if (!chain->track)
            continue;
        for (const Loop* loop : chain->track->loops) {
            for (double edge : {loop->startBeat, loop->endBeat}) {
                if (edge < loopBase && edge > target)
                    target = edge;
            }
        }
    }
    const bool sectionsShown = songSectionsShown();
    for (const EventMarker* marker : song.markers) {
        if (isNavigationMarker(marker->markerType, sectionsShown) && marker->beat < base && marker->beat > target)
            target = marker->beat;
    }
    return target;
}

// No lock: the start tick is one value the engine reads at the next start or rewind.
void WindowTarno2::setStartTickHere()
{
    Song& song = songInfo;
    if (song.numerator < 1)
        return;
    double start = tickWithinReach(song.tick, song.numerator);
    double bar = start / song.numerator + 1.0;
    int typed = 0;
    if (takeTypedNumber(typed) && typed >= 1) {
        bar = typed;
        start = tickWithinReach(song.numerator * (bar - 1.0), song.numerator);
    }
    toggleSelectedLoopAt(bar);
    song.startTick = double(float(start));
}

// The selected chain's loop at the bar changes its selection; without Shift alone held
// the rest of the selection goes first.
void WindowTarno2::toggleSelectedLoopAt(double bar)
{
    FxChain* chain = looperView ? looperView->getSelectedChain() : nullptr;
    Loop* loop = chain && chain->track ? chain->track->loopAt(bar) : nullptr;
    if (!loop)
        return;
    if (QGuiApplication::keyboardModifiers() != Qt::ShiftModifier) {
        clearViewMarkerSelection();
        clearViewLoopSelection();
    }
    std::vector<Loop*>& selection = looperView->selectedLoops;
    loop->selected = !loop->selected;
    if (loop->selected)
        looperView->addToSelection(loop);
    else
        selection.erase(std::remove(selection.begin(), selection.end(), loop), selection.end());
    requestViewRepaint();
}

int WindowTarno2::preprocessSelectSectionMarker()
{
    int typed = 0;
    if (takeTypedNumber(typed) && typed >= 1 && typed <= int(sectionMarkers.size()))
        return typed - 1;
    return -1;
}
