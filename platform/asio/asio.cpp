/*
 * Forwards each host call to the driver that loadedAsioDriver points to, and keeps no other state.
 * The order of calls is enforced by the driver, not here: buffers must be created before a start,
 * and the driver's own error code goes back to the host unchanged.
 */
#include "platform/asio/asio.h"

#include "platform/asio/asiodriver.h"
#include "platform/asio/asiodriverslot.h"

// Being atomic protects the pointer, not the object behind it: a driver must stay alive until the
// calls already made on it have returned.
std::atomic<AsioDriver*> loadedAsioDriver{nullptr};

namespace {

// Runs a host call on the loaded driver; ASE_NotPresent without one.
template <typename Call>
ASIOError onLoadedDriver(Call call)
{
    // One read into a local makes the null test and the call use the same driver, even if the
    // pointer changes in between.
    AsioDriver* driver = loadedAsioDriver;
    return driver ? call(*driver) : ASE_NotPresent;
}

} // namespace

ASIOError ASIOInit(ASIODriverInfo* info)
{
    return onLoadedDriver([&](AsioDriver& driver) { return driver.init(info); });
}

// This leaves loadedAsioDriver as it is, so later host calls still go to the driver.
ASIOError ASIOExit()
{
    return onLoadedDriver([](AsioDriver& driver) { return driver.exit(); });
}

ASIOError ASIOStart()
{
    return onLoadedDriver([](AsioDriver& driver) { return driver.start(); });
}

ASIOError ASIOStop()
{
    return onLoadedDriver([](AsioDriver& driver) { return driver.stop(); });
}

ASIOError ASIOGetChannels(int32_t* numInputChannels, int32_t* numOutputChannels)
{
    return onLoadedDriver([&](AsioDriver& driver) { return driver.getChannels(numInputChannels, numOutputChannels); });
}

ASIOError ASIOGetLatencies(int32_t* inputLatency, int32_t* outputLatency)
{
    return onLoadedDriver([&](AsioDriver& driver) { return driver.getLatencies(inputLatency, outputLatency); });
}

ASIOError ASIOGetBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferredSize, int32_t* granularity)
{
    return onLoadedDriver(
        [&](AsioDriver& driver) { return driver.getBufferSize(minSize, maxSize, preferredSize, granularity); });
}

ASIOError ASIOCanSampleRate(ASIOSampleRate sampleRate)
{
    return onLoadedDriver([&](AsioDriver& driver) { return driver.canSampleRate(sampleRate); });
}

ASIOError ASIOGetSampleRate(ASIOSampleRate* currentRate)
{
    return onLoadedDriver([&](AsioDriver& driver) { return driver.getSampleRate(currentRate); });
}

ASIOError ASIOSetSampleRate(ASIOSampleRate sampleRate)
{
    return onLoadedDriver([&](AsioDriver& driver) { return driver.setSampleRate(sampleRate); });
}

// Inside a callback this gives the block being handled, since the driver advances the position
// after the callback returns.
ASIOError ASIOGetSamplePosition(ASIOSamples* samplePosition, ASIOTimeStamp* timeStamp)
{
    return onLoadedDriver([&](AsioDriver& driver) { return driver.getSamplePosition(samplePosition, timeStamp); });
}

ASIOError ASIOGetChannelInfo(ASIOChannelInfo* info)
{
    return onLoadedDriver([&](AsioDriver& driver) { return driver.getChannelInfo(info); });
}

ASIOError ASIOCreateBuffers(ASIOBufferInfo* bufferInfos, int32_t numChannels, int32_t bufferSize,
                            ASIOCallbacks* callbacks)
{
    return onLoadedDriver(
        [&](AsioDriver& driver) { return driver.createBuffers(bufferInfos, numChannels, bufferSize, callbacks); });
}

// The driver stops itself first, so a running host need not call ASIOStop before this.
ASIOError ASIODisposeBuffers()
{
    return onLoadedDriver([](AsioDriver& driver) { return driver.disposeBuffers(); });
}

// Neither driver needs to be told early that the outputs are ready.
ASIOError ASIOOutputReady()
{
    // The driver argument is ignored, so the answer is the same with and without a loaded driver.
    return onLoadedDriver([](AsioDriver&) { return ASIOError(ASE_NotPresent); });
}

ASIOError ASIOControlPanel()
{
    return onLoadedDriver([](AsioDriver& driver) { return driver.controlPanel(); });
}
