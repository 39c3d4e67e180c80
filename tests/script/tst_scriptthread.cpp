// The script thread: the marker and loop scripts the engine block starts run there, and
// the block hands them off without waiting, also while the GUI thread's stepping pass
// runs a command that takes long and other scripts run.
#include "model/enginelocks.h"
#include "model/loopscripts.h"
#include "script/scriptstepper.h"
#include "script/scriptthread.h"

#include "scripthostfixture.h"
#include "testmain.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The marker's script handed off under engineMutex, as the engine block does when the
// play head passes the marker.
void handOffMarkerScript(const QString& id)
{
    const QMutexLocker lock(&engineMutex);
    HandedOffScript request;
    request.kind = HandedOffScript::Kind::marker;
    request.scriptId = id;
    scriptHandOff.handOff(std::move(request));
}

} // namespace

class TestScriptThread : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void isGuiThreadTellsTheThreads()
    {
        QVERIFY(isGuiThread());
        bool onOther = true;
        std::thread other([&onOther] { onOther = isGuiThread(); });
        other.join();
        QVERIFY(!onOther);
    }

    // Work posted from another thread runs on the script thread, in order.
    void postedWorkRunsOnTheScriptThread()
    {
        ScriptThread thread;
        thread.start();
        std::atomic<int> order{0};
        std::atomic<bool> firstOnGui{true};
        std::atomic<int> secondSaw{-1};
        thread.post([&] {
            firstOnGui = isGuiThread();
            order = 1;
        });
        thread.post([&] { secondSaw = order.load(); });
        QTRY_COMPARE_WITH_TIMEOUT(secondSaw.load(), 1, 5000);
        QVERIFY(!firstOnGui);
        QTRY_COMPARE(thread.servedCount(), uint64_t(2));
        thread.stop();
        thread.stop(); // twice is harmless
    }

    // Markers and loops list, reload and stop their scripts while their owner holds
    // engineMutex; a script run on another thread holds the stepping lock and takes
    // engineMutex in its commands. Listing never waits for the stepping lock, so the two
    // never wait for each other.
    void theModelListsScriptsWithoutTheSteppingLock()
    {
        TestScriptHost host;
        ScriptFolder folder;
        host.dataFolder = folder.path();
        const QString path = folder.write("Scripts/m.cdzs", "print m\n");
        std::atomic<bool> held{false};
        std::atomic<bool> release{false};
        std::thread runner([&] {
            const QMutexLocker stepping(&scriptSteppingMutex);
            held = true;
            while (!release)
                std::this_thread::sleep_for(1ms);
        });
        QTRY_VERIFY(held);
        auto listing = std::async(std::launch::async, [&path] {
            const QMutexLocker lock(&engineMutex);
            const QString linked = scriptEngine.loadLinkedScript(path, QString(), false, 0, {"Script link"});
            QString watched;
            scriptEngine.reloadScriptFromFile(watched, path, "1 2", {"Script marker"});
            const bool stopped = scriptEngine.stopScript(linked);
            return !linked.isEmpty() && !watched.isEmpty() && stopped;
        });
        const bool finished = listing.wait_for(5s) == std::future_status::ready;
        release = true;
        runner.join();
        QVERIFY2(finished, "listing waited for the stepping lock");
        QVERIFY(listing.get());
    }

    // A marker's script that loops without end (over a command any thread may run) runs a
    // step's budget on the script thread, which then serves other work again; the GUI
    // thread's passes step it on, and a stop request ends it.
    void anEndlessMarkerScriptLeavesTheScriptThreadFree()
    {
        TestScriptHost host;
        std::atomic<int> commands{0};
        host.countCommandsStoppingAfter(commands, 20 * actionsPerStep);
        ScriptFolder folder;
        host.dataFolder = folder.path();
        const QString marker = scriptEngine.loadLinkedScript(
            folder.write("Scripts/endless.cdzs", "while 1\nconvertDBToLinear x 0\nendWhile\n"), QString(), false, 0,
            {"Script marker"});
        QVERIFY(!marker.isEmpty());
        ScriptThread thread;
        thread.start();
        handOffMarkerScript(marker);
        QTRY_VERIFY_WITH_TIMEOUT(commands > 0, 5000);
        std::atomic<bool> served{false};
        thread.post([&served] { served = true; });
        QTRY_VERIFY_WITH_TIMEOUT(served, 5000);
        const int onThread = commands;
        QVERIFY2(onThread <= actionsPerStep, qPrintable(QString::number(onThread)));
        QCOMPARE(scriptEngine.isScriptRunning(marker), int(MyScript::running));
        executeScripts(host);
        QVERIFY(commands > onThread);
        QVERIFY(scriptEngine.requestStopScript(marker));
        executeScripts(host);
        QCOMPARE(scriptEngine.isScriptRunning(marker), int(MyScript::stopped));
        const int stoppedAt = commands;
        executeScripts(host);
        QCOMPARE(commands.load(), stoppedAt);
        thread.stop();
    }

    // The block hands a marker's script off under engineMutex every 2 ms, as the engine
    // block does when the play head passes the marker. Meanwhile the GUI thread steps a
    // script whose program takes 600 ms, and the marker's script takes engineMutex in its
    // command as a command of the dispatcher does. The block never waits for either: no
    // hand-off takes anywhere near the program's time, and the marker's script keeps
    // running on the script thread while the program runs.
    void theBlockNeverWaitsForScripts()
    {
        TestScriptHost host;
        std::atomic<bool> programRunning{false};
        std::atomic<bool> programEnded{false};
        std::atomic<int> markerCommands{0};
        host.commandHandler = [&](ScriptVariableList&, MyScriptAction& action, const QString&) {
            if (action.code == scriptCode("execShellCommand")) {
                programRunning = true;
                std::this_thread::sleep_for(600ms);
                programEnded = true;
            } else if (action.code == scriptCode("setTempo")) {
                const QMutexLocker lock(&engineMutex);
                ++markerCommands;
            }
            return true;
        };
        ScriptFolder folder;
        host.dataFolder = folder.path();
        const QString marker =
            scriptEngine.loadLinkedScript(folder.write("Scripts/marker.cdzs", "variable n 1\nsetTempo $n + 119\n"),
                                          QString(), false, 0, {"Script marker"});
        QVERIFY(!marker.isEmpty());
        ScriptThread thread;
        thread.start();
        const QString gui = folder.run("execShellCommand \"sleep 1\"\n");
        QVERIFY(!gui.isEmpty());
        QVERIFY(programRunning || QTest::qWaitFor([&] { return programRunning.load(); }, 1000));

        std::atomic<bool> blockDone{false};
        std::atomic<int64_t> longestHandOffNs{0};
        std::atomic<int> commandsWhileProgramRan{0};
        std::thread block([&] {
            QElapsedTimer running;
            running.start();
            while (running.elapsed() < 800) {
                QElapsedTimer one;
                one.start();
                handOffMarkerScript(marker);
                longestHandOffNs = std::max<int64_t>(longestHandOffNs.load(), one.nsecsElapsed());
                if (!programEnded)
                    commandsWhileProgramRan = markerCommands.load();
                std::this_thread::sleep_for(2ms);
            }
            blockDone = true;
        });
        // The script timer's passes on the GUI thread meanwhile.
        while (!blockDone) {
            executeScripts(host);
            std::this_thread::sleep_for(5ms);
        }
        block.join();
        thread.stop();
        QVERIFY(programEnded);
        QVERIFY2(longestHandOffNs < int64_t(100'000'000),
                 qPrintable(QStringLiteral("a hand-off took %1 ms").arg(longestHandOffNs / 1e6)));
        QVERIFY2(commandsWhileProgramRan >= 10,
                 qPrintable(QStringLiteral("%1 marker commands ran during the program").arg(commandsWhileProgramRan)));
        QVERIFY(thread.servedCount() >= uint64_t(commandsWhileProgramRan.load()));
        scriptHandOff.droppedCount() = 0;
    }
};

CADENZIO_TEST_MAIN_WITH_APPLICATION(TestScriptThread, QCoreApplication)
#include "tst_scriptthread.moc"
