#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

class Loop;
class MidiEvent;

// Notes keep arriving while an edit builds a loop's new events aside (a controller swept
// or a sequencer played while the song records), and each one makes the edit's copy stale.
// Once an attempt of the edit met such a write, the edit holds the recording back: the
// block and the MIDI thread leave what they record waiting in the loop, in its order, and
// the hold that installs the edit's result records it there as the block would have. No
// note is lost or reordered; it reaches the loop as late as the rest of the edit took.
// GUI thread.
class HeldBackRecording {
public:
    // Where an event held back from a loop goes once the edit is in place.
    using Destination = std::function<Loop*(const Loop* from, const MidiEvent* event)>;

    explicit HeldBackRecording(std::initializer_list<const Loop*> loops);
    // Records what still waits into its own loop, in a hold when the caller has none.
    ~HeldBackRecording();
    HeldBackRecording(const HeldBackRecording&) = delete;
    HeldBackRecording& operator=(const HeldBackRecording&) = delete;

    // Without engineMutex: holds the recording back from now on (once). With the lock held
    // by the caller no one else writes, and nothing is held back.
    void start();
    // Under engineMutex, in the hold that installs the edit: recording goes into the loops
    // again, and what waited is recorded into into(from, event), by default its own loop.
    void release(const Destination& into = {});

private:
    std::vector<Loop*> loops;
    std::vector<Loop*> holding; // those this edit holds back (not another's)
    bool started = false;
    std::vector<std::vector<MidiEvent*>> spentRooms; // freed after the hold
};
