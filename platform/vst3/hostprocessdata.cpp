/*
 * Gives a plug-in's process data one bus record per audio bus and a zeroed buffer per channel, all
 * cut from a single block of storage. Slots hold the addresses of the channel pointers the plug-in
 * reads, so laying a caller's buffers over the buses, or taking them off again, only rewrites
 * those pointers. prepare() sizes everything and has to come before the first block's buffers are
 * assigned.
 */
#include "platform/vst3/hostprocessdata.h"

#include <algorithm>

namespace VST3::Hosting {

HostProcessData::HostProcessData()
    : ProcessData{}
{
    symbolicSampleSize = kSample32;
}

bool HostProcessData::prepare(IComponent& component, int32_t bufferSamples, int32_t sampleSize)
{
    // Done before the size check, so a refused sample size leaves no buses behind, and
    // prepareBuses() appends to empty slot lists.
    unprepare();
    if (sampleSize != kSample32)
        return false;
    symbolicSampleSize = sampleSize;
    samples = std::max(bufferSamples, 0);
    prepareBuses(component, kInput, inputSet);
    prepareBuses(component, kOutput, outputSet);

    // Storage for every channel at once, then the channels point into it.
    const size_t channelCount = inputSet.ownChannels.size() + outputSet.ownChannels.size();
    // Two inputs and two outputs of 512 samples take 2048 floats, with the channels at offsets 0,
    // 512, 1024 and 1536. Growing storage after this point could leave the channel pointers
    // dangling.
    storage.assign(channelCount * static_cast<size_t>(samples), 0.0f);
    size_t offset = 0;
    for (BusSet* set : {&inputSet, &outputSet}) {
        for (float*& channel : set->ownChannels) {
            channel = storage.data() + offset;
            offset += static_cast<size_t>(samples);
        }
        restore(*set);
    }
    numInputs = static_cast<int32_t>(inputSet.buses.size());
    numOutputs = static_cast<int32_t>(outputSet.buses.size());
    inputs = inputSet.buses.empty() ? nullptr : inputSet.buses.data();
    outputs = outputSet.buses.empty() ? nullptr : outputSet.buses.data();
    return true;
}

void HostProcessData::prepareBuses(IComponent& component, BusDirection direction, BusSet& set)
{
    const int32_t count = std::max(component.getBusCount(kAudio, direction), 0);
    set.buses.assign(static_cast<size_t>(count), AudioBusBuffers{});
    set.channelPointers.assign(static_cast<size_t>(count), {});
    for (int32_t index = 0; index < count; ++index) {
        BusInfo info{};
        // A bus whose information cannot be had stays in the list with no channels, so the buses
        // after it keep the component's indexes.
        const int32_t channels =
            component.getBusInfo(kAudio, direction, index, info) == kResultOk ? std::max(info.channelCount, 0) : 0;
        set.buses[static_cast<size_t>(index)].numChannels = channels;
        set.channelPointers[static_cast<size_t>(index)].assign(static_cast<size_t>(channels), nullptr);
        set.buses[static_cast<size_t>(index)].channelBuffers32 = set.channelPointers[static_cast<size_t>(index)].data();
    }
    // Slots are addresses inside the inner vectors, so they are collected only once each of those
    // has its final size.
    for (auto& pointers : set.channelPointers) {
        for (float*& pointer : pointers)
            set.channelSlots.push_back(&pointer);
    }
    set.ownChannels.assign(set.channelSlots.size(), nullptr);
}

void HostProcessData::unprepare()
{
    for (BusSet* set : {&inputSet, &outputSet}) {
        set->buses.clear();
        set->channelPointers.clear();
        set->channelSlots.clear();
        set->ownChannels.clear();
    }
    storage.clear();
    samples = 0;
    numInputs = numOutputs = 0;
    inputs = outputs = nullptr;
}

int32_t HostProcessData::preparedSamples() const
{
    return samples;
}

} // namespace VST3::Hosting
