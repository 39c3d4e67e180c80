/*
 * Converts a bar counted from 1 into beats with the song's numerator, then moves the start
 * position alone or the play head with it, depending on whether the song runs.
 */
#include "lyrics/songposition.h"

#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"

#include <QMutexLocker>

void moveSongToSheetBar(WindowTarno2* window, double bar)
{
    if (!window)
        return;
    Song& song = window->songInfo;
    const double beats = song.numerator * (bar - 1.0);
    if (song.running) {
        const QMutexLocker locker(&engineMutex);
        song.startTick = beats;
        song.startTickOnSampleGrid = song.beatOnSampleGrid(beats);
        return;
    }
    {
        const QMutexLocker locker(&engineMutex);
        window->setTick(beats, true);
        // Read back from song.tick, so the start position equals the tick in force after setTick.
        song.startTick = song.tick;
        song.startTickOnSampleGrid = song.beatOnSampleGrid(song.tick);
    }
    window->on_rewindButton_clicked();
}
