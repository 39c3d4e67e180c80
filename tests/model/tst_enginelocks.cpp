#include "model/enginelocks.h"
#include "model/longholds.h"

#include "testmain.h"

#include <QMutexLocker>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include <ctime>

namespace {

// What another thread sees of the mutex: whether it thinks it holds it, and whether it can take it.
struct SeenFromOtherThread {
    bool heldThere = true;
    bool couldLock = true;
};

SeenFromOtherThread lookFromOtherThread(TrackedRecursiveMutex& mutex)
{
    SeenFromOtherThread seen;
    std::thread other([&] {
        seen.heldThere = mutex.isHeldByCurrentThread();
        seen.couldLock = mutex.tryLock();
        if (seen.couldLock)
            mutex.unlock();
    });
    other.join();
    return seen;
}

void addTakeRows()
{
    QTest::addColumn<bool>("take");
    QTest::newRow("asked") << true;
    QTest::newRow("not asked") << false;
}

std::vector<LongHold> reportedHolds;

void keepReportedHold(const LongHold& hold)
{
    reportedHolds.push_back(hold);
}

int64_t threadCpuNs()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

} // namespace

// How a test holds engineMutex.
enum class Hold { brief, busy, asleep, inAudioBlock, audioBlockWithin, otherMutex };

// Works (or sleeps) 2 ms of this thread's own time while holding the lock the hold names:
// a function the executable exports, never inlined, for the call site the report names.
[[gnu::noinline]] void holdTheLockAWhile(Hold hold);
void holdTheLockAWhile(Hold hold)
{
    const std::chrono::milliseconds span(2);
    const bool outside = hold == Hold::audioBlockWithin;
    std::optional<AudioBlockScope> block;
    if (hold == Hold::inAudioBlock)
        block.emplace();
    QMutexLocker locker(hold == Hold::otherMutex ? &loopBufferMutex : &engineMutex);
    if (outside) {
        const AudioBlockScope offline; // the offline renderer's block inside a hold
        const QMutexLocker blockLock(&engineMutex);
    }
    if (hold == Hold::asleep) {
        std::this_thread::sleep_for(span);
        return;
    }
    const int64_t end = threadCpuNs() + std::chrono::nanoseconds(span).count();
    while (hold != Hold::brief && threadCpuNs() < end) {
    }
}

Q_DECLARE_METATYPE(Hold)

class TestEngineLocks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void knowsTheHoldingThreadThroughRecursion()
    {
        TrackedRecursiveMutex mutex;
        QVERIFY(!mutex.isHeldByCurrentThread());
        mutex.lock();
        QVERIFY(mutex.isHeldByCurrentThread());
        QVERIFY(mutex.tryLock());
        mutex.unlock();
        QVERIFY(mutex.isHeldByCurrentThread()); // one level is still held
        const SeenFromOtherThread seen = lookFromOtherThread(mutex);
        QVERIFY(!seen.heldThere);
        QVERIFY(!seen.couldLock);
        mutex.unlock();
        QVERIFY(!mutex.isHeldByCurrentThread());
        QVERIFY(lookFromOtherThread(mutex).couldLock);
    }

    void anotherThreadsHoldIsNotOurs()
    {
        TrackedRecursiveMutex mutex;
        bool heldThere = false;
        std::thread other([&] {
            mutex.lock();
            heldThere = mutex.isHeldByCurrentThread();
            mutex.unlock();
        });
        other.join();
        QVERIFY(heldThere);
        QVERIFY(!mutex.isHeldByCurrentThread());
    }

    void worksWithQMutexLocker()
    {
        TrackedRecursiveMutex mutex;
        {
            QMutexLocker locker(&mutex);
            QVERIFY(mutex.isHeldByCurrentThread());
            locker.unlock();
            QVERIFY(!mutex.isHeldByCurrentThread());
            locker.relock();
            QVERIFY(mutex.isHeldByCurrentThread());
        }
        QVERIFY(!mutex.isHeldByCurrentThread());
    }

    void lockIfTakesTheLockOnlyWhenAsked_data() { addTakeRows(); }
    void lockIfTakesTheLockOnlyWhenAsked()
    {
        QFETCH(bool, take);
        TrackedRecursiveMutex mutex;
        {
            LockIf guard(mutex, take);
            QCOMPARE(mutex.isHeldByCurrentThread(), take);
            QCOMPARE(lookFromOtherThread(mutex).couldLock, !take);
            guard.unlockFor(std::chrono::milliseconds(0));
            QCOMPARE(mutex.isHeldByCurrentThread(), take); // taken again after the pause
        }
        QVERIFY(!mutex.isHeldByCurrentThread());
    }

    void lockIfLeavesTheCallersHoldAlone()
    {
        TrackedRecursiveMutex mutex;
        mutex.lock();
        {
            LockIf guard(mutex, true);
            guard.unlockFor(std::chrono::milliseconds(0));
            QVERIFY(mutex.isHeldByCurrentThread());
        }
        QVERIFY(mutex.isHeldByCurrentThread());
        QVERIFY(!lookFromOtherThread(mutex).couldLock);
        mutex.unlock();
    }

    // A hold is measured from the outermost lock to the last unlock, on the probe's thread
    // only; the longest one keeps the stack that ended it.
    void theProbeMeasuresHoldsOfItsThread()
    {
        TrackedRecursiveMutex mutex;
        LockHoldProbe probe(mutex);
        {
            QMutexLocker outer(&mutex);
            QMutexLocker inner(&mutex); // nested: part of the same hold
            inner.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        std::thread other([&] {
            QMutexLocker locker(&mutex);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
        other.join();
        QCOMPARE(probe.holdCount(), 1);
        QVERIFY2(probe.longestHold() >= std::chrono::milliseconds(3),
                 qPrintable(QString::number(probe.longestHoldUs())));
        QVERIFY2(probe.longestHold() < std::chrono::milliseconds(20),
                 qPrintable(QString::number(probe.longestHoldUs())));
        QVERIFY2(probe.longestHoldStack().contains("tst_enginelocks"), qPrintable(probe.longestHoldStack()));
        probe.reset();
        QCOMPARE(probe.holdCount(), 0);
        QCOMPARE(probe.longestHold().count(), 0);
    }

    // A hold that began before the probe is not measured; none after the probe is gone.
    // engineMutex reports a hold of this thread longer than half a millisecond of its own
    // time (or of wall-clock time when it slept inside) with the function that held it;
    // the audio block's holds, brief holds and other mutexes are not reported.
    void longHoldsAreReportedWithTheirCallSite_data()
    {
        QTest::addColumn<Hold>("hold");
        QTest::addColumn<bool>("reported");
        QTest::newRow("brief") << Hold::brief << false;
        QTest::newRow("busy") << Hold::busy << true;
        QTest::newRow("asleep") << Hold::asleep << true;
        QTest::newRow("in the audio block") << Hold::inAudioBlock << false;
        QTest::newRow("the audio block within") << Hold::audioBlockWithin << false;
        QTest::newRow("another mutex") << Hold::otherMutex << false;
    }
    void longHoldsAreReportedWithTheirCallSite()
    {
        QFETCH(Hold, hold);
        QFETCH(bool, reported);
        {
            const AudioBlockScope firstBlock; // holds count once a block ran
        }
        reportedHolds.clear();
        const LongHoldReport before = reportLongEngineHolds(&keepReportedHold);
        holdTheLockAWhile(hold);
        reportLongEngineHolds(before);
        QCOMPARE(reportedHolds.size(), size_t(reported ? 1 : 0));
        if (!reported)
            return;
        QVERIFY(reportedHolds.front().length >= std::chrono::milliseconds(2));
        QVERIFY2(reportedHolds.front().stack.contains("holdTheLockAWhile"), qPrintable(reportedHolds.front().stack));
    }

    void theProbeWatchesOnlyWhileItLives()
    {
        TrackedRecursiveMutex mutex;
        mutex.lock();
        {
            LockHoldProbe probe(mutex);
            mutex.unlock();
            QCOMPARE(probe.holdCount(), 0);
            mutex.lock();
            mutex.unlock();
            QCOMPARE(probe.holdCount(), 1);
        }
        mutex.lock();
        mutex.unlock();
    }

    // The bounded wait gives up after about its time, and gets the lock once it is free.
    void tryLockForWaitsAtMostItsTime()
    {
        TrackedRecursiveMutex mutex;
        std::atomic<int> step{0};
        std::thread holder([&] {
            mutex.lock();
            step = 1;
            while (step.load() != 2)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            mutex.unlock();
        });
        while (step.load() != 1)
            std::this_thread::yield();
        const auto started = std::chrono::steady_clock::now();
        QVERIFY(!mutex.tryLockFor(std::chrono::microseconds(600)));
        const auto waited = std::chrono::steady_clock::now() - started;
        QVERIFY(waited >= std::chrono::microseconds(600));
        step = 2;
        QVERIFY(mutex.tryLockFor(std::chrono::seconds(5)));
        QVERIFY(mutex.isHeldByCurrentThread());
        mutex.unlock();
        holder.join();
    }

    void engineAndBuffersTogether_data() { addTakeRows(); }
    void engineAndBuffersTogether()
    {
        QFETCH(bool, take);
        {
            LockEngineAndBuffers guard(take);
            QCOMPARE(engineMutex.isHeldByCurrentThread(), take);
            QCOMPARE(loopBufferMutex.isHeldByCurrentThread(), take);
        }
        QVERIFY(!engineMutex.isHeldByCurrentThread());
        QVERIFY(!loopBufferMutex.isHeldByCurrentThread());
    }
};

CADENZIO_TEST_MAIN(TestEngineLocks)
#include "tst_enginelocks.moc"
