// A test program whose functions hold the engine lock long in the ways the run's lock-hold
// check must tell apart: in every run, only in the first, or measured by a probe of the
// test's own; tst_longholdcheck runs it and reads its verdict.
#include "model/enginelocks.h"
#include "model/longholds.h"

#include "briefhold.h"
#include "testmain.h"

#include <QCoreApplication>
#include <QMutexLocker>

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

// Works 2 ms of this thread's own time holding engineMutex.
void holdTheLockLong()
{
    const QMutexLocker locker(&engineMutex);
    const int64_t end = threadCpuNs() + std::chrono::nanoseconds(2ms).count();
    while (threadCpuNs() < end) {
    }
}

} // namespace

class HelperLongHolds : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Holds count once an audio block ran.
    void initTestCase() { const AudioBlockScope block; }

    void holdsBriefly() { const QMutexLocker locker(&engineMutex); }
    void holdsLongInEveryRun() { holdTheLockLong(); }
    void holdsLongInTheFirstRunOnly()
    {
        if (!LongHoldCheck::inSecondRun())
            holdTheLockLong();
    }
    void measuresALongHoldInEveryRun() { QVERIFY(briefHold(2 * briefEngineHold)); }
    void measuresALongHoldInTheFirstRunOnly()
    {
        QVERIFY(briefHold(LongHoldCheck::inSecondRun() ? 0ms : 2 * briefEngineHold));
    }
};

CADENZIO_TEST_MAIN_WITH_APPLICATION(HelperLongHolds, QCoreApplication)

#include "helper_longholds.moc"
