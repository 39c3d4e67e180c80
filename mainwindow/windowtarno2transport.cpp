// The transport buttons and actions of the window, and what the engine's transport asks
// of the window (the displays, the looper view, the script variables).
#include "mainwindow/windowtarno2.h"

#include "app/custommessagebox.h"
#include "app/messagelog.h"
#include "dialogs/dialogexportaudio.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginelocks.h"
#include "model/enginemode.h"
#include "model/loop.h"

#include <QCoreApplication>
#include <QCursor>
#include <QLCDNumber>
#include <QMenu>
#include <QMutexLocker>
#include <QPushButton>
#include <QThread>

namespace {

bool onGuiThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Whether a recording would go anywhere: into a record loop that is not locked, or onto
// the master tape.
bool hasLoopToRecordInto(SongContext& context)
{
    const QMutexLocker locker(&engineMutex);
    return context.masterTapeChain || context.findFirstRecordLoop();
}

} // namespace

// ---- Buttons and actions ----

void WindowTarno2::on_actionPlay_triggered(bool record)
{
    startTransport(record);
}

void WindowTarno2::on_actionRecord_triggered()
{
    on_recordButton_clicked();
}

void WindowTarno2::on_actionStop_triggered()
{
    on_stopButton_clicked();
}

void WindowTarno2::on_actionToggle_Play_triggered()
{
    on_playPauseButton_clicked();
}

void WindowTarno2::on_playPauseButton_clicked()
{
    if (songInfo.running)
        requestTransportStop(true, false, -1.0);
    else
        on_actionPlay_triggered(false);
}

// A recording goes into the record loops drawn on the song's tracks: without one the
// transport runs and records nothing, so the user is told how to draw one.
void WindowTarno2::on_recordButton_clicked()
{
    Song& song = songInfo;
    if (!song.running && !hasLoopToRecordInto(*this)) {
        const QString hint =
            songChains.empty()
                ? QStringLiteral("Nothing to record into: add a track first (Tracks > Add a new track/chain), then "
                                 "draw a record loop on it (the R button, then click and drag on the track)")
                : QStringLiteral("Nothing to record into: draw a record loop first (the R button, then click and "
                                 "drag on a track in the looper view)");
        logMessage(hint);
        showTemporaryMessage(hint, 6000, 0.75f, 1.0f);
    }
    if (!song.running)
        on_actionPlay_triggered(true);
    else if (song.recording && song.freeTempoPending)
        finishFreeTempoRecording(true);
    else
        requestTransportStop(true, false, -1.0);
    // An untitled song also waits for its autosave; a saved one only for its save.
    if (song.songFilename.isEmpty())
        song.setModified(true);
    else
        song.setModifiedMain(true);
}

// The button is no toggle: it shows the pause state, which the refresh sets.
void WindowTarno2::on_stopButton_clicked()
{
    requestTransportStop(true, true, -1.0);
    ui->stopButton->setChecked(false);
}

// The stop must have been carried out before the play head moves, or the engine's last
// block would put it back where it stopped.
void WindowTarno2::on_rewindButton_clicked()
{
    if (audioExportRunning())
        return;
    stopTransportAndWait();
    rewind(true, true);
}

// Free tempo goes back to the first record loop, whose start the tempo is measured from;
// otherwise to bar 1 with every transport counter reset.
void WindowTarno2::on_rewindAllButton_clicked()
{
    if (audioExportRunning())
        return;
    stopTransportAndWait();
    if (audioExportRunning())
        return;
    {
        const QMutexLocker locker(&engineMutex);
        Song& song = songInfo;
        findFirstRecordLoop();
        if (song.computeTempoFromFirstRecordLoop && firstRecordLoop) {
            setTick(firstRecordLoop->startBeat, true);
        } else {
            song.resetTransport();
            if (looperView)
                looperView->setDisplayOffsetX(0.0);
            setTick(0.0, false);
        }
        song.startTick = song.tick;
    }
    rewind(true, true);
}

void WindowTarno2::on_selectModeButton_clicked()
{
    setLooperMouseMode(0);
}

void WindowTarno2::on_recordModeButton_clicked()
{
    setLooperMouseMode(1);
}

void WindowTarno2::on_playModeButton_clicked()
{
    setLooperMouseMode(2);
}

void WindowTarno2::setLooperMouseMode(int mode)
{
    if (looperView)
        looperView->mouseMode = mode;
}

void WindowTarno2::on_undoButton_clicked()
{
    if (looperView)
        looperView->undo();
}

void WindowTarno2::on_redoButton_clicked()
{
    if (looperView)
        looperView->redo();
}

// The learn menus of the transport buttons: the transport commands by index and name.
void WindowTarno2::on_rewindAllButton_customContextMenuRequested(const QPoint& position)
{
    execTransportLearnMenu(0, QStringLiteral("RewindAll"));
}

void WindowTarno2::on_rewindButton_customContextMenuRequested(const QPoint& position)
{
    execTransportLearnMenu(1, QStringLiteral("Rewind"));
}

void WindowTarno2::on_playPauseButton_customContextMenuRequested(const QPoint& position)
{
    execTransportLearnMenu(3, QStringLiteral("Play"));
}

void WindowTarno2::on_recordButton_customContextMenuRequested(const QPoint& position)
{
    execTransportLearnMenu(4, QStringLiteral("Record"));
}

void WindowTarno2::on_stopButton_customContextMenuRequested(const QPoint& position)
{
    execTransportLearnMenu(6, QStringLiteral("Stop"));
}

void WindowTarno2::execTransportLearnMenu(int32_t command, const QString& name)
{
    QMenu menu;
    execLearnContextMenu(menu, command, name, QCursor::pos());
}

bool WindowTarno2::stopTransportAndWait()
{
    requestTransportStop(true, true, -1.0);
    for (int step = 0; step < stopWaitSteps; ++step) {
        {
            const QMutexLocker locker(&engineMutex);
            if (!songInfo.stopRequested && !songInfo.pauseRequested)
                return !songInfo.running;
        }
        waitForEngineBlock();
    }
    return false;
}

// ---- What the engine's transport asks of the window ----

// The record button's own handling: it ends the recording on the GUI thread.
void WindowTarno2::freeTempoStopPressed()
{
    on_recordButton_clicked();
}

bool WindowTarno2::audioExportRunning() const
{
    return exportAudioDialog && exportAudioDialog->exporting;
}

void WindowTarno2::monitoringChanged()
{
    updateMonitoringButtons();
}

// Publishing allocates: the engine block (or a holder of engineMutex, which may hold it
// for the block) only sets the atomic flags and leaves the store to the refresh timer.
void WindowTarno2::transportStateChanged()
{
    // The lock first: asking Qt which thread this is makes a thread object on the audio
    // thread's first call.
    if (engineMutex.isHeldByCurrentThread()) {
        storeTransportFlags();
    } else if (onGuiThread()) {
        publishTransportState();
        return;
    } else {
        const QMutexLocker lock(&engineMutex);
        storeTransportFlags();
    }
    transportStatePublishRequested = true;
}

void WindowTarno2::showNoDriverMessage()
{
    showNonModalMessageBox(this, QStringLiteral("Asio driver selection"),
                           QStringLiteral("No ASIO driver selected, please select one in Files/Preferences/Audio! "
                                          "\nSuggestion : use name mapping for each input and output (right "
                                          "section)!"));
}

void WindowTarno2::showTempoAndSignature(double tempo)
{
    if (auto* display = findChild<QLCDNumber*>(QStringLiteral("tempoLcdNumber")))
        display->display(tempo);
    if (auto* numerator = findChild<QLCDNumber*>(QStringLiteral("numeLED"))) {
        numerator->setDigitCount(2);
        numerator->display(songInfo.numerator);
    }
    if (auto* denominator = findChild<QLCDNumber*>(QStringLiteral("denoLED"))) {
        denominator->setDigitCount(2);
        denominator->display(songInfo.denominator);
    }
}

void WindowTarno2::transportPositionMoved()
{
    if (looperView && onGuiThread())
        looperView->initDisplayOffsetX();
    structureUpdateRequested = true;
}

void WindowTarno2::temporaryMarkersDeleted()
{
    pendingSectionBar = 0.0f;
    nextSection = 0;
    structureUpdateRequested = true;
}

void WindowTarno2::serveWindowTransportRequests()
{
    serveTransportRequests();
    if (transportStatePublishRequested.exchange(false))
        publishTransportFlags();
    followMainVolume();
}
