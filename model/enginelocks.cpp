#include "model/enginelocks.h"

#include <QThread>

#include <thread>

TrackedRecursiveMutex engineMutex;
TrackedRecursiveMutex loopBufferMutex;

void TrackedRecursiveMutex::lock()
{
    QRecursiveMutex::lock();
    noteLocked();
}

bool TrackedRecursiveMutex::tryLock(int timeoutMs)
{
    if (!QRecursiveMutex::tryLock(timeoutMs))
        return false;
    noteLocked();
    return true;
}

void TrackedRecursiveMutex::unlock()
{
    Q_ASSERT(isHeldByCurrentThread());
    if (--depth == 0)
        holder.store(nullptr, std::memory_order_relaxed);
    QRecursiveMutex::unlock();
}

// A thread reads back its own last store to holder, so it never mistakes a stale value for
// its own id; other threads' answers do not matter.
bool TrackedRecursiveMutex::isHeldByCurrentThread() const
{
    return holder.load(std::memory_order_relaxed) == QThread::currentThreadId();
}

void TrackedRecursiveMutex::noteLocked()
{
    if (depth++ == 0)
        holder.store(QThread::currentThreadId(), std::memory_order_relaxed);
}

void LockIf::unlockFor(std::chrono::milliseconds pause)
{
    if (mutex)
        mutex->unlock();
    std::this_thread::sleep_for(pause);
    if (mutex)
        mutex->lock();
}
