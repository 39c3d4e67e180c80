#pragma once

#include "model/enginelocks.h"

#include <QApplication>
#include <QMutexLocker>

#include <atomic>

// What opening and saving songs and persistent chains hold for their span, released on
// every way out.

// The wait cursor for the span of a long file operation.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Sets a flag for a scope and clears it on every way out.
class ScopedFlag {
public:
    explicit ScopedFlag(std::atomic<bool>& flag)
        : flag(flag)
    {
        flag = true;
    }
    ~ScopedFlag() { flag = false; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    std::atomic<bool>& flag;
};

// The engine leaves the song chains alone while a document builds them; the flag comes
// back on whatever way the load ends.
class SongProcessingPause {
public:
    explicit SongProcessingPause(std::atomic<bool>& enabled)
        : enabled(enabled)
    {
        const QMutexLocker locker(&engineMutex);
        enabled = false;
    }
    ~SongProcessingPause()
    {
        const QMutexLocker locker(&engineMutex);
        enabled = true;
    }
    SongProcessingPause(const SongProcessingPause&) = delete;
    SongProcessingPause& operator=(const SongProcessingPause&) = delete;

private:
    std::atomic<bool>& enabled;
};
