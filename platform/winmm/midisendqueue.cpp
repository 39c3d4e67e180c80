#include "platform/winmm/midisendqueue.h"

#include <algorithm>
#include <bit>
#include <cstring>

// Each cell's sequence says whose turn it is: equal to a position, the cell is free for
// the producer that reserves that position; one more, it holds that position's bytes for
// the consumer; after the consumer, it waits for the position one lap later.

MidiSendQueue::MidiSendQueue(size_t cellCount)
    : capacity(std::bit_ceil(std::max<size_t>(cellCount, 2)))
    , mask(capacity - 1)
    , cells(new Cell[capacity])
{
    for (size_t i = 0; i < capacity; ++i)
        cells[i].sequence.store(i, std::memory_order_relaxed);
}

uint32_t MidiSendQueue::cellsFor(uint32_t length)
{
    return (length + cellBytes - 1) / cellBytes;
}

bool MidiSendQueue::push(const Message& message, const uint8_t* bytes)
{
    const uint32_t count = cellsFor(message.length);
    if (count == 0 || count > capacity)
        return false;
    uint64_t position = enqueuePosition.load(std::memory_order_relaxed);
    for (;;) {
        bool free = true;
        for (uint32_t i = 0; i < count && free; ++i) {
            const uint64_t sequence = cellAt(position + i).sequence.load(std::memory_order_acquire);
            const int64_t difference = int64_t(sequence - (position + i));
            if (difference < 0)
                return false; // the consumer has not taken this cell's last message yet
            free = difference == 0;
        }
        // A cell already taken means another producer moved on: start from where it is.
        if (!free)
            position = enqueuePosition.load(std::memory_order_relaxed);
        else if (enqueuePosition.compare_exchange_weak(position, position + count, std::memory_order_relaxed))
            break;
    }
    Cell& first = cellAt(position);
    first.message = message;
    first.cellCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t from = i * cellBytes;
        std::memcpy(cellAt(position + i).bytes, bytes + from, std::min(cellBytes, message.length - from));
    }
    for (uint32_t i = 0; i < count; ++i)
        cellAt(position + i).sequence.store(position + i + 1, std::memory_order_release);
    return true;
}

uint32_t MidiSendQueue::completeFrontCells() const
{
    const Cell& first = cellAt(dequeuePosition);
    if (first.sequence.load(std::memory_order_acquire) != dequeuePosition + 1)
        return 0;
    const uint32_t count = first.cellCount;
    for (uint32_t i = 1; i < count; ++i) {
        if (cellAt(dequeuePosition + i).sequence.load(std::memory_order_acquire) != dequeuePosition + i + 1)
            return 0;
    }
    return count;
}

uint32_t MidiSendQueue::frontLength() const
{
    return completeFrontCells() > 0 ? cellAt(dequeuePosition).message.length : 0;
}

bool MidiSendQueue::pop(Message& message, uint8_t* bytes)
{
    const uint32_t count = completeFrontCells();
    if (count == 0)
        return false;
    message = cellAt(dequeuePosition).message;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t from = i * cellBytes;
        std::memcpy(bytes + from, cellAt(dequeuePosition + i).bytes, std::min(cellBytes, message.length - from));
    }
    release(count);
    return true;
}

bool MidiSendQueue::drop()
{
    const uint32_t count = completeFrontCells();
    if (count == 0)
        return false;
    release(count);
    return true;
}

void MidiSendQueue::release(uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        cellAt(dequeuePosition + i).sequence.store(dequeuePosition + i + capacity, std::memory_order_release);
    dequeuePosition += count;
}
