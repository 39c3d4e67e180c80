// The loop commands of the window: navigation to loop ends, the jam track commands, and
// locking, unlocking and clearing every loop of the song.
#include "mainwindow/windowtarno2.h"

#include "app/custommessagebox.h"
#include "app/numberfunctions.h"
#include "app/timebase.h"
#include "engine/fxchain.h"
#include "looperview/myqopenglwidget.h"
#include "lyrics/chordsviewer.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/track.h"
#include "model/undoaction.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The last time nextLoop was pressed while the song ran (0: never, or stopped since).
uint32_t lastNextLoopMs = 0;
constexpr uint32_t nextLoopRepeatWindowMs = 5000;

} // namespace

// ---- Navigation ----

void WindowTarno2::endOfLastLoop()
{
    // Held to the end of the method, so the loops can't change during the walk and the position is
    // set under the same lock.
    const QMutexLocker locker(&engineMutex);
    // Starting from 0 sends a song without loops to its beginning.
    double end = 0.0;
    for (const FxChain* chain : songChains) {
        if (chain->track) {
            for (const Loop* loop : chain->track->loops)
                end = std::max(end, loop->endBeat);
        }
    }
    // In a running song only the start tick moves; the play head, the current marker and the
    // record loop search are left alone.
    if (songInfo.running) {
        songInfo.startTick = end;
        return;
    }
    findFirstRecordLoop();
    songInfo.currentMarker = nullptr;
    setTick(end, true);
}

void WindowTarno2::endOfSong()
{
    const QMutexLocker locker(&engineMutex);
    // Must come before songLength is read, so that the target follows the song's present content.
    // The length is a bar number, hence the conversion to beats.
    computeSongEnd();
    const double target = songInfo.barToBeat(songInfo.songLength);
    if (songInfo.running)
        songInfo.startTick = target;
    else
        setTick(target, true);
}

// Pressed again within five seconds while the song runs, it steps on from where the last
// press went (the song start tick), not from the play head.
void WindowTarno2::nextLoop()
{
    const QMutexLocker locker(&engineMutex);
    const Song& song = songInfo;
    double base = song.tick;
    const auto now = uint32_t(clockNowMs());
    if (song.running) {
        // With presses at 10000, 14000 and 20000 ms, the second comes 4000 ms after the first and
        // steps on from the start tick; the third comes 6000 ms after the second and starts from
        // the play head again. The unsigned subtraction stays right when the 32-bit clock value
        // wraps.
        if (lastNextLoopMs != 0 && now - lastNextLoopMs <= nextLoopRepeatWindowMs)
            base = song.startTick;
        lastNextLoopMs = now;
    } else {
        // Forgetting the press here makes the first one after a restart count from the play head,
        // however soon it comes.
        lastNextLoopMs = 0;
    }
    const double target = nextLoopTarget(base);
    // Nothing lies ahead of the base, so the position stays where it is.
    if (target == std::numeric_limits<double>::max())
        return;
    if (song.running)
        songInfo.startTick = target;
    else
        setTick(target, true);
}

// Returns the nearest beat after base among loop starts, loop ends and the markers that count, or
// the largest double when there is none. With loops over beats 0 to 16 and 16 to 32 and a section
// marker at beat 24, base 3 gives 16, and base 17 gives 24. It walks the song's lists without
// locking, so the caller holds engineMutex, as nextLoop does.
double WindowTarno2::nextLoopTarget(double base) const
{
    const Song& song = songInfo;
    double target = std::numeric_limits<double>::max();
    // Loop edges must lie more than one audio block ahead, while markers need only lie after base.
    // With base 15.98 and 0.05 beats per block, an edge at 16 is passed over but a marker at 16 is
    // taken.
    const double loopBase = base + song.beatsPerBlock;
    for (const FxChain* chain : songChains) {
        if (!chain->track)
            continue;
        for (const Loop* loop : chain->track->loops) {
            for (double edge : {loop->startBeat, loop->endBeat}) {
                if (edge > loopBase)
                    target = std::min(target, edge);
            }
        }
    }
    for (const EventMarker* marker : song.markers) {
        const int32_t type = marker->markerType;
        // Lyrics lines are stops only while the chords viewer shows song sections; temporary
        // markers are not in this list and are stepped over.
        const bool counts = type == EventMarker::stopMarker || type == EventMarker::pauseMarker
                            || type == EventMarker::gotoMarker || type == EventMarker::sectionMarker
                            || (type == EventMarker::lyricsLineMarker && songSectionsShown());
        if (counts && marker->beat > base)
            target = std::min(target, marker->beat);
    }
    return target;
}

bool WindowTarno2::songSectionsShown() const
{
    return chordsViewer && chordsViewer->showSongSections;
}

FxChain* WindowTarno2::getSelectedChain() const
{
    return looperView ? looperView->getSelectedChain() : nullptr;
}

Loop* WindowTarno2::getSelectedLoop() const
{
    return looperView ? looperView->getSelectedLoop() : nullptr;
}

// ---- Jam track commands ----

// A number below the bank size counts within the current bank; larger numbers are
// absolute. Negative: the selection stays.
int WindowTarno2::jamTrackIndex(int track) const
{
    // With 8 tracks in a bank and bank 2 current, track 3 becomes 3 + 2 * 8 = 19, while track 10
    // stays 10.
    if (track >= 0 && track < nbOfTrackInBank)
        return track + currentTrackBank * nbOfTrackInBank;
    return track;
}

void WindowTarno2::selectJamTrack(int track, bool lockPreviousJamLoop)
{
    // Returning here leaves the selection as it is, and the jam commands below still go on to
    // their own call.
    const int index = jamTrackIndex(track);
    if (index < 0 || !looperView)
        return;
    looperView->selectTrack(index, lockPreviousJamLoop);
}

void WindowTarno2::jamArmRecordTrack(int track)
{
    // The call after this one carries no track number, so the track has to be selected first. The
    // three arming commands pass false and leave the previous jam loop unlocked by the selection.
    selectJamTrack(track, false);
    if (looperView)
        looperView->setNextStateToRecord();
}

void WindowTarno2::jamArmOverdubTrack(int track)
{
    selectJamTrack(track, false);
    if (looperView)
        looperView->setNextStateToOverdub();
}

void WindowTarno2::jamArmLockTrack(int track)
{
    selectJamTrack(track, false);
    if (looperView)
        looperView->setNextStateToLock();
}

void WindowTarno2::jamRecordTrack(int track)
{
    // Unlike the arming commands, those that act at once ask for the previous jam loop to be
    // locked as the selection moves.
    selectJamTrack(track, true);
    if (looperView)
        looperView->recordNow(true);
}

void WindowTarno2::jamOverdubTrack(int track)
{
    selectJamTrack(track, true);
    if (looperView)
        looperView->overdubNow(true);
}

void WindowTarno2::jamLockTrack(int track)
{
    selectJamTrack(track, true);
    if (looperView)
        looperView->lockJamLoopOrSelectedNow(true);
}

void WindowTarno2::jamCleanTrack(int track)
{
    selectJamTrack(track, true);
    if (looperView)
        looperView->clearSelectedLoopsOrActiveJamLoop(true);
}

// ---- Locking and clearing every loop ----

void WindowTarno2::on_actionLock_all_loops_triggered()
{
    lockAllRecordLoops();
}

void WindowTarno2::on_actionUnlock_all_loops_triggered()
{
    // Stays false when no loop was locked individually; the question is then skipped and every
    // record loop is unlocked.
    bool keepIndividualLocks = false;
    if (hasIndividuallyLockedLoops()) {
        const QMessageBox::StandardButton answer =
            showModalQuestionBox(this, QStringLiteral("Question"),
                                 QStringLiteral("Some loops were individually locked? Unlock them as well?"),
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
        // Cancel unlocks nothing at all, whereas No still unlocks the loops that were not locked
        // individually.
        if (answer == QMessageBox::Cancel)
            return;
        keepIndividualLocks = answer == QMessageBox::No;
    }
    unlockAllRecordLoops(keepIndividualLocks);
}

void WindowTarno2::on_actionClear_all_loops_data_triggered()
{
    const QMessageBox::StandardButton answer =
        showModalQuestionBox(this, QStringLiteral("Message"),
                             QStringLiteral("Are you sure you want to clear all loop data? This can not be undone! "
                                            "Note : locked loops won't be cleared"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    // Any answer but Yes leaves the data alone, which matters because no undo record is made here.
    if (answer == QMessageBox::Yes)
        clearAllLoopsData();
}

// ---- Forwarded to the looper view ----

void WindowTarno2::on_actionCopy_selected_loops_and_markers_triggered()
{
    if (looperView)
        looperView->copyLoopsAndMarkers();
}

void WindowTarno2::on_actionPaste_copied_loops_and_markers_at_Playhead_triggered()
{
    if (looperView)
        looperView->pasteLoopsAndMarkers();
}

void WindowTarno2::on_actionDelete_triggered()
{
    if (looperView)
        looperView->deletePressed();
}

void WindowTarno2::on_actionMerge_triggered()
{
    if (looperView)
        looperView->mergeSelectedLoops();
}
