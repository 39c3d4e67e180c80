#pragma once

#include "platform/winmm/midipassage.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// A bounded lock-free queue of MIDI messages from any number of threads (the GUI, the
// MIDI input thread, the audio thread) to one consuming thread: the one that writes them
// into the process cycle, or the MIDI input thread for the virtual devices. A message takes one cell, or for System
// Exclusive data as many consecutive cells as its bytes need, all reserved at once, so that messages never interleave.
// Pushing never blocks, never allocates and never waits for the consumer: when there is no room the message is refused.
class MidiSendQueue {
public:
    static constexpr uint32_t cellBytes = 48;

    // What goes with a message's bytes.
    struct Message {
        Message() = default;
        Message(uint64_t handle, uint64_t timeNs, uint32_t length, const MidiPassage& passage = {})
            : handle(handle)
            , timeNs(timeNs)
            , length(length)
            , passage(passage)
        {
        }

        uint64_t handle = 0; // the output
        uint64_t timeNs = 0; // the steady-clock time to send it at; 0 for the next cycle
        uint32_t length = 0;
        MidiPassage passage; // a virtual device's message: where it has been
    };

    // cellCount is rounded up to a power of two.
    explicit MidiSendQueue(size_t cellCount);
    MidiSendQueue(const MidiSendQueue&) = delete;
    MidiSendQueue& operator=(const MidiSendQueue&) = delete;

    // Any thread. False when the queue has no room for the message (or it is empty).
    bool push(const Message& message, const uint8_t* bytes);

    // Consumer thread only. The length of the next message when all its cells are
    // written, else 0.
    uint32_t frontLength() const;
    // Takes the next complete message, its bytes copied to bytes, which has room for
    // frontLength() of them. False when there is none.
    bool pop(Message& message, uint8_t* bytes);
    // Throws the next complete message away; false when there is none.
    bool drop();

private:
    struct Cell {
        std::atomic<uint64_t> sequence{0};
        Message message;        // the first cell of a message
        uint32_t cellCount = 0; // the first cell: how many cells the message takes
        uint8_t bytes[cellBytes] = {};
    };

    static uint32_t cellsFor(uint32_t length);
    Cell& cellAt(uint64_t position) const { return cells[position & mask]; }
    // Consumer: the cells of the message at the front, when all are written; else 0.
    uint32_t completeFrontCells() const;
    void release(uint32_t count);

    const size_t capacity;
    const uint64_t mask;
    std::unique_ptr<Cell[]> cells;
    alignas(64) std::atomic<uint64_t> enqueuePosition{0};
    alignas(64) uint64_t dequeuePosition = 0;
};
