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
