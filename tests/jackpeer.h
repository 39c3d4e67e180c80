#pragma once

// A second JACK client for the tests that run against the server scripts/test starts: it
// plays into the program and listens to what the program plays.

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <vector>

// A known signal without a short period, exact in float at every power-of-two gain:
// sample n of a pseudo-random sequence that repeats after 2001 samples.
inline float knownSample(int64_t n)
{
    return float(int((n * 7919) % 2001) - 1000) / 1024.0f;
}

// Another JACK client: plays a constant level (or, without one, the known signal) into
// the program and listens to what the program plays, keeping the first samples it hears.
class JackPeer {
public:
    explicit JackPeer(float level, bool playKnownSignal = false)
        : level(level)
        , playKnownSignal(playKnownSignal)
        , recording(recordedFrames, 0.0f)
    {
        jack_status_t status{};
        client = jack_client_open("CadenzioTestPeer", JackNoStartServer, &status);
        if (!client)
            return;
        source = jack_port_register(client, "source", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        sink = jack_port_register(client, "sink", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client, processTrampoline, this);
        jack_activate(client);
    }
    ~JackPeer()
    {
        if (client)
            jack_client_close(client);
    }

    bool isOpen() const { return client && source && sink; }
    bool connectTo(const char* programInput) { return jack_connect(client, jack_port_name(source), programInput) == 0; }
    bool listenTo(const char* programOutput) { return jack_connect(client, programOutput, jack_port_name(sink)) == 0; }

    // Stops the peer's processing, so that its recording may be read.
    void stop() { jack_deactivate(client); }

    static constexpr int64_t recordedFrames = 1 << 16;
    std::atomic<float> heard{0.0f};   // the last sample that reached the sink
    std::atomic<int64_t> recorded{0}; // samples heard and kept in recording (the sink's sample n is recording[n])

private:
    static int processTrampoline(jack_nframes_t frames, void* peer)
    {
        static_cast<JackPeer*>(peer)->process(frames);
        return 0;
    }

    void process(jack_nframes_t frames)
    {
        auto* out = static_cast<float*>(jack_port_get_buffer(source, frames));
        const auto* in = static_cast<const float*>(jack_port_get_buffer(sink, frames));
        const int64_t first = recorded.load(std::memory_order_relaxed);
        for (jack_nframes_t i = 0; i < frames; ++i) {
            out[i] = playKnownSignal ? knownSample(first + i) : level;
            if (first + i < recordedFrames)
                recording[size_t(first + i)] = in[i];
        }
        heard = in[frames - 1];
        recorded.store(first + frames, std::memory_order_release);
    }

    const float level;
    const bool playKnownSignal;

public:
    std::vector<float> recording; // what the sink heard, from the peer's first cycle on

private:
    jack_client_t* client = nullptr;
    jack_port_t* source = nullptr;
    jack_port_t* sink = nullptr;
};
