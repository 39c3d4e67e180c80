#pragma once

#include "midi/mididispatch.h"

#include <array>
#include <cstddef>

// The short messages of the device events that arrived together, gathered on the MIDI input
// thread and dispatched in one hold of engineMutex instead of one hold each: a flood of
// input then no longer keeps the lock so busy that the audio block, which waits for it
// only briefly, finds it taken. A batch holds at most capacity messages, so that one hold
// stays short; a full one is dispatched at once, and when the audio block waits for the
// lock meanwhile the thread lets it in before it takes the lock again.
class MidiInputBatch {
public:
    static constexpr size_t capacity = 128;

    // The calling thread's batch.
    static MidiInputBatch& ofThisThread();

    // From now on the thread's messages are gathered (the driver's batch begins).
    void open();
    bool isOpen() const { return opened; }
    // The message joins the batch; privileged says whether its sender may run privileged
    // commands, which the messages of one hold share.
    void add(const MidiShortEvent& event, bool privileged);
    // Dispatches what was gathered, in its order (before a message that is not gathered,
    // to keep the order).
    void dispatchGathered();
    // Dispatches what was gathered and stops gathering (the driver's batch ends).
    void close();

private:
    MidiInputBatch() = default;

    std::array<MidiShortEvent, capacity> events{};
    size_t count = 0;
    bool gatheredPrivileged = true;
    bool opened = false;
};
