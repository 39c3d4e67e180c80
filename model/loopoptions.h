#pragma once

#include <cstdint>

// The choices of the loop and track edits, named at the call site:
//     loop->setStartEnd(a, b, {.resize = true, .continuity = true});
// Every choice left out is off. A lock choice asks the edit to take the lock itself; left
// off, the caller holds it already or the loop is not yet where the engine can see it.

// What Loop::copyFrom copies besides the loop's settings, bounds and content.
struct LoopCopyOptions {
    bool lock = false;           // take engineMutex for the copy
    bool makeUniqueName = false; // a record loop's name gets "#" until no other loop of its track has it
    bool newId = false;          // a fresh id instead of the source's
    bool copyTrack = false;      // the source's track pointer
    bool copyLink = false;       // a play loop's link to the loop the source plays
};

// What Loop::setStartEnd does beyond storing the bounds and their derived values.
struct LoopBoundsOptions {
    bool resize = false;     // (re)allocate a record loop's buffer for the new length
    bool placeRow = false;   // give the loop a display row where it overlaps no other loop
    bool lockEngine = false; // take engineMutex (before loopBufferMutex) for the change
    bool continuity = false; // recompute the continuity flags of the loop's track
    // A tape of the recorder or the export, no part of the song: the song's length and
    // modified flag stay, and a tape whose buffer could not be made stays a record loop.
    bool outsideSong = false;
};

// How Loop::setLockedState applies the lock bits.
struct LockedStateOptions {
    bool refresh = false;   // look for the first record loop again while the song is stopped
    bool alsoSaved = false; // the saved copy of the bits too
    bool allowRamp = false; // an audio lock inside a running loop waits for its input ramp
};

// How Loop::clearData clears the loop's audio and MIDI.
struct LoopClearOptions {
    bool recapture = false;  // clear a free-tempo first recording too
    bool force = false;      // clear while overdubbing
    int32_t keptSamples = 0; // the first samples of the audio stay (recorded after a jump landed)
};

// How Loop::clearMidi clears the loop's MIDI.
struct MidiClearOptions {
    bool recapture = false;        // as LoopClearOptions
    bool force = false;            // clear while overdubbing and despite the MIDI lock
    bool fromPositionOnly = false; // only the events at or after the play position
};

// How Loop::loadData (and Track::loadLoopData) read a loop's data files.
struct LoopLoadOptions {
    bool lockEngine = false;   // install the buffers under engineMutex
    bool force = false;        // load audio and MIDI even when locked
    bool reportErrors = false; // log when nothing could be loaded
};

// Where Loop::writeData writes the loop's data files and what it records of them.
struct LoopWriteOptions {
    bool addToTempoFiles = false; // list the audio file among the loop's renderings by tempo
    bool sharedAsTrack = false;   // into the chain's own folder in "./Tracks", not the song folder
};

// How Loop::resampleAudio sizes and installs the result.
struct LoopResampleOptions {
    bool keepBounds = false; // keep the loop's bars (its length follows the tempo at the new rate)
    bool lockEngine = false; // install the buffer under engineMutex
};

// How Track::addLoop places the new loop.
struct LoopAddOptions {
    bool sort = false;       // keep the track's loops in timeline order
    bool lockEngine = false; // append under engineMutex
    bool placeRow = false;   // give the loop a display row where it overlaps no other loop
    // One of many loops added in a row (a document being read): the caller gives record
    // loops names that are unique on the track already, and updates the track's continuity
    // and the song's first record loop once after the last, so that adding n loops costs no
    // more than n times one.
    bool oneOfMany = false;
};

// How Track::insertLoop places an existing loop.
struct LoopInsertOptions {
    bool sort = false;       // keep the track's loops in timeline order
    bool lockEngine = false; // append under engineMutex
};
