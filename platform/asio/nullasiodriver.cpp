/*
 * Paces the host's blocks with the steady clock in place of a sound card. init copies the format
 * set beforehand, attachBuffers lays out the buffer memory, and blockLoop sleeps until each
 * deadline and calls runBlock, which uses prepareBlock. The thread uses the buffers without a
 * lock, so it has to be joined before they are released.
 */
#include "platform/asio/nullasiodriver.h"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::mutex formatMutex;
NullDriverFormat configuredFormat; // guarded by formatMutex

// Far behind its schedule (a suspended process, a debugger), the thread starts afresh
// instead of running the missed blocks back to back.
constexpr int maxBlocksBehind = 8;

uint64_t steadyNowNs()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace

void setNullDriverFormat(const NullDriverFormat& format)
{
    std::lock_guard lock(formatMutex);
    configuredFormat = format;
}

NullDriverFormat nullDriverFormat()
{
    std::lock_guard lock(formatMutex);
    return configuredFormat;
}

NullAsioDriver::~NullAsioDriver()
{
    // Done while this class's overrides can still be called; destroying a std::thread that is
    // still joinable would end the program.
    stop();
    disposeBuffers();
}

ASIOError NullAsioDriver::init(ASIODriverInfo* info)
{
    const NullDriverFormat format = nullDriverFormat();
    inputChannels = format.inputChannels;
    outputChannels = format.outputChannels;
    sampleRate = format.sampleRate;
    blockSize = format.blockSize;
    initialised = true;
    describeDriver(info, "Null");
    return ASE_OK;
}

ASIOError NullAsioDriver::exit()
{
    stop();
    disposeBuffers();
    initialised = false;
    return ASE_OK;
}

ASIOError NullAsioDriver::canSampleRate(ASIOSampleRate rate)
{
    // NaN fails this comparison too.
    return rate > 0.0 ? ASE_OK : ASE_NoClock;
}

ASIOError NullAsioDriver::setSampleRate(ASIOSampleRate rate)
{
    if (!initialised)
        return ASE_NotPresent;
    if (canSampleRate(rate) != ASE_OK)
        return ASE_NoClock;
    // A running block thread keeps its pace, as blockLoop works out the period once, at its start.
    sampleRate = rate;
    return ASE_OK;
}

ASIOError NullAsioDriver::attachBuffers()
{
    if (blockSize < 1)
        return ASE_InvalidMode;
    if (sampleRate <= 0.0)
        return ASE_NoClock; // no pace to run the blocks at
    const size_t halfLength = size_t(blockSize);
    // Sized before pointers are taken, as growing would move the memory. Four buffers of 256
    // frames need 2048 floats; buffer 1 starts at 512 and its second half at 768.
    bufferMemory.assign(size_t(hostBufferCount) * 2 * halfLength, 0.0f);
    for (int32_t i = 0; i < hostBufferCount; ++i) {
        float* first = bufferMemory.data() + size_t(i) * 2 * halfLength;
        hostBuffers[i].buffers[0] = first;
        hostBuffers[i].buffers[1] = first + halfLength;
    }
    return ASE_OK;
}

void NullAsioDriver::detachBuffers()
{
    for (int32_t i = 0; i < hostBufferCount; ++i)
        hostBuffers[i].buffers[0] = hostBuffers[i].buffers[1] = nullptr;
    bufferMemory.clear();
    bufferMemory.shrink_to_fit();
}

void NullAsioDriver::startBlockThread()
{
    if (blockThread.joinable())
        return;
    // A true left by the last stop would end the new loop at once.
    quit = false;
    blockThread = std::thread([this] { blockLoop(); });
}

void NullAsioDriver::stopBlockThread()
{
    // The loop sees this only after its current sleep and block, so the join can wait about a
    // period. The block thread must not call this, as it would join itself.
    quit = true;
    if (blockThread.joinable())
        blockThread.join();
}

void NullAsioDriver::channelName(bool isInput, int32_t channel, char* name, int size) const
{
    std::snprintf(name, size_t(size), "Null %s %d", isInput ? "in" : "out", channel + 1);
}

void NullAsioDriver::blockLoop()
{
    // Named, so that diagnostics and the measures of the program's CPU find the engine's thread.
    pthread_setname_np(pthread_self(), blockThreadName);
    // 256 frames at 48000 Hz give 5333333 ns, the fraction dropped. attachBuffers has already
    // refused rates of zero or below.
    const auto period = std::chrono::nanoseconds(int64_t(double(hostBlockSize) * 1e9 / sampleRate));
    auto next = std::chrono::steady_clock::now();
    while (!quit) {
        // Counted from the last deadline and not from now, so late wake-ups do not add up.
        next += period;
        const auto now = std::chrono::steady_clock::now();
        if (now - next > maxBlocksBehind * period)
            next = now;
        std::this_thread::sleep_until(next);
        runBlock(steadyNowNs());
    }
}

// The inputs are silent, and outputs start silent, in case the host leaves a block out.
void NullAsioDriver::prepareBlock()
{
    const size_t bytes = size_t(hostBlockSize) * sizeof(float);
    for (int32_t i = 0; i < hostBufferCount; ++i)
        std::memset(hostBuffers[i].buffers[activeHalf], 0, bytes);
}
