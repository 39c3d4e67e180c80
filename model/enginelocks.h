#pragma once

#include <QRecursiveMutex>
#include <qnamespace.h>

#include <atomic>
#include <chrono>

// A recursive mutex that can tell whether the calling thread holds it, so that a function
// whose caller must hold the lock can assert it. Locked and unlocked like QRecursiveMutex,
// with QMutexLocker or the helpers below; the base class is private so that no caller can
// lock it behind the owner's back.
class TrackedRecursiveMutex : private QRecursiveMutex {
public:
    void lock();
    // Waits at most timeoutMs (0: not at all, negative: forever).
    bool tryLock(int timeoutMs = 0);
    void unlock();
    // Any thread; exact for the calling thread, which is all an assertion asks.
    bool isHeldByCurrentThread() const;

private:
    void noteLocked();

    std::atomic<Qt::HANDLE> holder{nullptr}; // the thread that holds it, or null
    int depth = 0;                           // written only by the owner while it holds the mutex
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
