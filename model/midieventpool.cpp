#include "model/midieventpool.h"

#include "model/enginelocks.h"
#include "model/midievent.h"

#include <QMutexLocker>

#include <algorithm>
#include <new>

namespace {

// Spares the block may take while replenish walks the rest of the chain aside.
constexpr int32_t sparesLeftInTheBlock = 64;

} // namespace

MidiEventPool::MidiEventPool()
{
    for (int32_t i = 0; i < spareTarget; ++i)
        push(new MidiEvent);
}

MidiEventPool::~MidiEventPool()
{
    while (MidiEvent* event = pop())
        delete event;
}

MidiEvent* MidiEventPool::pop()
{
    MidiEvent* event = spares;
    if (!event)
        return nullptr;
    spares = event->partner;
    event->partner = nullptr;
    --count;
    return event;
}

void MidiEventPool::push(MidiEvent* event)
{
    event->partner = spares;
    spares = event;
    ++count;
}

MidiEvent* MidiEventPool::take()
{
    MidiEvent* event = pop();
    if (!event) {
        shortages.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    // A spare is made anew in place: its text is empty (loop events carry none), so
    // nothing is freed or taken.
    event->~MidiEvent();
    return new (event) MidiEvent;
}

MidiEvent* MidiEventPool::takeCopy(const MidiEvent& source)
{
    MidiEvent* event = pop();
    if (!event) {
        shortages.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    event->~MidiEvent();
    return new (event) MidiEvent(source);
}

void MidiEventPool::giveBack(MidiEvent* event)
{
    if (!event)
        return;
    if (event->partner && event->partner->partner == event)
        event->partner->partner = nullptr;
    push(event);
}

int32_t MidiEventPool::spareCount() const
{
    return count;
}

void MidiEventPool::replenish()
{
    int32_t have = 0;
    {
        const QMutexLocker locker(&engineMutex);
        have = count;
    }
    if (have < spareTarget) {
        MidiEvent* made = nullptr;
        MidiEvent* last = nullptr;
        for (int32_t i = have; i < spareTarget; ++i) {
            auto* event = new MidiEvent;
            event->partner = made;
            made = event;
            if (!last)
                last = event;
        }
        const QMutexLocker locker(&engineMutex);
        last->partner = spares;
        spares = made;
        count += spareTarget - have;
        return;
    }
    if (have <= spareLimit)
        return;
    MidiEvent* detached = nullptr;
    int32_t detachedCount = 0;
    {
        // The block keeps a few spares while the rest of the chain is walked with no lock
        // held: the walk to the cut reads a spare apiece, cache misses that would make a
        // hold of a thousand too long.
        const QMutexLocker locker(&engineMutex);
        if (count <= spareTarget)
            return;
        MidiEvent* lastLeft = spares;
        for (int32_t i = 1; i < sparesLeftInTheBlock; ++i)
            lastLeft = lastLeft->partner;
        detached = lastLeft->partner;
        lastLeft->partner = nullptr;
        detachedCount = count - sparesLeftInTheBlock;
        count = sparesLeftInTheBlock;
    }
    // The spares to keep go back at the chain's head, and the surplus is freed after the
    // hold (a cleared song gives back hundreds of thousands).
    const int32_t kept = std::min(detachedCount, spareTarget - sparesLeftInTheBlock);
    MidiEvent* lastKept = detached;
    for (int32_t i = 1; i < kept; ++i)
        lastKept = lastKept->partner;
    MidiEvent* surplus = lastKept->partner;
    {
        const QMutexLocker locker(&engineMutex);
        lastKept->partner = spares;
        spares = detached;
        count += kept;
    }
    while (surplus) {
        MidiEvent* next = surplus->partner;
        surplus->partner = nullptr;
        delete surplus;
        surplus = next;
    }
}
