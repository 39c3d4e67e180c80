#pragma once

#include "model/enginelocks.h"

#include <QMutexLocker>

#include <cstddef>
#include <vector>

// Whether a list the audio thread appends to has room for fewer than room / 2 more
// entries. Under engineMutex.
template <typename T>
bool lacksRoom(const std::vector<T>& list, std::size_t room)
{
    return list.capacity() - list.size() < room / 2;
}

// Keeps room for at least room / 2 more entries in a list the audio thread appends to
// under engineMutex, so that it never grows there. GUI thread, engineMutex not held: the
// larger list is made and its memory first touched outside the lock, the entries are
// copied into it and the lists swapped under it, and the old one is freed after it.
// Touching fresh memory costs the kernel far more than the copy (a list of 200 000
// pointers took 8 ms to copy into untouched memory under the lock); the block's later
// appends land on touched memory too.
template <typename T>
void keepRoomUnderEngineLock(std::vector<T>& list, std::size_t room)
{
    std::size_t size = 0;
    {
        const QMutexLocker locker(&engineMutex);
        if (!lacksRoom(list, room))
            return;
        size = list.size();
    }
    std::vector<T> larger(size + room);
    const QMutexLocker locker(&engineMutex);
    if (larger.capacity() - list.size() < room / 2)
        larger.reserve(list.size() + room); // grown meanwhile: made under the lock after all
    larger.assign(list.begin(), list.end());
    list.swap(larger);
    // larger, now the old list, is freed when this returns, after the lock is released.
}
