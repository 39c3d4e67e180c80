#include "engine/asiodriverstate.h"

AsioDriverState asioDriverState;
float* driverInputBuffers[maxEngineInputs] = {};
float* driverOutputBuffers[maxEngineOutputs] = {};
float* scratchStereoBuffer[2] = {};
std::atomic<bool> driverResetPending{false};
std::atomic<int64_t> offlineElapsedNs{0};
