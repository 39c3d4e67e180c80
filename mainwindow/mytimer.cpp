#include "mainwindow/mytimer.h"

#include "app/timebase.h"
#include "mainwindow/windowtarno2.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginelocks.h"

#include <QMutexLocker>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <utility>

namespace {

constexpr int32_t midiPollPeriodEvenTicks = 50; // one second of even ticks
constexpr float msPerMinute = 60000.0f;

bool isTickOf(int32_t tick, int32_t offset, int32_t period)
{
    return (tick + offset) % period == 0;
}

} // namespace

void MyTimer::setTimer(int intervalMs)
{
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &MyTimer::wake);
    } else {
        timer->stop();
    }
    tickIntervalMs = intervalMs;
    resting = false;
    timer->start(intervalMs);
}

void MyTimer::stop()
{
    if (timer)
        timer->stop();
}

void MyTimer::hold(bool held)
{
    if (held) {
        runsAfterHold = running();
        stop();
    } else if (std::exchange(runsAfterHold, false)) {
        setTimer(tickIntervalMs);
    }
}

bool MyTimer::running() const
{
    return timer && timer->isActive();
}

int MyTimer::wakeIntervalMs() const
{
    return timer ? timer->interval() : 0;
}

void MyTimer::wake()
{
    for (int tick = 0; tick < (resting ? ticksPerRestingWake : 1); ++tick)
        myTimerFunc();
    const bool rest = songIsAtRest();
    if (rest == resting || !timer->isActive())
        return;
    resting = rest;
    timer->setInterval(rest ? tickIntervalMs * ticksPerRestingWake : tickIntervalMs);
}

// The engine block writes the transport flags under engineMutex; a wake reads them there
// too, for the moment of three reads.
bool MyTimer::songIsAtRest() const
{
    if (!window)
        return false;
    const QMutexLocker locker(&engineMutex);
    const Song& song = window->songInfo;
    return !song.running && !song.recording && !song.metronomeCountIn;
}

void MyTimer::myTimerFunc()
{
    const int32_t n = timerTickCount;
    if (window && !inTick) {
        inTick = true;
        if (n == 0)
            offerBackupOnce();
        // Markers switched on or off in place (a command, a script) left the list for the
        // block to walk whole until it is sorted again.
        window->songInfo.sortMarkersAside();
        if (isTickOf(n, 1, 10) && mainWindow)
            window->pushWatchedVariablesToQml();
        // The flag goes down before the snapshot: a question it asks must not find it raised.
        if (isTickOf(n, 3, 10) && window->autoSnapshotRequested.exchange(false))
            window->saveSnapshot({.dontShowMessage = true});
        if (window->autoSavePeriod > 0.0f && isTickOf(n, 5, 50))
            autoSaveWhenDue();
        if (isTickOf(n, 7, 100))
            refreshEverySecond();
        if (n % 2 == 0)
            refreshEvenTick();
        inTick = false;
    }
    ++timerTickCount;
}

// A song noted as left unsaved first; else the untitled song's backup against the
// configuration file read at start. The folders are given whole, so the current folder
// plays no part.
void MyTimer::offerBackupOnce()
{
    if (window->offerNotedUnsavedWork())
        return;
    const QString backup = window->dataFolder + QStringLiteral("/Songs/NewSongAutoSave.cdzbackup");
    const QString readFolder = window->confFolderIsNew ? window->dataFolder : window->confFolder;
    window->offerBackupRecovery(backup, readFolder + QStringLiteral("/MyConf.xml"));
}

// The time of the autosave is taken before it runs, so that a tick arriving meanwhile
// finds the period not yet passed. A take being recorded is backed up too: the song may
// play, pause or record meanwhile.
void MyTimer::autoSaveWhenDue()
{
    Song& song = window->songInfo;
    const uint32_t now = uint32_t(clockNowMs());
    const float elapsedMinutes = float(now - window->lastAutoSaveTime) / msPerMinute;
    // The export's render drives the song between GUI events: its backup waits for the end.
    if (elapsedMinutes <= window->autoSavePeriod || !window->hasWorkSinceAutosave() || window->audioExportRunning())
        return;
    window->lastAutoSaveTime = now;
    window->autoSave();
    song.setModifiedAutosave(false);
}

void MyTimer::refreshEverySecond()
{
    const Song& song = window->songInfo;
    if (song.modified != lastModified || song.modifiedSinceAutosave != lastModifiedSinceAutosave) {
        lastModified = song.modified;
        lastModifiedSinceAutosave = song.modifiedSinceAutosave;
        window->updateWindowTitle();
    }
    WindowTarno2::TemporaryMessage& message = window->temporaryMessage;
    // The looper view stops drawing it at its end by itself.
    if (message.visible && uint32_t(clockNowMs()) - message.startMs > message.durationMs)
        message.visible = false;
    window->setAsioResetButtonState(window->asioDeviceManager.driverIndex >= 0);
}

void MyTimer::refreshEvenTick()
{
    if (window->chainRackRelayoutRequested.exchange(false))
        window->layoutChainRack();
    const Song& song = window->songInfo;
    double shownTick = 0.0;
    bool countIn = false;
    {
        // The block writes both; a copy under the lock is a few instructions long.
        const QMutexLocker locker(&engineMutex);
        countIn = song.metronomeCountIn;
        shownTick = countIn ? song.countInTick : song.tick;
    }
    window->updateTimeDisplay(shownTick, countIn);
    window->serveBlockLearnedCommands();
    window->dispatchControllerEvents(0);
    window->dispatchControllerEvents(1);
    window->serveStripMidiAssignments();
    window->updateCpuMeter();
    if (window->bankRenumberRequested.exchange(false))
        window->renumberChainsInBank();
    const bool scrollBarVisible = window->ui->consoleAera->horizontalScrollBar()->isVisible();
    if (scrollBarVisible != consoleScrollBarWasVisible) {
        consoleScrollBarWasVisible = scrollBarVisible;
        window->layoutChainRack(window->songChains, -1);
    }
    window->updateTransportButtons();
    window->updateEditActions();
    window->publishViewEditedCurve();
    pollMidiDevices();
    serveStructureRequests();
}

// A device plugged in raises the count and reopens the devices; one unplugged only lowers
// the count, so plugging it back reopens them.
void MyTimer::pollMidiDevices()
{
    if (midiPollCount++ % midiPollPeriodEvenTicks != 0 || window->songInfo.running)
        return;
    const int32_t total = window->countMidiDevices();
    if (lastMidiDeviceCount < total)
        window->reopenMidiDevices(false);
    lastMidiDeviceCount = total;
}

void MyTimer::serveStructureRequests()
{
    const bool selectionChanged = window->structureSelectionChanged.exchange(false);
    const bool positionChanged = window->structureUpdateRequested.exchange(false);
    if (selectionChanged)
        window->updateSongStructureSelectedItems(false);
    else if (positionChanged)
        window->updateSongStructureSelectedItems(true);
}
