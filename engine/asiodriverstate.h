#pragma once

#include <cstdint>

// The process-wide record of the open audio driver. So far only the two values every
// subsystem reads: the engine block size and sample rate.
struct AsioDriverState {
    int32_t blockSize = 0;   // samples per block, the driver's preferred buffer size
    double sampleRate = 0.0; // 0.0 while no driver runs
};

extern AsioDriverState asioDriverState;
