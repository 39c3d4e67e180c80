#pragma once

#include "engine/asiodriverstate.h"

#include <array>
#include <cstdint>

// The engine's float block buffers (driverInputBuffers, driverOutputBuffers,
// scratchStereoBuffer) as one set, so that a set of another size is made aside and only
// exchanged where the engine reads them.
struct EngineBufferSet {
    std::array<float*, maxEngineInputs> inputs{};
    std::array<float*, maxEngineOutputs> outputs{};
    std::array<float*, 2> scratch{};
};

// Every buffer of frames samples, cleared (no stale heap bytes reach a chain that listens
// to an input the driver has not written yet); the driver buffers 32-byte aligned. An
// empty set for frames < 1.
EngineBufferSet makeEngineBufferSet(int32_t frames);
// Exchanges set with the engine's buffers. The caller holds engineMutex while a block may
// run.
void swapEngineBuffers(EngineBufferSet& set);
// Frees every buffer of the set and empties it.
void freeEngineBufferSet(EngineBufferSet& set);
