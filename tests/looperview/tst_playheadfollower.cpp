#include "looperview/playheadfollower.h"

#include "testmain.h"

#include <cmath>
#include <set>

namespace {

// A 60 Hz screen and an engine at 120 BPM with 256-sample blocks at 48000 Hz, both on one
// simulated clock: the engine's position moves in whole blocks, the frames every 1/60 s.
struct SimulatedTransport {
    static constexpr double framePeriodNs = 1e9 / 60.0;
    static constexpr double blockNs = 256.0 / 48000.0 * 1e9;
    static constexpr double beatsPerBlock = 256.0 / 24000.0;
    static constexpr double beatsPerFrame = 120.0 / (60.0 * 60.0);

    PlayheadFollower follower;
    PlayheadFollower::View view;
    double startTick = 8.0;
    int64_t engineBlocks = 0; // blocks the engine has run since the start
    bool engineRuns = true;

    SimulatedTransport() { view.windowWidth = 1000.0; }

    int64_t frameTime(int frame) const { return std::llround(frame * framePeriodNs); }
    double engineTick() const { return startTick + engineBlocks * beatsPerBlock; }

    // Lets the engine run its blocks up to the frame's time, then draws the frame.
    void frame(int number, double offsetTarget = 0.0)
    {
        const int64_t now = frameTime(number);
        if (engineRuns)
            engineBlocks = int64_t(std::floor(now / blockNs));
        PlayheadFollower::Frame f;
        f.running = true;
        f.tick = engineTick();
        f.nowNs = now;
        follower.step(f, view, [offsetTarget](const PlayheadFollower::View&) { return offsetTarget; });
    }
};

} // namespace

class TestPlayheadFollower : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stoppedTransportShowsTheEnginePosition()
    {
        PlayheadFollower follower;
        PlayheadFollower::View view;
        PlayheadFollower::Frame frame;
        frame.tick = 5.5;
        follower.step(frame, view, [](const PlayheadFollower::View&) { return 0.0; });
        QCOMPARE(view.displayTick, 5.5);
        QVERIFY(!follower.wasRunning);
    }

    void playHeadGlidesByOneFrameOfBeatsEachFrame()
    {
        SimulatedTransport transport;
        transport.frame(0); // the transport has just started
        QCOMPARE(transport.view.displayTick, transport.startTick);
        double previous = transport.view.displayTick;
        std::set<int64_t> engineBlocksPerFrame;
        int64_t previousBlocks = transport.engineBlocks;
        for (int frame = 1; frame <= 120; ++frame) {
            transport.frame(frame);
            const double step = transport.view.displayTick - previous;
            QVERIFY2(std::abs(step - SimulatedTransport::beatsPerFrame) < 1e-9,
                     qPrintable(QStringLiteral("frame %1 moved %2 beats").arg(frame).arg(step)));
            // Never more than one block away from the engine's position.
            QVERIFY2(std::abs(transport.view.displayTick - transport.engineTick())
                         <= SimulatedTransport::beatsPerBlock + 1e-9,
                     qPrintable(QStringLiteral("frame %1: shown %2, engine %3")
                                    .arg(frame)
                                    .arg(transport.view.displayTick, 0, 'f', 6)
                                    .arg(transport.engineTick(), 0, 'f', 6)));
            engineBlocksPerFrame.insert(transport.engineBlocks - previousBlocks);
            previousBlocks = transport.engineBlocks;
            previous = transport.view.displayTick;
        }
        // The engine itself moves in uneven steps of 3 or 4 blocks per frame.
        QCOMPARE(engineBlocksPerFrame, (std::set<int64_t>{3, 4}));
    }

    void stalledEngineSnapsBackAfterSixFrames()
    {
        SimulatedTransport transport;
        transport.frame(0);
        for (int frame = 1; frame <= 30; ++frame)
            transport.frame(frame);
        transport.engineRuns = false; // the engine stalls after frame 30
        const double stalled = transport.engineTick();
        for (int frame = 31; frame <= 35; ++frame) {
            transport.frame(frame);
            QVERIFY2(transport.view.displayTick > stalled, "keeps gliding while the stall is short");
        }
        transport.frame(36);
        QCOMPARE(transport.view.displayTick, stalled);
        QCOMPARE(transport.follower.framesSinceEngineMoved, 0);
    }

    void jumpOfThePositionIsFollowedAtOnce()
    {
        SimulatedTransport transport;
        transport.frame(0);
        for (int frame = 1; frame <= 10; ++frame)
            transport.frame(frame);
        transport.startTick += 16.0; // a goto marker: four bars ahead
        transport.frame(11);
        QCOMPARE(transport.view.displayTick, transport.engineTick());
    }

    void scrollMovesATenthOfTheWayPerFrame()
    {
        SimulatedTransport transport;
        transport.frame(0);
        transport.frame(1, 100.0);
        QCOMPARE(transport.view.displayOffsetX, 10.0);
        transport.frame(2, 100.0);
        QCOMPARE(transport.view.displayOffsetX, 19.0);
        // A target further away than the window's width is taken at once.
        transport.frame(3, 5000.0);
        QCOMPARE(transport.view.displayOffsetX, 5000.0);
    }
};

CADENZIO_TEST_MAIN(TestPlayheadFollower)
#include "tst_playheadfollower.moc"
