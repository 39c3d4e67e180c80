#pragma once

#include "platform/vst3/vst3processing.h"

#include <algorithm>
#include <vector>

namespace VST3::Hosting {

// The process data of one plug-in, with an audio bus record for every audio bus of the
// component and a buffer of its own for every channel. The caller's block buffers are
// laid over the buses before each block; channels the caller does not cover keep their
// own buffers, so a plug-in never finds a missing channel pointer. Own input buffers are
// silent: zeroed when prepared, and the plug-in is not to write into its inputs.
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
    // channels remain; the other channels keep their own buffers. Audio thread.
    void assignBusBuffers(float** inputChannels, int32_t inputCount, float** outputChannels, int32_t outputCount)
    {
        assign(inputSet, inputChannels, inputCount);
        assign(outputSet, outputChannels, outputCount);
    }
    // Back to the own buffers after the block. Audio thread.
    void unassignBusBuffers()
    {
        restore(inputSet);
        restore(outputSet);
    }

    // Samples each own channel holds.
    int32_t preparedSamples() const;

private:
    struct BusSet {
        std::vector<AudioBusBuffers> buses;
        std::vector<std::vector<float*>> channelPointers;
        // Every channel of every bus in bus order: where the plug-in reads its pointer,
        // and the own buffer.
        std::vector<float**> channelSlots;
        std::vector<float*> ownChannels;
    };

    void prepareBuses(IComponent& component, BusDirection direction, BusSet& set);
    static void assign(BusSet& set, float** channels, int32_t count)
    {
        const size_t covered =
            channels && count > 0 ? std::min(set.channelSlots.size(), static_cast<size_t>(count)) : 0;
        for (size_t i = 0; i < covered; ++i)
            *set.channelSlots[i] = channels[i] ? channels[i] : set.ownChannels[i];
    }
    static void restore(BusSet& set)
    {
        for (size_t i = 0; i < set.channelSlots.size(); ++i)
            *set.channelSlots[i] = set.ownChannels[i];
    }

    BusSet inputSet;
    BusSet outputSet;
    std::vector<float> storage;
    int32_t samples = 0;
};

} // namespace VST3::Hosting
