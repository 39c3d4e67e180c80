#include "model/heldbackrecording.h"

#include "model/enginelocks.h"
#include "model/loop.h"

#include <QMutexLocker>

namespace {

// Events a flood records while an edit works, far more than a few milliseconds bring.
constexpr size_t heldBackRoom = 4096;

} // namespace

HeldBackRecording::HeldBackRecording(std::initializer_list<const Loop*> loops)
{
    // The block records into these loops at any time; holding back only defers its writes,
    // which release makes as the block would have.
    for (const Loop* loop : loops)
        this->loops.push_back(const_cast<Loop*>(loop));
}

HeldBackRecording::~HeldBackRecording()
{
    if (started) {
        const LockIf engine(engineMutex, !engineMutex.isHeldByCurrentThread());
        release();
    }
}

void HeldBackRecording::start()
{
    if (started || engineMutex.isHeldByCurrentThread())
        return;
    std::vector<std::vector<MidiEvent*>> rooms(loops.size());
    for (std::vector<MidiEvent*>& room : rooms)
        room.reserve(heldBackRoom);
    holding.reserve(loops.size());
    spentRooms.reserve(loops.size());
    const QMutexLocker lock(&engineMutex);
    for (size_t i = 0; i < loops.size(); ++i) {
        if (loops[i]->holdBackRecording(rooms[i]))
            holding.push_back(loops[i]);
    }
    started = true;
}

void HeldBackRecording::release(const Destination& into)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    if (!started)
        return;
    started = false;
    for (Loop* loop : holding) {
        std::vector<MidiEvent*> waiting = loop->stopHoldingBack();
        for (MidiEvent* event : waiting)
            (into ? into(loop, event) : loop)->recordHeldBackEvent(event);
        spentRooms.push_back(std::move(waiting));
    }
}
