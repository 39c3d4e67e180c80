// A musician's session with the big song of the looper view's benchmark playing on the
// "Null" driver at 64 frames a block: the song is opened and played, the looper view is
// scrolled and zoomed, loops are selected and dragged, the song is saved, a best take and
// a snapshot are saved and loaded back, and chains of another song are previewed. The
// engine never finds its lock busy long enough to play a block as silence. The same
// session on stage: JACK at 64 frames with real-time priority, a busy loop on every core.
#include "looperview/myqopenglwidget.h"
#include "mainwindow/customtabwidget.h"
#include "mainwindow/windowtarno2form.h"
#include "widgets/dialoginsertchainfromsong.h"

#include "engine/enginetestwindow.h"
#include "busycores.h"
#include "livesong.h"
#include "messageboxes.h"
#include "ownjackserver.h"
#include "testmain.h"
#include "threadstarvation.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
#include <thread>

#include <pthread.h>
#include <sched.h>

namespace {

// Whether this process may run threads first-in-first-out (a stage machine lets its audio
// do so; many CI machines refuse).
bool realTimePriorityAllowed()
{
    bool allowed = false;
    std::thread probe([&allowed] {
        const sched_param parameter{1};
        allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameter) == 0;
    });
    probe.join();
    return allowed;
}

QString chosenSnapshotFolder;
QString chooseSnapshotFolder(QWidget*, const QString&, const QString&)
{
    return chosenSnapshotFolder;
}

} // namespace

class TestLiveSession : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LiveSong> live;
    WindowTarno2* w = nullptr;

    MyQOpenGLWidget* view() const { return w->looperView; }

    // Lets the window and the engine run for a while, as between two gestures.
    void pause(int ms) { QTest::qWait(ms); }

    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, view()->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view(), &event);
    }

    void wheel(QPointF at, int delta, Qt::KeyboardModifiers modifiers)
    {
        QWheelEvent event(at, view()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view(), &event);
    }

    // The view's x of a bar, found from the view's own conversion.
    double xOfBar(double bar) const
    {
        for (int x = 0; x < view()->width(); ++x) {
            if (view()->barAtX(x) >= bar)
                return x;
        }
        return -1.0;
    }

    double yOfRow(int row) const
    {
        return view()->tracksTop + view()->rowHeightF * (row + 0.5) - view()->verticalOffset();
    }

    // Presses on the middle of the loop of the track row at bar, moves by bars and
    // releases: a click when bars is 0, else a drag.
    void pressMoveRelease(int row, double bar, double bars)
    {
        const QPointF from(xOfBar(bar), yOfRow(row));
        const QPointF to(xOfBar(bar + bars), from.y());
        send(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step) {
            const QPointF at = from + (to - from) * (step / 4.0);
            send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
            pause(15);
        }
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }

    void previewChains(const QStringList& names)
    {
        DialogInsertChainFromSong dialog(w, w->dataFolder + "/Songs", QDir(w->dataFolder));
        dialog.selectSong("Live.xml");
        dialog.findChild<QCheckBox*>("checkBoxLivePreview")->setChecked(true);
        auto* tree = dialog.findChild<QTreeWidget*>("treeWidgetChains");
        for (const QString& name : names) {
            tree->clearSelection();
            tree->findItems(name, Qt::MatchExactly).first()->setSelected(true);
            pause(150);
        }
    }

    // What one pass of the session did to the engine.
    struct Outcome {
        int lost = 0;           // blocks played as silence
        int overloads = 0;      // cycles the driver missed (JACK's xruns)
        int64_t blocks = 0;     // blocks run
        int64_t starvedNs = -1; // the engine thread's wait for a processor; -1 unknown
        int holds = 0;          // of engineMutex by the GUI thread
        double heldMs = 0.0;    // all of them together
        MeasuredHold longest;
        bool holdsBrief = true; // the longest passed the lock-hold check (longholdcheck.h)
    };

    // Whether the session's lost blocks are explained by the engine thread's own wait for
    // a processor: the holds stayed short, and it waited at least the lock's bounded wait
    // (half a block) for each block it lost.
    static bool starvedEngine(const Outcome& outcome)
    {
        const double halfBlockNs = 0.5e9 * LiveSong::blockFrames / asioDriverState.sampleRate;
        return outcome.lost > 0 && outcome.holdsBrief && outcome.starvedNs >= 0
               && double(outcome.starvedNs) >= outcome.lost * halfBlockNs;
    }

    // Plays the song and goes through the session's gestures and commands.
    Outcome playSession()
    {
        Outcome outcome;
        if (!live->play())
            return outcome;
        const int missesBefore = live->misses();
        const int overloadsBefore = live->overloads();
        const int64_t blocksBefore = live->blocksRun();
        LockHoldProbe probe(engineMutex);
        const RunQueueWatch engineThread(QString::fromLatin1(NullAsioDriver::blockThreadName));
        const QPointF middle(view()->width() / 2.0, view()->height() / 2.0);
        for (int step = 0; step < 10; ++step) { // scroll along the song and back
            wheel(middle, step < 5 ? -120 : 120, Qt::NoModifier);
            pause(30);
        }
        for (int step = 0; step < 6; ++step) { // zoom in and out
            wheel(middle, step < 3 ? 120 : -120, Qt::ControlModifier);
            pause(30);
        }
        view()->showFullSong();
        pause(50);
        for (int row = 0; row < 4; ++row) { // select loops, then drag them
            pressMoveRelease(row, 2.0, 0.0);
            pause(30);
            pressMoveRelease(row, 2.0, 1.0);
            pause(30);
        }
        w->ui->actionSave->trigger();
        pause(50);
        SongAnswers::buttons = {QMessageBox::Yes, QMessageBox::Yes}; // overwrite what an earlier pass saved
        w->saveSnapshot({.best = true});
        pause(50);
        w->saveSnapshot({.snapshotName = "SS1"});
        pause(50);
        chosenSnapshotFolder = live->path("Songs/Live/SS1");
        w->loadSnapshot(false);
        pause(50);
        w->loadBestTakeSnapshot();
        pause(50);
        previewChains({"Fx 1", "Fx 2", "Fx 3"});
        pause(100);
        outcome.lost = live->misses() - missesBefore;
        outcome.overloads = live->overloads() - overloadsBefore;
        outcome.blocks = live->blocksRun() - blocksBefore;
        outcome.starvedNs = engineThread.waitedNs();
        outcome.longest = {probe.longestHoldUs(), probe.longestHoldStack(), probe.longestHoldDetails()};
        // Judged once a session: the check leaves a long hold to a run again of the test in a
        // fresh process and fails only when it is long in the same session of every run.
        outcome.holdsBrief = outcome.longest.withinLimit();
        outcome.holds = probe.holdCount();
        outcome.heldMs = double(probe.totalHold().count()) / 1e6;
        w->stopTransportAndWait();
        return outcome;
    }

    // The big song with three chains of plug-ins more, saved, opened again and shown.
    void prepareSession()
    {
        for (int i = 0; i < 3; ++i) {
            FxChain* chain = live->addChain(QStringLiteral("Fx %1").arg(i + 1));
            for (int p = 0; p < 4; ++p)
                QVERIFY(chain->addPlugin("Test Gain", false, true));
        }
        QDir(live->folder.path()).mkpath("Songs");
        const QString path = live->path("Songs/Live.xml");
        QVERIFY(w->saveSong(path, true, true, false));
        QVERIFY(w->openSong(path, false, false));
        QVERIFY(w->songChains.size() > size_t(BigSong::trackCount));
        w->show();
        w->ui->tabWidgetMain->setCurrentIndex(1);
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }

    // The cycles JACK missed per block run while the engine only waits, the song stopped:
    // the machine's own rate (a virtual machine's host stalls the server's cycles whatever
    // its clients do).
    double idleOverloadRate()
    {
        const int overloadsBefore = live->overloads();
        const int64_t blocksBefore = live->blocksRun();
        live->runBlocks(5000);
        return double(live->overloads() - overloadsBefore) / double(std::max<int64_t>(1, live->blocksRun() - blocksBefore));
    }

private Q_SLOTS:
    void initTestCase() { withoutJackServer(); }

    void init()
    {
        live = std::make_unique<LiveSong>();
        w = live->window.get();
        QVERIFY(live->driverRuns);
        chosenSnapshotFolder.clear();
        WindowTarno2::snapshotFolderChooser = &chooseSnapshotFolder;
        takeMessageBoxes();
    }

    void cleanup()
    {
        live.reset();
        takeMessageBoxes();
    }

    // A loaded virtual machine sometimes takes the GUI thread away inside a hold (the host
    // even charges the stall as the thread's own time): the holds are judged as every
    // test's are, by the lock-hold check, which runs the test again in a fresh process and
    // fails only on a hold long at the same place in each run; a busy machine does not stall
    // the same hold three times. A session that lost blocks runs again, three times at most:
    // what the code does wrong shows in each. Lost blocks with short holds while the engine
    // thread waited for a processor at least the lock's whole wait per lost block are the
    // machine's: when one of the three ended so, the machine was too busy to tell and the
    // test is skipped, saying so.
    void aSessionLosesNoBlock()
    {
        prepareSession();
        if (QTest::currentTestFailed())
            return;
        bool starvedOnce = false;
        for (int attempt = 1;; ++attempt) {
            const Outcome outcome = playSession();
            QVERIFY2(outcome.blocks > 1000, qPrintable(QString::number(outcome.blocks)));
            qInfo(
                "%lld blocks, %d lost; %d holds, %.0f ms in all, the longest %s; the engine thread waited %.1f ms for "
                "a processor",
                (long long)outcome.blocks, outcome.lost, outcome.holds, outcome.heldMs,
                qPrintable(outcome.longest.details), double(outcome.starvedNs) / 1e6);
            QVERIFY2(outcome.holdsBrief, qPrintable(outcome.longest.describe()));
            if (outcome.lost == 0)
                break;
            starvedOnce = starvedOnce || starvedEngine(outcome);
            if (attempt == 3 && starvedOnce)
                QSKIP("the engine thread lost blocks waiting for a processor: too busy a machine to tell");
            QVERIFY2(attempt < 3, qPrintable(QStringLiteral("%1 blocks lost; %2").arg(outcome.lost).arg(outcome.longest.describe())));
            qWarning("%d blocks lost; %s: once more", outcome.lost, qPrintable(outcome.longest.describe()));
        }
    }

    // On stage: the session with JACK at 64 frames a block, the server and the engine's
    // process thread at real-time priority as on a performer's machine, the GUI thread at
    // normal priority, and a busy loop on every core. The engine lock lends the waiting
    // block's priority to the GUI's holds, so the busy loops cannot keep a holder from
    // finishing: no block finds the lock busy, and JACK misses hardly more cycles while the
    // session plays than while the engine idles beside the same load (on a stage machine
    // none; a virtual machine's host stalls the server now and then whatever its clients
    // do). A session that lost blocks runs again, three times at most; a fault of ours loses
    // blocks in each. A machine that refuses real-time priority cannot show this: the test
    // is skipped, saying so.
    void onStageLosesNoBlock()
    {
        if (!realTimePriorityAllowed())
            QSKIP("this machine refuses real-time priority: the stage cannot be set up");
        live.reset();
        OwnJackServer server(QStringLiteral("cadenzio-stage"));
        QVERIFY(server.start(LiveSong::blockFrames, 2, 2, OwnJackServer::Priority::realTime));
        const QByteArray serverBefore = qgetenv("JACK_DEFAULT_SERVER");
        qputenv("JACK_DEFAULT_SERVER", server.name.toLocal8Bit());
        live = std::make_unique<LiveSong>(LiveSong::Driver::jack);
        w = live->window.get();
        const auto stopFirst = qScopeGuard([&] {
            live.reset(); // the driver goes before its server
            qputenv("JACK_DEFAULT_SERVER", serverBefore);
        });
        QVERIFY(live->driverRuns);
        QCOMPARE(asioDriverState.blockSize, LiveSong::blockFrames);
        prepareSession();
        if (QTest::currentTestFailed())
            return;
        const BusyCores busy;
        for (int attempt = 1;; ++attempt) {
            const double machineRate = idleOverloadRate();
            const Outcome outcome = playSession();
            QVERIFY2(outcome.blocks > 1000, qPrintable(QString::number(outcome.blocks)));
            qInfo("%lld blocks, %d found the lock busy, %d xruns (%.2f %% of the blocks; %.2f %% while idle); %d holds, "
                  "the longest %s",
                  (long long)outcome.blocks, outcome.lost, outcome.overloads,
                  100.0 * outcome.overloads / double(outcome.blocks), 100.0 * machineRate, outcome.holds,
                  qPrintable(outcome.longest.details));
            // Three times the idle rate and a cycle in two hundred: what a machine's stalls vary
            // by (measured here between 1.5 and 3 times), far below a block of ours running late
            // as often as the session's holds come.
            const bool machinesOverloads = outcome.overloads <= (3.0 * machineRate + 0.005) * double(outcome.blocks);
            QVERIFY2(outcome.holdsBrief, qPrintable(outcome.longest.describe()));
            const bool clean = outcome.lost == 0 && machinesOverloads;
            if (clean)
                break;
            QVERIFY2(attempt < 3, qPrintable(QStringLiteral("%1 blocks found the lock busy, %2 xruns; %3")
                                                 .arg(outcome.lost)
                                                 .arg(outcome.overloads)
                                                 .arg(outcome.longest.describe())));
            qWarning("%d blocks found the lock busy, %d xruns: once more", outcome.lost, outcome.overloads);
        }
    }
};

CADENZIO_TEST_MAIN(TestLiveSession)
#include "tst_livesession.moc"
