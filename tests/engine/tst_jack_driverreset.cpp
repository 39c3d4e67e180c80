/*
 * Runs the JACK driver against a server of the test's own and checks that the driver unloads when
 * that server changes its block size or stops, and that it can be opened again afterwards. One
 * server object lives through all the tests, while the window and its device manager are built
 * anew for each. A test starts the server before it selects "JACK", and waits for a few blocks
 * before it disturbs anything.
 */
#include "engine/asiodevicemanager.h"
#include "engine/asiodriverstate.h"
#include "engine/engineblock.h"
#include "engine/enginetestwindow.h"
#include "mainwindow/windowtarno2.h"
#include "platform/asio/jackasiodriver.h"

#include "jackpeer.h"
#include "ownjackserver.h"
#include "testmain.h"

#include <atomic>
#include <memory>

class TestJackDriverReset : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<OwnJackServer> server;
    std::unique_ptr<EngineTestWindow> fixture;
    // This and devices point into fixture, so they are valid only from init() to cleanup().
    WindowTarno2* window = nullptr;
    AsioDeviceManager* devices = nullptr;

    int64_t blocksRun() const { return devices->engineBlocksRun; }

    void openJack()
    {
        QVERIFY(devices->selectDriver("JACK"));
        window->updateAllChainsAudioSetup(false);
    }

    // The reset arrives once: a driver opened after it is not stopped by a second one.
    void expectOneResetThenReopen(int blockSize)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!devices->isDriverLoaded(), liveTimeoutMs);
        QVERIFY(!driverResetPending);
        openJack();
        QCOMPARE(asioDriverState.blockSize, blockSize);
        // Counted after the reopening, so blocks of the earlier driver can't satisfy the wait:
        // from 40, it takes 43.
        const int64_t before = blocksRun();
        QTRY_VERIFY_WITH_TIMEOUT(blocksRun() > before + 2, liveTimeoutMs);
        QCOMPARE(window->chainsBlockSize.load(), blockSize); // the engine runs only blocks of this size
        // Keeps the event loop running for a while, so that a second, late reset would unload the
        // driver before the next check.
        QTest::qWait(200);
        QVERIFY(devices->isDriverLoaded());
    }

private Q_SLOTS:
    void initTestCase()
    {
        server = std::make_unique<OwnJackServer>(QStringLiteral("cadenzio-reset"));
        qputenv("JACK_DEFAULT_SERVER", server->name.toUtf8());
    }

    void init()
    {
        fixture = std::make_unique<EngineTestWindow>();
        window = fixture->window.get();
        devices = &window->asioDeviceManager;
    }

    void cleanup()
    {
        // The window goes while the server still runs; the fallback counts are set again because
        // they outlive the fixture.
        fixture.reset();
        server->stop();
        setJackFallbackChannels(2, 2);
    }

    void aNewBlockSizeResetsTheDriverOnce()
    {
        QVERIFY(server->start(256, 2, 2));
        openJack();
        QTRY_VERIFY_WITH_TIMEOUT(blocksRun() > 2, liveTimeoutMs);
        QVERIFY(server->run("jack_bufsize", {"512"}));
        expectOneResetThenReopen(512);
    }

    void aStoppedServerResetsTheDriverOnce()
    {
        QVERIFY(server->start(128, 2, 2));
        openJack();
        QTRY_VERIFY_WITH_TIMEOUT(blocksRun() > 2, liveTimeoutMs);
        server->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!devices->isDriverLoaded(), liveTimeoutMs);
        QCOMPARE(installedDriverNames(), QStringList({"Null"})); // no server, no "JACK"
        QVERIFY(!devices->selectDriver("JACK"));
        QVERIFY(server->start(128, 2, 2));
        // The driver is already unloaded here, so the first wait passes at once; the reopening is
        // what gets tested.
        expectOneResetThenReopen(128);
    }

    // The server's physical ports give the channel counts; without any, the configured ones.
    void channelCountsFollowThePhysicalPorts_data()
    {
        QTest::addColumn<int>("capturePorts");
        QTest::addColumn<int>("playbackPorts");
        QTest::addColumn<int>("inputs");
        QTest::addColumn<int>("outputs");
        QTest::newRow("four in, six out") << 4 << 6 << 4 << 6;
        QTest::newRow("no physical ports") << 0 << 0 << 3 << 5;
        // Each direction falls back separately: no capture ports give the configured 3 inputs,
        // while the one playback port counts as 1 output, not 5.
        QTest::newRow("only playback ports") << 0 << 1 << 3 << 1;
    }

    void channelCountsFollowThePhysicalPorts()
    {
        QFETCH(int, capturePorts);
        QFETCH(int, playbackPorts);
        QFETCH(int, inputs);
        QFETCH(int, outputs);
        setJackFallbackChannels(3, 5);
        QVERIFY(server->start(256, capturePorts, playbackPorts));
        openJack();
        QCOMPARE(asioDriverState.inputChannels, inputs);
        QCOMPARE(asioDriverState.outputChannels, outputs);
        QTRY_VERIFY_WITH_TIMEOUT(blocksRun() > 2, liveTimeoutMs);
    }
};

CADENZIO_TEST_MAIN(TestJackDriverReset)
#include "tst_jack_driverreset.moc"
