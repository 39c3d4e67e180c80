// The loops the commands and the ".alk" import make: a record, play or automation loop on
// a chain's track, with its undo record and the looper view's new layout.
#include "mainwindow/windowtarno2.h"

#include "app/messagelog.h"
#include "app/numberfunctions.h"
#include "engine/asiodriverstate.h"
#include "engine/fxchain.h"
#include "looperview/myqopenglwidget.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/loopmemory.h"
#include "model/song.h"
#include "model/track.h"
#include "model/undoaction.h"

#include <QMutexLocker>

#include <cmath>

// A start below bar 1 (or no number at all) becomes 1; an end not after the start lasts
// one bar.
void WindowTarno2::sanitizeLoopBars(float& startBar, float& endBar)
{
    if (!(startBar >= 1.0f))
        startBar = 1.0f;
    if (!(endBar > startBar))
        endBar = startBar + 1.0f;
}

// A loop just made on a track: its neighbours' continuity, its lane, the view and undo.
void WindowTarno2::finishNewLoop(Loop* loop)
{
    loop->track->updateContinuity();
    loop->track->updateRowCount(false);
    songInfo.undoList.pushLoopAction(UndoAction::addLoop, loop, QString(), 0.0);
    relayoutLooperView();
}

Loop* WindowTarno2::addRecordLoop(const QString& chainText, const QString& name, float startBar, float endBar,
                                  bool muteWhileRecording, bool muteWhileRecordingAndPlaying)
{
    FxChain* chain = findChainByName(chainText);
    if (!chain || !chain->track)
        return nullptr;
    sanitizeLoopBars(startBar, endBar);
    if (const QString refusal = songMemoryRefusal(
            songInfo.tempo, {.added = true, .startBar = startBar, .endBar = endBar, .recordLoop = true});
        !refusal.isEmpty()) {
        logMessage(QStringLiteral("The record loop \"%1\" of bars %2 to %3 was not made: %4")
                       .arg(name)
                       .arg(startBar)
                       .arg(endBar)
                       .arg(refusal),
                   true);
        return nullptr;
    }
    Loop* loop = chain->track->addLoop(name, QString::fromStdString(makeUniqueId()), startBar, endBar, Loop::recordLoop,
                                       {.sort = true, .lockEngine = true, .placeRow = true});
    if (!loop)
        return nullptr;
    {
        const QMutexLocker locker(&engineMutex);
        loop->setMuteFlags(muteWhileRecording, muteWhileRecordingAndPlaying);
    }
    finishNewLoop(loop);
    return loop;
}

// The source names a loop ("Record 1") or a chain and its loop ("Drums:Record 1"). The play
// loop is made even when no record loop has the name yet: it plays once one is linked.
Loop* WindowTarno2::addPlayLoop(const QString& chainText, const QString& recordLoopText, float startBar, float endBar,
                                double offset, double speed, double midiPitchFollowsSpeed, double midiTranspose)
{
    FxChain* chain = findChainByName(chainText);
    if (!chain || !chain->track)
        return nullptr;
    QString recordChainText;
    QString loopText = recordLoopText;
    if (const qsizetype colon = recordLoopText.indexOf(QLatin1Char(':')); colon >= 0) {
        recordChainText = recordLoopText.left(colon);
        loopText = recordLoopText.mid(colon + 1);
    }
    sanitizeLoopBars(startBar, endBar);
    if (const QString refusal =
            songMemoryRefusal(songInfo.tempo, {.added = true, .startBar = startBar, .endBar = endBar});
        !refusal.isEmpty()) {
        logMessage(QStringLiteral("The play loop of bars %1 to %2 was not made: %3").arg(startBar).arg(endBar).arg(refusal),
                   true);
        return nullptr;
    }
    if (const Loop* own = chain->track->findLoop(loopText))
        loopText = own->loopName;
    Loop* loop = chain->track->addLoop(loopText, QString::fromStdString(makeUniqueId()), startBar, endBar,
                                       Loop::playLoop, {.sort = true, .lockEngine = true, .placeRow = true});
    if (!loop)
        return nullptr;
    Loop* record = findRecordLoopByName(chain, recordChainText, loopText);
    {
        const QMutexLocker locker(&engineMutex);
        if (record)
            loop->setRecordLink(record);
        loop->setOffsetBar(offset);
        loop->midiNoteTranspose = std::isfinite(midiTranspose) ? int32_t(std::clamp(midiTranspose, -127.0, 127.0)) : 0;
        if (speed != 0.0) {
            loop->playbackSpeed = speed;
            loop->changeMidiPitchWithSpeed = midiPitchFollowsSpeed != 0.0;
        }
    }
    finishNewLoop(loop);
    return loop;
}

void WindowTarno2::relayoutLooperView()
{
    if (looperView)
        looperView->relayoutTracks();
    requestViewRepaint();
}
