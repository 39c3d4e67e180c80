#pragma once

#include <QString>
#include <qnamespace.h>

#include <pthread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

class LockHoldProbe;

// A recursive mutex that lends the priority of a thread waiting for it to the thread that
// holds it (priority inheritance: a real-time audio thread waiting for the lock makes a
// holder of normal priority run ahead of everything below the audio, so a holder the
// machine would interrupt does not keep the block waiting), and that can tell whether the
// calling thread holds it, so that a function whose caller must hold the lock can assert
// it. Locked and unlocked like QRecursiveMutex, with QMutexLocker or the helpers below. A
// LockHoldProbe may watch how long one thread holds it.
class TrackedRecursiveMutex {
public:
    TrackedRecursiveMutex();
    ~TrackedRecursiveMutex();
    TrackedRecursiveMutex(const TrackedRecursiveMutex&) = delete;
    TrackedRecursiveMutex& operator=(const TrackedRecursiveMutex&) = delete;

    void lock();
    // Waits at most timeoutMs (0: not at all, negative: forever).
    bool tryLock(int timeoutMs = 0);
    // Waits at most timeout, to the microsecond (a block of 64 frames waits less than a
    // millisecond), asleep in the kernel meanwhile so that the holder inherits the
    // waiting thread's priority.
    bool tryLockFor(std::chrono::microseconds timeout);
    void unlock();
    // Any thread; exact for the calling thread, which is all an assertion asks.
    bool isHeldByCurrentThread() const;

private:
    friend class LockHoldProbe;

    // One end of a measured hold. The thread's CPU time and context switches are read
    // outside the hold (before the outermost lock, after the last unlock: system calls),
    // the wall clock inside it (no system call).
    struct HoldPoint {
        int64_t wallNs = 0;
        int64_t cpuNs = 0;
        long voluntarySwitches = 0;
        long involuntarySwitches = 0;
    };

    // How the outermost lock of a thread is taken.
    enum class Wait { notAtAll, bounded, unbounded };

    bool acquire(Wait wait, std::chrono::microseconds timeout, const void* site);
    bool acquireMutex(Wait wait, std::chrono::microseconds timeout, bool& waited);
    bool measuredHere(Qt::HANDLE self, bool& reported) const;
    void finishMeasuredHold(HoldPoint start, HoldPoint end, const void* site, bool reported);

    pthread_mutex_t mutex;
    std::atomic<Qt::HANDLE> holder{nullptr}; // the thread that holds it, or null
    int depth = 0;                           // written only by the owner while it holds the mutex
    std::atomic<LockHoldProbe*> probe{nullptr};
    std::atomic<Qt::HANDLE> watchedThread{nullptr}; // the probe's thread
    // The owner's hold, written by the owner only: whether it is measured and whether it is
    // reported as a hold of engineMutex (see longholds.h).
    bool measuring = false;
    bool reporting = false;
    const void* holdSite = nullptr;                 // where the owner's outermost lock was taken
    HoldPoint holdStart;
};

// Measures the holds of a mutex by the thread that made the probe (a test's GUI thread),
// from its outermost lock to its last unlock, while the probe lives; one probe per mutex
// at a time. A hold's length is the shorter of the CPU time the thread spent in it and its
// wall-clock time, or the wall-clock time when the thread slept or waited meanwhile (a
// voluntary context switch): what the code did and waited for counts, not the time a
// loaded machine took the processor away. For tests and benchmarks; the system calls it
// makes come before and after each hold, never inside it.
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

    void record(const TrackedRecursiveMutex::HoldPoint& start, const TrackedRecursiveMutex::HoldPoint& end);

    TrackedRecursiveMutex& mutex;
    std::chrono::nanoseconds longest{0};
    std::chrono::nanoseconds total{0};
    TrackedRecursiveMutex::HoldPoint longestStart;
    TrackedRecursiveMutex::HoldPoint longestEnd;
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
// long enough that a thread about to wait for the lock with tryLockFor (the audio block)
// takes it first; one that waits already gets it at the release.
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
