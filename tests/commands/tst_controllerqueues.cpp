#include "app/midiassignment.h"
#include "app/myvolumeslider.h"
#include "commands/controllereventqueue.h"
#include "commands/shortcutentry.h"
#include "engine/fxchain.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"
#include "remote/dialoginterfacebrowser.h"

#include "testmain.h"

#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// A receiver that notes the thread each call arrives on.
class Probe : public QObject {
    Q_OBJECT

public:
    std::atomic<int> calls{0};
    std::atomic<QThread*> lastThread{nullptr};

public Q_SLOTS:
    void record()
    {
        lastThread = QThread::currentThread();
        ++calls;
    }
};

ControllerEvent eventOf(int32_t id, float value = 0.0f)
{
    ControllerEvent event;
    event.id = id;
    event.value = value;
    return event;
}

// The command id 60 is free: the probe's command takes it.
constexpr int32_t probeCommand = 60;

} // namespace

class TestControllerQueues : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder;
    std::unique_ptr<WindowTarno2> window;
    Probe probe;

private Q_SLOTS:
    void initTestCase()
    {
        window = std::make_unique<WindowTarno2>(qApp, folder.path());
        window->startEngine();
        window->myShortcutVector.push_back(
            new ShortcutEntry("Probe", probeCommand, QKeySequence(), &probe, SLOT(record()), noShortcutValue, false));
    }
    void cleanupTestCase() { window.reset(); }
    void init()
    {
        probe.calls = 0;
        probe.lastThread = nullptr;
    }

    // Every command that touches widgets, dialogs or files is served on the GUI thread,
    // flagged or not; only the value commands, the pause request and unknown ids run
    // where they are queued.
    void eachEventFindsItsQueue_data()
    {
        QTest::addColumn<int>("eventId");
        QTest::addColumn<int>("queue");
        QTest::newRow("flagged: open song") << 1014 << 1;
        QTest::newRow("playlist load") << 1071 << 1;
        QTest::newRow("playlist next and load") << 1074 << 1;
        QTest::newRow("playlist previous and load") << 1075 << 1;
        QTest::newRow("tap tempo") << 1049 << 1;
        QTest::newRow("store preset A") << 3000 << 1;
        QTest::newRow("recall preset D") << 3103 << 1;
        QTest::newRow("per-track command") << 6100 << 1;
        QTest::newRow("rewind all") << 0 << 1;
        QTest::newRow("play or pause") << 3 << 1;
        QTest::newRow("stop") << 6 << 1;
        QTest::newRow("pause request") << 2 << 0;
        QTest::newRow("main volume") << 5 << 0;
        QTest::newRow("record metronome volume") << 1046 << 0;
        QTest::newRow("selected track volume") << 1067 << 1;
        QTest::newRow("selected track pan") << 1068 << 1;
        QTest::newRow("merged metronome volume") << 1108 << 0;
        QTest::newRow("unknown id") << 7 << 0;
        QTest::newRow("negative id") << -3 << 0;
    }
    void eachEventFindsItsQueue()
    {
        QFETCH(int, eventId);
        QFETCH(int, queue);
        QCOMPARE(controllerQueueOf(eventId), queue);
    }

    // A learned MIDI control arrives on the MIDI thread: a command of the GUI queue waits
    // there for the GUI thread instead of running on the MIDI thread.
    void aGuiCommandFromAnotherThreadRunsOnTheGuiThread()
    {
        std::thread midi([this] { window->queueControllerEvent(eventOf(1000 + probeCommand)); });
        midi.join();
        QCOMPARE(probe.calls.load(), 0);
        window->dispatchControllerEvents(1);
        QCOMPARE(probe.calls.load(), 1);
        QCOMPARE(probe.lastThread.load(), QThread::currentThread());
    }

    // It runs as soon as the GUI thread takes it, without the refresh timer, which ticks
    // only every 50 ms while the song is stopped.
    void aGuiCommandFromAnotherThreadDoesNotWaitForTheTimer()
    {
        window->myTimer.stop();
        std::thread midi([this] { window->queueControllerEvent(eventOf(1000 + probeCommand)); });
        midi.join();
        QTRY_COMPARE(probe.calls.load(), 1);
        QCOMPARE(probe.lastThread.load(), QThread::currentThread());
        QVERIFY(window->guiControllerEventQueue.isEmpty());
    }

    void aGuiCommandFromTheGuiThreadRunsAtOnce()
    {
        window->queueControllerEvent(eventOf(1000 + probeCommand));
        QCOMPARE(probe.calls.load(), 1);
    }

    // A value command runs at once on the thread that queued it: value 127 gives the
    // sliders' maximum gain, 0 silence.
    void aValueCommandRunsWhereItIsQueued()
    {
        std::thread midi([this] { window->queueControllerEvent(eventOf(1108, 127.0f)); });
        midi.join();
        QCOMPARE(window->songInfo.metronomeMergedAudioVolume, MyVolumeSlider::maxGain());
        window->queueControllerEvent(eventOf(1108, 0.0f));
        QCOMPARE(window->songInfo.metronomeMergedAudioVolume, 0.0f);
        window->queueControllerEvent(eventOf(5, 127.0f));
        QCOMPARE(window->songInfo.mainVolume, double(MyVolumeSlider::maxGain()));
    }

    // The metronome's volume for all songs: the engine's factor at once on the MIDI
    // thread, its slider on the GUI thread after it.
    void theMetronomeVolumeOfAllSongsFromAController()
    {
        window->setMetronomeAllSongsVolume(0.0f, true);
        std::thread midi([this] { window->queueControllerEvent(eventOf(1107, 127.0f)); });
        midi.join();
        QCOMPARE(window->metronomeAllSongsVolume, MyVolumeSlider::maxGain());
        MyVolumeSlider* slider = window->metronomeVolumeSlider();
        QVERIFY(slider);
        QTRY_VERIFY(std::abs(slider->gain() - MyVolumeSlider::maxGain()) < 0.01f);
    }

    // The block reads what a value command changes: the command waits for engineMutex
    // (held here by the GUI thread while the MIDI thread queues it).
    void aValueCommandChangesItsValueUnderTheEngineLock()
    {
        window->queueControllerEvent(eventOf(1108, 0.0f));
        std::atomic<bool> served{false};
        {
            QMutexLocker locker(&engineMutex);
            std::thread midi([&] {
                window->queueControllerEvent(eventOf(1108, 127.0f));
                served = true;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const bool servedWhileHeld = served;
            const float valueWhileHeld = window->songInfo.metronomeMergedAudioVolume;
            locker.unlock();
            midi.join();
            QVERIFY(!servedWhileHeld);
            QCOMPARE(valueWhileHeld, 0.0f);
        }
        QCOMPARE(window->songInfo.metronomeMergedAudioVolume, MyVolumeSlider::maxGain());
    }

    // The selected track is the GUI thread's: the MIDI thread hands the selected track's
    // volume to it, and the volume goes to the track selected when the GUI thread serves it.
    void theSelectedTrackVolumeIsSetOnTheGuiThread()
    {
        auto* first = new FxChain(window.get(), nullptr);
        auto* second = new FxChain(window.get(), nullptr);
        {
            QMutexLocker locker(&engineMutex);
            window->songChains.push_back(first);
            window->songChains.push_back(second);
        }
        window->looperView->selectedChain = first;
        std::thread midi([this] { window->queueControllerEvent(eventOf(1067, 127.0f)); });
        midi.join();
        const float beforeTheGuiThreadRan = first->Volume;
        window->looperView->selectedChain = second;
        QTRY_COMPARE(second->Volume, MyVolumeSlider::maxGain());
        QCOMPARE(beforeTheGuiThreadRan, 1.0f);
        QCOMPARE(first->Volume, 1.0f);
        window->looperView->selectedChain = nullptr;
        QMutexLocker locker(&engineMutex);
        std::erase(window->songChains, first);
        std::erase(window->songChains, second);
        delete first;
        delete second;
    }

    void unknownIdsAreLoggedAndDropped()
    {
        QTest::ignoreMessage(QtInfoMsg, "Unknown control : 7");
        window->queueControllerEvent(eventOf(7));
        QTest::ignoreMessage(QtInfoMsg, "Don't know what to do : shortcutId = 114");
        window->queueControllerEvent(eventOf(1114));
        QTest::ignoreMessage(QtInfoMsg, "Don't know what to do : shortcutId = 4000");
        window->queueControllerEvent(eventOf(5000));
        QTest::ignoreMessage(QtInfoMsg, "Unknown control : 2056144");
        window->queueControllerEvent(eventOf(2056144));
        QVERIFY(window->controllerEventQueue.isEmpty());
        QVERIFY(window->guiControllerEventQueue.isEmpty());
    }

    // Debug mode, the automation drawing mode and the error console run from MIDI, QML and
    // scripts as their keys run them.
    void debugModeAndAutomationModeRunByNumber()
    {
        window->errorConsole.hide();
        window->queueControllerEvent(eventOf(1136));
        QVERIFY(window->errorConsole.isVisible());
        window->errorConsole.hide();
        const bool debug = window->debugMode;
        QVERIFY(window->executeShortcutById(51));
        QCOMPARE(window->debugMode, !debug);
        window->queueControllerEvent(eventOf(1051));
        QCOMPARE(window->debugMode, debug);
        window->looperView->mouseMode = 0;
        QVERIFY(window->executeShortcutById(137));
        QVERIFY(window->looperView->mouseMode != 0);
    }

    void anUnregisteredIdIsNotRun()
    {
        QTest::ignoreMessage(QtInfoMsg, "Did not find shortcut : 10");
        QVERIFY(!window->executeShortcutById(10));
        QTest::ignoreMessage(QtInfoMsg, "Did not find shortcut : 999");
        QVERIFY(!window->executeShortcutById(999));
        QVERIFY(window->controllerEventQueue.isEmpty());
        QVERIFY(window->guiControllerEventQueue.isEmpty());
    }

    // A command that touches widgets, asked for by number from a worker thread, waits for
    // the GUI thread; one that drives a value runs on the worker at once.
    void aNumberedCommandFromAWorkerRunsWhereItMay()
    {
        window->myTimer.stop();
        std::thread worker([this] { QVERIFY(window->executeShortcutById(probeCommand)); });
        worker.join();
        QCOMPARE(probe.calls.load(), 0);
        QTRY_COMPARE(probe.calls.load(), 1);
        QCOMPARE(probe.lastThread.load(), QThread::currentThread());

        window->songInfo.metronomeMergedAudioVolume = 1.0f;
        std::thread valueWorker([this] { QVERIFY(window->executeShortcutById(108)); });
        valueWorker.join();
        // By number a value command has no value: it runs with 0.
        QCOMPARE(window->songInfo.metronomeMergedAudioVolume, 0.0f);
    }

    void aNumberedCommandOnTheGuiThreadRunsBeforeTheCallReturns()
    {
        QVERIFY(window->executeShortcutById(probeCommand));
        QCOMPARE(probe.calls.load(), 1);
        QVERIFY(window->onQmlShortcutByIDReceived(probeCommand));
        QCOMPARE(probe.calls.load(), 2);
    }

    // "shortcut" names the command by its default key, "userShortcut" by the key in force
    // in portable text.
    void commandsByTheirKeys()
    {
        const bool debug = window->debugMode;
        QVERIFY(window->executeShortcut("Ctrl+D"));
        QCOMPARE(window->debugMode, !debug);
        QVERIFY(window->executeShortcut("\"Ctrl+D\""));
        QCOMPARE(window->debugMode, debug);
        QVERIFY(window->onQmlShortcutReceived("Ctrl+D"));
        QCOMPARE(window->debugMode, !debug);
        QTest::ignoreMessage(QtInfoMsg, "Did not find shortcut: ctrl+d");
        QVERIFY(!window->executeShortcut("\"ctrl+d\""));

        ShortcutEntry* entry = window->findShortcutById(51);
        entry->activeKey = QKeySequence("Ctrl+Shift+F5");
        entry->applyKey();
        QVERIFY(window->executeUserShortcut("Ctrl+Shift+F5"));
        QCOMPARE(window->debugMode, debug);
        QTest::ignoreMessage(QtInfoMsg, "Did not find userShortcut : Ctrl+D");
        QVERIFY(!window->executeUserShortcut("Ctrl+D"));
        QTest::ignoreMessage(QtInfoMsg, "Did not find shortcut: Ctrl+Shift+F5");
        QVERIFY(!window->executeShortcut("Ctrl+Shift+F5"));
        entry->activeKey = entry->defaultKey;
        entry->applyKey();
    }

    // A learned MIDI event queues its command with the event: a widget command from the
    // MIDI thread reaches the GUI thread, a value command runs on the MIDI thread.
    void aLearnedEventQueuesItsCommand()
    {
        window->myTimer.stop();
        MidiAssignment learned;
        learned.eventId = 1000 + probeCommand;
        std::thread midi([&] { window->queueMidiShortcut(learned); });
        midi.join();
        QTRY_COMPARE(probe.calls.load(), 1);
        QCOMPARE(probe.lastThread.load(), QThread::currentThread());

        MidiAssignment slider;
        slider.eventId = 5;
        slider.value = 127.0f;
        window->setMainVolume(0.0);
        std::thread sliderThread([&] { window->queueMidiShortcut(slider); });
        sliderThread.join();
        QCOMPARE(window->songInfo.mainVolume, double(MyVolumeSlider::maxGain()));
        // The slider follows on the GUI thread.
        QCOMPARE(window->shownMainVolume, 0.0);
        window->followMainVolume();
        QCOMPARE(window->shownMainVolume, double(MyVolumeSlider::maxGain()));
    }

    // QML: "shortcut" by default key or by id, "scriptCommand" as a one-line script; the
    // user's keys are not served there, and an unknown type is logged in the browser.
    void qmlCommandsByType()
    {
        const bool debug = window->debugMode;
        window->onQmlCdzExecuteReceived("shortcut", "shortcutByID", "51");
        QCOMPARE(window->debugMode, !debug);
        window->onQmlCdzExecuteReceived("shortcut", "shortcut", "Ctrl+D");
        QCOMPARE(window->debugMode, debug);
        window->onQmlCdzExecuteReceived("shortcut", "userShortcut", "Ctrl+D");
        QCOMPARE(window->debugMode, debug);
        window->onQmlCdzExecuteReceived("shortcut", "shortcutByID", "x");
        QCOMPARE(window->debugMode, debug);
        // QML invokes the slots by name.
        bool found = false;
        QVERIFY(QMetaObject::invokeMethod(window.get(), "onQmlShortcutByIDReceived", Q_RETURN_ARG(bool, found),
                                          Q_ARG(int, 51)));
        QVERIFY(found);
        QCOMPARE(window->debugMode, !debug);
        QVERIFY(QMetaObject::invokeMethod(window.get(), "onQmlShortcutReceived", Q_RETURN_ARG(bool, found),
                                          Q_ARG(QString, "Ctrl+D")));
        QVERIFY(found);
        QCOMPARE(window->debugMode, debug);
        window->onQmlCdzExecuteReceived("unknownType", "a", "b"); // no browser: nothing
        window->interfaceBrowser = new DialogInterfaceBrowser(window.get());
        window->onQmlCdzExecuteReceived("unknownType", "a", "b");
        QCOMPARE(window->interfaceBrowser->findChild<QTextEdit*>("textEditQmlConsole")->toPlainText(),
                 QString("Unknown cdzType: unknownType"));
        delete window->interfaceBrowser;
    }

    // Four threads push while the GUI thread takes: no event is lost or served twice.
    void threadsPushWhileTheGuiThreadTakes()
    {
        ControllerEventQueue queue;
        constexpr int perThread = 20000;
        std::atomic<int> finished{0};
        std::vector<std::thread> pushers;
        for (int t = 0; t < 4; ++t) {
            pushers.emplace_back([&queue, &finished, t] {
                for (int i = 0; i < perThread; ++i)
                    queue.push(eventOf(t * perThread + i));
                ++finished;
            });
        }
        std::vector<int> seen(4 * perThread, 0);
        int taken = 0;
        while (finished < 4 || !queue.isEmpty()) {
            while (const std::optional<ControllerEvent> event = queue.pop()) {
                ++seen[size_t(event->id)];
                ++taken;
            }
        }
        for (std::thread& pusher : pushers)
            pusher.join();
        QCOMPARE(taken, 4 * perThread);
        QVERIFY(std::all_of(seen.begin(), seen.end(), [](int count) { return count == 1; }));
    }
};

CADENZIO_TEST_MAIN(TestControllerQueues)
#include "tst_controllerqueues.moc"
