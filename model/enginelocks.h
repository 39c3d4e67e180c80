#pragma once

#include <QRecursiveMutex>
#include <QString>
#include <qnamespace.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

class LockHoldProbe;

// A recursive mutex that can tell whether the calling thread holds it, so that a function
// whose caller must hold the lock can assert it. Locked and unlocked like QRecursiveMutex,
// with QMutexLocker or the helpers below; the base class is private so that no caller can
// lock it behind the owner's back. A LockHoldProbe may watch how long one thread holds it.
class TrackedRecursiveMutex : private QRecursiveMutex {
public:
    void lock();
    // Waits at most timeoutMs (0: not at all, negative: forever).
    bool tryLock(int timeoutMs = 0);
    // Waits at most timeout, to the tenth of a millisecond or so (Qt's own waits count
    // whole milliseconds, too coarse for a block of 64 frames): tries again after short
    // sleeps until the time is up.
    bool tryLockFor(std::chrono::microseconds timeout);
    void unlock();
    // Any thread; exact for the calling thread, which is all an assertion asks.
    bool isHeldByCurrentThread() const;

private:
    friend class LockHoldProbe;

    // Where a hold that a probe watches began.
    struct HoldStart {
        int64_t wallNs = 0;
        int64_t cpuNs = 0;
        long voluntarySwitches = 0;
        long involuntarySwitches = 0;
    };

    void noteLocked();

    std::atomic<Qt::HANDLE> holder{nullptr}; // the thread that holds it, or null
    int depth = 0;                           // written only by the owner while it holds the mutex
    std::atomic<LockHoldProbe*> probe{nullptr};
    std::atomic<Qt::HANDLE> watchedThread{nullptr}; // the probe's thread
    bool measuring = false;                         // the owner's hold is measured; written by the owner only
    HoldStart holdStart;
};

// Measures the holds of a mutex by the thread that made the probe (a test's GUI thread),
// from its outermost lock to its last unlock, while the probe lives; one probe per mutex
// at a time. A hold's length is the shorter of the CPU time the thread spent in it and its
// wall-clock time, or the wall-clock time when the thread slept or waited meanwhile (a
// voluntary context switch): what the code did and waited for counts, not the time a
// loaded machine (or its hypervisor) took the processor away. For tests and benchmarks;
// costs a few system calls per hold while it watches.
class LockHoldProbe {
public:
    explicit LockHoldProbe(TrackedRecursiveMutex& mutex);
    ~LockHoldProbe();
    LockHoldProbe(const LockHoldProbe&) = delete;
    LockHoldProbe& operator=(const LockHoldProbe&) = delete;

    std::chrono::nanoseconds longestHold() const { return longest; }
    // Microseconds, for messages and figures.
    double longestHoldUs() const { return double(longest.count()) / 1000.0; }
    int holdCount() const { return holds; }
    // All holds together.
    std::chrono::nanoseconds totalHold() const { return total; }
    // How the longest hold went: wall-clock and CPU time, and the thread's voluntary and
    // involuntary context switches meanwhile, as one line for messages.
    QString longestHoldDetails() const;
    // The call stack that ended the longest hold, one frame a line (empty before any).
    QString longestHoldStack() const;
    // Forgets what was measured so far.
    void reset();

private:
    friend class TrackedRecursiveMutex;

    static TrackedRecursiveMutex::HoldStart holdStart();
    static TrackedRecursiveMutex::HoldStart holdEnd();
    static void takeSwitches(TrackedRecursiveMutex::HoldStart& point);
    void record(const TrackedRecursiveMutex::HoldStart& start, const TrackedRecursiveMutex::HoldStart& end);

    TrackedRecursiveMutex& mutex;
    std::chrono::nanoseconds longest{0};
    std::chrono::nanoseconds total{0};
    TrackedRecursiveMutex::HoldStart longestStart;
    TrackedRecursiveMutex::HoldStart longestEnd;
    int holds = 0;
    std::array<void*, 32> stack{};
    int stackDepth = 0;
};

// The locks of the engine, always taken in this order when more than one is needed.

// Held by the audio block for the rest of a block once it has cleared the driver's
// outputs, by the MIDI callback while it matches and routes an event, and by every GUI
// edit of the song, the chains, the loops or the audio ports. The audio block waits for
// it only about half a block period; when it cannot get it in time it plays silence.
extern TrackedRecursiveMutex engineMutex;

// Guards loop bounds, loop buffers and the removal of loops from a track against the
// looper view reading buffers, and the growth of the master tape. Taken after engineMutex.
extern TrackedRecursiveMutex loopBufferMutex;

// Holds a lock for its scope only when asked: the model's and the engine's edit operations
// take a lock flag, set when the operation must take the lock itself (the caller does not
// hold it already). The one way to "maybe take the lock".
class LockIf {
public:
    LockIf(TrackedRecursiveMutex& mutex, bool take)
        : mutex(take ? &mutex : nullptr)
    {
        if (this->mutex)
            this->mutex->lock();
    }
    ~LockIf()
    {
        if (mutex)
            mutex->unlock();
    }
    LockIf(const LockIf&) = delete;
    LockIf& operator=(const LockIf&) = delete;

    // Sleeps for pause, releasing the lock meanwhile when this guard took it (a long
    // edit under engineMutex lets the audio thread run a block between its steps).
    void unlockFor(std::chrono::milliseconds pause);

private:
    TrackedRecursiveMutex* mutex;
};

// Between two holds of a lock taken in steps (a long copy that must read under it): sleeps
// long enough that a thread polling for the lock with tryLockFor (the audio block) takes it
// first.
void letLockPollersIn();

// engineMutex, then loopBufferMutex, when asked; released in the reverse order.
class LockEngineAndBuffers {
public:
    explicit LockEngineAndBuffers(bool take)
        : engine(engineMutex, take)
        , buffers(loopBufferMutex, take)
    {
    }

private:
    LockIf engine;
    LockIf buffers;
};
