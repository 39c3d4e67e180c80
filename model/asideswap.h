#pragma once

#include "model/enginelocks.h"

// The locks an exchange of buildAsideAndSwap takes: engineMutex unless the caller holds it
// already (the engine block reads what is exchanged), and loopBufferMutex when the looper
// view reads it too (loop buffers and peaks, a track's loops).
struct SwapLocks {
    bool engine = true;
    bool buffers = true;
};

// The GUI side's one way to replace what the engine block reads, so that no hold of
// engineMutex lasts longer than a few instructions whatever the song's size: build makes
// the replacement with no lock held (decoding, resampling, stretching, allocating and
// copying all happen there) and returns it in an owner (std::optional, std::unique_ptr)
// that is empty when it could not be made; swap exchanges it with what the block reads
// under the locks, leaving what was replaced in the owner, which frees it after the locks
// are released. True when something was swapped in. GUI thread.
template <typename Build, typename Swap>
bool buildAsideAndSwap(Build&& build, Swap&& swap, SwapLocks locks = {})
{
    auto built = build();
    if (!built)
        return false;
    {
        // engineMutex before loopBufferMutex: the global order.
        LockIf engine(engineMutex, locks.engine);
        LockIf buffers(loopBufferMutex, locks.buffers);
        swap(*built);
    }
    return true;
}
