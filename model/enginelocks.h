#pragma once

#include <QRecursiveMutex>

// The engine's recursive locks. Whoever needs more than one takes them in this order:
// engineMutex, then loopBufferMutex (then the script engine's lock).

// Held by the real-time block for the rest of a block, by the MIDI callback while it
// routes an event, and by every GUI function that edits the song, the chains or the loops.
extern QRecursiveMutex engineMutex;

// Guards loop bounds, loop buffers and the loops of a track against the looper view.
extern QRecursiveMutex loopBufferMutex;
