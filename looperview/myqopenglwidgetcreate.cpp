// The looper view's commands that make loops and markers without the mouse: record and
// play loops at the song's start bar, goto markers over a loop and Jam markers at its
// start; and what the commands share: the typed-number prefix and the hand-over of a
// command that arrives on another thread to the GUI thread.

#include "looperview/myqopenglwidget.h"

#include "app/numberfunctions.h"
#include "app/textfunctions.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"
#include "model/undoaction.h"

#include <QLabel>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

constexpr LoopAddOptions addedHere{.sort = true, .lockEngine = true, .placeRow = true};
constexpr float shortestDefaultLength = 0.05f;
constexpr float longestDefaultLength = 200.0f;

QString newLoopId()
{
    return QString::fromStdString(makeUniqueId());
}

// The record loop of the track with the latest end at or before the bar (the first of
// equal ones); null when none.
Loop* recordLoopEndingBy(const Track* track, float bar)
{
    Loop* found = nullptr;
    for (Loop* loop : track->loops) {
        if (loop->isRecordLoop() && float(loop->loopEnd) <= bar && (!found || loop->loopEnd > found->loopEnd))
            found = loop;
    }
    return found;
}

Loop* firstSelectedRecordLoop(const Track* track)
{
    const auto found = std::find_if(track->loops.begin(), track->loops.end(),
                                    [](const Loop* loop) { return loop->isRecordLoop() && loop->selected; });
    return found != track->loops.end() ? *found : nullptr;
}

// The marker of the type standing at the bar (compared in single precision), or null.
EventMarker* markerAt(const Song* song, int type, double bar)
{
    const auto found = std::find_if(song->markers.begin(), song->markers.end(), [type, bar](const EventMarker* marker) {
        return marker->markerType == type && float(marker->markerBar) == float(bar);
    });
    return found != song->markers.end() ? *found : nullptr;
}

void removeMarkerWithUndo(Song* song, EventMarker* marker)
{
    song->undoList.pushMarkerAction(UndoAction::deleteMarker, marker, 0.0);
    song->removeMarker(marker, true);
}

} // namespace

// --- Shared by the commands ---

bool MyQOpenGLWidget::queuedForGuiThread(std::function<void()> call)
{
    if (QThread::currentThread() == thread())
        return false;
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    return true;
}

bool MyQOpenGLWidget::takeTypedNumber(float& number)
{
    const QString text = typedText;
    typedText.clear();
    showTypedText();
    if (!isNumberText(text.toStdString()))
        return false;
    const float value = text.toFloat();
    // Too large for a float: no number rather than an infinite length or bar.
    if (!std::isfinite(value))
        return false;
    number = value;
    return true;
}

void MyQOpenGLWidget::setTypedText(const QString& text)
{
    typedText = text;
    showTypedText();
}

bool MyQOpenGLWidget::canAddLoopHere() const
{
    return selectedChain && selectedChain->track && song && song->numerator != 0 && playPosition() >= 0.0;
}

float MyQOpenGLWidget::songStartBar() const
{
    return float(song->startTick / song->numerator + 1.0);
}

void MyQOpenGLWidget::showBarLengthStatus(const QString& prefix, float length)
{
    statusMessage = prefix + QString::number(length, 'g', 6) + QStringLiteral(" bar")
                    + (length >= 2.0f ? QStringLiteral("s") : QString());
    if (mainWindow)
        mainWindow->setStatusText(statusMessage);
}

// --- Loops at the song's start bar ---

void MyQOpenGLWidget::setDefaultBarLength()
{
    if (queuedForGuiThread([this] { setDefaultBarLength(); }))
        return;
    float length = 0.0f;
    if (!takeTypedNumber(length))
        return;
    if (length >= shortestDefaultLength && length <= longestDefaultLength)
        defaultBarLength = length;
    showBarLengthStatus(QStringLiteral("Default bar length set to "), defaultBarLength);
}

void MyQOpenGLWidget::addRecordLoopHere()
{
    if (queuedForGuiThread([this] { addRecordLoopHere(); }) || !canAddLoopHere())
        return;
    setDefaultBarLength();
    Track* track = selectedChain->track;
    float start = songStartBar();
    float end = start + defaultBarLength;
    // Back to back after the loops that start there; inside a loop there is no room. A loop
    // without length, or one too far from bar 1 to have any in a float, moves the start no
    // further: past as many as the track holds, there is no room.
    for (size_t passed = 0; !track->isRangeFree(start, end); ++passed) {
        const Loop* occupant = track->loopStartingAt(start);
        if (!occupant || passed == track->loops.size())
            return;
        start = float(occupant->loopEnd);
        end = start + defaultBarLength;
    }
    Loop* loop = track->addLoop(getUniqueRecordName(), newLoopId(), start, end, Loop::recordLoop, addedHere);
    if (loop)
        song->undoList.pushLoopAction(UndoAction::addLoop, loop, QString(), 0.0);
}

void MyQOpenGLWidget::addPlayLoopHere()
{
    if (queuedForGuiThread([this] { addPlayLoopHere(); }) || !canAddLoopHere())
        return;
    setDefaultBarLength();
    Track* track = selectedChain->track;
    float start = songStartBar();
    float end = start + defaultBarLength;
    Loop* candidate = nullptr;
    if (track->isRangeFree(start, end)) {
        candidate = recordLoopEndingBy(track, start);
    } else {
        // After the loop that starts at or holds the start: it is what the new loop plays on
        // (past as many as the track holds, as above, there is no room).
        for (size_t passed = 0;; ++passed) {
            Loop* occupant = track->loopStartingAt(start);
            if (!occupant)
                occupant = track->loopAt(start);
            if (!occupant || passed == track->loops.size())
                return;
            start = float(occupant->loopEnd);
            end = start + defaultBarLength;
            if (track->isRangeFree(start, end)) {
                candidate = occupant;
                break;
            }
        }
    }
    Loop* source = firstSelectedRecordLoop(track);
    if (!source && candidate) {
        if (candidate->isPlayLoop())
            source = song->context ? song->context->getLinkedRecordLoop(candidate) : candidate->linkedRecordLoop();
        else
            source = candidate->isRecordLoop() ? candidate : candidate->recordLink;
    }
    Loop* loop = track->addLoop(Loop::unlinkedPlayLoopName, newLoopId(), start, end, Loop::playLoop, addedHere);
    if (!loop)
        return;
    if (source) {
        loop->setRecordLink(source);
        loop->setName(source->loopName);
    }
    song->undoList.pushLoopAction(UndoAction::addLoop, loop, QString(), 0.0);
}

void MyQOpenGLWidget::addInfinityRecordLoopHere()
{
    if (queuedForGuiThread([this] { addInfinityRecordLoopHere(); }) || !canAddLoopHere())
        return;
    const float saved = defaultBarLength;
    defaultBarLength = longestDefaultLength;
    addRecordLoopHere();
    defaultBarLength = saved;
}

void MyQOpenGLWidget::addInfinityPlayLoopHere()
{
    if (queuedForGuiThread([this] { addInfinityPlayLoopHere(); }) || !canAddLoopHere())
        return;
    const float saved = defaultBarLength;
    defaultBarLength = longestDefaultLength;
    addPlayLoopHere();
    defaultBarLength = saved;
}

// --- Markers over loops ---

EventMarker* MyQOpenGLWidget::addGotoMarker(const QString& name, Loop* loop, int lockAudioProcess, int type)
{
    if (!loop || !song)
        return nullptr;
    auto* marker = new EventMarker(song, name, type, loop->loopEnd);
    marker->setDestinationBar(loop->loopStart);
    if (std::find(selectedLoops.begin(), selectedLoops.end(), loop) != selectedLoops.end()) {
        // The selection's span: from its earliest start, at its latest end.
        double first = loop->loopStart;
        double last = loop->loopEnd;
        for (const Loop* selected : selectedLoops) {
            first = std::min(first, selected->loopStart);
            last = std::max(last, selected->loopEnd);
        }
        marker->markerBar = last;
        marker->setDestinationBar(first);
    }
    song->insertMarkerSorted(marker, lockAudioProcess != 0);
    song->undoList.pushMarkerAction(UndoAction::addMarker, marker, 0.0);
    return marker;
}

void MyQOpenGLWidget::addOrRemoveGotoMarkerToLoop(Loop* loop)
{
    if (queuedForGuiThread([this, loop] { addOrRemoveGotoMarkerToLoop(loop); }) || !song)
        return;
    double spanStart = 0.0;
    double spanEnd = 0.0;
    if (loop) {
        spanStart = loop->loopStart;
        spanEnd = loop->loopEnd;
    } else if (selectedLoops.empty()) {
        hitTestLoops();
        loop = hoveredLoop;
        if (!loop)
            return;
        spanStart = loop->loopStart;
        spanEnd = loop->loopEnd;
    } else {
        loop = selectedLoops.front();
        spanStart = loop->loopStart;
        for (Loop* selected : selectedLoops) {
            spanStart = std::min(spanStart, selected->loopStart);
            if (selected->loopEnd > loop->loopEnd)
                loop = selected;
        }
        spanEnd = loop->loopEnd;
    }
    if (EventMarker* existing = markerAt(song, EventMarker::gotoMarker, spanEnd)) {
        removeMarkerWithUndo(song, existing);
        return;
    }
    float destination = 0.0f;
    bool typed = takeTypedNumber(destination);
    if (!typed && isNumberText(previousTypedText.toStdString())) {
        destination = previousTypedText.toFloat();
        typed = std::isfinite(destination);
        previousTypedText.clear();
    }
    EventMarker* marker = addGotoMarker(QStringLiteral("GoTo"), loop, 1, EventMarker::gotoMarker);
    if (marker)
        marker->setDestinationBar(typed && destination >= 0.25f ? double(destination) : spanStart);
}

void MyQOpenGLWidget::addOrRemoveOverdubJamMakerToLoop(Loop* loop)
{
    if (queuedForGuiThread([this, loop] { addOrRemoveOverdubJamMakerToLoop(loop); }) || !song || song->numerator == 0)
        return;
    hitTestLoops();
    if (!loop)
        loop = hoveredLoop ? hoveredLoop : (selectedLoops.size() == 1 ? selectedLoops.front() : nullptr);
    if (!loop)
        return;
    if (EventMarker* existing = markerAt(song, EventMarker::jamMarker, loop->loopStart)) {
        removeMarkerWithUndo(song, existing);
        return;
    }
    if (loop->startBeat < 0.0)
        return;
    auto* marker = new EventMarker(song, QStringLiteral("StartOrverDubJam"), EventMarker::jamMarker,
                                   loop->startBeat / song->numerator + 1.0);
    if (loop->track) {
        marker->trackName = loop->track->name();
        marker->jamChain = loop->chain();
    }
    // The Jam marker starts its loop in overdub and locks the record loops after it.
    marker->setValue2(1.0f);
    marker->setValue3(1.0f);
    marker->setColorMarker();
    marker->updateTicks();
    song->insertMarkerSorted(marker, true);
    song->undoList.pushMarkerAction(UndoAction::addMarker, marker, 0.0);
}
