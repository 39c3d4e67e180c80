/*
 * Runs the host's blocks inside the process cycles of a JACK client. init opens the client, takes
 * the channel counts from the physical ports, sets the callbacks and registers the ports.
 * attachBuffers then pairs each host buffer with a port and activates the client, after which
 * cycles reach process and, through runBlock, prepareBlock. attachedBlockSize is shared with the
 * callbacks: it decides which cycles the host gets, and zero means that no buffers are attached.
 */
#include "platform/asio/jackasiodriver.h"

#include "platform/clock.h"
#include "platform/jack/jackclock.h"
#include "platform/jack/jackmessages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* clientName = "Cadenzio";
constexpr const char* probeClientName = "CadenzioProbe";

std::atomic<int32_t> fallbackInputChannels{2};
std::atomic<int32_t> fallbackOutputChannels{2};

// Physical ports of one direction: the server's capture ports are outputs to us.
std::vector<std::string> physicalPorts(jack_client_t* client, unsigned long direction)
{
    std::vector<std::string> names;
    // The array ends with a null entry and must be released with jack_free; a null result means no
    // port matched and gives an empty list.
    if (const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | direction)) {
        for (int i = 0; ports[i]; ++i)
            names.emplace_back(ports[i]);
        jack_free(ports);
    }
    return names;
}

// The monotonic clock's time (ns) at which the current cycle began: the block's system
// time, from the server's own stamp of the cycle.
uint64_t cycleStartNs(jack_client_t* client)
{
    jack_nframes_t frames = 0;
    jack_time_t current = 0;
    jack_time_t next = 0;
    float period = 0.0f;
    if (jack_get_cycle_times(client, &frames, &current, &next, &period) != 0)
        return uint64_t(queryPerformanceCounter());
    // JACK stamps in microseconds: a cycle at 2500000 becomes 2500000000 ns before the offset is
    // added. The sum is signed, so a negative offset works too.
    return uint64_t(int64_t(current) * 1000 + jackClockOffsetNs());
}

} // namespace

// Only init reads these, so a driver already initialised keeps its channel counts.
void setJackFallbackChannels(int32_t inputs, int32_t outputs)
{
    fallbackInputChannels = inputs;
    fallbackOutputChannels = outputs;
}

bool jackServerAnswers()
{
    silenceJackMessages();
    jack_status_t status{};
    jack_client_t* probe = jack_client_open(probeClientName, JackNoStartServer, &status);
    if (!probe)
        return false;
    jack_client_close(probe);
    return true;
}

JackAsioDriver::~JackAsioDriver()
{
    // Run here and not left to the base destructor, from which this class's detachBuffers could no
    // longer be reached.
    exit();
}

ASIOError JackAsioDriver::init(ASIODriverInfo* info)
{
    if (client)
        return ASE_OK;
    silenceJackMessages();
    jack_status_t status{};
    client = jack_client_open(clientName, JackNoStartServer, &status);
    if (!client) {
        if (info)
            std::snprintf(info->errorMessage, sizeof info->errorMessage, "No JACK server is running (status 0x%x)",
                          unsigned(status));
        return ASE_NotPresent;
    }
    // A flag left by an earlier server would make answers() false for the new client. It is
    // cleared before the shutdown callback is set, so a report from this server is not wiped out.
    serverGone = false;
    sampleRate = jack_get_sample_rate(client);
    const size_t capturePorts = physicalPorts(client, JackPortIsOutput).size();
    const size_t playbackPorts = physicalPorts(client, JackPortIsInput).size();
    // Each direction falls back on its own: with 8 capture ports, no playback port and fallbacks
    // of 2, the driver offers 8 inputs and 2 outputs.
    inputChannels = capturePorts > 0 ? int32_t(capturePorts) : fallbackInputChannels.load();
    outputChannels = playbackPorts > 0 ? int32_t(playbackPorts) : fallbackOutputChannels.load();
    // JACK wants its callbacks set while the client is inactive; activation waits for
    // attachBuffers.
    jack_set_process_callback(client, processTrampoline, this);
    jack_set_buffer_size_callback(client, bufferSizeTrampoline, this);
    jack_set_sample_rate_callback(client, sampleRateTrampoline, this);
    jack_on_info_shutdown(client, shutdownTrampoline, this);
    jack_set_xrun_callback(client, xrunTrampoline, this);
    if (!registerPorts()) {
        // Closing the client also drops the ports registered so far, so a later init starts
        // afresh.
        exit();
        if (info)
            std::snprintf(info->errorMessage, sizeof info->errorMessage, "Cannot register the JACK ports");
        return ASE_HWMalfunction;
    }
    describeDriver(info, "JACK");
    return ASE_OK;
}

ASIOError JackAsioDriver::exit()
{
    // The host is stopped and its buffers let go while the client still exists, because
    // detachBuffers deactivates that client.
    stop();
    disposeBuffers();
    if (client)
        jack_client_close(client);
    client = nullptr;
    // The ports went with the client, so these pointers must not outlive it.
    inputPorts.clear();
    outputPorts.clear();
    return ASE_OK;
}

// The server's rate is fixed while it runs.
ASIOError JackAsioDriver::canSampleRate(ASIOSampleRate rate)
{
    if (!answers())
        return ASE_NotPresent;
    return rate == ASIOSampleRate(jack_get_sample_rate(client)) ? ASE_OK : ASE_NoClock;
}

ASIOError JackAsioDriver::setSampleRate(ASIOSampleRate rate)
{
    // Nothing is stored: the one rate accepted is the rate already in use.
    return canSampleRate(rate);
}

ASIOError JackAsioDriver::attachBuffers()
{
    if (!answers())
        return ASE_NotPresent;
    hostBufferPorts.resize(size_t(hostBufferCount));
    for (int32_t i = 0; i < hostBufferCount; ++i) {
        const size_t channel = size_t(hostBuffers[i].channelNum);
        // Entry i here belongs to entry i of the host's list, which prepareBlock relies on. An
        // input entry with channelNum 1 gets inputPorts[1], registered as "in_2".
        hostBufferPorts[size_t(i)] = hostBuffers[i].isInput ? inputPorts[channel] : outputPorts[channel];
    }
    // Set before activation, because cycles may begin before jack_activate returns and process
    // skips those whose size differs from this.
    attachedBlockSize = jack_nframes_t(hostBlockSize);
    attachedRate = jack_get_sample_rate(client);
    if (jack_activate(client) != 0) {
        attachedBlockSize = 0;
        hostBufferPorts.clear();
        return ASE_HWMalfunction;
    }
    active = true;
    // JACK connects the ports of active clients only, so this has to follow jack_activate.
    connectPhysicalPorts();
    return ASE_OK;
}

void JackAsioDriver::detachBuffers()
{
    // After deactivation the server runs no more cycles of this client.
    if (active && !serverGone)
        jack_deactivate(client);
    active = false;
    // Zero makes blockSizeChanged ignore reports until buffers are attached again.
    attachedBlockSize = 0;
    attachedRate = 0;
    hostBufferPorts.clear();
    for (int32_t i = 0; i < hostBufferCount; ++i)
        hostBuffers[i].buffers[0] = hostBuffers[i].buffers[1] = nullptr;
}

void JackAsioDriver::prepareBlock()
{
    // A port buffer's address holds only for the current cycle. Just the active half is renewed;
    // the other may still point into an earlier cycle. Outputs need no clearing here, as process
    // has already silenced them.
    for (size_t i = 0; i < hostBufferPorts.size(); ++i)
        hostBuffers[i].buffers[activeHalf] = jack_port_get_buffer(hostBufferPorts[i], cycleFrames);
}

void JackAsioDriver::channelName(bool isInput, int32_t channel, char* name, int size) const
{
    const std::vector<jack_port_t*>& ports = isInput ? inputPorts : outputPorts;
    // A channel out of range leaves name untouched; a negative one turns into a huge size_t and
    // fails the same test.
    if (size_t(channel) < ports.size())
        std::snprintf(name, size_t(size), "%s", jack_port_name(ports[size_t(channel)]));
}

int JackAsioDriver::processTrampoline(jack_nframes_t frames, void* driver)
{
    return static_cast<JackAsioDriver*>(driver)->process(frames);
}

int JackAsioDriver::bufferSizeTrampoline(jack_nframes_t frames, void* driver)
{
    static_cast<JackAsioDriver*>(driver)->blockSizeChanged(frames);
    return 0;
}

int JackAsioDriver::sampleRateTrampoline(jack_nframes_t rate, void* driver)
{
    static_cast<JackAsioDriver*>(driver)->sampleRateChanged(rate);
    return 0;
}

// The server missed a cycle (ours or another client's made it late): what played then
// was lost, as a block the engine could not run.
int JackAsioDriver::xrunTrampoline(void* driver)
{
    static_cast<JackAsioDriver*>(driver)->reportOverload();
    return 0;
}

void JackAsioDriver::shutdownTrampoline(jack_status_t, const char*, void* driver)
{
    static_cast<JackAsioDriver*>(driver)->serverShutDown();
}

// Outputs start every cycle silent: a cycle the host leaves out (stopped, or not set up
// for this block size) must not replay what the port buffer last held.
int JackAsioDriver::process(jack_nframes_t frames)
{
    silenceOutputs(frames);
    // Also skips cycles while no buffers are attached. Attached at 256, a cycle of 512 frames ends
    // here with silent outputs, and 0 is returned because a nonzero result would tell JACK of an
    // error.
    if (frames != attachedBlockSize)
        return 0;
    // Must precede runBlock, since prepareBlock fetches the port buffers with this length.
    cycleFrames = frames;
    runBlock(cycleStartNs(client));
    return 0;
}

void JackAsioDriver::silenceOutputs(jack_nframes_t frames)
{
    // Covers every output port, including those the host asked no buffer for.
    for (jack_port_t* port : outputPorts)
        std::memset(jack_port_get_buffer(port, frames), 0, frames * sizeof(float));
}

// JACK also reports the block size it starts with; only a change matters.
void JackAsioDriver::blockSizeChanged(jack_nframes_t frames)
{
    // Read once, so both tests see the same value even if detachBuffers zeroes it meanwhile.
    const jack_nframes_t attached = attachedBlockSize;
    if (attached != 0 && frames != attached)
        requestReset();
}

void JackAsioDriver::sampleRateChanged(jack_nframes_t rate)
{
    // As for the block size: attached at 48000, a report of 48000 passes and 44100 asks for a
    // reset.
    const jack_nframes_t attached = attachedRate;
    if (attached != 0 && rate != attached)
        requestReset();
}

void JackAsioDriver::serverShutDown()
{
    // Set before the request, so that by the time the host reacts answers() is false and
    // detachBuffers leaves the lost server alone.
    serverGone = true;
    requestReset();
}

bool JackAsioDriver::registerPorts()
{
    return registerPortSet("in_%d", JackPortIsInput, inputChannels, inputPorts)
           && registerPortSet("out_%d", JackPortIsOutput, outputChannels, outputPorts);
}

bool JackAsioDriver::registerPortSet(const char* nameFormat, unsigned long direction, int32_t count,
                                     std::vector<jack_port_t*>& ports)
{
    char name[32];
    for (int32_t i = 0; i < count; ++i) {
        // Names count from 1 while the vector counts from 0: channel 0 is "in_1" or "out_1".
        std::snprintf(name, sizeof name, nameFormat, i + 1);
        jack_port_t* port = jack_port_register(client, name, JACK_DEFAULT_AUDIO_TYPE, direction, 0);
        if (!port)
            return false;
        ports.push_back(port);
    }
    return true;
}

// Channel n is the n-th physical port, as it would be the n-th jack of an interface.
void JackAsioDriver::connectPhysicalPorts()
{
    // Pairs go by position up to the shorter list, and surplus ports stay unconnected.
    // jack_connect takes the source first, hence the swapped arguments in the two loops.
    const std::vector<std::string> capture = physicalPorts(client, JackPortIsOutput);
    for (size_t i = 0; i < capture.size() && i < inputPorts.size(); ++i)
        jack_connect(client, capture[i].c_str(), jack_port_name(inputPorts[i]));
    const std::vector<std::string> playback = physicalPorts(client, JackPortIsInput);
    for (size_t i = 0; i < playback.size() && i < outputPorts.size(); ++i)
        jack_connect(client, jack_port_name(outputPorts[i]), playback[i].c_str());
}
