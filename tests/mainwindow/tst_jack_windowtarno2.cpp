#include "engine/asiodriverstate.h"
#include "mainwindow/windowtarno2.h"

#include "nulldriverwindow.h"
#include "testmain.h"
#include "windowsteps.h"

#include "model/enginelocks.h"

#include <QMutexLocker>
#include <QTemporaryDir>

#include <atomic>

// The window built against the JACK dummy server that the test run starts: the same
// construction, with the JACK driver open at its end.
class TestJackWindowTarno2 : public QObject {
    Q_OBJECT

private:
private Q_SLOTS:
    void constructsWithTheJackDriver()
    {
        QTemporaryDir folder;
        QVERIFY(makeDriverPortFile(folder.path(), "JACK"));
        WindowSteps steps;
        auto window = std::make_unique<WindowTarno2>(qApp, folder.path());
        window->startEngine();
        QCOMPARE(steps.of("construction"), constructionSteps);
        QVERIFY(window->asioDeviceManager.isDriverLoaded());
        QCOMPARE(window->asioDeviceManager.currentDriverName, QString("JACK"));
        QCOMPARE(asioDriverState.sampleRate, 48000.0);
        QCOMPARE(window->chainsBlockSize.load(), asioDriverState.blockSize);
        window.reset();
        QCOMPARE(steps.of("teardown"), teardownSteps(false));
        QCOMPARE(asioDriverState.sampleRate, 0.0);
    }

    // A fresh machine with a JACK server running takes JACK; the choice and its ports
    // are saved at exit and opened again by the next window.
    void aFreshMachineTakesJackAndKeepsIt()
    {
        QTemporaryDir folder;
        auto window = std::make_unique<WindowTarno2>(qApp, folder.path());
        window->startEngine();
        QVERIFY(!window->asioDeviceManager.isDriverLoaded());
        window->chooseFirstAudioDriver();
        QCOMPARE(window->asioDeviceManager.currentDriverName, QString("JACK"));
        QVERIFY(window->asioDeviceManager.isDriverLoaded());
        QCOMPARE(asioDriverState.sampleRate, 48000.0);
        window.reset();
        QFile ports(folder.filePath("MyAsioList.xml"));
        QVERIFY(ports.open(QIODevice::ReadOnly));
        const QByteArray saved = ports.readAll();
        QVERIFY2(saved.contains("CurrentDriverName=\"JACK\""), saved.constData());
        QVERIFY(saved.contains("<IOMapping DriverName=\"JACK\""));

        window = std::make_unique<WindowTarno2>(qApp, folder.path());
        window->startEngine();
        QCOMPARE(window->asioDeviceManager.currentDriverName, QString("JACK"));
        QVERIFY(window->asioDeviceManager.isDriverLoaded());
    }

    // The stop button only asks; the engine, run by JACK, carries the stop out at the end
    // of the next block it runs.
    void aStopOnTheGuiIsHonouredWithinOneBlock()
    {
        QTemporaryDir folder;
        QVERIFY(makeDriverPortFile(folder.path(), "JACK"));
        auto window = std::make_unique<WindowTarno2>(qApp, folder.path());
        window->startEngine();
        QVERIFY(window->asioDeviceManager.isDriverLoaded());
        const std::atomic<int64_t>& blocks = window->asioDeviceManager.engineBlocksRun;
        window->on_playPauseButton_clicked();
        QVERIFY(window->songInfo.running);
        const int64_t started = blocks.load();
        QTRY_VERIFY_WITH_TIMEOUT(blocks.load() > started + 2, 30000); // the engine runs
        int64_t pressedAt = 0;
        {
            // The request is written while no block runs, so the next block is the one
            // that must carry it out.
            const QMutexLocker locker(&engineMutex);
            window->on_stopButton_clicked();
            pressedAt = window->songInfo.samplePosition;
            QVERIFY(window->songInfo.stopRequested);
        }
        // The block writes the flag; it is read between blocks.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     const QMutexLocker locker(&engineMutex);
                                     return !window->songInfo.running;
                                 }()),
                                 30000);
        const QMutexLocker locker(&engineMutex);
        QVERIFY(!window->songInfo.paused && !window->songInfo.stopRequested);
        // That block still played, then stopped the song: one block further, no more.
        QCOMPARE(window->songInfo.samplePosition, pressedAt + asioDriverState.blockSize);
    }
};

CADENZIO_TEST_MAIN(TestJackWindowTarno2)
#include "tst_jack_windowtarno2.moc"
