/*
 * Collects one block's parameter edits in storage sized at construction. Adding a parameter hands
 * out a queue, new or already in use, and its points then go into that queue sorted by offset;
 * reading reaches only the entries below the two counts. Clearing just sets the count of used
 * queues to zero, so old contents stay behind until a queue is handed out again.
 */
#include "platform/vst3/parameterchanges.h"

namespace VST3::Hosting {

ParameterValueQueue::ParameterValueQueue(int32_t pointCapacity)
    : points(static_cast<size_t>(pointCapacity > 0 ? pointCapacity : 1))
{
}

ParamID ParameterValueQueue::getParameterId()
{
    return id;
}

int32_t ParameterValueQueue::getPointCount()
{
    return count;
}

tresult ParameterValueQueue::getPoint(int32_t index, int32_t& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= count)
        return kInvalidArgument;
    sampleOffset = points[static_cast<size_t>(index)].sampleOffset;
    value = points[static_cast<size_t>(index)].value;
    return kResultOk;
}

tresult ParameterValueQueue::addPoint(int32_t sampleOffset, ParamValue value, int32_t& index)
{
    int32_t at = 0;
    while (at < count && points[static_cast<size_t>(at)].sampleOffset < sampleOffset)
        ++at;
    if (at < count && points[static_cast<size_t>(at)].sampleOffset == sampleOffset) {
        points[static_cast<size_t>(at)].value = value;
        index = at;
        return kResultOk;
    }
    const auto capacity = static_cast<int32_t>(points.size());
    if (count == capacity) {
        // Full, and the point belongs before a stored one: refused. With capacity 2 and offsets 0
        // and 64, offset 32 gives at = 1 and is turned away, while 100 gives at = 2 and overwrites
        // the point at 64.
        if (at < count)
            return kResultFalse;
        at = count - 1;
        points[static_cast<size_t>(at)] = {sampleOffset, value};
        index = at;
        return kResultOk;
    }
    // Moves from the end backwards, so that no point is overwritten before it is copied.
    for (int32_t i = count; i > at; --i)
        points[static_cast<size_t>(i)] = points[static_cast<size_t>(i - 1)];
    points[static_cast<size_t>(at)] = {sampleOffset, value};
    ++count;
    index = at;
    return kResultOk;
}

void ParameterValueQueue::reset(ParamID parameterId)
{
    id = parameterId;
    count = 0;
}

ParameterChanges::ParameterChanges(int32_t maxParameters, int32_t pointsPerParameter)
    : queues(static_cast<size_t>(maxParameters > 0 ? maxParameters : 0), ParameterValueQueue(pointsPerParameter))
{
}

int32_t ParameterChanges::getParameterCount()
{
    return usedQueues;
}

IParamValueQueue* ParameterChanges::getParameterData(int32_t index)
{
    if (index < 0 || index >= usedQueues)
        return nullptr;
    return &queues[static_cast<size_t>(index)];
}

IParamValueQueue* ParameterChanges::addParameterData(const ParamID& id, int32_t& index)
{
    for (int32_t i = 0; i < usedQueues; ++i) {
        if (queues[static_cast<size_t>(i)].getParameterId() == id) {
            index = i;
            return &queues[static_cast<size_t>(i)];
        }
    }
    if (usedQueues == static_cast<int32_t>(queues.size()))
        return nullptr;
    index = usedQueues++;
    ParameterValueQueue& queue = queues[static_cast<size_t>(index)];
    // A queue used in an earlier block still holds its old id and points.
    queue.reset(id);
    return &queue;
}

} // namespace VST3::Hosting
