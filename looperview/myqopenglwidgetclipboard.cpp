// The looper view's structural edits: copy, cut and paste through the view's clipboard,
// cutting a loop at the play head (and the variants that add a play loop or drop the
// rest), the Cut mode's cut, deleting, merging and erasing loops. The song model does the
// work; here is which loops and markers, in which order, with which undo records.

#include "looperview/myqopenglwidget.h"

#include "app/numberfunctions.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/track.h"
#include "model/undoaction.h"

#include <QLabel>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QString newLoopId()
{
    return QString::fromStdString(makeUniqueId());
}

bool isLocked(const Loop* loop)
{
    return loop->LockedState != 0;
}

} // namespace

// --- The clipboard ---

void MyQOpenGLWidget::clearClipboard()
{
    // Both lists own their copies, so this deletes them; no pointer into the clipboard may be kept
    // across it.
    copiedLoops.clear();
    copiedMarkers.clear();
    hasCopiedLoopsOrMarkers = false;
}

// Not a plain query: it empties the clipboard when the song is gone or has been reset since the
// copy. Paste calls it before it looks at the copies.
bool MyQOpenGLWidget::clipboardHasContent()
{
    // What was copied from a song that has since been closed is gone with it.
    if (!song || copiedSongResets != song->resetCount)
        clearClipboard();
    return !copiedLoops.empty() || !copiedMarkers.empty();
}

// The index of the track's chain in the view's chain list, or -1 without a track or when the chain
// is not in the list. The clipboard stores this index and not the track, so a paste can shift the
// loops to other tracks.
int MyQOpenGLWidget::trackPosition(const Track* track) const
{
    if (!track || !chains)
        return -1;
    const auto found = std::find(chains->begin(), chains->end(), track->chain);
    return found != chains->end() ? int(found - chains->begin()) : -1;
}

void MyQOpenGLWidget::copyLoopsAndMarkers(bool copyLink)
{
    // When queuedForGuiThread returns true, the call has been handed on to run again with the same
    // arguments, and this run must stop without touching the selection. The other edits here begin
    // the same way.
    if (queuedForGuiThread([=, this] { copyLoopsAndMarkers(copyLink); }) || !song)
        return;
    // The old content goes first, so copying with nothing selected leaves an empty clipboard.
    clearClipboard();
    copiedSongResets = song->resetCount;
    {
        const QMutexLocker buffers(&loopBufferMutex);
        for (const Loop* loop : selectedLoops) {
            // The copy must be of the same kind as its source, as an automation loop carries
            // curves. It is built without a track, since it belongs to the clipboard and not to
            // the song.
            std::unique_ptr<Loop> copy(loop->isAutomationLoop() ? new AutomationLoop(song, nullptr)
                                                                : new Loop(song, nullptr));
            copy->copyFrom(loop, {});
            // The link is kept as an id, because the record loop may be deleted before the paste
            // and a pointer would then dangle.
            const bool keepsLink = copyLink && !loop->isAutomationLoop() && loop->recordLink;
            copiedLoops.push_back(
                {std::move(copy), trackPosition(loop->track), keepsLink ? loop->recordLink->loopID : QString()});
        }
    }
    for (const EventMarker* marker : selectedMarkers)
        copiedMarkers.push_back(std::make_unique<EventMarker>(*marker));
    hasCopiedLoopsOrMarkers = !copiedLoops.empty() || !copiedMarkers.empty();
}

// Moves everything by one common offset, so the distances between the pasted loops and markers
// stay as copied. The anchor found here decides which copy lands on the target bar. A negative bar
// asks for the song's start bar instead.
void MyQOpenGLWidget::pasteLoopsAndMarkers(float bar)
{
    if (queuedForGuiThread([=, this] { pasteLoopsAndMarkers(bar); }) || !chains || !clipboardHasContent())
        return;
    // The copy on the lowest track, the earliest there; the earliest marker.
    const CopiedLoop* anchorLoop = nullptr;
    for (const CopiedLoop& copied : copiedLoops) {
        // A copy whose track was not in the view has no place relative to the others and cannot be
        // the anchor.
        if (copied.trackPosition < 0)
            continue;
        if (!anchorLoop || copied.trackPosition < anchorLoop->trackPosition
            || (copied.trackPosition == anchorLoop->trackPosition
                && copied.loop->loopStart < anchorLoop->loop->loopStart))
            anchorLoop = &copied;
    }
    const EventMarker* anchorMarker = nullptr;
    for (const std::unique_ptr<EventMarker>& marker : copiedMarkers) {
        if (!anchorMarker || marker->markerBar < anchorMarker->markerBar)
            anchorMarker = marker.get();
    }
    bool sectionPasted = false;
    bool loopsPasted = false;
    {
        // The engine mutex is taken before the buffer mutex. pasteLoopsAt and pasteMarkersAt both
        // assert that the engine mutex is held.
        const QMutexLocker engine(&engineMutex);
        const QMutexLocker buffers(&loopBufferMutex);
        const float target = bar >= 0.0f || song->numerator == 0 ? bar : songStartBar();
        double origin = anchorLoop ? anchorLoop->loop->loopStart : 0.0;
        // The earlier of anchor loop and anchor marker lands on the target. With the loop at bar
        // 5, the marker at 3 and target 9, the offset is 6: the marker goes to 9 and the loop to
        // 11. A loop on a lower track in the list may start before the anchor loop and then lands
        // before the target.
        if (anchorMarker && (!anchorLoop || anchorMarker->markerBar < origin))
            origin = anchorMarker->markerBar;
        const float offset = float(target - origin);
        // Loops need a selected chain to tell their track; markers are pasted without one.
        if (anchorLoop && selectedChain) {
            pasteLoopsAt(offset);
            loopsPasted = true;
        }
        if (!copiedMarkers.empty())
            sectionPasted = pasteMarkersAt(offset);
    }
    // The layout and the structure view are updated only after both locks have been released.
    if (loopsPasted)
        recountRowsAndRelayout();
    if (sectionPasted && mainWindow)
        mainWindow->updateSongStructureView(true);
}

// The topmost copied track goes to the selected chain and the others keep their distance from it.
// The caller makes sure that at least one copy has a track position; otherwise the anchor would
// stay at the largest int.
void MyQOpenGLWidget::pasteLoopsAt(float offset)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    int anchorPosition = std::numeric_limits<int>::max();
    for (const CopiedLoop& copied : copiedLoops) {
        if (copied.trackPosition >= 0)
            anchorPosition = std::min(anchorPosition, copied.trackPosition);
    }
    // With copies from positions 2 and 4 and the selected chain at 5, the shift is 3 and they go
    // to 5 and 7.
    const int shift = trackPosition(selectedChain->track) - anchorPosition;
    for (const CopiedLoop& copied : copiedLoops) {
        const int position = copied.trackPosition + shift;
        // Copies that would fall outside the chain list are left out; the rest are still pasted.
        if (copied.trackPosition < 0 || position < 0 || position >= int(chains->size()))
            continue;
        Track* track = (*chains)[size_t(position)]->track;
        if (!track)
            continue;
        const Loop* source = copied.loop.get();
        const double start = source->loopStart + offset;
        const double end = source->loopEnd + offset;
        Loop* loop = track->addLoop(getUniqueRecordName(), newLoopId(), start, end, source->loopType, {});
        if (!loop)
            continue;
        // A pasted record loop keeps the fresh name its track gave it.
        const QString name = loop->loopName;
        // The content is taken over but not the id, as the source may still be in the song and two
        // loops must not share one.
        loop->copyFrom(source, {.newId = true});
        if (loop->isRecordLoop())
            loop->setName(name);
        Loop* linked = copied.recordLinkId.isEmpty() || !song->context
                           ? nullptr
                           : song->context->findLoopByNameOrId(copied.recordLinkId);
        // The lookup also accepts names, so a loop that merely has this text as its name is
        // refused here.
        if (linked && linked->loopID == copied.recordLinkId)
            loop->setRecordLink(linked);
        // Set once more after copyFrom, so the pasted position stands whatever was copied.
        loop->setStartEnd(start, end, {});
        // Events hold song positions, not positions within the loop, and must move along. An
        // offset of 2 bars in a song with numerator 4 adds 2 to the bars and 8 to the beat.
        for (MidiEvent* event : loop->midiEvents) {
            event->bar += offset;
            event->captureBar += offset;
            event->beat += offset * float(song->numerator);
            // Quantized after the shift, so it works from the event's new position.
            loop->quantizeEvent(event, false);
        }
        loop->assignDisplayRow(false);
        song->undoList.pushLoopAction(UndoAction::addLoop, loop, QString(), 0.0);
        track->resetNoteRange();
    }
    // Relinking runs once, after the last loop is in place.
    if (song->context)
        song->context->relinkPlayLoops(false, true);
    if (mainWindow)
        mainWindow->resolveNamedChainSends(mainWindow->songChains);
}

// Returns whether a section was among the pasted markers, on which the caller updates the
// structure view. The new markers are handed to the song, while the clipboard keeps its copies for
// another paste.
bool MyQOpenGLWidget::pasteMarkersAt(float offset)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    bool sectionPasted = false;
    for (const std::unique_ptr<EventMarker>& copied : copiedMarkers) {
        auto* marker = new EventMarker(song, copied->markerName, copied->markerType, copied->markerBar);
        marker->assignFrom(copied.get(), {.newId = true});
        marker->markerBar += offset;
        // The marker's destination moves by the same offset: a marker at bar 3 leading to 7,
        // pasted 4 bars on, stands at 7 and leads to 11.
        marker->setDestinationBar(marker->value1 + offset);
        // The copies come from selected markers, but the pasted ones are not entered in
        // selectedMarkers, so the flag must not say otherwise.
        marker->selected = false;
        // A section that came from the lyrics becomes a section of its own.
        if (marker->markerType == EventMarker::lyricsLineMarker) {
            marker->markerType = EventMarker::sectionMarker;
            marker->setColorMarker();
        }
        if (marker->markerType == EventMarker::scriptMarker
            || marker->markerType == EventMarker::temporaryScriptMarker) {
            // The copied key is cleared before attachScript, so the new marker does not attach
            // with the key of its source.
            marker->scriptKey.clear();
            marker->attachScript();
        }
        // Tested after the conversion above, so a former lyrics line counts as a section.
        sectionPasted = sectionPasted || marker->markerType == EventMarker::sectionMarker;
        song->insertMarkerSorted(marker, false);
        song->undoList.pushMarkerAction(UndoAction::addMarker, marker, 0.0);
    }
    return sectionPasted;
}

// Row counts come before the layout, which follows them. The chain list must exist: both callers
// test it first.
void MyQOpenGLWidget::recountRowsAndRelayout()
{
    for (FxChain* chain : *chains) {
        if (chain->track)
            chain->track->updateRowCount(false);
    }
    relayoutTracks();
    repaintRequested = true;
}

// --- Cut and delete ---

bool MyQOpenGLWidget::removeSelectedAutomationPoints()
{
    AutomationLoop* loop = getEditingLoop();
    AutomationCurve* curve = getEditingCurve();
    if (!loop || loop != hoveredLoop || !curve)
        return false;
    // Recorded before the trim, while the curve still has the points.
    song->undoList.pushLoopAction(UndoAction::curveChange, loop, QString(), 0.0);
    loop->trimCurvesForCut(curve);
    return true;
}

void MyQOpenGLWidget::cutLoopsAndMarkers()
{
    if (queuedForGuiThread([this] { cutLoopsAndMarkers(); }) || !song)
        return;
    // Copying comes first because deleting empties the selection.
    copyLoopsAndMarkers(false);
    if (!removeSelectedAutomationPoints())
        deleteLoopsAndMarkersPressed(true, true, true, 0);
}

void MyQOpenGLWidget::deletePressed()
{
    if (queuedForGuiThread([this] { deletePressed(); }) || !song)
        return;
    if (!removeSelectedAutomationPoints())
        deleteLoopsAndMarkersPressed(true, true, true, 0);
}

// A markerType of 0 deletes markers of all types, except that lyrics lines are only deselected;
// another value limits it to that type, and the others stay selected.
void MyQOpenGLWidget::deleteLoopsAndMarkersPressed(bool doDeleteLoops, bool doDeleteMarkers, bool onlySelected,
                                                   int markerType)
{
    if (queuedForGuiThread(
            [=, this] { deleteLoopsAndMarkersPressed(doDeleteLoops, doDeleteMarkers, onlySelected, markerType); })
        || !song)
        return;
    if (!onlySelected)
        selectAllBeside(doDeleteLoops, doDeleteMarkers, 0.5f, true);
    bool loopsRemoved = false;
    if (doDeleteLoops) {
        // The view's pointers are dropped before the loops go, or they would lead to removed
        // loops.
        currentLoop = hoveredLoop = nullptr;
        hoveredChain = nullptr;
        // The list is taken out of the view first, so the removal walks a list of its own that
        // nothing else changes.
        const std::vector<Loop*> removed = std::move(selectedLoops);
        selectedLoops.clear();
        for (auto loop = removed.rbegin(); loop != removed.rend(); ++loop) {
            (*loop)->selected = false;
            // A loop without a track cannot be removed through one; it only leaves the selection.
            if ((*loop)->track) {
                (*loop)->track->removeLoopWithUndo(*loop, true);
                loopsRemoved = true;
            }
        }
    }
    if (doDeleteMarkers) {
        currentMarker = hoveredMarker = nullptr;
        // Out of the list before any goes: a deleted marker leaves the selection itself.
        const std::vector<EventMarker*> chosen = std::move(selectedMarkers);
        selectedMarkers.clear();
        std::vector<EventMarker*> kept;
        for (EventMarker* marker : chosen) {
            if (markerType != 0 && marker->markerType != markerType) {
                kept.push_back(marker);
            } else if (marker->markerType == EventMarker::lyricsLineMarker) {
                // Lyrics sections belong to the lyrics: they only leave the selection.
                marker->selected = false;
            } else {
                // The undo record needs the marker, so it is pushed before the marker is removed.
                song->undoList.pushMarkerAction(UndoAction::deleteMarker, marker, 0.0);
                song->removeMarker(marker, true);
            }
        }
        selectedMarkers = kept;
    }
    if (loopsRemoved && chains)
        recountRowsAndRelayout();
    if (mainWindow)
        mainWindow->updateSongStructureView(true);
}

// A typed number of 0 or less turns rounding off, stored as 0. With nothing typed the previous
// setting stays.
void MyQOpenGLWidget::takeCutQuantization()
{
    float typed = 0.0f;
    if (!takeTypedNumber(typed))
        return;
    cutQuantization = typed > 0.0f ? typed : 0.0f;
    showBarLengthStatus(QStringLiteral("Default bar quantization set to "), cutQuantization);
}

// Cuts the loop on the selected chain and returns the second part, or null if nothing was cut.
// oldLoop is set as soon as a loop is found, so it can be set while the result is null; callers
// that use both must check both.
Loop* MyQOpenGLWidget::cutHere(Loop*& oldLoop, bool atSongStart)
{
    oldLoop = nullptr;
    takeCutQuantization();
    // The numerator divides the position below, so 0 stops here. A typed quantization has been
    // taken over by then.
    if (!song || song->numerator == 0)
        return nullptr;
    const double position = atSongStart ? song->startTick : playPosition();
    // Bars count from 1: with numerator 4, position 10 gives 10 / 4 + 1 = 3.5.
    const float cutBar = float(position / song->numerator + 1.0);
    if (typedTextLabel)
        typedTextLabel->setText(QStringLiteral("Cutting at ") + QString::number(cutBar, 'g', 6) + QStringLiteral(" (Q:")
                                + QString::number(cutQuantization, 'g', 6) + QStringLiteral(")"));
    Loop* loop = findLoopAtPosition(selectedChain, 0, position);
    if (!loop || !loop->track)
        return nullptr;
    oldLoop = loop;
    const float q = cutQuantization;
    // Rounds to the nearest multiple of q, with halves going up. For q = 0.5, bar 3.6 gives
    // floor(3.85 / 0.5) = 7 and so 3.5, while 3.75 gives 8 and so 4. The loop was looked up at the
    // unrounded position.
    const double bar = q > 0.0f ? std::floor((cutBar + q / 2.0f) / q) * q : cutBar;
    // A cut changes the curves as well, so their state is recorded before it.
    if (loop->isAutomationLoop())
        song->undoList.pushLoopAction(UndoAction::curveChange, loop, QString(), 0.0);
    Loop* second = loop->track->cutLoopAt(loop, bar, getUniqueRecordName(), true);
    // This record names both parts and can only be pushed once the second exists.
    if (second)
        song->undoList.pushLoopPairAction(UndoAction::cutLoop, loop, second, second->loopName, 0.0);
    return second;
}

void MyQOpenGLWidget::cutHere()
{
    if (queuedForGuiThread([this] { cutHere(); }))
        return;
    Loop* oldLoop = nullptr;
    cutHere(oldLoop, false);
}

Loop* MyQOpenGLWidget::cutAtSongStart()
{
    // A call that was queued returns null although the cut will still be made; only a direct call
    // yields the second part.
    if (queuedForGuiThread([this] { cutAtSongStart(); }))
        return nullptr;
    Loop* oldLoop = nullptr;
    return cutHere(oldLoop, true);
}

// Adds a play loop over the given bars that plays the source. It starts under the unlinked name
// and takes the source's name once linked; the undo record comes last and sees the finished loop.
void MyQOpenGLWidget::addLinkedPlayLoop(Track* track, double start, double end, Loop* source)
{
    Loop* play = track->addLoop(Loop::unlinkedPlayLoopName, newLoopId(), start, end, Loop::playLoop,
                                {.sort = true, .lockEngine = true, .placeRow = true});
    if (!play)
        return;
    play->setRecordLink(source);
    play->setName(source->loopName);
    song->undoList.pushLoopAction(UndoAction::addLoop, play, QString(), 0.0);
}

void MyQOpenGLWidget::cutHereAddPlay()
{
    if (queuedForGuiThread([this] { cutHereAddPlay(); }))
        return;
    Loop* first = nullptr;
    Loop* second = cutHere(first, false);
    // The play loop covers the span of the second part but is linked to the first, and the second
    // part stays.
    if (first && second && second->isRecordLoop())
        addLinkedPlayLoop(first->track, second->loopStart, second->loopEnd, first);
}

void MyQOpenGLWidget::cutHereRemoveNext()
{
    if (queuedForGuiThread([this] { cutHereRemoveNext(); }))
        return;
    Loop* first = nullptr;
    if (Loop* second = cutHere(first, false))
        second->track->removeLoopWithUndo(second, true);
}

void MyQOpenGLWidget::cutHereRemoveNextRecordAddPlay()
{
    if (queuedForGuiThread([this] { cutHereRemoveNextRecordAddPlay(); }))
        return;
    Loop* first = nullptr;
    Loop* second = cutHere(first, false);
    // The cut has already been made here: with a play loop in front, only the cut remains.
    if (!first || first->isPlayLoop() || !second)
        return;
    // Read before the removal, after which the second part must no longer be used.
    const float start = float(second->loopStart);
    const float end = float(second->loopEnd);
    second->track->removeLoopWithUndo(second, true);
    addLinkedPlayLoop(first->track, start, end, first);
}

void MyQOpenGLWidget::setCutQuantization()
{
    if (!queuedForGuiThread([this] { setCutQuantization(); }))
        takeCutQuantization();
}

void MyQOpenGLWidget::cutHoveredLoopAt(double bar, bool keepPlayback)
{
    Loop* loop = hoveredLoop;
    if (!loop || !song || !selectedChain || !selectedChain->track)
        return;
    // A record loop's second part needs a name of its own; other kinds go on under the same name.
    const QString name = loop->isRecordLoop() ? getUniqueRecordName() : loop->loopName;
    // Grouped, so that one undo takes back the curve change together with the cut.
    song->undoList.beginGroup();
    if (loop->isAutomationLoop())
        song->undoList.pushLoopAction(UndoAction::curveChange, loop, QString(), 0.0);
    if (Loop* second = selectedChain->track->cutLoopAt(loop, bar, name, true)) {
        second->playbackSpeed = loop->playbackSpeed;
        // Only a play loop with a linked record loop has material to continue; in other cases the
        // second part keeps the offset the cut gave it.
        const Loop* record =
            keepPlayback && loop->isPlayLoop() && song->context ? song->context->getLinkedRecordLoop(loop) : nullptr;
        if (record && record->lengthBars > 0.0) {
            // The second part goes on with the material the first part would have played there.
            const double speed = std::fabs(loop->playbackSpeed);
            const double span = record->lengthBars * speed;
            // How far into the record loop the first part had come. With 4 recorded bars, speed 1,
            // a start at bar 1 and a cut at 6, it is 5 mod 4 = 1. fmod keeps the sign of its first
            // argument, so a negative result is moved up by one span.
            double distance = std::fmod((bar - loop->loopStart) * speed, span);
            if (distance < 0.0)
                distance += span;
            // Backwards the same distance is counted from the end: 4 - 1 = 3 in that example. The
            // first part's own offset is added, since it did not have to begin at the start of the
            // material.
            second->setOffsetBar((loop->playbackSpeed < 0.0 ? record->lengthBars - distance : distance)
                                 + loop->offsetBar);
        }
        song->undoList.pushLoopPairAction(UndoAction::cutLoop, loop, second, second->loopName, 0.0);
    }
    song->undoList.endGroup();
}

// --- Merge and erase ---

void MyQOpenGLWidget::mergeSelectedLoops()
{
    if (queuedForGuiThread([this] { mergeSelectedLoops(); }) || !song || selectedLoops.size() != 2)
        return;
    Loop* first = selectedLoops[0];
    Loop* second = selectedLoops[1];
    // The earlier one first; on equal starts the one selected last.
    if (second->loopStart <= first->loopStart)
        std::swap(first, second);
    if (!first->track || !second->track) {
        clearLoopSelection();
        return;
    }
    // Compared as floats, so that a tiny difference left by double arithmetic does not make
    // adjoining loops count as separate.
    if (first->track == second->track && float(first->loopEnd) == float(second->loopStart)
        && first->loopType == second->loopType) {
        // The record reads the second loop and its name, so it must come before the merge deletes
        // it.
        song->undoList.pushLoopPairAction(UndoAction::mergeLoops, first, second, second->loopName, 0.0);
        // The merge deletes the second loop, which the view then forgets.
        clearLoopSelection();
        first->track->mergeLoops(first, second, true);
        return;
    }
    messageNotice(QStringLiteral("Merging failed"),
                  QStringLiteral("Can only merge two consecutive loops of same type!"));
}

// A jam loop takes precedence: while the song has one, the selected loops are not touched, and it
// is cleared without a question if it is on the selected chain's track.
void MyQOpenGLWidget::clearSelectedLoopsOrActiveJamLoop(bool doNotAskForPermission)
{
    if (queuedForGuiThread([=, this] { clearSelectedLoopsOrActiveJamLoop(doNotAskForPermission); }) || !song)
        return;
    if (Loop* jamLoop = song->loopUsedForJam) {
        if (selectedChain && jamLoop->track == selectedChain->track) {
            const QMutexLocker engine(&engineMutex);
            // Held notes are released while the loop still has its data.
            jamLoop->releaseHeldNotes();
            jamLoop->clearData({});
        }
        return;
    }
    if (selectedLoops.empty())
        return;
    const bool anyLocked = std::any_of(selectedLoops.begin(), selectedLoops.end(), isLocked);
    // A single locked loop ends the command. In a larger selection the locked ones do not stop the
    // others, and the warning at the end tells of them.
    if (anyLocked && selectedLoops.size() == 1) {
        messageNotice(QStringLiteral("Message"),
                      QStringLiteral("This loop is locked, please unlock it before erasing its data"));
        return;
    }
    if (!doNotAskForPermission
        && !yesNoQuestion(
            QStringLiteral("Message"),
            QStringLiteral("Are you sure you want to erase Audio and MIDI data? This can not be undone!")))
        return;
    {
        // Locked only after the question has been answered; holding the engine mutex while the
        // dialog is open would stall the engine.
        const QMutexLocker engine(&engineMutex);
        for (Loop* loop : selectedLoops) {
            loop->releaseHeldNotes();
            loop->clearData({});
        }
    }
    if (anyLocked)
        messageNotice(QStringLiteral("Warning"),
                      QStringLiteral("At least one loop was locked; not all data might have been erased!"));
}
