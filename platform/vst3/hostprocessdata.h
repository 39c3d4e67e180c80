#pragma once

#include "platform/vst3/vst3processing.h"

#include <vector>

namespace VST3::Hosting {

// The process data of one plug-in, with an audio bus record for every audio bus of the
// component and a buffer of its own for every channel. The caller's block buffers are
// laid over the buses before each block; channels the caller does not cover keep their
// own buffers (inputs silent), so a plug-in never finds a missing channel pointer.
class HostProcessData : public ProcessData {
public:
    HostProcessData();
    HostProcessData(const HostProcessData&) = delete;
    HostProcessData& operator=(const HostProcessData&) = delete;

    // Sizes the buses after the component's (channel counts from its bus information) with
    // own buffers of bufferSamples samples. Only 32-bit samples are supported. Not while the
    // plug-in processes.
    bool prepare(IComponent& component, int32_t bufferSamples, int32_t symbolicSampleSize);
    // Drops the buses and the own buffers.
    void unprepare();

    // Lays the channel arrays over the buses in bus order, inputs and outputs apart, while
    // channels remain; the rest of the input channels are silenced. Audio thread.
    void assignBusBuffers(float** inputs, int32_t numInputs, float** outputs, int32_t numOutputs);
    // Back to the own buffers after the block. Audio thread.
    void unassignBusBuffers();

    // Samples each own channel holds.
    int32_t preparedSamples() const;

private:
    struct BusSet {
        std::vector<AudioBusBuffers> buses;
        std::vector<std::vector<float*>> channelPointers;
        std::vector<float*> ownChannels; // every channel of every bus, in bus order
    };

    void prepareBuses(IComponent& component, BusDirection direction, BusSet& set);
    void assign(BusSet& set, float** channels, int32_t count, bool silenceRest);
    static void restore(BusSet& set);

    BusSet inputSet;
    BusSet outputSet;
    std::vector<float> storage;
    int32_t samples = 0;
};

} // namespace VST3::Hosting
