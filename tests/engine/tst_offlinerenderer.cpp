/*
 * Drives the offline renderer block by block on the test's own thread and checks how far a render
 * runs, what time its blocks see and what is left behind afterwards. startOfflineRender sets the
 * range, rate and block size, tick() runs one block through offlineTick and keeps what it saw, and
 * endOfflineRender hands the engine back. Every test gets a new window, but the driver state, the
 * clock and the MIDI input log are globals that outlive it, so a render has to be ended before its
 * window goes.
 */
#include "app/timebase.h"
#include "engine/asiodevicemanager.h"
#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/chainformatcheck.h"
#include "engine/engineblock.h"
#include "engine/enginetestwindow.h"
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"
#include "model/enginemode.h"
#include "platform/asio/asio.h"
#include "platform/asio/nullasiodriver.h"

#include "midi/midiinputlog.h"
#include "briefhold.h"
#include "testmain.h"

#include <QMutexLocker>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The time and size one block ran with, copied out of globals that the next block overwrites.
struct BlockSeen {
    double samplePosition;
    double systemTimeNs;
    int32_t systemReferenceTime;
    int32_t blockSize;
};

} // namespace

class TestOfflineRenderer : public QObject {
    Q_OBJECT

private:
    // Owns the window; the two raw pointers below point into it and hold only from init() to
    // cleanup().
    std::unique_ptr<EngineTestWindow> fixture;
    WindowTarno2* window = nullptr;
    AsioDeviceManager* devices = nullptr;
    std::vector<BlockSeen> blocksSeen;

    // Counts engine blocks whoever runs them: offlineTick on this thread, or the driver once
    // ASIOStart has been called.
    int64_t blocksRun() const { return devices->engineBlocksRun; }

    // One block on this thread; what the block saw of its time is kept when it ran.
    bool tick()
    {
        // The counter, not the return value, tells whether a block ran: the last tick of a render
        // returns false and still runs one, while a tick outside offline mode returns false and
        // runs none.
        const int64_t before = blocksRun();
        const bool more = devices->offlineTick();
        // Read after the tick, this still holds the start time of the block just run, whereas
        // offlineTime has already moved on to the next one.
        const AsioDriverState& state = asioDriverState;
        if (blocksRun() > before)
            blocksSeen.push_back(
                {state.samplePosition, state.systemTimeNs, state.systemReferenceTime, window->chainsBlockSize});
        return more;
    }

private Q_SLOTS:
    void initTestCase()
    {
        withoutJackServer(); // the renderer needs no driver and no sound server
    }

    void init()
    {
        fixture = std::make_unique<EngineTestWindow>();
        window = fixture->window.get();
        devices = &window->asioDeviceManager;
        blocksSeen.clear();
    }

    void cleanup()
    {
        // Ends the render while the device manager still exists, since devices points into the
        // window that the next line destroys. After a test that ended its render itself, or never
        // began one, this runs no further block.
        devices->endOfflineRender();
        fixture.reset();
    }

    // The range plus one block: true while it is not covered, false on the block after.
    void theRangeEndsOneBlockPastItsLength_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("blockSize");
        QTest::addColumn<double>("bars");
        QTest::addColumn<double>("tempo");
        QTest::addColumn<int>("numerator");
        QTest::addColumn<int>("endSample");
        // The number of ticks that return true: the range in samples divided by the block size,
        // rounded up.
        QTest::addColumn<int>("trueTicks");
        // Four beats of 0.5 s make 2 s, or 96000 samples, which 375 blocks of 256 cover exactly;
        // tick 376 is the first to return false.
        QTest::newRow("1 bar 4/4 at 120, 48 kHz, 256") << 48000.0 << 256 << 1.0 << 120.0 << 4 << 96000 << 375;
        QTest::newRow("1 bar 3/4 at 90, 48 kHz, 128") << 48000.0 << 128 << 1.0 << 90.0 << 3 << 96000 << 750;
        // Ten beats of 0.6 s make 6 s, or 264600 samples. That is 264.6 blocks of 1000, so the
        // 265th, partly beyond the end, still returns true.
        QTest::newRow("2.5 bars 4/4 at 100, 44.1 kHz, 1000") << 44100.0 << 1000 << 2.5 << 100.0 << 4 << 264600 << 265;
        // Even an empty range runs one block, and that first tick already returns false.
        QTest::newRow("no range") << 48000.0 << 64 << 0.0 << 120.0 << 4 << 0 << 0;
    }

    void theRangeEndsOneBlockPastItsLength()
    {
        QFETCH(double, rate);
        QFETCH(int, blockSize);
        QFETCH(double, bars);
        QFETCH(double, tempo);
        QFETCH(int, numerator);
        QFETCH(int, endSample);
        QFETCH(int, trueTicks);
        window->songInfo.tempo = tempo;
        window->songInfo.numerator = numerator;
        devices->startOfflineRender(bars, rate, blockSize);
        QCOMPARE(devices->offlineEndSample, int64_t(endSample));
        for (int count = 1; count <= trueTicks; ++count)
            QVERIFY2(tick(), qPrintable(QString::number(count)));
        QVERIFY(!tick());
        // The total counts whole blocks, including the one that returned false, so it lies beyond
        // offlineEndSample.
        QCOMPARE(devices->offlineSamplesRendered, int64_t(trueTicks + 1) * blockSize);
        QCOMPARE(int(blocksSeen.size()), trueTicks + 1);
    }

    // Ranges beyond 2^31 samples (the scripts' offline mode asks for a billion bars) end
    // where they should and render on meanwhile.
    void rangesBeyondThirtyTwoBitsRenderOn()
    {
        window->songInfo.tempo = 120.0;
        window->songInfo.numerator = 4;
        devices->startOfflineRender(1.0e9, 48000.0, 256);
        // A bar lasts 2 s here, 96000 samples; the cast comes before the multiplication so that
        // the product is formed in 64 bits.
        QCOMPARE(devices->offlineEndSample, int64_t(96000) * 1000000000);
        QVERIFY(tick());
        QVERIFY(tick());
    }

    void withoutADriverTheRenderRunsAt44100With512()
    {
        QVERIFY(!devices->isDriverLoaded());
        devices->startOfflineRender(1.0);
        QCOMPARE(devices->offlineBlockSize, 512);
        QCOMPARE(devices->offlineTime.timeInfo.sampleRate, 44100.0);
        // One bar at the song's initial tempo and metre lasts 2 s, hence 2 * 44100.
        QCOMPARE(devices->offlineEndSample, int64_t(88200));
        QVERIFY(tick());
        QCOMPARE(blocksSeen.front().blockSize, 512);
    }

    // The blocks run on the caller's thread, on a clock that advances by whole blocks.
    void blocksFollowTheSimulatedClock()
    {
        devices->startOfflineRender(1.0, 48000.0, 256);
        QCOMPARE(clockNowMsPrecise(), 0.0);
        for (int i = 0; i < 10; ++i)
            tick();
        QCOMPARE(devices->offlineBlockCount, 10);
        QCOMPARE(clockNowMsPrecise(), 10 * 256 * 1000.0 / 48000.0);
        // Ten blocks last 53.33 ms; the integer clock drops the fraction.
        QCOMPARE(clockMsSinceStart(), 53);
        // The nanosecond counter adds a duration rounded per block, 5333333 ns, so ten blocks give
        // 53333330 and not 53333333.
        const int64_t blockNs = std::llround(256 / 48000.0 * 1e9);
        QCOMPARE(offlineElapsedNs.load(), 10 * blockNs);
        QCOMPARE(asioSamplesToInt64(devices->offlineTime.timeInfo.samplePosition), int64_t(2560));
        QCOMPARE(devices->offlineTime.timeInfo.flags,
                 uint32_t(kSystemTimeValid | kSamplePositionValid | kSampleRateValid));
        QCOMPARE(blocksSeen.size(), size_t(10));
        // The system time adds each block's duration and drops the fraction, block by block.
        double systemTimeNs = 0.0;
        for (size_t i = 0; i < blocksSeen.size(); ++i) {
            // A block sees the position of its own first frame: the tenth saw 2304, while
            // offlineTime above already stands at 2560.
            QCOMPARE(blocksSeen[i].samplePosition, double(i * 256));
            QCOMPARE(blocksSeen[i].systemTimeNs, systemTimeNs);
            // Whole milliseconds, cut off from the rounded block durations: for i = 3 that is
            // 15999999 ns, so 15, although three blocks last 16 ms.
            QCOMPARE(blocksSeen[i].systemReferenceTime, int32_t(i * blockNs / 1000000));
            systemTimeNs = std::trunc(systemTimeNs + 256 / 48000.0 * 1e9);
        }
    }

    // Positions in the MIDI input log belong to one clock: switching clears it.
    void switchingClocksClearsTheMidiInputLog()
    {
        // An entry is planted before the start and another before the end, because both calls
        // switch clocks and each has to clear the entries as well as the index.
        midiInputLog[3].shortMessage = 0x403C90;
        midiInputLogIndex = 4;
        devices->startOfflineRender(1.0, 48000.0, 256);
        QCOMPARE(midiInputLogIndex.load(), 0);
        QCOMPARE(midiInputLog[3].shortMessage, 0u);
        midiInputLog[0].shortMessage = 0x403C90;
        midiInputLogIndex = 1;
        devices->endOfflineRender();
        QCOMPARE(midiInputLogIndex.load(), 0);
        QCOMPARE(midiInputLog[0].shortMessage, 0u);
    }

    void theEndRunsOnAHundredBlocksAndGivesTheEngineBack()
    {
        devices->startOfflineRender(1.0, 48000.0, 256);
        devices->offlineTick();
        devices->endOfflineRender();
        // One block from the tick above and a hundred from endOfflineRender.
        QCOMPARE(blocksRun(), int64_t(101));
        QVERIFY(!devices->offlineMode);
        QCOMPARE(devices->offlineBlockSize, 0);
        QCOMPARE(offlineElapsedNs.load(), int64_t(0));
        QVERIFY(clockNowMsFunction.load() == &realTimeClockNowMs);
        // No driver: no block size, no rate, no engine buffers.
        QCOMPARE(asioDriverState.blockSize, 0);
        QCOMPARE(asioDriverState.sampleRate, 0.0);
        QVERIFY(!driverOutputBuffers[0]);
        QVERIFY(!devices->offlineTick());
        // Ending a second time does nothing: the count stays at 101 instead of growing by another
        // hundred.
        devices->endOfflineRender();
        QCOMPARE(blocksRun(), int64_t(101));
    }

    // The render sets its own block size: the engine buffers, the ports and the chains
    // follow it, and go back to the driver's afterwards.
    // Each chain is fitted to the render's block size in a short hold of its own: hundreds
    // of chains at 8192 frames take tens of megabytes, made aside.
    void aRenderStartFitsManyChainsInShortHolds()
    {
        setNullDriverFormat({48000.0, 64, 2, 2});
        QVERIFY(devices->selectDriver("Null"));
        window->updateAllChainsAudioSetup(false);
        // With the driver stopped, the blocks that follow come from tick() alone.
        QVERIFY(ASIOStop() == ASE_OK);
        std::vector<FxChain*> chains;
        for (int i = 0; i < 300; ++i) {
            auto* chain = new FxChain(window);
            // The lock is taken anew for each chain and covers only its insertion, not its
            // construction.
            QMutexLocker locker(&engineMutex);
            window->songChains.push_back(chain);
            chains.push_back(chain);
        }
        {
            // The probe lives only in this scope, so the holds it measures are those of the
            // render's start and not those of the setup above.
            const LockHoldProbe probe(engineMutex);
            // A rate of 0 takes the driver's rate, while the block size given here overrides the
            // driver's 64.
            devices->startOfflineRender(1.0, 0.0, 8192);
            QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        }
        QCOMPARE(window->chainsBlockSize.load(), 8192);
        QCOMPARE(chainNotFitting(chains, 8192), QString());
        AudioPortMapping* input = devices->findOrCreatePort("Input0", AudioPortMapping::input, nullptr, false, false);
        input->buffer[8191] = 1.0f; // the port's buffer is a whole render block long
        QVERIFY(tick());
        QCOMPARE(blocksSeen.back().blockSize, 8192);
    }

    void aRenderOfAnotherBlockSizeThanTheDriver()
    {
        setNullDriverFormat({48000.0, 64, 2, 2});
        QVERIFY(devices->selectDriver("Null"));
        window->updateAllChainsAudioSetup(false);
        // The port is created while blocks are 64 frames long, so the write to frame 1023 below
        // relies on the render's start having enlarged its buffer.
        AudioPortMapping* input = devices->findOrCreatePort("Input0", AudioPortMapping::input, nullptr, false, false);
        QVERIFY(ASIOStop() == ASE_OK);

        devices->startOfflineRender(1.0, 0.0, 1024);
        QCOMPARE(asioDriverState.blockSize, 1024);
        QCOMPARE(asioDriverState.sampleRate, 48000.0);
        QCOMPARE(window->chainsBlockSize.load(), 1024);
        input->buffer[1023] = 1.0f; // the port's buffer is a whole render block long
        while (tick())
            ;
        QCOMPARE(blocksSeen.back().blockSize, 1024);
        // The bar's 96000 samples are 93.75 blocks of 1024: 94 ticks return true and the 95th,
        // which ends the loop, is rendered too.
        QCOMPARE(devices->offlineSamplesRendered, int64_t(95 * 1024));
        devices->endOfflineRender();

        QCOMPARE(asioDriverState.blockSize, 64);
        QCOMPARE(asioDriverState.sampleRate, 48000.0);
        QCOMPARE(window->chainsBlockSize.load(), 64);
        QVERIFY(input->buffer);
        // Taken after the render's end, whose extra blocks would otherwise count as the driver's.
        // More than two new blocks show that the driver's own stream is running the engine again.
        const int64_t before = blocksRun();
        QVERIFY(ASIOStart() == ASE_OK);
        QTRY_VERIFY_WITH_TIMEOUT(blocksRun() > before + 2, slowMachineTimeoutMs);
    }

    void withADriverTheRenderTakesItsFormat()
    {
        setNullDriverFormat({96000.0, 128, 2, 2});
        QVERIFY(devices->selectDriver("Null"));
        QVERIFY(ASIOStop() == ASE_OK);
        devices->startOfflineRender(1.0);
        QCOMPARE(devices->offlineBlockSize, 128);
        QCOMPARE(devices->offlineTime.timeInfo.sampleRate, 96000.0);
        QCOMPARE(devices->offlineEndSample, int64_t(192000));
    }

    void resettingTheOfflineTime()
    {
        devices->startOfflineRender(1.0, 48000.0, 256);
        for (int i = 0; i < 4; ++i)
            devices->offlineTick();
        // Starting a render does not by itself change the engine mode, so the reset is refused
        // until the mode is set below.
        QVERIFY(!window->resetOfflineTime()); // real-time engine mode: nothing changes
        QCOMPARE(devices->offlineBlockCount, 4);
        setAudioEngineMode(AudioEngineMode::offline);
        QVERIFY(window->resetOfflineTime());
        QCOMPARE(devices->offlineBlockCount, 0);
        QCOMPARE(clockNowMsPrecise(), 0.0);
        // The reset rewinds the clock and the block count but not the progress through the range:
        // the four blocks of 256 stay counted.
        QCOMPARE(devices->offlineSamplesRendered, int64_t(1024));
        devices->offlineTick();
        // The clock restarts from zero, so one block after the reset it shows a single block's
        // duration, about 5.33 ms, and not that of five.
        QCOMPARE(clockNowMsPrecise(), 256 * 1000.0 / 48000.0);
    }

    void ticksOutsideOfflineModeDoNothing()
    {
        QVERIFY(!devices->offlineTick());
        QCOMPARE(blocksRun(), int64_t(0));
    }
};

CADENZIO_TEST_MAIN(TestOfflineRenderer)
#include "tst_offlinerenderer.moc"
