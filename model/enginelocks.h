#pragma once

#include <QRecursiveMutex>

// The locks of the engine, always taken in this order when more than one is needed.

// Held by the audio block for the rest of a block once it has cleared the driver's
// outputs, by the MIDI callback while it matches and routes an event, and by every GUI
// edit of the song, the chains, the loops or the audio ports. The audio block waits for
// it only about half a block period; when it cannot get it in time it plays silence.
extern QRecursiveMutex engineMutex;

// Guards loop bounds, loop buffers and the removal of loops from a track against the
// looper view reading buffers, and the growth of the master tape. Taken after engineMutex.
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
