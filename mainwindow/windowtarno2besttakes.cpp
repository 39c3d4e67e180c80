// Best takes: the snapshot "Best_Take", of which every record loop keeps a hidden copy
// that play loops, and on request the record loops themselves, can switch to during a
// performance. GUI thread.
#include "mainwindow/windowtarno2.h"

#include "engine/fxchain.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/snapshotfiles.h"
#include "model/track.h"

#include <QLabel>
#include <QMutexLocker>

#include <algorithm>

namespace {

// A record loop can use its best-take copy only while both have the same length: a loop
// resized since the best take was saved keeps its own data.
bool hasUsableBestTake(const Loop* loop)
{
    return loop->isRecordLoop() && loop->bestTake && loop->bestTake->bufs.numSamples == loop->bufs.numSamples;
}

// Whether the record loop lies where the mode of useBestTakeSnapshot looks.
bool isTakenByMode(const Loop* loop, int mode, double playHead)
{
    switch (mode) {
    case 0:
        return loop->startBeat <= playHead && playHead <= loop->endBeat;
    case 1:
        return loop->startBeat <= playHead;
    case 2:
        return loop->endBeat <= playHead;
    default:
        return true;
    }
}

} // namespace

void WindowTarno2::makeBestTakeCopies()
{
    for (Loop* loop : allSongLoops())
        loop->makeBestTake(true);
}

void WindowTarno2::on_actionSave_Best_take_Snapshot_triggered()
{
    saveSnapshot({.best = true});
}

// No song document and no overwrite question: the other loops' files in the folder stay.
void WindowTarno2::on_actionSave_Best_Take_Snapshot_for_selected_loops_triggered()
{
    if (!songWasSaved(QStringLiteral("Song must have been saved before creating a snapshot"), false))
        return;
    bool written = true;
    for (Loop* loop : allSongLoops()) {
        if (loop->selected)
            written = loop->writeData(bestTakeSnapshotName, {}) && written;
    }
    makeBestTakeCopies();
    ui->labelInformation->setText(written ? QStringLiteral("Best Take saved")
                                          : QStringLiteral("Best Take not saved (see the Error console)"));
}

void WindowTarno2::loadBestTake(bool selectedOnly)
{
    if (!songWasSaved(QStringLiteral("Song must have been saved before loading a snapshot"), false))
        return;
    loadLoopsFrom(bestTakeSnapshotName, selectedOnly);
    ui->labelInformation->setText(QStringLiteral("Best Take loaded"));
}

void WindowTarno2::loadBestTakeSnapshot()
{
    loadBestTake(false);
}

void WindowTarno2::on_actionLoad_Best_Take_Snapshot_for_selected_loops_triggered()
{
    loadBestTake(true);
}

// Only a record loop that a play loop of its own track plays (itself, not its copy) is
// reloaded: what the audience hears at the play head gets the best take.
void WindowTarno2::loadBestTakeSnapshotAtBar()
{
    if (!songWasSaved(QStringLiteral("Song must have been saved before loading a snapshot"), false))
        return;
    const double playHead = songInfo.tick;
    bool loaded = false;
    for (Loop* record : allSongLoops()) {
        if (!record->isRecordLoop() || !isTakenByMode(record, 0, playHead))
            continue;
        const std::vector<Loop*>& trackLoops = record->track->loops;
        if (std::none_of(trackLoops.begin(), trackLoops.end(),
                         [&](const Loop* loop) { return getLinkedRecordLoop(loop) == record; }))
            continue;
        loadLoopFrom(record, bestTakeSnapshotName);
        loaded = true;
    }
    if (loaded)
        ui->labelInformation->setText(QStringLiteral("Best Take At Bar loaded"));
}

void WindowTarno2::useBestTakeSnapshot(int mode)
{
    int typed = 0;
    const bool changeRecordLoop = takeTypedNumber(typed) && typed != 0;
    const double playHead = songInfo.tick;
    bool anyChanged = false;
    for (FxChain* chain : songChains) {
        if (!chain->track)
            continue;
        bool trackChanged = false;
        for (Loop* record : chain->track->loops) {
            if (!hasUsableBestTake(record) || !isTakenByMode(record, mode, playHead))
                continue;
            bool changed = false;
            if (changeRecordLoop) {
                record->copyBestTakeIn();
                changed = true;
            }
            const QMutexLocker locker(&engineMutex);
            for (Loop* loop : chain->track->loops) {
                if (getLinkedRecordLoop(loop) == record) {
                    loop->useBestTake = true;
                    changed = true;
                }
            }
            record->useBestTake = record->useBestTake || changed;
            trackChanged = trackChanged || changed;
        }
        if (trackChanged)
            chain->track->resetNoteRange();
        anyChanged = anyChanged || trackChanged;
    }
    if (anyChanged) {
        requestViewRepaint();
        ui->labelInformation->setText(QStringLiteral("Best Take will be used"));
    }
}

void WindowTarno2::useBestTakeSnapshotAtBar()
{
    useBestTakeSnapshot(0);
}

void WindowTarno2::useBestTakeSnapshotAtAndBeforeBar()
{
    useBestTakeSnapshot(1);
}

void WindowTarno2::useBestTakeSnapshotBeforeBar()
{
    useBestTakeSnapshot(2);
}

// The engine resolves a play loop's material from these flags in every block, so they
// change under engineMutex; loops already played through keep what they used.
void WindowTarno2::dontUseBestTakeSnapshot()
{
    const double playHead = songInfo.tick;
    const QMutexLocker locker(&engineMutex);
    for (Loop* loop : allSongLoops()) {
        if (loop->endBeat > playHead)
            loop->useBestTake = false;
    }
    requestViewRepaint();
}
