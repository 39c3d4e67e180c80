#include "midi/midiinputbatch.h"

#include "app/callerpermission.h"
#include "engine/engineblock.h"

#include <chrono>
#include <thread>

namespace {

// Waits while the audio block tries for the lock, at most a few of its waits: the block
// polls the lock, and a thread that took it again at once could keep it from the block.
void letWaitingBlockIn()
{
    constexpr auto pause = std::chrono::microseconds(20);
    constexpr int maxPauses = 100;
    for (int i = 0; i < maxPauses && audioBlockAwaitsEngineLock.load(std::memory_order_relaxed); ++i)
        std::this_thread::sleep_for(pause);
}

} // namespace

MidiInputBatch& MidiInputBatch::ofThisThread()
{
    thread_local MidiInputBatch batch;
    return batch;
}

void MidiInputBatch::open()
{
    opened = true;
}

void MidiInputBatch::add(const MidiShortEvent& event, bool privileged)
{
    if (count > 0 && privileged != gatheredPrivileged)
        dispatchGathered();
    gatheredPrivileged = privileged;
    events[count++] = event;
    if (count == capacity) {
        dispatchGathered();
        letWaitingBlockIn();
    }
}

void MidiInputBatch::dispatchGathered()
{
    if (count == 0)
        return;
    const CallerPermissionScope permission(gatheredPrivileged);
    dispatchMidiShortMessages(events.data(), count);
    count = 0;
}

void MidiInputBatch::close()
{
    dispatchGathered();
    opened = false;
}
