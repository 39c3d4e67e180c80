#pragma once

#include "app/midiassignment.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

struct MidiConsoleBatch;

// What the audio block shows in the MIDI console (what its chains send, the chain and
// plug-in associations that fired), on its way to the console's timer without a lock: a
// ring of messages, their bytes and copies of associations, filled by one producer at a
// time and emptied by the GUI thread. A producer never waits: when another one is at it
// (an offline render beside a running driver) or the ring is full, what it brings is
// dropped and it says so.
class MidiConsoleRing {
public:
    // As much as one tick of the console shows (MidiConsoleBatch).
    static constexpr size_t messageRoom = 101;
    static constexpr size_t byteRoom = 32768;
    static constexpr size_t shortcutRoom = 128;

    // A message received from inHandle or sent to outHandle (the other 0), count bytes.
    // Any thread; it neither allocates nor waits.
    bool pushMessage(uint64_t inHandle, uint64_t outHandle, const uint8_t* bytes, size_t count, uint32_t timestampMs,
                     float tick);
    // A copy of association, which fill (called with the copy) gives the event and time to
    // show. Any thread; the copy only shares the association's texts, so it allocates
    // nothing, and the texts are let go on the GUI thread.
    template <typename Fill>
    bool pushTriggered(const MidiAssignment& association, Fill fill)
    {
        if (!claim())
            return false;
        const uint64_t head = triggeredHead.load(std::memory_order_relaxed);
        const bool room = head - triggeredTail.load(std::memory_order_acquire) < triggered.size();
        if (room) {
            MidiAssignment& copy = triggered[head % triggered.size()];
            copy = association;
            fill(copy);
            triggeredHead.store(head + 1, std::memory_order_release);
        }
        release();
        return room;
    }
    // Moves what the ring holds into batch, in the order it came, as far as the batch's
    // rooms take it; returns how many items found no room there. GUI thread.
    size_t drainInto(MidiConsoleBatch& batch);

private:
    struct Message {
        uint64_t inHandle = 0;
        uint64_t outHandle = 0;
        uint64_t firstByte = 0; // where its bytes start, counted from the ring's first byte ever
        uint32_t byteCount = 0;
        uint32_t timestampMs = 0;
        float songTick = 0.0f;
    };

    bool claim();
    void release();
    size_t drainMessages(MidiConsoleBatch& batch);
    size_t drainTriggered(MidiConsoleBatch& batch);

    std::array<Message, messageRoom> messages{};
    std::array<uint8_t, byteRoom> bytes{};
    std::array<MidiAssignment, shortcutRoom> triggered{};
    // Counted from the start, never wrapped: a ring position is the count modulo its size.
    // The heads are written by the producer, the tails by the consumer.
    std::atomic<uint64_t> messageHead{0};
    std::atomic<uint64_t> messageTail{0};
    std::atomic<uint64_t> byteHead{0};
    std::atomic<uint64_t> byteTail{0};
    std::atomic<uint64_t> triggeredHead{0};
    std::atomic<uint64_t> triggeredTail{0};
    std::atomic<bool> producing{false};
};
