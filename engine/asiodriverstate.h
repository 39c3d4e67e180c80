#pragma once

#include <array>
#include <cstdint>

// The record of the open audio driver, one per process since one driver is open at a
// time. Its blockSize and sampleRate are the engine block size and sample rate that every
// subsystem reads; sampleRate is 0 while no driver runs. Written by the device manager on
// the GUI thread while the driver is stopped, read everywhere without a lock.
struct AsioDriverState {
    int32_t inputChannels = 0;
    int32_t outputChannels = 0;
    int32_t minBufferSize = 0;
    int32_t maxBufferSize = 0;
    int32_t blockSize = 0;         // the driver's preferred size: the engine block size
    int32_t bufferGranularity = 0;
    double sampleRate = 0.0;       // the engine sample rate
    bool postOutput = false;       // the driver accepted ASIOOutputReady
    int32_t inputLatency = 0;
    int32_t outputLatency = 0;
    int32_t inputBufferCount = 0;  // min(inputChannels, 32)
    int32_t outputBufferCount = 0; // min(outputChannels, 33)
};

extern AsioDriverState asioDriverState;

// The engine's float buffers of one block each, owned by the device manager and replaced at
// every driver open: the driver inputs converted to float, and the output mix before it is
// converted back. Entries beyond the driver's channels may be null.
extern std::array<float*, 32> driverInputBuffers;
extern std::array<float*, 33> driverOutputBuffers;
