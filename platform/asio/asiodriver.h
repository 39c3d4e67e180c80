#pragma once

#include "platform/asio/asio.h"

#include <atomic>
#include <cstdint>

// What every driver behind the ASIO host calls shares: the checks of the host's buffer
// list, the start/stop hand-shake with the block thread, the double-buffer half, the
// time stamps of the block and the call into the host. A driver supplies its channels,
// format and buffers, and calls runBlock from its own block thread.
class AsioDriver {
public:
    virtual ~AsioDriver() = default;
    AsioDriver(const AsioDriver&) = delete;
    AsioDriver& operator=(const AsioDriver&) = delete;

    // The host calls of asio.h, in the same order of use.
    virtual ASIOError init(ASIODriverInfo* info) = 0;
    virtual ASIOError exit() = 0;
    ASIOError getChannels(int32_t* numInputs, int32_t* numOutputs);
    ASIOError getBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferredSize, int32_t* granularity);
    ASIOError getSampleRate(ASIOSampleRate* rate);
    virtual ASIOError canSampleRate(ASIOSampleRate rate) = 0;
    virtual ASIOError setSampleRate(ASIOSampleRate rate) = 0;
    ASIOError getLatencies(int32_t* inputLatency, int32_t* outputLatency);
    ASIOError getChannelInfo(ASIOChannelInfo* info);
    ASIOError createBuffers(ASIOBufferInfo* infos, int32_t count, int32_t bufferSize, ASIOCallbacks* callbacks);
    ASIOError disposeBuffers();
    ASIOError start();
    ASIOError stop();
    // The driver's own settings dialog: none by default.
    virtual ASIOError controlPanel() { return ASE_NotPresent; }
    // Any thread, also inside a block.
    ASIOError getSamplePosition(ASIOSamples* position, ASIOTimeStamp* stamp) const;

protected:
    AsioDriver() = default;

    // Initialised and still reachable: the driver can tell its format.
    virtual bool answers() const = 0;
    // The block size and rate the driver runs at now (while it answers).
    virtual int32_t preferredBlockSize() const = 0;
    virtual ASIOSampleRate currentSampleRate() const = 0;

    // Fill in the host's buffer pointers (or prepare to fill them before every block) and
    // begin producing blocks once start() lets them through. Called with a checked list.
    virtual ASIOError attachBuffers() = 0;
    virtual void detachBuffers() = 0;
    // Start and stop a block thread of the driver's own, if it has one.
    virtual void startBlockThread() {}
    virtual void stopBlockThread() {}
    // Block thread, inside runBlock before the host runs: point the host's buffer list at
    // this block's buffers (activeHalf) and silence what must start silent.
    virtual void prepareBlock() = 0;
    // Name of a channel as the host shows it; at most 31 characters are kept.
    virtual void channelName(bool isInput, int32_t channel, char* name, int size) const = 0;

    // init's report of a driver that answers.
    static void describeDriver(ASIODriverInfo* info, const char* name);

    // Driver's block thread: prepares and runs one host block unless the host is stopped.
    // Never allocates or waits; returns false when the host did not run.
    bool runBlock(uint64_t systemTimeNs);

    // Any driver thread: asks the host to reset the driver (shutdown, new block size or
    // rate). The host replies at once and does the work on its own thread.
    void requestReset();
    // Any driver thread: tells the host the driver missed a cycle (an overload); the host
    // counts it and returns at once.
    void reportOverload();

    // Also for the block thread: the buffers the host asked for and their block size.
    ASIOBufferInfo* hostBuffers = nullptr;
    int32_t hostBufferCount = 0;
    int32_t hostBlockSize = 0;
    int32_t activeHalf = 0;
    // Channel counts and the rate the driver offers; set by init.
    int32_t inputChannels = 0;
    int32_t outputChannels = 0;
    ASIOSampleRate sampleRate = 0.0;

private:
    void forgetHostBuffers();

    std::atomic<ASIOCallbacks*> hostCallbacks{nullptr};
    bool hostTakesTimeInfo = false;
    // Start/stop hand-shake: stop() clears running, then waits while a block is inside.
    std::atomic<bool> running{false};
    std::atomic<bool> blockInProgress{false};
    std::atomic<int64_t> blockSamplePosition{0};
    std::atomic<uint64_t> blockSystemTimeNs{0};
};
