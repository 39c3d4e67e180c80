#pragma once

#include <cstdint>

class EngineContext;
class EventMarker;

// What the look-ahead found: the marker that decides the block and where the transport
// is to stop, pause or jump.
struct MarkerAhead {
    int32_t markerSample = 0; // the acting marker's position in samples (0: none)
    double markerBar = 0.0;   // its own bar (for a followed goto: the goto's bar)
    double targetBar = 0.0;   // where the transport stops, pauses or lands
};

// Looks at the song's markers within the pre-record window plus one block after
// position (in beats): arms each marker it reaches so that it acts once per approach,
// follows gotos to their destinations (at most 20 deep; depth counts the gotos followed),
// starts jam mode at a Jam marker reached while recording without a jam loop, and returns
// the marker that acts (a stop or pause marker, the Jam marker, or what a followed goto
// found at its destination), or null. Audio thread (the GUI thread offline), under
// engineMutex.
EventMarker* scanMarkersAhead(EngineContext& context, double position, MarkerAhead& ahead, int depth = 0);
