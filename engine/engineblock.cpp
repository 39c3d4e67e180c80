#include "engine/engineblock.h"

#include "app/timebase.h"
#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "model/enginelocks.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

std::atomic<EngineStages> engineStages{nullptr};

double joined(const ASIOSamples& value)
{
    return double(value.hi) * 4294967296.0 + double(value.lo);
}

double joined(const ASIOTimeStamp& value)
{
    return double(value.hi) * 4294967296.0 + double(value.lo);
}

// Keeps the block's time info, its split values joined where the driver marked them valid.
void takeTimeInfo(const ASIOTime& time, bool offline)
{
    AsioDriverState& state = asioDriverState;
    state.timeInfo = time;
    const uint32_t flags = time.timeInfo.flags;
    state.systemTimeNs = (flags & kSystemTimeValid) ? joined(time.timeInfo.systemTime) : 0.0;
    state.samplePosition = (flags & kSamplePositionValid) ? joined(time.timeInfo.samplePosition) : 0.0;
    state.timeCodeSamples = (time.timeCode.flags & kTcValid) ? joined(time.timeCode.timeCodeSamples) : 0.0;
    // Both in milliseconds, as the MIDI time stamps compared with it are.
    state.systemReferenceTime = offline ? int32_t(offlineElapsedNs.load() / 1000000) : clockNowMs();
}

ASIOBufferInfo* firstOutputInfo()
{
    return asioDriverState.bufferInfos + asioDriverState.inputBufferCount;
}

// Zeroes this half of every driver output; false (touching nothing) unless every output
// takes 32-bit float samples, the only format the drivers offer.
bool clearDriverOutputs(int32_t half)
{
    const AsioDriverState& state = asioDriverState;
    const ASIOChannelInfo* outputFormats = state.channelInfos + state.inputBufferCount;
    if (std::any_of(outputFormats, outputFormats + state.outputBufferCount,
                    [](const ASIOChannelInfo& info) { return info.type != ASIOSTFloat32LSB; }))
        return false;
    for (int32_t i = 0; i < state.outputBufferCount; ++i) {
        if (void* buffer = firstOutputInfo()[i].buffers[half])
            std::memset(buffer, 0, size_t(state.blockSize) * sizeof(float));
    }
    return true;
}

// Real time: waits about half a block period at most. Offline the block runs on the GUI
// thread, which has no deadline and may already hold the lock.
bool lockEngine(bool offline)
{
    if (offline) {
        engineMutex.lock();
        return true;
    }
    const double rate = asioDriverState.sampleRate;
    const int waitMs = rate > 0.0 ? int(double(asioDriverState.blockSize) * 500.0 / rate) : 0;
    return engineMutex.tryLock(waitMs);
}

void zeroFloatOutputs()
{
    const size_t bytes = size_t(asioDriverState.blockSize) * sizeof(float);
    for (int32_t i = 0; i < asioDriverState.outputBufferCount; ++i) {
        if (driverOutputBuffers[i])
            std::memset(driverOutputBuffers[i], 0, bytes);
    }
    if (driverOutputBuffers[maxEngineOutputs - 1])
        std::memset(driverOutputBuffers[maxEngineOutputs - 1], 0, bytes);
}

// Every port buffer written in the last block starts this one silent.
void clearPortBuffers(const std::vector<AudioPortMapping*>& ports)
{
    const size_t bytes = size_t(asioDriverState.blockSize) * sizeof(float);
    for (AudioPortMapping* port : ports) {
        if (port && port->buffer && !port->cleared) {
            std::memset(port->buffer, 0, bytes);
            port->cleared = true;
        }
    }
}

// Driver inputs some song or persistent chain listens to (metronome chains take no live
// input), one bit per channel; only channels the driver has a buffer for (never more than
// 32) can be used.
uint32_t usedInputChannels(const EngineContext& context)
{
    const int32_t limit = asioDriverState.inputBufferCount;
    uint32_t used = 0;
    for (const std::vector<FxChain*>* chains : {&context.songChains, &context.persistentChains}) {
        for (const FxChain* chain : *chains) {
            for (const AudioPortMapping* port : chain->inputPort) {
                if (port && port->channel >= 0 && port->channel < limit)
                    used |= 1u << port->channel;
            }
        }
    }
    return used;
}

void convertInputs(uint32_t used, int32_t half)
{
    const size_t bytes = size_t(asioDriverState.blockSize) * sizeof(float);
    for (int32_t channel = 0; channel < asioDriverState.inputBufferCount; ++channel) {
        const void* source = asioDriverState.bufferInfos[channel].buffers[half];
        if ((used & (1u << channel)) && source && driverInputBuffers[channel])
            std::memcpy(driverInputBuffers[channel], source, bytes);
    }
}

// The mix into the driver's format, clipped to full scale.
void convertOutputs(int32_t half)
{
    const int32_t frames = asioDriverState.blockSize;
    for (int32_t i = 0; i < asioDriverState.outputBufferCount; ++i) {
        auto* target = static_cast<float*>(firstOutputInfo()[i].buffers[half]);
        const float* mix = driverOutputBuffers[i];
        if (!target || !mix)
            continue;
        for (int32_t frame = 0; frame < frames; ++frame)
            target[frame] = std::clamp(mix[frame], -1.0f, 1.0f);
    }
}

} // namespace

void setEngineStages(EngineStages stages)
{
    engineStages = stages;
}

ASIOTime* bufferSwitchTimeInfo(ASIOTime* timeInfo, int32_t index, ASIOBool)
{
    EngineContext* context = EngineContext::current();
    if (!context || asioDriverState.blockSize < 1 || context->chainsBlockSize != asioDriverState.blockSize)
        return nullptr;
    const bool offline = context->asioDeviceManager.offlineMode;
    const int32_t half = index & 1;
    if (timeInfo)
        takeTimeInfo(*timeInfo, offline);
    // Offline the driver is stopped: its buffers are neither read nor played.
    if (!offline && !clearDriverOutputs(half))
        return nullptr;
    if (context->driverRestarting || !context->songProcessingEnabled)
        return nullptr;
    if (!lockEngine(offline)) {
        ++context->asioDeviceManager.engineLockMisses;
        return nullptr;
    }
    zeroFloatOutputs();
    clearPortBuffers(context->asioDeviceManager.ioMappedNamePtrList);
    if (!offline)
        convertInputs(usedInputChannels(*context), half);
    if (EngineStages stages = engineStages)
        stages(asioDriverState.blockSize);
    if (!offline) {
        convertOutputs(half);
        if (asioDriverState.postOutput)
            ASIOOutputReady();
    }
    engineMutex.unlock();
    return nullptr;
}
