/*
 * Passes console items from the audio block to the GUI thread through rings whose heads and tails
 * only grow. A producer claims the ring, checks the room, writes the item and then publishes it by
 * advancing the head. The consumer copies items up to the head it saw and advances the tail to
 * give their space back. The release stores pair with acquire loads on the other side, so neither
 * side touches a slot the other still uses.
 */
#include "engine/midiconsolering.h"

#include "engine/midiconsolefeed.h"

#include <algorithm>

bool MidiConsoleRing::claim()
{
    // The exchange gives the old value: false means the ring was free and is now ours. The acquire
    // pairs with the store in release, so the relaxed reads of the heads see the previous
    // producer's values.
    return !producing.exchange(true, std::memory_order_acquire);
}

void MidiConsoleRing::release()
{
    producing.store(false, std::memory_order_release);
}

bool MidiConsoleRing::pushMessage(uint64_t inHandle, uint64_t outHandle, const uint8_t* data, size_t count,
                                  uint32_t timestampMs, float tick)
{
    // The size is tested before the claim, so this way out never leaves the ring claimed.
    if (count > bytes.size() || !claim())
        return false;
    const uint64_t head = messageHead.load(std::memory_order_relaxed);
    // A message's bytes lie in one piece: one that would reach past the end starts over at
    // the beginning, and the end is left unused.
    uint64_t first = byteHead.load(std::memory_order_relaxed);
    const size_t offset = size_t(first % bytes.size());
    // With byteHead at 32760 and 20 bytes to store, only 8 are left before the end, so first moves
    // on to 32768, which is position 0. The 8 skipped bytes count as used in the room test below.
    if (bytes.size() - offset < count)
        first += bytes.size() - offset;
    const bool room = head - messageTail.load(std::memory_order_acquire) < messages.size()
                      && first + count - byteTail.load(std::memory_order_acquire) <= bytes.size();
    if (room) {
        std::copy_n(data, count, bytes.begin() + std::ptrdiff_t(first % bytes.size()));
        messages[head % messages.size()] = {inHandle, outHandle, first, uint32_t(count), timestampMs, tick};
        byteHead.store(first + count, std::memory_order_relaxed);
        // Stored last: it makes the message visible to the consumer, so its bytes and its entry
        // must already be in place.
        messageHead.store(head + 1, std::memory_order_release);
    }
    release();
    return room;
}

size_t MidiConsoleRing::drainInto(MidiConsoleBatch& batch)
{
    return drainMessages(batch) + drainTriggered(batch);
}

size_t MidiConsoleRing::drainMessages(MidiConsoleBatch& batch)
{
    size_t lost = 0;
    // Read once, so messages pushed during the drain wait for the next one and the loop is
    // bounded.
    const uint64_t head = messageHead.load(std::memory_order_acquire);
    for (uint64_t tail = messageTail.load(std::memory_order_relaxed); tail != head; ++tail) {
        const Message& message = messages[tail % messages.size()];
        const size_t count = message.byteCount;
        if (batch.messageCount < MidiConsoleBatch::messageRoom && MidiConsoleBatch::byteRoom - batch.byteCount >= count) {
            batch.messages[batch.messageCount++] = {message.inHandle, message.outHandle, uint32_t(batch.byteCount),
                                                    message.byteCount, message.timestampMs, message.songTick};
            std::copy_n(bytes.begin() + std::ptrdiff_t(message.firstByte % bytes.size()), count,
                        batch.bytes.begin() + std::ptrdiff_t(batch.byteCount));
            batch.byteCount += count;
        } else {
            // A message without room is still consumed, and a shorter one after it may yet fit.
            ++lost;
        }
        // Set from the message's own start, which also frees any bytes skipped at the ring's end.
        // It may only move after the copy, or a producer could overwrite bytes still being read.
        byteTail.store(message.firstByte + count, std::memory_order_release);
        messageTail.store(tail + 1, std::memory_order_release);
    }
    return lost;
}

size_t MidiConsoleRing::drainTriggered(MidiConsoleBatch& batch)
{
    size_t lost = 0;
    const uint64_t head = triggeredHead.load(std::memory_order_acquire);
    for (uint64_t tail = triggeredTail.load(std::memory_order_relaxed); tail != head; ++tail) {
        MidiAssignment& copy = triggered[tail % triggered.size()];
        if (batch.triggeredCount < MidiConsoleBatch::shortcutRoom)
            batch.triggered[batch.triggeredCount++] = copy;
        else
            ++lost;
        copy = MidiAssignment(); // its texts are let go here, on the GUI thread
        // The slot must be emptied before this store, which lets a producer write to it again.
        triggeredTail.store(tail + 1, std::memory_order_release);
    }
    return lost;
}
