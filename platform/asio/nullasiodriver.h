#pragma once

#include "platform/asio/asiodriver.h"

#include <atomic>
#include <thread>
#include <vector>

// The format the "Null" driver offers. It has no hardware behind it, so what it reports
// is whatever is set here (before the driver is initialised).
struct NullDriverFormat {
    ASIOSampleRate sampleRate = 48000.0;
    int32_t blockSize = 256;
    int32_t inputChannels = 2;
    int32_t outputChannels = 2;
};

// GUI thread, while no "Null" driver is initialised.
void setNullDriverFormat(const NullDriverFormat& format);
NullDriverFormat nullDriverFormat();

// The "Null" driver: a thread of its own runs the host's blocks at the pace of the sample
// rate, with silent inputs, and what the host writes to the outputs goes nowhere. It is
// always there, so the program runs where no sound server is up.
class NullAsioDriver : public AsioDriver {
public:
    NullAsioDriver() = default;
    ~NullAsioDriver() override;

    // The name of the thread that runs the blocks.
    static constexpr const char* blockThreadName = "Null driver";

    ASIOError init(ASIODriverInfo* info) override;
    ASIOError exit() override;
    ASIOError canSampleRate(ASIOSampleRate rate) override;
    ASIOError setSampleRate(ASIOSampleRate rate) override;

protected:
    bool answers() const override { return initialised; }
    int32_t preferredBlockSize() const override { return blockSize; }
    ASIOSampleRate currentSampleRate() const override { return sampleRate; }
    ASIOError attachBuffers() override;
    void detachBuffers() override;
    void startBlockThread() override;
    void stopBlockThread() override;
    void prepareBlock() override;
    void channelName(bool isInput, int32_t channel, char* name, int size) const override;

private:
    void blockLoop();

    int32_t blockSize = 0;
    bool initialised = false;
    std::vector<float> bufferMemory; // both halves of every host buffer
    std::atomic<bool> quit{false};
    std::thread blockThread;
};
