// A test program whose functions hold the engine lock long in the ways the run's lock-hold
// check must tell apart: in every run, in some runs only, at other holds in each run, near
// the limit many times, or measured by a probe of the test's own; tst_longholdcheck runs it
// and reads its verdict.
#include "model/enginelocks.h"
#include "model/longholds.h"

#include "briefhold.h"
#include "testmain.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {

using namespace std::chrono_literals;

int64_t threadCpuNs()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

volatile double workResult = 0.0;

// A fixed amount of arithmetic: the same work in every run, however long the machine takes.
[[gnu::noinline]] void work(int64_t steps)
{
    double value = 1.0;
    for (int64_t i = 0; i < steps; ++i)
        value = value * 1.0000001 + 0.5;
    workResult = value;
}

// The steps of work that take about span of this thread's time on an idle processor: the
// least of a few tries, as a busy machine only ever makes them longer.
int64_t stepsFor(std::chrono::microseconds span)
{
    constexpr int64_t probeSteps = 100000;
    int64_t fastest = INT64_MAX;
    for (int i = 0; i < 20; ++i) {
        const int64_t start = threadCpuNs();
        work(probeSteps);
        fastest = std::min(fastest, threadCpuNs() - start);
    }
    return probeSteps * std::chrono::nanoseconds(span).count() / std::max<int64_t>(fastest, 1);
}

// Works 2 ms of this thread's own time holding engineMutex, or holds it briefly.
[[gnu::noinline]] void holdTheLock(bool longly)
{
    const QMutexLocker locker(&engineMutex);
    const int64_t end = threadCpuNs() + std::chrono::nanoseconds(2ms).count();
    while (longly && threadCpuNs() < end) {
    }
}

// The same from another call site.
[[gnu::noinline]] void holdTheLockElsewhere(bool longly)
{
    const QMutexLocker locker(&engineMutex);
    for (int half = 0; longly && half < 2; ++half) {
        const int64_t end = threadCpuNs() + std::chrono::nanoseconds(1ms).count();
        while (threadCpuNs() < end) {
        }
    }
}

} // namespace

class HelperLongHolds : public QObject {
    Q_OBJECT

    int64_t nearTheLimitSteps = 0;

private Q_SLOTS:
    // Holds count once an audio block ran.
    void initTestCase()
    {
        const AudioBlockScope block;
        nearTheLimitSteps = stepsFor(150us);
    }

    void holdsBriefly() { holdTheLock(false); }
    void holdsLongInEveryRun() { holdTheLock(true); }
    void holdsLongInTheFirstRunOnly() { holdTheLock(LongHoldCheck::runNumber() == 1); }
    void holdsLongInTheFirstTwoRuns() { holdTheLock(LongHoldCheck::runNumber() <= 2); }
    // The first hold in the first run, the second in the second: a stall that moves.
    void holdsLongAtAnotherHoldEachRun()
    {
        for (int hold = 1; hold <= LongHoldCheck::runsOfALongHold; ++hold)
            holdTheLock(hold == LongHoldCheck::runNumber());
    }
    void holdsLongAtAnotherSiteEachRun()
    {
        holdTheLock(LongHoldCheck::runNumber() % 2 == 1);
        holdTheLockElsewhere(LongHoldCheck::runNumber() % 2 == 0);
    }
    // A path that does 150 us of work a hold, a thousand times: on a busy machine some of
    // its holds last longer than the limit, never the same ones in every run.
    void holdsNearTheLimitManyTimes()
    {
        for (int hold = 0; hold < 1000; ++hold) {
            const QMutexLocker locker(&engineMutex);
            work(nearTheLimitSteps);
        }
    }
    void measuresALongHoldInEveryRun() { QVERIFY(briefHold(2 * briefEngineHold)); }
    void measuresALongHoldInTheFirstRunOnly()
    {
        QVERIFY(briefHold(LongHoldCheck::runNumber() > 1 ? 0ms : 2 * briefEngineHold));
    }
};

CADENZIO_TEST_MAIN_WITH_APPLICATION(HelperLongHolds, QCoreApplication)

#include "helper_longholds.moc"
