#include "app/messagelog.h"
#include "app/timebase.h"
#include "commands/shortcutentry.h"
#include "engine/asiocallbacks.h"
#include "engine/asiodriverstate.h"
#include "mainwindow/mytimer.h"
#include "mainwindow/windowtarno2.h"
#include "mainwindow/windowtarno2form.h"

#include "testmain.h"

#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <cmath>
#include <map>
#include <thread>

namespace {

// Whether a good part of the label, as it is painted, is a strong red.
bool showsAlertRed(QLabel* label)
{
    const QImage image = label->grab().toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            red += pixel.red() > 150 && pixel.green() < 90 && pixel.blue() < 90;
        }
    }
    return red * 4 > image.width() * image.height();
}

// The test's clock: milliseconds that only the test moves.
std::atomic<int32_t> testNowMs{0};

int32_t testClock()
{
    return testNowMs;
}

// A window whose duties note the tick on which the timer served them.
class WatchedWindow : public WindowTarno2 {
public:
    using WindowTarno2::WindowTarno2;
    // No block may call this class's functions once it goes.
    ~WatchedWindow() override { stopEngine(); }

    std::map<QString, std::vector<int32_t>> served;
    QStringList backupOffer; // the backup and the reference of the offer
    int midiDevices = 0;
    std::function<void()> duringDuty; // runs inside the next duty, as a modal question would

    int32_t tick() const { return myTimer.timerTickCount; }
    void note(const QString& duty)
    {
        served[duty].push_back(tick());
        if (duringDuty)
            std::exchange(duringDuty, nullptr)();
    }

    bool offerBackupRecovery(const QString& backupPath, const QString& referencePath) override
    {
        backupOffer = {backupPath, referencePath};
        note("backup offer");
        return false;
    }
    void autoSave() override { note("autosave"); }
    void saveSnapshot(const SnapshotRequest& request) override
    {
        if (request.snapshotName.isEmpty() && !request.best && !request.askForName && request.dontShowMessage)
            note("snapshot");
    }
    void pushWatchedVariablesToQml() override { note("QML push"); }
    void updateWindowTitle() override { note("title"); }
    void reopenMidiDevices(bool) override { note("MIDI reopen"); }
    int countMidiDevices() const override { return midiDevices; }
    void updateSongStructureSelectedItems(bool positionOnly) override
    {
        note(positionOnly ? "structure position" : "structure selection");
    }
};

// A command's receiver that counts its calls.
class Probe : public QObject {
    Q_OBJECT

public:
    int calls = 0;

public Q_SLOTS:
    void record() { ++calls; }
};

} // namespace

class TestMyTimer : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder;
    std::unique_ptr<WatchedWindow> window;

    // The timer's ticks, driven one by one (the real timer is stopped).
    void runTicks(int count)
    {
        for (int i = 0; i < count; ++i)
            window->myTimer.myTimerFunc();
    }
    std::vector<int32_t> served(const QString& duty) const { return window->served[duty]; }

private Q_SLOTS:
    void init()
    {
        clockNowMsFunction = &testClock;
        testNowMs = 1000;
        window = std::make_unique<WatchedWindow>(qApp, folder.path());
        window->startEngine();
        window->myTimer.stop();
        window->served.clear();
    }
    void cleanup()
    {
        // A modified song is backed up as the window goes, and noted for the next start,
        // which the next test's window (in the same folder) would be.
        window->songInfo.setModified(false);
        window.reset();
        clockNowMsFunction = &realTimeClockNowMs;
        asioDriverState = AsioDriverState{};
    }

    // The untitled song's backup is offered once, on the first tick, against the
    // configuration file as read at start; the process's current folder stays as it was.
    void theBackupIsOfferedOnTheFirstTickOnly()
    {
        const QString current = QDir::currentPath();
        runTicks(300);
        QCOMPARE(served("backup offer"), std::vector<int32_t>{0});
        QCOMPARE(window->backupOffer, (QStringList{window->dataFolder + "/Songs/NewSongAutoSave.cdzbackup",
                                                   window->confFolder + "/MyConf.xml"}));
        QCOMPARE(QDir::currentPath(), current);
    }

    void theQmlPushComesEvery100Ms()
    {
        runTicks(40);
        QCOMPARE(served("QML push"), (std::vector<int32_t>{9, 19, 29, 39}));
    }

    // An automatic snapshot asked for by the transport stop is taken on the next tick
    // 7 of ten, once.
    void theSnapshotFollowsItsRequest()
    {
        window->autoSnapshotRequested = true;
        runTicks(30);
        window->autoSnapshotRequested = true;
        runTicks(30);
        QCOMPARE(served("snapshot"), (std::vector<int32_t>{7, 37}));
        QVERIFY(!window->autoSnapshotRequested);
    }

    // The autosave check comes on ticks 45, 95, ...; once the period has passed it saves a
    // song modified since the last autosave, or one recording a take, whether it is
    // stopped, playing or paused; and only then.
    void autosave_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<int>("elapsedMs");
        QTest::addColumn<bool>("saved");
        QTest::newRow("stopped, modified, period passed") << false << false << true << false << 300001 << true;
        QTest::newRow("period not passed") << false << false << true << false << 300000 << false;
        QTest::newRow("not modified") << false << false << false << false << 900000 << false;
        QTest::newRow("running") << true << false << true << false << 900000 << true;
        QTest::newRow("paused") << false << true << true << false << 900000 << true;
        QTest::newRow("recording a take into a saved song") << true << false << false << true << 900000 << true;
        QTest::newRow("recording, period not passed") << true << false << false << true << 300000 << false;
        QTest::newRow("playing a saved song") << true << false << false << false << 900000 << false;
    }
    void autosave()
    {
        QFETCH(bool, running);
        QFETCH(bool, paused);
        QFETCH(bool, modified);
        QFETCH(bool, recording);
        QFETCH(int, elapsedMs);
        QFETCH(bool, saved);
        Song& song = window->songInfo;
        window->autoSavePeriod = 5.0f;
        window->lastAutoSaveTime = uint32_t(testNowMs.load());
        window->contentCountAtAutosave = song.contentCount;
        song.running = running;
        song.paused = paused;
        song.recording = recording;
        song.setModified(modified);
        // What a take writes into its loop.
        if (recording)
            song.noteContentChange();
        testNowMs += elapsedMs;
        runTicks(46);
        QCOMPARE(served("autosave"), saved ? std::vector<int32_t>{45} : std::vector<int32_t>{});
        QCOMPARE(window->lastAutoSaveTime, uint32_t(saved ? testNowMs.load() : testNowMs.load() - elapsedMs));
        QCOMPARE(song.modifiedSinceAutosave, modified && !saved);
        QCOMPARE(song.modified, modified); // the user is still asked to save on close
        song.running = song.paused = song.recording = false;
    }

    // A period of 0 or less turns autosave off.
    void autosaveOff()
    {
        window->autoSavePeriod = -1.0f;
        window->songInfo.setModified(true);
        testNowMs += 3600000;
        runTicks(100);
        QVERIFY(served("autosave").empty());
    }

    // Once a second, and only when one of the two modified flags changed.
    void theTitleFollowsTheModifiedFlags()
    {
        runTicks(100);
        window->songInfo.setModified(true);
        runTicks(100);
        runTicks(100);
        window->songInfo.setModifiedAutosave(false);
        runTicks(100);
        QCOMPARE(served("title"), (std::vector<int32_t>{193, 393}));
    }

    // A temporary message is hidden on the second's tick after its duration ended.
    void aTemporaryMessageEndsWithinASecond()
    {
        window->showTemporaryMessage("Saved", 1500, 1.0f, 1.0f);
        QVERIFY(window->temporaryMessage.visible);
        runTicks(94); // tick 93 checks: 0 ms passed
        QVERIFY(window->temporaryMessage.visible);
        testNowMs += 1501;
        runTicks(99);
        QVERIFY(window->temporaryMessage.visible);
        runTicks(1); // tick 193
        QVERIFY(!window->temporaryMessage.visible);
    }

    // The Reset-ASIO button turns red once a second while no driver is selected.
    void theResetButtonShowsTheDriverOnItsSecond()
    {
        QPushButton* button = window->ui->pushButtonResetAsioDriver;
        QVERIFY(window->asioDeviceManager.driverIndex < 0);
        runTicks(93);
        QVERIFY(button->isHidden());
        runTicks(1);
        QVERIFY(!button->isHidden());
        QCOMPARE(button->palette().color(QPalette::Button), QColor(200, 45, 45));
    }

    // The first poll only counts; a device plugged in reopens the devices at the next
    // poll, one unplugged does not, and plugging it back does again. No poll reopens
    // while the song runs, but the polls keep their pace.
    void theMidiHotPlugPoll()
    {
        window->midiDevices = 2;
        runTicks(1); // tick 0: first poll
        window->midiDevices = 3;
        runTicks(100); // tick 100: plugged
        window->midiDevices = 2;
        runTicks(100); // tick 200: unplugged
        window->midiDevices = 3;
        window->songInfo.running = true;
        runTicks(100); // tick 300: plugged back while running
        window->songInfo.running = false;
        runTicks(100); // tick 400
        QCOMPARE(served("MIDI reopen"), (std::vector<int32_t>{100, 400}));
        QCOMPARE(window->myTimer.lastMidiDeviceCount, 3);
        QCOMPARE(window->myTimer.midiPollCount, 201);
    }

    // Both requests on one tick: one update, following the selection.
    void theStructureViewIsUpdatedOnce()
    {
        window->structureUpdateRequested = true;
        window->structureSelectionChanged = true;
        runTicks(2);
        window->structureUpdateRequested = true;
        runTicks(2);
        QCOMPARE(served("structure selection"), std::vector<int32_t>{0});
        QCOMPARE(served("structure position"), std::vector<int32_t>{2});
    }

    // A GUI command queued from another thread is served on the next even tick at the
    // latest (the call it queues to the GUI thread usually comes first).
    void theGuiQueueIsServedOnEvenTicks()
    {
        Probe probe;
        window->myShortcutVector.push_back(
            new ShortcutEntry("Probe", 60, QKeySequence(), &probe, SLOT(record()), noShortcutValue, false));
        runTicks(1); // the next tick is 1
        std::thread other([this] {
            ControllerEvent event;
            event.id = 1060;
            window->queueControllerEvent(event);
        });
        other.join();
        runTicks(1); // tick 1: odd
        QCOMPARE(probe.calls, 0);
        runTicks(1); // tick 2
        QCOMPARE(probe.calls, 1);
        delete window->myShortcutVector.back();
        window->myShortcutVector.pop_back();
    }

    // While the song stands the timer rests: it wakes every 50 ms and serves five ticks at
    // once; while the song plays, records or counts in it ticks every 10 ms.
    void theTimerRestsWhileTheSongStands_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("countIn");
        QTest::addColumn<bool>("resting");
        QTest::newRow("stopped") << false << false << false << true;
        QTest::newRow("playing") << true << false << false << false;
        QTest::newRow("recording") << true << true << false << false;
        QTest::newRow("counting in") << false << false << true << false;
    }
    void theTimerRestsWhileTheSongStands()
    {
        QFETCH(bool, running);
        QFETCH(bool, recording);
        QFETCH(bool, countIn);
        QFETCH(bool, resting);
        Song& song = window->songInfo;
        window->myTimer.setTimer(10);
        QCOMPARE(window->myTimer.wakeIntervalMs(), 10);
        song.running = running;
        song.recording = recording;
        song.metronomeCountIn = countIn;
        window->myTimer.wake(); // finds the song's state
        QCOMPARE(window->myTimer.wakeIntervalMs(), resting ? 50 : 10);
        const int32_t before = window->tick();
        window->myTimer.wake();
        QCOMPARE(window->tick() - before, resting ? 5 : 1);
        // The song starts or stops: the next wake follows.
        song.running = song.recording = resting;
        song.metronomeCountIn = false;
        window->myTimer.wake();
        QCOMPARE(window->myTimer.wakeIntervalMs(), resting ? 10 : 50);
        window->myTimer.stop();
        song.running = song.recording = false;
    }

    // Resting, every duty keeps its period: the QML push still comes every tenth tick.
    void aRestingTimerKeepsThePeriods()
    {
        window->myTimer.setTimer(10);
        window->myTimer.wake(); // tick 0; rests from now on
        for (int wake = 0; wake < 8; ++wake)
            window->myTimer.wake();
        window->myTimer.stop();
        QCOMPARE(window->tick(), 41);
        QCOMPARE(served("QML push"), (std::vector<int32_t>{9, 19, 29, 39}));
        QCOMPARE(served("backup offer"), std::vector<int32_t>{0});
    }

    // Without a driver the meter reads 0 (no quotient of zeros); once a driver gives a
    // block size and a rate, the load follows the block time.
    void theCpuMeterNeverBecomesNaN()
    {
        window->songInfo.blockTimeNs = 1000;
        window->songInfo.maxBlockTimeNs = 4000000;
        runTicks(1);
        QCOMPARE(window->cpuLoad, 0.0f);
        QCOMPARE(window->cpuLoadSmoothed, 0.0f);
        asioDriverState.blockSize = 256;
        asioDriverState.sampleRate = 48000.0;
        window->songInfo.blockTimeNs = 2666667; // half the block period
        runTicks(2);
        QVERIFY(std::isfinite(window->cpuLoadSmoothed));
        QCOMPARE(std::round(window->cpuLoad * 1000.0f) / 1000.0f, 50.0f);
        QCOMPARE(std::round(window->cpuLoadSmoothed * 1000.0f) / 1000.0f, 45.0f);
        QCOMPARE(window->ui->cpuProgressBar->value(), 45);
        QCOMPARE(window->ui->cpuMaxProgressLabel->text(), QString("75 %"));
    }

    // Blocks lost show beside the CPU meter in white on red, the count of the last minute
    // in a slot whose size never changes, and reach the log once an incident is over, in one
    // line whatever it lost: blocks that found the engine's lock busy, cycles the driver
    // missed (it tells them as an overload) and the time a driver restart took.
    void lostBlocksOfTheLastMinuteShowAndEachIncidentIsToldOnce()
    {
        messageLog().takeAll();
        QLabel* lost = window->ui->labelLostBlocks;
        const QSize slot = lost->size();
        QVERIFY(!window->reportLostBlocks());
        QCOMPARE(lost->text(), QString());
        QVERIFY(!showsAlertRed(lost));
        QCOMPARE(window->ui->labelCPU->text(), QString("CPU"));
        window->asioDeviceManager.engineLockMisses += 5;
        QCOMPARE(asioMessage(kAsioSelectorSupported, kAsioOverload, nullptr, nullptr), 1);
        QCOMPARE(asioMessage(kAsioOverload, 0, nullptr, nullptr), 1);
        runTicks(2);
        QCOMPARE(lost->text(), QString("6 lost"));
        QVERIFY(showsAlertRed(lost));
        QCOMPARE(lost->size(), slot);
        window->asioDeviceManager.engineLockMisses += 3;
        testNowMs += 500;
        runTicks(2);
        QCOMPARE(lost->text(), QString("9 lost"));
        // The ticks hand the log's lines to the console: the report is asked for here.
        testNowMs += 1000;
        messageLog().takeAll();
        QVERIFY(!window->reportLostBlocks());
        testNowMs += 1500;
        QVERIFY(window->reportLostBlocks());
        QCOMPARE(messageLog().takeAll(),
                 QStringList("WARNING: The audio dropped out: 9 blocks lost within 0.5 s (8 found the engine busy, "
                             "1 missed by the audio driver (xruns))"));
        testNowMs += 10000;
        QVERIFY(!window->reportLostBlocks());
        testNowMs += 60000;
        runTicks(2);
        QCOMPARE(lost->text(), QString());
        QVERIFY(!showsAlertRed(lost));
        QCOMPARE(lost->size(), slot);
    }

    // A duty that waits in a modal question keeps the event loop, and with it the timer,
    // running: the ticks meanwhile only count, so no question is asked twice.
    void aTickInsideADutyDoesNothingButCount()
    {
        window->duringDuty = [this] { runTicks(50); };
        runTicks(1);
        QCOMPARE(served("backup offer"), std::vector<int32_t>{0});
        QCOMPARE(window->myTimer.timerTickCount, 51);
        QVERIFY(served("QML push").empty());
    }

    // The same for an autosave that asks: the time of the autosave is taken first.
    void anAutosaveIsNotRepeatedFromInsideItself()
    {
        window->autoSavePeriod = 1.0f;
        window->songInfo.setModified(true);
        testNowMs += 120000;
        runTicks(45);
        window->duringDuty = [this] { runTicks(100); };
        runTicks(1);
        runTicks(100);
        QCOMPARE(served("autosave"), std::vector<int32_t>{45});
    }

    void withoutAWindowATickOnlyCounts()
    {
        MyTimer timer;
        timer.myTimerFunc();
        timer.myTimerFunc();
        QCOMPARE(timer.timerTickCount, 2);
        QCOMPARE(timer.midiPollCount, 0);
    }
};

CADENZIO_TEST_MAIN(TestMyTimer)
#include "tst_mytimer.moc"
