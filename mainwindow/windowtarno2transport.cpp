// The transport buttons and actions of the window, and what the engine's transport asks
// of the window (the displays, the looper view, the script variables).
#include "mainwindow/windowtarno2.h"

#include "app/custommessagebox.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginelocks.h"
#include "model/enginemode.h"
#include "model/loop.h"

#include <QCoreApplication>
#include <QLCDNumber>
#include <QMutexLocker>
#include <QPushButton>
#include <QThread>

namespace {

bool onGuiThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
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

void WindowTarno2::on_recordButton_clicked()
{
    Song& song = songInfo;
    if (!song.running)
        on_actionPlay_triggered(true);
    else if (song.recording && song.freeTempoPending)
        finishFreeTempoRecording(true);
    else
        requestTransportStop(true, false, -1.0);
    song.setModified(true);
}

void WindowTarno2::on_stopButton_clicked()
{
    requestTransportStop(true, true, -1.0);
    ui->recordButton->setChecked(false);
}

void WindowTarno2::on_rewindButton_clicked()
{
    stopTransportAndWait();
    rewind(true, true);
}

void WindowTarno2::on_rewindAllButton_clicked()
{
    on_rewindButton_clicked();
    findFirstRecordLoop();
    setTick(firstRecordLoop ? firstRecordLoop->startBeat : 0.0, true);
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

// The audio export dialog comes with the dialogs' work (no issue filed yet): no export runs.
bool WindowTarno2::audioExportRunning() const
{
    return false;
}

void WindowTarno2::monitoringChanged()
{
    updateMonitoringButtons();
}

// Publishing allocates: the engine block leaves it to the refresh timer.
void WindowTarno2::transportStateChanged()
{
    if (onGuiThread() && !engineMutex.isHeldByCurrentThread())
        publishTransportState();
    else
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
        publishTransportState();
    followMainVolume();
}
