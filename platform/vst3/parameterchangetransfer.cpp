/*
 * Passes edits through a ring whose two positions divide the slots: the reader moves one, whoever
 * holds writerBusy moves the other. Equal positions mean empty, so one slot stays unpublished, and
 * there an edit arriving at a full ring waits. The reader fetches it through takeInWaitingChange
 * after draining, trying the lock once without waiting.
 */
#include "platform/vst3/parameterchangetransfer.h"

#include <thread>

namespace VST3::Hosting {

// At least two slots, since one is never published: size 4 carries three edits and a waiting one.
ParameterChangeTransfer::ParameterChangeTransfer(int32_t size)
    : changes(static_cast<size_t>(size > 1 ? size : 2))
{
}

void ParameterChangeTransfer::addChange(ParamID id, ParamValue value, int32_t sampleOffset)
{
    while (writerBusy.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
    const int32_t write = writeIndex.load(std::memory_order_relaxed);
    // The slot at the write position is not visible to the reader until the position moves.
    changes[static_cast<size_t>(write)] = {id, value, sampleOffset};
    const int32_t following = next(write);
    // Acquire pairs with the reader's release of readIndex, so a slot is reused only after it was
    // read. With 4 slots, read 0 and write 3, next gives 0: the edit stays in slot 3, unpublished.
    changeWaiting = following == readIndex.load(std::memory_order_acquire);
    if (!changeWaiting)
        writeIndex.store(following, std::memory_order_release);
    writerBusy.store(false, std::memory_order_release);
}

bool ParameterChangeTransfer::takeInWaitingChange()
{
    if (writerBusy.exchange(true, std::memory_order_acquire))
        return false;
    const int32_t write = writeIndex.load(std::memory_order_relaxed);
    const bool takeIn = changeWaiting && next(write) != readIndex.load(std::memory_order_relaxed);
    if (takeIn) {
        changeWaiting = false;
        writeIndex.store(next(write), std::memory_order_release);
    }
    writerBusy.store(false, std::memory_order_release);
    return takeIn;
}

bool ParameterChangeTransfer::getNextChange(ParamID& id, ParamValue& value, int32_t& sampleOffset)
{
    const int32_t read = readIndex.load(std::memory_order_relaxed);
    if (read == writeIndex.load(std::memory_order_acquire) && !takeInWaitingChange())
        return false;
    // After a take-in, read is still right: the ring was empty, so the waiting edit lay in this
    // very slot.
    const Change& change = changes[static_cast<size_t>(read)];
    id = change.id;
    value = change.value;
    sampleOffset = change.sampleOffset;
    readIndex.store(next(read), std::memory_order_release);
    return true;
}

void ParameterChangeTransfer::transferChangesTo(ParameterChanges& destination)
{
    // Twice at most: the ring as it is, then an edit that waited for the room just made.
    for (int round = 0; round < 2; ++round) {
        int32_t read = readIndex.load(std::memory_order_relaxed);
        const int32_t write = writeIndex.load(std::memory_order_acquire);
        while (read != write) {
            const Change& change = changes[static_cast<size_t>(read)];
            int32_t index = 0;
            IParamValueQueue* queue = destination.addParameterData(change.id, index);
            if (!queue)
                break;
            queue->addPoint(change.sampleOffset, change.value, index);
            read = next(read);
        }
        // Must precede takeInWaitingChange, which looks at readIndex to find room.
        readIndex.store(read, std::memory_order_release);
        if (read != write || !takeInWaitingChange())
            return;
    }
}

void ParameterChangeTransfer::removeChanges()
{
    while (writerBusy.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
    // Left set, it would let the reader take in the dropped edit later.
    changeWaiting = false;
    readIndex.store(writeIndex.load(std::memory_order_relaxed), std::memory_order_release);
    writerBusy.store(false, std::memory_order_release);
}

} // namespace VST3::Hosting
