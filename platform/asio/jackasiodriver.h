#pragma once

#include "platform/asio/asiodriver.h"

#include <jack/jack.h>

#include <atomic>
#include <vector>

// GUI thread, before a "JACK" driver is initialised: the channel counts the driver offers
// when the server has no physical ports in a direction (2 and 2 unless set).
void setJackFallbackChannels(int32_t inputs, int32_t outputs);

// True when a JACK server answers (never starts one).
bool jackServerAnswers();

// The "JACK" driver: a JACK client named "Cadenzio" with one input and one output port per
// channel ("in_1", "out_1", ...), connected to the physical ports of the same number. The
// server's physical ports give the channel counts, its period the block size and its rate
// the sample rate; the host's buffers are the ports' own buffers, fetched every cycle. The
// server's process thread runs the host's blocks. A server that goes away, or changes its
// block size or rate, becomes a reset request to the host: until the host reopens the
// driver, the ports play silence.
class JackAsioDriver : public AsioDriver {
public:
    JackAsioDriver() = default;
    ~JackAsioDriver() override;

    ASIOError init(ASIODriverInfo* info) override;
    ASIOError exit() override;
    ASIOError canSampleRate(ASIOSampleRate rate) override;
    ASIOError setSampleRate(ASIOSampleRate rate) override;

protected:
    bool answers() const override { return client && !serverGone; }
    int32_t preferredBlockSize() const override { return int32_t(jack_get_buffer_size(client)); }
    ASIOSampleRate currentSampleRate() const override { return jack_get_sample_rate(client); }
    ASIOError attachBuffers() override;
    void detachBuffers() override;
    void prepareBlock() override;
    void channelName(bool isInput, int32_t channel, char* name, int size) const override;

private:
    // JACK's callbacks: one static trampoline each, calling the member.
    static int processTrampoline(jack_nframes_t frames, void* driver);
    static int bufferSizeTrampoline(jack_nframes_t frames, void* driver);
    static int sampleRateTrampoline(jack_nframes_t rate, void* driver);
    static void shutdownTrampoline(jack_status_t code, const char* reason, void* driver);
    static int xrunTrampoline(void* driver);
    int process(jack_nframes_t frames);
    void silenceOutputs(jack_nframes_t frames);
    void blockSizeChanged(jack_nframes_t frames);
    void sampleRateChanged(jack_nframes_t rate);
    void serverShutDown();

    bool registerPorts();
    bool registerPortSet(const char* nameFormat, unsigned long direction, int32_t count,
                         std::vector<jack_port_t*>& ports);
    void connectPhysicalPorts();

    jack_client_t* client = nullptr;
    std::atomic<bool> serverGone{false};
    bool active = false;
    std::vector<jack_port_t*> inputPorts;
    std::vector<jack_port_t*> outputPorts;
    std::vector<jack_port_t*> hostBufferPorts;        // the port behind each of the host's buffers
    jack_nframes_t cycleFrames = 0;                   // process thread: frames of the current cycle
    std::atomic<jack_nframes_t> attachedBlockSize{0}; // 0 while no host buffers exist
    std::atomic<jack_nframes_t> attachedRate{0};
};
