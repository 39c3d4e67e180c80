#include "platform/vst3/parameterchangetransfer.h"

namespace VST3::Hosting {

ParameterChangeTransfer::ParameterChangeTransfer(int32_t size) : changes(static_cast<size_t>(size > 1 ? size : 2)) {}

int32_t ParameterChangeTransfer::next(int32_t index) const
{
    return index + 1 == static_cast<int32_t>(changes.size()) ? 0 : index + 1;
}

void ParameterChangeTransfer::addChange(ParamID id, ParamValue value, int32_t sampleOffset)
{
    const std::lock_guard<std::mutex> lock(writerLock);
    const int32_t write = writeIndex.load(std::memory_order_relaxed);
    // The slot at the write position is not visible to the reader until the position moves.
    changes[static_cast<size_t>(write)] = {id, value, sampleOffset};
    const int32_t following = next(write);
    if (following != readIndex.load(std::memory_order_acquire))
        writeIndex.store(following, std::memory_order_release);
}

bool ParameterChangeTransfer::getNextChange(ParamID& id, ParamValue& value, int32_t& sampleOffset)
{
    const int32_t read = readIndex.load(std::memory_order_relaxed);
    if (read == writeIndex.load(std::memory_order_acquire))
        return false;
    const Change& change = changes[static_cast<size_t>(read)];
    id = change.id;
    value = change.value;
    sampleOffset = change.sampleOffset;
    readIndex.store(next(read), std::memory_order_release);
    return true;
}

void ParameterChangeTransfer::transferChangesTo(ParameterChanges& destination)
{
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
    readIndex.store(read, std::memory_order_release);
}

void ParameterChangeTransfer::removeChanges()
{
    readIndex.store(writeIndex.load(std::memory_order_acquire), std::memory_order_release);
}

} // namespace VST3::Hosting
