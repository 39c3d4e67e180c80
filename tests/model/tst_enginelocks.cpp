#include "model/enginelocks.h"
#include "model/longholds.h"

#include "testmain.h"

#include <QMutexLocker>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <optional>
#include <thread>
#include <vector>

#include <ctime>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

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

void ignoreHold(const LongHold&)
{
}

void ignoreCount(const void*)
{
}

// System calls the thread under a trap made, counted by the trap's handler: while it held
// engineMutex and while it did not.
std::atomic<int> callsInsideTheHold{0};
std::atomic<int> callsOutsideTheHold{0};

// Counts a trapped system call, which then fails as unknown (the measurement's values do not
// matter here). No system call in here: it runs for each of them.
void countTrappedCall(int, siginfo_t*, void* raw)
{
    (engineMutex.isHeldByCurrentThread() ? callsInsideTheHold : callsOutsideTheHold).fetch_add(1);
    static_cast<ucontext_t*>(raw)->uc_mcontext.gregs[REG_RAX] = -ENOSYS;
}

// Makes every system call of the calling thread but those a lock, a signal's return and the
// thread's end need go to countTrappedCall; false when the kernel refuses.
bool trapSystemCalls()
{
#if defined(__x86_64__)
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (const int allowed : {SYS_futex, SYS_rt_sigreturn, SYS_exit, SYS_exit_group, SYS_madvise, SYS_munmap,
                              SYS_rt_sigprocmask, SYS_rseq}) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __u32(allowed), 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP));
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
           && syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
#else
    return false;
#endif
}

// Works for span of the calling thread's own time.
void workFor(std::chrono::nanoseconds span)
{
    const int64_t end = threadCpuNs() + span.count();
    while (threadCpuNs() < end) {
    }
}

// Runs the calling thread first-in-first-out at priority (0: the normal policy) on the first
// processor only; false when the system refuses real-time priority. The priority comes
// first: a thread of normal priority moved where a real-time one keeps the processor busy
// would not run again for long.
bool runOnTheFirstProcessorAt(int priority)
{
    const sched_param parameter{priority};
    if (pthread_setschedparam(pthread_self(), priority > 0 ? SCHED_FIFO : SCHED_OTHER, &parameter) != 0)
        return false;
    cpu_set_t first;
    CPU_ZERO(&first);
    CPU_SET(0, &first);
    return pthread_setaffinity_np(pthread_self(), sizeof(first), &first) == 0;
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

    // A thread of normal priority holds the lock for 100 ms of work while a real-time thread
    // keeps the processor busy; a real-time thread of a higher priority (the audio block)
    // that waits for the lock lends the holder its priority, so the holder runs ahead of the
    // busy thread, finishes and lets the waiter in within its bounded wait. Without the loan
    // the holder would run only in the slices the kernel keeps for normal threads beside
    // real-time ones (50 ms a second), far beyond the wait.
    void aWaitingRealTimeThreadLendsItsPriorityToTheHolder()
    {
        TrackedRecursiveMutex mutex;
        std::atomic<int> step{0};
        std::atomic<bool> refused{false};
        std::atomic<bool> waiterGotTheLock{false};
        const auto stepReached = [&](int wanted) {
            while (step.load() < wanted && !refused.load())
                std::this_thread::yield();
            return !refused.load();
        };
        std::thread holder([&] {
            runOnTheFirstProcessorAt(0);
            const QMutexLocker locker(&mutex);
            step = 1;
            if (stepReached(2))
                workFor(std::chrono::milliseconds(100));
        });
        std::thread busy([&] {
            if (!stepReached(1))
                return;
            if (!runOnTheFirstProcessorAt(10)) {
                refused = true;
                return;
            }
            step = 2;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (step.load() < 3 && std::chrono::steady_clock::now() < end) {
            }
        });
        std::thread waiter([&] {
            if (!stepReached(2))
                return;
            if (!runOnTheFirstProcessorAt(20)) {
                refused = true;
                return;
            }
            waiterGotTheLock = mutex.tryLockFor(std::chrono::milliseconds(600));
            if (waiterGotTheLock)
                mutex.unlock();
            step = 3;
        });
        waiter.join();
        busy.join();
        holder.join();
        if (refused)
            QSKIP("the system refuses real-time priority here: priority inheritance cannot be shown");
        QVERIFY(waiterGotTheLock);
    }

    // The measurement's system calls (the thread's CPU clock, its switch counts) come before
    // the outermost lock and after the last unlock: a thread whose every system call is
    // trapped makes none while it holds engineMutex, though its hold is measured for the
    // report and for a probe.
    void theMeasurementMakesNoSystemCallInsideTheHold()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QSKIP("the sanitizers' runtimes make system calls of their own around every lock");
#endif
        {
            const AudioBlockScope firstBlock; // holds count once a block ran
        }
        const LongHoldReport reportBefore = reportLongEngineHolds(&ignoreHold);
        const EngineHoldCount countBefore = countEngineHolds(&ignoreCount);
        struct sigaction trap {};
        trap.sa_sigaction = &countTrappedCall;
        trap.sa_flags = SA_SIGINFO;
        struct sigaction previous {};
        sigaction(SIGSYS, &trap, &previous);
        callsInsideTheHold = callsOutsideTheHold = 0;
        bool trapped = false;
        std::thread holder([&] {
            const LockHoldProbe probe(engineMutex);
            trapped = trapSystemCalls();
            if (!trapped)
                return;
            for (int hold = 0; hold < 3; ++hold) {
                const QMutexLocker outer(&engineMutex);
                const QMutexLocker inner(&engineMutex);
            }
        });
        holder.join();
        sigaction(SIGSYS, &previous, nullptr);
        countEngineHolds(countBefore);
        reportLongEngineHolds(reportBefore);
        if (!trapped)
            QSKIP("the kernel refuses a system-call filter here");
        QCOMPARE(callsInsideTheHold.load(), 0);
        QVERIFY2(callsOutsideTheHold.load() >= 3 * 2, "the holds were not measured");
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
