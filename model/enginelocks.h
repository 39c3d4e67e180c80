#pragma once

#include <QRecursiveMutex>

// The two recursive locks of the song model, always taken in this order:
// engineMutex guards the song, the chains and the loops against the audio block, the MIDI
// callback and the GUI's edits; loopBufferMutex guards loop bounds, loop buffers and the
// removal of loops from a track against the looper view reading buffers. The audio block
// only waits a bounded time for engineMutex; every other holder keeps it briefly.
extern QRecursiveMutex engineMutex;
extern QRecursiveMutex loopBufferMutex;

// Holds a lock for its scope only when asked: the song model's edit operations take a
// lock flag, set when the caller does not hold the lock already.
class LockIf {
public:
    LockIf(QRecursiveMutex& mutex, bool take)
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

private:
    QRecursiveMutex* mutex;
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
