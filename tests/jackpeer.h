#pragma once

// A second JACK client for the tests that run against the server scripts/test starts: it
// plays into the program and listens to what the program plays.

#include <jack/jack.h>

#include "lateruns.h"

#include <QTest>
#include <QtGlobal>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

// How long a live test waits for the server and the engine: far beyond what a busy
// machine takes, so that only a stalled engine or server reaches it.
constexpr int liveTimeoutMs = 30000;

// A known signal without a short period, exact in float at every power-of-two gain:
// sample n of a pseudo-random sequence that repeats after 2001 samples.
inline float knownSample(int64_t n)
{
    return float(int((n * 7919) % 2001) - 1000) / 1024.0f;
}

// Sample n of a sine at half level with a period of whole samples: computed the same way
// here and in the peer, so the program's copy of it compares exactly.
inline float sineSample(int64_t n, int period)
{
    return float(0.5 * std::sin(2.0 * M_PI * double(n % period) / double(period)));
}

// The phase s at which samples [first, last) are sineSample(k + s, period): a recording
// holds the sine exactly, from wherever it caught it.
inline std::optional<int> sinePhase(const float* samples, int32_t first, int32_t last, int period)
{
    for (int s = 0; s < period; ++s) {
        bool all = true;
        for (int32_t k = first; k < last && all; ++k)
            all = samples[k] == sineSample(k + s, period);
        if (all)
            return s;
    }
    return std::nullopt;
}

// Where the sine was heard: a stretch of heard samples from start whose samples k are
// sineSample(k + phase).
struct SineStretch {
    int64_t start = 0;
    int phase = 0;
};

// The stretch of frames heard samples that holds the sine exactly at every k at least
// edge samples from its ends (where de-click ramps shape it), with silence before it and
// for silenceAfter samples after it: a loop of frames samples played once.
inline std::optional<SineStretch> findSineStretch(const std::vector<float>& heard, int period, int64_t frames,
                                                  int64_t edge, int64_t silenceAfter)
{
    const auto silent = [&](int64_t from, int64_t to) {
        for (int64_t n = from; n < to; ++n) {
            if (heard[size_t(n)] != 0.0f)
                return false;
        }
        return true;
    };
    const auto holdsSine = [&](int64_t start, int phase) {
        for (int64_t k = edge; k < frames - edge; ++k) {
            if (heard[size_t(start + k)] != sineSample(k + phase, period))
                return false;
        }
        return true;
    };
    int64_t silentBefore = 0; // heard[0, start) is silent up to here
    for (int64_t start = 0; start + frames + silenceAfter <= int64_t(heard.size()); ++start) {
        while (silentBefore < start && heard[size_t(silentBefore)] == 0.0f)
            ++silentBefore;
        if (silentBefore < start)
            return std::nullopt; // sound before any stretch that could hold the sine
        for (int phase = 0; phase < period; ++phase) {
            if (heard[size_t(start + edge)] == sineSample(edge + phase, period) && holdsSine(start, phase)
                && silent(start + frames, start + frames + silenceAfter))
                return SineStretch{start, phase};
        }
    }
    return std::nullopt;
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
        jack_set_xrun_callback(client, xrunTrampoline, this);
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
    // Set while the peer runs: the source plays a sine of this period instead (0: not),
    // or silence while muted; the sink keeps its samples from keepFrom on (recording[n -
    // keepFrom]), so that a test listens to a later stretch.
    std::atomic<int> sinePeriod{0};
    std::atomic<bool> muted{false};
    std::atomic<int64_t> keepFrom{0};
    // Cycles the server reported late (the dummy server without real-time priority on a
    // busy machine): a stretch heard meanwhile may have lost or repeated samples.
    std::atomic<int> xruns{0};

private:
    static int processTrampoline(jack_nframes_t frames, void* peer)
    {
        static_cast<JackPeer*>(peer)->process(frames);
        return 0;
    }

    static int xrunTrampoline(void* peer)
    {
        ++static_cast<JackPeer*>(peer)->xruns;
        return 0;
    }

    void process(jack_nframes_t frames)
    {
        auto* out = static_cast<float*>(jack_port_get_buffer(source, frames));
        const auto* in = static_cast<const float*>(jack_port_get_buffer(sink, frames));
        const int64_t first = recorded.load(std::memory_order_relaxed);
        const int period = sinePeriod.load(std::memory_order_relaxed);
        const bool silent = muted.load(std::memory_order_relaxed);
        const int64_t kept = keepFrom.load(std::memory_order_relaxed);
        for (jack_nframes_t i = 0; i < frames; ++i) {
            const int64_t n = first + i;
            out[i] = silent ? 0.0f : period > 0 ? sineSample(n, period) : playKnownSignal ? knownSample(n) : level;
            if (n >= kept && n - kept < recordedFrames)
                recording[size_t(n - kept)] = in[i];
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
