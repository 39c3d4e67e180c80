#include "model/enginelocks.h"

#include "testmain.h"

#include <QMutexLocker>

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
