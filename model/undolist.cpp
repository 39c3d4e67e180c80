/*
 * Records edits of loops and markers and takes them back or repeats them. The push methods append
 * a record; cursor stands behind the last record in effect, so undo steps back and hands that
 * record to revert, while redo hands the record at cursor to reapply and steps on. Both then run
 * on through neighbouring records of the same group or of nearly the same time. A removed loop
 * changes owner between track and record, whereas a marker is rebuilt from a kept copy, and the
 * records with its id are then pointed at the object put back.
 */
#include "model/undolist.h"

#include "app/messagelog.h"
#include "app/timebase.h"
#include "engine/fxchain.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/heldbackrecording.h"
#include "model/loop.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/songcontext.h"
#include "model/track.h"
#include "model/undoaction.h"

#include <QGuiApplication>
#include <QMutexLocker>

#include <algorithm>
#include <optional>

namespace {

// Stands in recordLoopId for a loop that plays no other. relinkPlayLoop looks it up like an id,
// and finding nothing unlinks the play loop.
const QString brokenLink = QStringLiteral("broken link");
// Ungrouped records less than this apart are undone together, such as those of 1000 and 1150 ms.
constexpr double undoChainMs = 200.0;
// Redo joins much closer records: 1000 and 1003 ms go together, while 1000 and 1150 ms take two
// redos.
constexpr double redoChainMs = 5.0;

// The live loop of a record, looked up by id on its track.
Loop* findRecordLoop(UndoAction& record, const QString& id)
{
    return record.track ? record.track->findLoopById(id) : nullptr;
}

// Overwrites record.loop even with null, so that no pointer to a loop since removed stays behind.
Loop* resolveLoop(UndoAction& record)
{
    record.loop = findRecordLoop(record, record.id);
    return record.loop;
}

// A play loop plays the loop with that id again and takes its name ("Play loop" without).
void relinkPlayLoop(const SongContext* context, Loop* loop, const QString& recordLoopId)
{
    // Lets callers pass whatever the lookup gave them: null and loops of other types are left as
    // they are.
    if (!loop || !loop->isPlayLoop())
        return;
    Loop* recordLoop = context ? context->findLoopByNameOrId(recordLoopId) : nullptr;
    loop->setRecordLink(recordLoop);
    if (!recordLoop || recordLoop->loopName.isEmpty())
        loop->loopName = Loop::unlinkedPlayLoopName;
}

// A copy of a loop for a record to keep: with its audio, MIDI or curves, its id and its
// track reference, but outside the track and without scripts.
Loop* keepCopyOf(Loop* loop)
{
    // exchangeWithKeptCopy casts the kept copy to AutomationLoop, so the copy of an automation
    // loop has to be created as one.
    Loop* copy = loop->isAutomationLoop() ? new AutomationLoop(loop->song, nullptr) : new Loop(loop->song, nullptr);
    copy->copyFrom(loop, {.lock = true, .copyTrack = true, .copyLink = true});
    return copy;
}

// The caller owns the copy and hands it to keptMarker, which the record deletes.
EventMarker* keepCopyOf(const EventMarker* marker)
{
    auto* copy = new EventMarker(*marker);
    copy->assignFrom(marker, {});
    return copy;
}

// Play loops whose played loop is this one, on every song chain.
QStringList playLoopsPlaying(const SongContext* context, const Loop* loop)
{
    // Ids rather than pointers, so that a play loop deleted and put back in the meantime is still
    // found.
    QStringList ids;
    if (!context)
        return ids;
    for (const FxChain* chain : context->songChains) {
        for (const Loop* other : chain->track->loops) {
            if (other->isPlayLoop() && context->getLinkedRecordLoop(other) == loop)
                ids.append(other->loopID);
        }
    }
    return ids;
}

// Searches the song's chains instead of the record's track, because a play loop may sit on another
// track than the loop it plays.
Loop* findSongLoopById(const SongContext* context, const QString& id)
{
    if (!context)
        return nullptr;
    for (const FxChain* chain : context->songChains) {
        if (Loop* loop = chain->track->findLoopById(id))
            return loop;
    }
    return nullptr;
}

bool isScriptMarkerType(int type)
{
    return type == EventMarker::scriptMarker || type == EventMarker::temporaryScriptMarker;
}

// Puts a kept marker back into the song at the bar, with all its properties: its free
// name is found on a copy of the list, and it goes into the list in a hold of its own.
EventMarker* restoreMarker(UndoAction& record, double bar)
{
    const EventMarker& kept = *record.keptMarker;
    // The callback gives the new marker the kept properties. A script marker's key is cleared
    // after that, so none is carried over from the removed marker, and attachScript follows once
    // addMarker has returned.
    EventMarker* restored =
        record.song->addMarker(kept.markerName, kept.markerType, bar, true, [&kept](EventMarker& marker) {
            marker.assignFrom(&kept, {});
            if (isScriptMarkerType(marker.markerType))
                marker.scriptKey.clear();
        });
    if (restored && isScriptMarkerType(restored->markerType))
        restored->attachScript();
    return restored;
}

// The record's marker, looked up on a copy of the song's list with no lock held: only
// this thread puts markers into the list or takes them out (20 000 ids compared held the
// lock 0.35 ms).
EventMarker* findRecordMarker(const UndoAction& record)
{
    if (!record.song)
        return nullptr;
    const std::vector<EventMarker*> listed = record.song->copyOfMarkerList();
    const auto found = std::find_if(listed.begin(), listed.end(),
                                    [&record](const EventMarker* marker) { return marker->id == record.id; });
    return found == listed.end() ? nullptr : *found;
}

// The caller holds engineMutex. updateTicks has to follow the new bar, and a destination below 1
// is raised to it: 0.0 is stored as 1.0.
void setMarkerBarAndDestination(EventMarker* marker, double bar, double destination)
{
    marker->markerBar = bar;
    marker->value1 = std::max(destination, 1.0);
    marker->updateTicks();
    marker->setColorMarker();
}

// The record's marker takes the bar and destination; the engine's look-ahead relies on
// the order, so it is sorted in again (aside, after the hold).
void moveMarkerOfRecord(const UndoAction& record, double bar, double destination)
{
    EventMarker* marker = findRecordMarker(record);
    if (!marker)
        return;
    {
        const QMutexLocker locker(&engineMutex);
        setMarkerBarAndDestination(marker, bar, destination);
        marker->refreshTag = true;
    }
    // No marker is passed, since this one is in the list already and the list just needs sorting
    // again.
    record.song->insertMarkerSorted(nullptr, true);
}

} // namespace

// cursor is initialised from records, so records has to be declared before it in the class. An
// empty history can neither undo nor redo.
UndoList::UndoList(Song* song)
    : song(song)
    , cursor(records.end())
{
}

SongContext* UndoList::context() const
{
    // May be null; the helpers above that take a context accept that and find nothing.
    return song ? song->context : nullptr;
}

// UndoAction is a complete type here, which destroying the owned records requires.
UndoList::~UndoList() = default;

bool UndoList::canUndo() const
{
    return !records.empty() && cursor != records.begin();
}

bool UndoList::canRedo() const
{
    return cursor != records.end();
}

// Expects a move to have been made already: the bounds before it come from the origin bars, those
// after it from the loop. A loop moved from bars 4 to 8 to bars 6 to 10 is recorded as saved 4 and
// 8, new 6 and 10.
void UndoList::fillLoopRecord(UndoAction& record, int kind, Loop* loop, const QString& text, double time)
{
    record.kind = kind;
    record.savedStart = loop->originStartBar;
    record.savedEnd = loop->originEndBar;
    record.start = loop->loopStart;
    record.end = loop->loopEnd;
    record.id = loop->loopID;
    record.text = text;
    record.group = groupId;
    // Records that a caller pushes with the same time lie 0 ms apart, so undo and redo take them
    // together.
    record.time = time > 0.0 ? time : clockNowMsPrecise();
    record.recordLoopId = loop->isPlayLoop() && loop->recordLink ? loop->recordLink->loopID : brokenLink;
    record.track = loop->track;
}

void UndoList::pushLoopAction(int kind, Loop* loop, const QString& text, double time)
{
    if (!loop)
        return;
    auto record = std::make_unique<UndoAction>();
    fillLoopRecord(*record, kind, loop, text, time);
    switch (kind) {
    case UndoAction::deleteLoop:
        // The record takes the loop itself, not a copy, and deletes it unless an undo puts it
        // back. The caller must not delete it.
        record->keptLoop = loop;
        // The play loops must still be linked to the loop at this point, or none is found to be
        // linked again by the undo.
        record->linkedPlayLoopIds = playLoopsPlaying(context(), loop);
        break;
    case UndoAction::audioChange:
    case UndoAction::curveChange:
        // Copies the loop as it is now, so this call has to come before the change. A caller that
        // took its copy earlier uses pushLoopChange.
        pushLoopChange(kind, loop, copyForUndo(loop), time);
        return;
    case UndoAction::cutLoop:
        record->loop = loop;
        logMessage(QStringLiteral("Problem: Should not reach this case!"));
        break;
    default:
        record->loop = loop;
        break;
    }
    push(std::move(record));
}

std::unique_ptr<Loop> UndoList::copyForUndo(Loop* loop)
{
    return std::unique_ptr<Loop>(loop ? keepCopyOf(loop) : nullptr);
}

// before is the loop's state ahead of the edit, and the record becomes its owner. If either loop
// is null nothing is recorded, and before is freed on return.
void UndoList::pushLoopChange(int kind, Loop* loop, std::unique_ptr<Loop> before, double time)
{
    if (!loop || !before)
        return;
    auto record = std::make_unique<UndoAction>();
    fillLoopRecord(*record, kind, loop, QString(), time);
    record->loop = loop;
    record->keptLoop = before.release();
    push(std::move(record));
}

void UndoList::pushLoopPairAction(int kind, Loop* first, Loop* second, const QString& name, double time)
{
    if (!first || !second)
        return;
    auto record = std::make_unique<UndoAction>();
    record->kind = kind;
    record->loop = first;
    record->id = first->loopID;
    record->secondLoop = second;
    record->secondId = second->loopID;
    // At this moment the first loop has to end where the two meet, because reapplyCut cuts there
    // again. Loops on bars 1 to 5 and 5 to 9 give 5.
    record->cutBar = first->loopEnd;
    record->newName = name;
    record->track = first->track;
    record->group = groupId;
    record->time = time > 0.0 ? time : clockNowMsPrecise();
    record->keptLoop = keepCopyOf(second);
    push(std::move(record));
}

void UndoList::pushMarkerAction(int kind, EventMarker* marker, double time)
{
    if (!marker || !isUndoableMarkerType(marker->markerType))
        return;
    // Of the edits to a lyrics line, modifying is recorded, but adding or deleting is not.
    if (marker->markerType == EventMarker::lyricsLineMarker && kind != UndoAction::modifyMarker)
        return;
    auto record = std::make_unique<UndoAction>();
    record->kind = kind;
    record->song = marker->song;
    record->id = marker->id;
    record->savedStart = marker->savedBar;
    record->savedEnd = marker->savedDestination;
    record->start = marker->markerBar;
    record->end = marker->destinationBar;
    record->group = groupId;
    record->time = time > 0.0 ? time : clockNowMsPrecise();
    if (kind == UndoAction::deleteMarker) {
        // Cleared before the copy is made, so that the marker comes back unselected.
        marker->selected = false;
        record->keptMarker = keepCopyOf(marker);
    } else {
        record->marker = marker;
    }
    push(std::move(record));
}

void UndoList::push(std::unique_ptr<UndoAction> record)
{
    // A new edit drops the undone records together with the loops and markers they own. After A, B
    // and C with C undone, pushing D leaves A, B and D.
    records.erase(cursor, records.end());
    records.push_back(std::move(record));
    // cursor may have stood on a record just erased, so it has to be set anew.
    cursor = records.end();
}

// Groups nest: an inner one joins the outer one's number, and the number lasts until the outermost
// endGroup. 0 means no group.
void UndoList::beginGroup()
{
    ++groupDepth;
    if (groupId == 0)
        groupId = nextGroupId++;
}

void UndoList::endGroup()
{
    // A surplus endGroup is ignored, so the depth does not go below zero.
    if (groupDepth <= 0)
        return;
    if (--groupDepth == 0)
        groupId = 0;
}

// Without an application object the key counts as not held.
bool UndoList::shiftHeld()
{
    return qGuiApp && QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
}

bool UndoList::undo(UndoOptions options)
{
    if (!canUndo())
        return false;
    // Leaves cursor on the record being undone, which is thereby the next one for redo.
    --cursor;
    UndoAction& record = **cursor;
    // changed tells whether the loop rows need computing anew, not whether the undo worked: marker
    // records and audio changes give false.
    bool changed = revert(record);
    if (song)
        song->noteChange();
    // Take ungrouped records at 1000, 1150 and 1400 ms. The first undo takes back the last alone,
    // its gap being 250 ms; the second takes back 1150 and, with a gap of 150 ms, goes on to 1000.
    const double previousTime = cursor != records.begin() ? (*std::prev(cursor))->time : 0.0;
    const bool sameGroupBefore =
        record.group != 0 && cursor != records.begin() && (*std::prev(cursor))->group == record.group;
    // The nested call stands left of the || so that it runs even when changed is already true. A
    // group is undone whole whatever the time or Shift; Shift and noTimeChain stop the time chain
    // alone.
    if (sameGroupBefore)
        changed = undo({.noTimeChain = options.noTimeChain}) || changed;
    else if (!options.noTimeChain && !shiftHeld() && record.time > 1.0 && record.time - previousTime < undoChainMs)
        changed = undo({}) || changed;
    if (options.refreshView && changed && context())
        context()->computeAllverticalSlots();
    return changed;
}

bool UndoList::redo(UndoOptions options)
{
    if (!canRedo())
        return false;
    UndoAction& record = **cursor;
    bool changed = reapply(record);
    if (song)
        song->noteChange();
    // Moves on after reapply, so the comparison below looks at the next record to redo.
    ++cursor;
    // Behind the last record the time is 0, and a nested redo then returns at once because canRedo
    // is false.
    const double nextTime = cursor != records.end() ? (*cursor)->time : 0.0;
    const bool sameGroupNext = record.group != 0 && cursor != records.end() && (*cursor)->group == record.group;
    if (sameGroupNext)
        changed = redo({.noTimeChain = options.noTimeChain}) || changed;
    else if (!options.noTimeChain && !shiftHeld() && record.time > 1.0 && nextTime - record.time < redoChainMs)
        changed = redo({}) || changed;
    if (options.refreshView && changed && context())
        context()->computeAllverticalSlots();
    return changed;
}

// Drops the track's loop records with the loops they keep, so that none refers to a deleted track.
// Marker records have a null track and stay, which requires track not to be null.
void UndoList::removeTrack(Track* track)
{
    for (auto it = records.begin(); it != records.end();) {
        if ((*it)->track != track) {
            ++it;
            continue;
        }
        // Asked before the erase, which makes the iterator unusable. A cursor on an erased record
        // moves to the one after it, keeping done and undone records apart.
        const bool atCursor = it == cursor;
        it = records.erase(it);
        if (atCursor)
            cursor = it;
    }
}

// Matches the record's main id. The second loop of a cut or merge is looked up by secondId when it
// is needed.
void UndoList::setLoopOfRecordsWithId(const QString& id, Loop* loop)
{
    for (auto& record : records) {
        if (record->id == id)
            record->loop = loop;
    }
}

void UndoList::setMarkerOfRecordsWithId(const QString& id, EventMarker* marker)
{
    for (auto& record : records) {
        // The test for a song skips loop records, whose song is null.
        if (record->id == id && record->song)
            record->marker = marker;
    }
}

// A cut is undone by merging and a merge by cutting; reapply has the two the other way round.
// Adding, deleting and relinking a loop run in revertInPlace, in one hold of the engine and
// buffers.
bool UndoList::revert(UndoAction& record)
{
    switch (record.kind) {
    case UndoAction::audioChange:
    case UndoAction::curveChange:
        return exchangeWithKeptCopy(record);
    case UndoAction::moveLoop:
        return moveLoopOfRecord(record, record.savedStart, record.savedEnd, false);
    case UndoAction::cutLoop:
        return reapplyMerge(record);
    case UndoAction::mergeLoops:
        return reapplyCut(record);
    // The marker records take brief holds of their own: what walks the song's markers
    // (the record's marker by id, a free name) runs on a copy before them.
    case UndoAction::addMarker:
        takeMarkerOut(record);
        return false;
    case UndoAction::deleteMarker:
        // The restored marker is a new object, so the records with its id are pointed at it.
        // keptMarker stays in the record for later rounds.
        if (record.song && record.keptMarker)
            setMarkerOfRecordsWithId(record.id, restoreMarker(record, record.savedStart));
        return false;
    case UndoAction::modifyMarker:
        moveMarkerOfRecord(record, record.savedStart, record.savedEnd);
        return false;
    default: {
        const LockEngineAndBuffers hold(true);
        return revertInPlace(record);
    }
    }
}

bool UndoList::reapply(UndoAction& record)
{
    switch (record.kind) {
    case UndoAction::audioChange:
    case UndoAction::curveChange:
        return exchangeWithKeptCopy(record);
    case UndoAction::moveLoop:
        return moveLoopOfRecord(record, record.start, record.end, true);
    case UndoAction::cutLoop:
        return reapplyCut(record);
    case UndoAction::mergeLoops:
        return reapplyMerge(record);
    case UndoAction::addMarker:
        // The bar comes from the copy that takeMarkerOut refreshed at the undo, not from the
        // record's bounds.
        if (record.song && record.keptMarker)
            setMarkerOfRecordsWithId(record.id, restoreMarker(record, record.keptMarker->markerBar));
        return false;
    case UndoAction::deleteMarker:
        takeMarkerOut(record);
        return false;
    case UndoAction::modifyMarker:
        moveMarkerOfRecord(record, record.start, record.end);
        return false;
    default: {
        const LockEngineAndBuffers hold(true);
        return reapplyInPlace(record);
    }
    }
}

// A moved loop's bounds and events: the buffer for the bounds and the moved, quantized
// events are built aside and swapped in in one hold. Notes recorded meanwhile make the
// events be built again, with the recording held back after the first time.
bool UndoList::moveLoopOfRecord(UndoAction& record, double start, double end, bool redoing)
{
    Loop* loop = resolveLoop(record);
    if (!loop)
        return false;
    // For a loop moved from bar 4 to bar 6 the events shift by 2 on redo and by -2 on undo.
    const double shift = redoing ? record.start - record.savedStart : record.savedStart - record.start;
    const LoopBoundsOptions bounds{.resize = true, .lockEngine = true, .continuity = true};
    Loop::ResizedAudio audio = loop->prepareStartEnd(std::min(start, end), std::max(start, end), bounds);
    HeldBackRecording recording{loop};
    for (int attempt = 1;; ++attempt) {
        if (attempt > 1)
            recording.start();
        Loop::RequantizedMidi events = loop->requantizeMidiAside(shift, end);
        const LockEngineAndBuffers hold(true);
        // The continue also ends the hold, so the events are rebuilt without the lock. The last
        // try applies them without asking for changes, which bounds the number of rounds.
        if (attempt < midiEditTries && events.twin && loop->midiChangedSince(events.watch))
            continue;
        loop->applyStartEnd(start, end, bounds, audio);
        loop->applyRequantizedMidi(events);
        // Released within the same hold, after the rebuilt events are in the loop.
        recording.release();
        if (redoing)
            loop->assignDisplayRow(true);
        break;
    }
    return !redoing || loop->track != nullptr;
}

bool UndoList::revertInPlace(UndoAction& record)
{
    switch (record.kind) {
    case UndoAction::addLoop: {
        // The loop goes into keptLoop, from where a redo puts it back.
        Loop* loop = takeLoopOut(record);
        if (loop && loop->isPlayLoop())
            loop->resetPlayLink();
        return loop != nullptr;
    }
    case UndoAction::deleteLoop: {
        Loop* loop = record.keptLoop;
        if (!loop || !record.track)
            return false;
        // The track becomes the owner again; a pointer left here would let the record delete a
        // loop that is in the song.
        record.keptLoop = nullptr;
        record.loop = loop;
        setLoopOfRecordsWithId(record.id, loop);
        if (loop->isPlayLoop()) {
            relinkPlayLoop(context(), loop, record.recordLoopId);
        } else {
            // A restored play loop is linked to what it played; another loop gets back the play
            // loops that played it. Ids that are no longer in the song are skipped.
            for (const QString& playLoopId : record.linkedPlayLoopIds) {
                if (Loop* playLoop = findSongLoopById(context(), playLoopId))
                    playLoop->setRecordLink(loop);
            }
        }
        record.track->insertLoop(loop, {.sort = true, .lockEngine = true});
        return true;
    }
    case UndoAction::relinkPlayLoop:
        record.loop = context() ? context()->findLoopByNameOrId(record.id) : nullptr;
        // text names the loop played before the edit and recordLoopId the one played after it, so
        // undo links to the first and redo to the second.
        relinkPlayLoop(context(), record.loop, record.text);
        return false;
    default:
        return false;
    }
}

bool UndoList::reapplyInPlace(UndoAction& record)
{
    switch (record.kind) {
    case UndoAction::addLoop: {
        // Filled by takeLoopOut when the addition was undone; without it there is nothing to put
        // back.
        Loop* loop = record.keptLoop;
        if (!record.track || !loop)
            return false;
        record.track->insertLoop(loop, {.sort = true, .lockEngine = true});
        record.loop = loop;
        record.keptLoop = nullptr;
        relinkPlayLoop(context(), loop, record.recordLoopId);
        setLoopOfRecordsWithId(record.id, loop);
        return true;
    }
    case UndoAction::deleteLoop:
        return takeLoopOut(record) != nullptr;
    case UndoAction::relinkPlayLoop:
        relinkPlayLoop(context(), resolveLoop(record), record.recordLoopId);
        return false;
    default:
        return false;
    }
}

// Takes the record's loop off its track into the record.
Loop* UndoList::takeLoopOut(UndoAction& record)
{
    Loop* loop = resolveLoop(record);
    if (!loop || !loop->track)
        return nullptr;
    // The loop has to outlive its removal, since the record becomes its owner in the next step.
    loop->track->removeLoop(loop, false);
    record.keptLoop = loop;
    record.loop = nullptr;
    return loop;
}

// Takes the record's marker out of the song into the record's copy, in one hold.
void UndoList::takeMarkerOut(UndoAction& record)
{
    EventMarker* marker = findRecordMarker(record);
    if (!marker)
        return;
    const QMutexLocker locker(&engineMutex);
    // The first removal may have to make the copy. Later ones refresh it, so that changes made to
    // the marker since then come back with it.
    if (!record.keptMarker)
        record.keptMarker = keepCopyOf(marker);
    record.keptMarker->assignFrom(marker, {});
    record.song->removeMarker(marker, false);
    record.marker = nullptr;
}

// Joins the record's two loops again.
bool UndoList::reapplyMerge(UndoAction& record)
{
    // Runs for undoing a cut and for redoing a merge. Both loops are looked up before anything is
    // joined, so a missing one leaves the other untouched.
    Loop* first = resolveLoop(record);
    Loop* second = findRecordLoop(record, record.secondId);
    if (!first || !second || !first->track)
        return false;
    first->track->mergeLoops(first, second, true);
    record.secondLoop = nullptr;
    return true;
}

// Cuts the record's first loop at its cut bar again; the new part takes the second id.
bool UndoList::reapplyCut(UndoAction& record)
{
    Loop* loop = resolveLoop(record);
    if (!loop || !loop->track)
        return false;
    // Logged when a merge is undone as well, since that takes the same path.
    logMessage(QString::asprintf("Redo CutLoop : [%s] %f %f barCut = %f name = %s", qUtf8Printable(loop->loopName),
                                 loop->loopStart, loop->loopEnd, record.cutBar, qUtf8Printable(record.newName)));
    Loop* second = loop->track->cutLoopAt(loop, record.cutBar, record.newName, true);
    if (second) {
        const QMutexLocker lock(&engineMutex);
        // With its former id the new part is found again by reapplyMerge and by other records that
        // refer to it.
        second->loopID = record.secondId;
    }
    record.secondLoop = second;
    return true;
}

// Audio and curve changes are undone and redone alike: the live loop and the kept copy
// exchange their audio or their curves.
bool UndoList::exchangeWithKeptCopy(UndoAction& record)
{
    Loop* loop = resolveLoop(record);
    if (!loop)
        return false;
    if (record.kind == UndoAction::audioChange) {
        const LockEngineAndBuffers hold(true);
        // An exchange is its own reverse: the first call brings the old audio back and leaves the
        // new one in the copy, the second restores it.
        loop->swapAudio(record.keptLoop);
        return false;
    }
    auto* automation = dynamic_cast<AutomationLoop*>(loop);
    auto* kept = dynamic_cast<AutomationLoop*>(record.keptLoop);
    // Also covers a record without a kept copy, as casting null gives null.
    if (!automation || !kept)
        return false;
    automation->swapCurves(kept);
    return true;
}
