#include "model/enginelocks.h"

#include "testmain.h"

#include <QMutexLocker>

#include <atomic>
#include <chrono>
#include <thread>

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

} // namespace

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
