#pragma once

#include "platform/vst3/hostobject.h"
#include "platform/vst3/vst3processing.h"

#include <vector>

namespace VST3::Hosting {

// The points of one parameter within a block, sorted by sample offset, with room fixed
// at creation. A point at an offset already present replaces its value; when the queue
// is full, a point at or after the last one replaces the last, so the final value of the
// block always arrives.
class ParameterValueQueue final : public HostObject<IParamValueQueue> {
public:
    explicit ParameterValueQueue(int32_t pointCapacity);

    ParamID getParameterId() override;
    int32_t getPointCount() override;
    tresult getPoint(int32_t index, int32_t& sampleOffset, ParamValue& value) override;
    tresult addPoint(int32_t sampleOffset, ParamValue value, int32_t& index) override;

    // Empties the queue and gives it to another parameter.
    void reset(ParamID parameterId);

private:
    struct Point {
        int32_t sampleOffset;
        ParamValue value;
    };

    ParamID id = kNoParamId;
    std::vector<Point> points;
    int32_t count = 0;
};

// The parameter changes of one block: up to a fixed number of parameters, each with its
// queue, all made at creation so that nothing allocates while the audio thread fills them.
class ParameterChanges final : public HostObject<IParameterChanges> {
public:
    ParameterChanges(int32_t maxParameters, int32_t pointsPerParameter);

    int32_t getParameterCount() override;
    IParamValueQueue* getParameterData(int32_t index) override;
    // The queue of the parameter, added when it has none yet; none when every queue is in use.
    IParamValueQueue* addParameterData(const ParamID& id, int32_t& index) override;

    void clearQueue() { usedQueues = 0; }

private:
    std::vector<ParameterValueQueue> queues;
    int32_t usedQueues = 0;
};

} // namespace VST3::Hosting
