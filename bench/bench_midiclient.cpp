// The MIDI client on a running JACK server (start one, e.g. the dummy server scripts/test
// uses: jackd -n bench --no-realtime -d dummy -r 48000 -p 256, with JACK_DEFAULT_SERVER
// set to its name): the cost of its process cycle with 8 open inputs and 8 open outputs
// and 64 events each way per cycle, and the input latency in frames from a peer's event
// to the input callback. Skips without a server.
#include "platform/winmm/mmsystem.h"

#include "tests/jackmidipeer.h"
#include "tests/midiportdevices.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int deviceCount = 8;
constexpr int eventsPerCycle = 64;

// Plays eventsPerCycle notes every cycle, spread over its output ports, and takes in what
// reaches its input ports.
class TrafficPeer {
public:
    TrafficPeer()
    {
        client = jack_client_open("CadenzioBenchTraffic", JackNoStartServer, nullptr);
        if (!client)
            return;
        for (int i = 0; i < deviceCount; ++i) {
            outputs.push_back(jack_port_register(client, ("out_" + std::to_string(i)).c_str(), JACK_DEFAULT_MIDI_TYPE,
                                                 JackPortIsOutput, 0));
            inputs.push_back(jack_port_register(client, ("in_" + std::to_string(i)).c_str(), JACK_DEFAULT_MIDI_TYPE,
                                                JackPortIsInput, 0));
        }
        jack_set_process_callback(client, processTrampoline, this);
        jack_activate(client);
    }
    ~TrafficPeer()
    {
        if (client)
            jack_client_close(client);
    }

    bool isOpen() const { return client != nullptr; }
    std::string outputName(int i) const { return jack_port_name(outputs[size_t(i)]); }
    std::string inputName(int i) const { return jack_port_name(inputs[size_t(i)]); }
    std::atomic<bool> playing{false};
    std::atomic<uint64_t> received{0};

private:
    static int processTrampoline(jack_nframes_t frames, void* peer)
    {
        static_cast<TrafficPeer*>(peer)->process(frames);
        return 0;
    }

    void process(jack_nframes_t frames)
    {
        for (int i = 0; i < deviceCount; ++i) {
            void* out = jack_port_get_buffer(outputs[size_t(i)], frames);
            jack_midi_clear_buffer(out);
            for (int e = 0; playing && e < eventsPerCycle / deviceCount; ++e) {
                const jack_midi_data_t note[3] = {0x90, jack_midi_data_t(36 + e), 100};
                jack_midi_event_write(out, jack_nframes_t(e * 8), note, 3);
            }
            received += jack_midi_get_event_count(jack_port_get_buffer(inputs[size_t(i)], frames));
        }
    }

    jack_client_t* client = nullptr;
    std::vector<jack_port_t*> outputs;
    std::vector<jack_port_t*> inputs;
};

std::atomic<uint64_t> callbacks{0};

void countingCallback(HMIDIIN, uint32_t, uintptr_t, uintptr_t, uintptr_t)
{
    ++callbacks;
}

void waitForCycles(uint64_t count)
{
    const uint64_t until = midiDriverStats().cycles + count;
    while (midiDriverStats().cycles < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// The mean time of one process cycle over a stretch of cycles, each with 64 events coming
// in and 64 going out.
void processCyclePerBlock(benchmark::State& state)
{
    TrafficPeer peer;
    if (!peer.isOpen()) {
        state.SkipWithError("no JACK server answers");
        return;
    }
    std::vector<HMIDIIN> inputs;
    std::vector<HMIDIOUT> outputs;
    for (int i = 0; i < deviceCount; ++i) {
        inputs.push_back(openStartedMidiInput(peer.outputName(i), countingCallback));
        outputs.push_back(openMidiOutput(peer.inputName(i)));
        if (!inputs.back() || !outputs.back()) {
            state.SkipWithError("the peer's ports did not open");
            return;
        }
    }
    peer.playing = true;
    constexpr uint64_t stretch = 32;
    for (auto _ : state) {
        const MidiDriverStats before = midiDriverStats();
        for (uint64_t cycle = 0; cycle < stretch; ++cycle) {
            for (int e = 0; e < eventsPerCycle; ++e)
                midiOutShortMsg(outputs[size_t(e % deviceCount)], 0x00644090u + uint32_t(e << 8));
            waitForCycles(1);
        }
        const MidiDriverStats after = midiDriverStats();
        state.SetIterationTime(double(after.processNs - before.processNs) / double(after.cycles - before.cycles) / 1e9);
    }
    peer.playing = false;
    waitForCycles(4);
    state.counters["events_in"] = double(callbacks.load());
    state.counters["events_out"] = double(peer.received.load());
    state.counters["lost"] = double(midiDriverStats().inputEventsLost + midiDriverStats().outputEventsLost);
    for (int i = 0; i < deviceCount; ++i) {
        closeMidiInput(inputs[size_t(i)]);
        midiOutClose(outputs[size_t(i)]);
    }
}
// The manual time is the cycles' own, far below the wall time of a stretch: a fixed count.
BENCHMARK(processCyclePerBlock)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);

std::atomic<jack_client_t*> latencyPeer{nullptr};
std::atomic<jack_nframes_t> heardAt{0};

// The server's estimate of its current frame, but never before the start of the cycle
// under way (a server that runs late lets the estimate fall behind).
void stampingCallback(HMIDIIN, uint32_t, uintptr_t, uintptr_t, uintptr_t)
{
    const jack_nframes_t estimate = jack_frame_time(latencyPeer.load());
    const jack_nframes_t cycleStart = jack_last_frame_time(latencyPeer.load());
    heardAt = int32_t(estimate - cycleStart) < 0 ? cycleStart : estimate;
}

// Frames from the frame a peer played a note at to the moment the input callback has it.
void inputLatency(benchmark::State& state)
{
    JackMidiPeer peer("CadenzioBenchLatency");
    if (!peer.isOpen() || peer.addOutput("keys") < 0) {
        state.SkipWithError("no JACK server answers");
        return;
    }
    latencyPeer = peer.jackClient();
    const HMIDIIN input = openStartedMidiInput(peer.outputName(0), stampingCallback);
    if (!input) {
        state.SkipWithError("the peer's port did not open");
        return;
    }
    const double rate = jack_get_sample_rate(peer.jackClient());
    double totalFrames = 0.0;
    double worstFrames = 0.0;
    for (auto _ : state) {
        heardAt = 0;
        peer.forget();
        peer.play(0, QByteArray("\x90\x3c\x64", 3));
        while (heardAt == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        const std::vector<jack_nframes_t> played = peer.played();
        if (played.empty()) {
            state.SkipWithError("the peer did not tell when it played");
            break;
        }
        const double frames = double(int32_t(heardAt - played.front()));
        totalFrames += frames;
        worstFrames = std::max(worstFrames, frames);
        state.SetIterationTime(frames / rate);
    }
    state.counters["frames"] = benchmark::Counter(totalFrames, benchmark::Counter::kAvgIterations);
    state.counters["worst_frames"] = worstFrames;
    closeMidiInput(input);
}
BENCHMARK(inputLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

BENCHMARK_MAIN();
