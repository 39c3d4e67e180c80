#include "engine/enginebuffers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t engineBufferAlignment = 32;

float* allocateAlignedBlock(int32_t frames)
{
    const size_t bytes = size_t(frames) * sizeof(float);
    const size_t rounded = (bytes + engineBufferAlignment - 1) / engineBufferAlignment * engineBufferAlignment;
    auto* block = static_cast<float*>(std::aligned_alloc(engineBufferAlignment, rounded));
    if (block)
        std::memset(block, 0, bytes);
    return block;
}

} // namespace

EngineBufferSet makeEngineBufferSet(int32_t frames)
{
    EngineBufferSet set;
    if (frames < 1)
        return set;
    for (float*& buffer : set.inputs)
        buffer = allocateAlignedBlock(frames);
    for (float*& buffer : set.outputs)
        buffer = allocateAlignedBlock(frames);
    for (float*& buffer : set.scratch)
        buffer = new float[size_t(frames)]();
    return set;
}

void swapEngineBuffers(EngineBufferSet& set)
{
    std::swap_ranges(set.inputs.begin(), set.inputs.end(), std::begin(driverInputBuffers));
    std::swap_ranges(set.outputs.begin(), set.outputs.end(), std::begin(driverOutputBuffers));
    std::swap_ranges(set.scratch.begin(), set.scratch.end(), std::begin(scratchStereoBuffer));
}

void freeEngineBufferSet(EngineBufferSet& set)
{
    for (float*& buffer : set.inputs) {
        std::free(buffer);
        buffer = nullptr;
    }
    for (float*& buffer : set.outputs) {
        std::free(buffer);
        buffer = nullptr;
    }
    for (float*& buffer : set.scratch) {
        delete[] buffer;
        buffer = nullptr;
    }
}
