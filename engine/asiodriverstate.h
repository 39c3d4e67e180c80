#pragma once

#include "platform/asio/asio.h"

#include <atomic>
#include <cstdint>

// The process-wide record of the open audio driver and the engine's float block buffers.
// One driver is open at a time; blockSize and sampleRate are the engine's block size and
// rate everywhere in the program. The device manager (AsioDeviceManager) writes them on
// the GUI thread while no block runs; the engine block reads them.

// At most this many driver channels take part in processing, whatever the driver offers.
constexpr int32_t maxEngineInputs = 32;
constexpr int32_t maxEngineOutputs = 33;
constexpr int32_t maxDriverBuffers = maxEngineInputs + maxEngineOutputs;

struct AsioDriverState {
    ASIODriverInfo driverInfo{}; // handed to ASIOInit
    int32_t inputChannels = 0;   // as the driver reports them
    int32_t outputChannels = 0;
    int32_t minBufferSize = 0;
    int32_t maxBufferSize = 0;
    int32_t blockSize = 0; // the engine block size: the driver's preferred size
    int32_t bufferGranularity = 0;
    double sampleRate = 0.0; // the engine rate; 0.0 while no driver runs
    bool postOutput = false; // the driver takes ASIOOutputReady
    int32_t inputLatency = 0;
    int32_t outputLatency = 0;
    int32_t inputBufferCount = 0;                     // driver buffers created: min(inputChannels, 32)
    int32_t outputBufferCount = 0;                    // min(outputChannels, 33)
    ASIOBufferInfo bufferInfos[maxDriverBuffers]{};   // inputs first, then outputs, channel 0 up
    ASIOChannelInfo channelInfos[maxDriverBuffers]{}; // one per created buffer, same order
    ASIOCallbacks asioCallbacks{};

    // The engine block's copy of the time info of its block, with the split values joined.
    ASIOTime timeInfo{};
    double systemTimeNs = 0.0;       // 0 when the driver did not give it
    double samplePosition = 0.0;     // 0 when the driver did not give it
    double timeCodeSamples = 0.0;    // 0 when the driver did not give it
    int32_t systemReferenceTime = 0; // ms: clockNowMs, or the simulated time offline
};

extern AsioDriverState asioDriverState;

// One block of floats each, 32-byte aligned, allocated for every driver open (and for an
// offline render of another block size); null until then.
extern float* driverInputBuffers[maxEngineInputs];   // driver inputs converted to float
extern float* driverOutputBuffers[maxEngineOutputs]; // the output mix before conversion
extern float* scratchStereoBuffer[2];                // left, right: the live input of a chain

// True from a driver's reset request until the GUI thread has stopped the driver.
extern std::atomic<bool> driverResetPending;

// Simulated nanoseconds of the running offline render; 0 otherwise.
extern std::atomic<int64_t> offlineElapsedNs;
