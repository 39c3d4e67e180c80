/*
 * Holds the part of a driver that does not depend on the audio system: checking host calls,
 * keeping the host's buffer list and callbacks, and running blocks. createBuffers stores the list,
 * start opens the gate, and runBlock then hands one block at a time to the host until stop closes
 * it. The flags running and blockInProgress form the handshake between the host's thread and the
 * block thread. Attaching buffers, running the thread and naming channels are left to other
 * methods, called at fixed points in this sequence.
 */
#include "platform/asio/asiodriver.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

ASIOError AsioDriver::getChannels(int32_t* numInputs, int32_t* numOutputs)
{
    if (!answers())
        return ASE_NotPresent;
    if (!numInputs || !numOutputs)
        return ASE_InvalidParameter;
    *numInputs = inputChannels;
    *numOutputs = outputChannels;
    return ASE_OK;
}

// There is one permitted size: with a preferred block of 256, minimum, maximum and preferred are
// all 256, and granularity 0 goes with the lack of a range. createBuffers refuses any other size.
ASIOError AsioDriver::getBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferredSize, int32_t* granularity)
{
    if (!answers())
        return ASE_NotPresent;
    if (!minSize || !maxSize || !preferredSize || !granularity)
        return ASE_InvalidParameter;
    *minSize = *maxSize = *preferredSize = preferredBlockSize();
    *granularity = 0;
    return ASE_OK;
}

ASIOError AsioDriver::getSampleRate(ASIOSampleRate* rate)
{
    if (!answers())
        return ASE_NotPresent;
    if (!rate)
        return ASE_InvalidParameter;
    *rate = currentSampleRate();
    return ASE_OK;
}

ASIOError AsioDriver::getLatencies(int32_t* inputLatency, int32_t* outputLatency)
{
    if (!answers())
        return ASE_NotPresent;
    if (!inputLatency || !outputLatency)
        return ASE_InvalidParameter;
    // One block each way: the host hands a block over while the driver plays the other half.
    *inputLatency = *outputLatency = preferredBlockSize();
    return ASE_OK;
}

ASIOError AsioDriver::getChannelInfo(ASIOChannelInfo* info)
{
    if (!info)
        return ASE_InvalidParameter;
    const int32_t count = info->isInput ? inputChannels : outputChannels;
    if (info->channel < 0 || info->channel >= count)
        return ASE_InvalidParameter;
    info->isActive = ASIOFalse;
    // Without created buffers hostBufferCount is 0, so the channel is reported inactive. Both
    // flags are converted to bool because ASIOBool is an integer in which any nonzero value means
    // true.
    for (int32_t i = 0; i < hostBufferCount; ++i) {
        if (hostBuffers[i].channelNum == info->channel && bool(hostBuffers[i].isInput) == bool(info->isInput))
            info->isActive = ASIOTrue;
    }
    info->channelGroup = 0;
    info->type = ASIOSTFloat32LSB;
    std::memset(info->name, 0, sizeof info->name);
    channelName(info->isInput, info->channel, info->name, int(sizeof info->name));
    return ASE_OK;
}

ASIOError AsioDriver::createBuffers(ASIOBufferInfo* infos, int32_t count, int32_t bufferSize, ASIOCallbacks* callbacks)
{
    if (hostBuffers)
        return ASE_InvalidMode;
    if (!infos || count < 1 || !callbacks || (!callbacks->bufferSwitch && !callbacks->bufferSwitchTimeInfo))
        return ASE_InvalidParameter;
    if (!answers() || bufferSize != preferredBlockSize())
        return ASE_InvalidMode;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t channels = infos[i].isInput ? inputChannels : outputChannels;
        if (infos[i].channelNum < 0 || infos[i].channelNum >= channels)
            return ASE_InvalidParameter;
        infos[i].buffers[0] = infos[i].buffers[1] = nullptr;
    }
    // The list is kept by pointer, not copied, and must be stored before attachBuffers, which
    // takes no arguments. If attaching fails, forgetHostBuffers clears it again so that the host
    // can retry.
    hostBuffers = infos;
    hostBufferCount = count;
    hostBlockSize = bufferSize;
    activeHalf = 0;
    hostTakesTimeInfo = callbacks->bufferSwitchTimeInfo && callbacks->asioMessage
                        && callbacks->asioMessage(kAsioSupportsTimeInfo, 0, nullptr, nullptr) == 1;
    hostCallbacks = callbacks;
    const ASIOError attached = attachBuffers();
    if (attached != ASE_OK)
        forgetHostBuffers();
    return attached;
}

ASIOError AsioDriver::disposeBuffers()
{
    if (!hostBuffers)
        return ASE_InvalidMode;
    // The order matters: once stop returns no block is running, so the buffers can be detached and
    // hostCallbacks cleared without runBlock still using them.
    stop();
    detachBuffers();
    forgetHostBuffers();
    return ASE_OK;
}

void AsioDriver::forgetHostBuffers()
{
    hostCallbacks = nullptr;
    hostBuffers = nullptr;
    hostBufferCount = 0;
}

ASIOError AsioDriver::start()
{
    if (!hostBuffers)
        return ASE_InvalidMode;
    if (running)
        return ASE_OK;
    // The position is reset before running is set, as a block may begin right after that.
    // activeHalf is not reset here; after a stop the alternation goes on where it left off.
    blockSamplePosition = 0;
    running = true;
    startBlockThread();
    return ASE_OK;
}

ASIOError AsioDriver::stop()
{
    // Must not be called from inside a block callback: the wait below would then be for the
    // caller's own block and never end. stopBlockThread is reached even if nothing was started.
    running = false;
    // The block thread tests running after it marks itself inside, so once it is seen
    // outside here, no block runs until the next start.
    while (blockInProgress)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    stopBlockThread();
    return ASE_OK;
}

ASIOError AsioDriver::getSamplePosition(ASIOSamples* position, ASIOTimeStamp* stamp) const
{
    if (!position || !stamp)
        return ASE_InvalidParameter;
    *position = int64ToAsioSamples(blockSamplePosition);
    *stamp = uint64ToAsioTimeStamp(blockSystemTimeNs);
    return ASE_OK;
}

void AsioDriver::describeDriver(ASIODriverInfo* info, const char* name)
{
    if (!info)
        return;
    info->driverVersion = 1;
    // snprintf cuts a longer name to 31 characters plus the terminating zero.
    std::snprintf(info->name, sizeof info->name, "%s", name);
    info->errorMessage[0] = '\0';
}

bool AsioDriver::runBlock(uint64_t systemTimeNs)
{
    if (!running)
        return false;
    blockInProgress = true;
    // stop may have cleared running between the first test and the mark. Without this second test,
    // stop could see no block in progress and return while this one went on into the host.
    if (!running) {
        blockInProgress = false;
        return false;
    }
    blockSystemTimeNs = systemTimeNs;
    prepareBlock();
    ASIOCallbacks* callbacks = hostCallbacks;
    if (hostTakesTimeInfo) {
        ASIOTime time{};
        time.timeInfo.samplePosition = int64ToAsioSamples(blockSamplePosition);
        time.timeInfo.systemTime = uint64ToAsioTimeStamp(systemTimeNs);
        time.timeInfo.sampleRate = sampleRate;
        // The speed field stays 0 and kSpeedValid is left out, so the host is not told to rely on
        // it.
        time.timeInfo.flags = kSystemTimeValid | kSamplePositionValid | kSampleRateValid;
        callbacks->bufferSwitchTimeInfo(&time, activeHalf, ASIOTrue);
    } else {
        callbacks->bufferSwitch(activeHalf, ASIOTrue);
    }
    // Both values advance after the callback, so the host sees the first sample of its block: with
    // 256 samples per block, half 0 at 0, half 1 at 256, half 0 at 512.
    activeHalf ^= 1;
    blockSamplePosition += hostBlockSize;
    blockInProgress = false;
    return true;
}

// Only sends the message; the driver goes on as before. Without created buffers hostCallbacks is
// null and nothing is sent.
void AsioDriver::requestReset()
{
    ASIOCallbacks* callbacks = hostCallbacks;
    if (callbacks && callbacks->asioMessage)
        callbacks->asioMessage(kAsioResetRequest, 0, nullptr, nullptr);
}

// Unlike requestReset, this first asks whether the host knows the selector, and stays silent if
// the answer is 0.
void AsioDriver::reportOverload()
{
    ASIOCallbacks* callbacks = hostCallbacks;
    if (callbacks && callbacks->asioMessage && callbacks->asioMessage(kAsioSelectorSupported, kAsioOverload, nullptr, nullptr))
        callbacks->asioMessage(kAsioOverload, 0, nullptr, nullptr);
}
