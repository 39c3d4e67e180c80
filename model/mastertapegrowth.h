#pragma once

#include <cstdint>

// How the master tape grows (SongContext::masterTapeGrowth): ahead of the write position,
// on the GUI thread (EngineContext::prepareMasterTapeRoom), inside an address range its
// buffer reserves from the moment the buffer is made, so that a tape of any length (a new
// one, or a long one reopened and recorded past its end) grows without being moved or
// copied.
struct MasterTapeGrowth {
    // Kept ahead of the write position, so that the GUI thread can stall for a while (a
    // modal dialog, a long redraw) without the tape running out.
    double roomAheadSeconds = 10.0;
    // The least it grows by at a time, so that growing is rare.
    double stepSeconds = 60.0;
    // The span its buffer reserves in the address space beyond its length: inside it the
    // tape grows in place, beyond it it moves once into a reservation as long again.
    double reservedSeconds = 4.0 * 3600.0;

    // The frames a buffer of frames reserves for the tape, at the engine's rate.
    int64_t capacityFor(int64_t frames) const;
};
