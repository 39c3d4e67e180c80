#pragma once

#include <atomic>
#include <cstdint>

class MidiEvent;

// Spare MIDI events for the audio thread. The block makes and drops loop events (a pass's
// closing note-offs, the MIDI taken in before a recording, the events a clear or an
// overdub fade removes) without touching the allocator: it takes fresh events from here
// and gives dropped ones back. The GUI timer tops the spares up and frees the surplus
// outside engineMutex. Spares are chained through their partner link, so giving back
// never needs room. take, takeCopy and giveBack run under engineMutex on any thread.
class MidiEventPool {
public:
    static constexpr int32_t spareTarget = 1024; // spares kept ready
    static constexpr int32_t spareLimit = 4096;  // more than this are freed by replenish

    // Fills the pool to spareTarget.
    MidiEventPool();
    ~MidiEventPool();
    MidiEventPool(const MidiEventPool&) = delete;
    MidiEventPool& operator=(const MidiEventPool&) = delete;

    // A fresh event (new humanize values), or null when the spares ran out (counted).
    MidiEvent* take();
    // A copy of source (see MidiEvent's copy constructor), or null as take.
    MidiEvent* takeCopy(const MidiEvent& source);
    // Keeps the event for reuse; its partner forgets it.
    void giveBack(MidiEvent* event);
    // GUI thread, engineMutex not held: brings the spares back to spareTarget (made
    // outside the lock) and frees those above spareLimit (after it).
    void replenish();
    int32_t spareCount() const;

    std::atomic<uint32_t> shortages{0}; // events the block could not make or keep (the GUI reports)

private:
    MidiEvent* pop();
    void push(MidiEvent* event);

    MidiEvent* spares = nullptr; // chained through partner
    int32_t count = 0;
};
