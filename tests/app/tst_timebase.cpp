/*
 * Checks the clock functions on their offline, real-time and replaced sources. The source and the
 * start values are shared by the whole process, so tests that need a certain source select it
 * first, and cleanup returns to real time after each test. Offline time moves only when a block
 * count is set, which makes those results exact.
 */
#include "app/timebase.h"

#include "testmain.h"

#include <cmath>

namespace {

uint32_t fakeNow = 0;

int32_t fakeClockNowMs()
{
    return int32_t(fakeNow);
}

} // namespace

class TestTimeBase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { useRealTimeClock(); }

    void offlineClockAdvancesByWholeBlocks()
    {
        useOfflineClock(44100.0, 512);
        QCOMPARE(clockMsSinceStart(), 0);
        QCOMPARE(setOfflineClockBlocks(3), 3 * 512 * 1000.0 / 44100.0);
        // Three blocks of 512 samples at 44100 Hz last 34.83 ms; the whole-millisecond clock cuts
        // this to 34.
        QVERIFY(qAbs(clockNowMsPrecise() - 34.8299319) < 1e-6);
        QCOMPARE(clockNowMs(), 34);
        QCOMPARE(clockMsSinceStart(), 34);
        QCOMPARE(clockStartMsPrecise.load(), 0.0);
        QCOMPARE(playStartMsPrecise.load(), 0.0);
    }

    void resetInTheMiddleOfARender()
    {
        useOfflineClock(48000.0, 256);
        setOfflineClockBlocks(375);
        // 375 blocks of 256 samples are 96000 samples, or 2 s at 48000 Hz.
        QCOMPARE(clockMsSinceStart(), 2000);
        setOfflineClockBlocks(0);
        QCOMPARE(clockMsSinceStart(), 0);
        QVERIFY(clockNowMsFunction.load() == &offlineClockNowMs);
        setOfflineClockBlocks(1);
        QCOMPARE(clockNowMsPrecise(), 256 * 1000.0 / 48000.0);
    }

    // The renderer never passes a rate of 0, but a broken driver report must not give
    // an infinite block length.
    void zeroSampleRateCountsAsDefault()
    {
        useOfflineClock(0.0, 512);
        QCOMPARE(setOfflineClockBlocks(1), 512 * 1000.0 / 44100.0);
    }

    void realTimeRestartsAfterARender()
    {
        useOfflineClock(44100.0, 512);
        // Moves offline time to about 1161 s, so any leftover would break the limit of 1000 ms
        // below.
        setOfflineClockBlocks(100000);
        const double origin = useRealTimeClock();
        QCOMPARE(clockStartMsPrecise.load(), origin);
        QCOMPARE(playStartMsPrecise.load(), origin);
        QVERIFY(clockMsSinceStart() >= 0);
        QVERIFY(clockMsSinceStart() < 1000);
        QVERIFY(clockNowMsPrecise() >= origin);
    }

    void realTimeClocksAgreeAndAdvance()
    {
        const int32_t before = clockNowMs();
        const double preciseBefore = clockNowMsPrecise();
        QTest::qSleep(20);
        const int32_t elapsed = clockNowMs() - before;
        const double preciseElapsed = clockNowMsPrecise() - preciseBefore;
        // Allows 1 ms less than the sleep, as whole milliseconds are cut off at both readings.
        QVERIFY(elapsed >= 19);
        QVERIFY(preciseElapsed >= 19.0);
        // Both read one monotonic source.
        QVERIFY(qAbs(double(uint32_t(clockNowMs())) - std::fmod(clockNowMsPrecise(), 4294967296.0)) < 5.0);
    }

    void sinceStartSurvivesTheWrap_data()
    {
        QTest::addColumn<uint32_t>("start");
        QTest::addColumn<uint32_t>("now");
        QTest::addColumn<int32_t>("elapsed");
        QTest::newRow("no wrap") << 1000u << 1500u << 500;
        // Modulo 2^32, 0x100 minus 0xFFFFFF00 is 0x200, or 512.
        QTest::newRow("across the wrap") << 0xFFFFFF00u << 0x00000100u << 512;
        QTest::newRow("exactly at the wrap") << 0xFFFFFFFFu << 0u << 1;
        // The difference is 0x7FFFFFFF, the largest value an int32_t can hold.
        QTest::newRow("24.8 days across the wrap") << 0xF0000000u << 0x6FFFFFFFu << int32_t(0x7FFFFFFF);
    }
    void sinceStartSurvivesTheWrap()
    {
        QFETCH(uint32_t, start);
        QFETCH(uint32_t, now);
        QFETCH(int32_t, elapsed);
        // The fake source and its start value must be in place before startClock takes the origin.
        clockNowMsFunction = fakeClockNowMs;
        fakeNow = start;
        startClock();
        fakeNow = now;
        QCOMPARE(clockMsSinceStart(), elapsed);
    }
};

CADENZIO_TEST_MAIN(TestTimeBase)
#include "tst_timebase.moc"
