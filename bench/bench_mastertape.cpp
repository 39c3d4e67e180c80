// A growth step of the master tape 80 minutes into a take, at 48 kHz: the GUI thread's
// time for one step (the room ahead of the write position ran short and the tape grows by
// a minute) and the longest hold of engineMutex it takes. The tape is made and brought
// into its growing state outside the timing. Runs on an engine context without a window
// or a driver; no block records meanwhile.
#include "engine/asiodriverstate.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"

#include <benchmark/benchmark.h>

#include <QMutexLocker>

#include <algorithm>

namespace {

constexpr double rate = 48000.0;

void growEightyMinuteTape(benchmark::State& state)
{
    asioDriverState.sampleRate = rate;
    asioDriverState.blockSize = 256;
    EngineContext context;
    context.songInfo.setTempo(120.0);
    FxChain chain{&context, nullptr};
    chain.chainType = FxChain::Kind::masterTapeChain;
    chain.Name = FxChain::masterTapeName;
    const double bars = 80.0 * 30.0; // 30 bars a minute at 120 BPM in 4/4
    Loop* tape = chain.track->addLoop("Tape", "tape", 1.0, 2.0, Loop::recordLoop, {.lockEngine = true});
    tape->setStartEnd(1.0, 1.0 + bars, {.resize = true, .lockEngine = true});
    {
        QMutexLocker locker(&engineMutex);
        context.masterTapeLoop = tape;
        context.masterTapePosition = 0;
        context.songInfo.running = context.songInfo.recording = true;
    }
    // The take's first growth, which brings the tape into its growing state.
    const auto nearTheEnd = [&] {
        QMutexLocker locker(&engineMutex);
        context.masterTapePosition = std::min(tape->bufs.numSamples, tape->totalBufferSize) - int64_t(5 * rate);
    };
    nearTheEnd();
    context.prepareMasterTapeRoom();
    LockHoldProbe probe(engineMutex);
    for (auto _ : state) {
        state.PauseTiming();
        nearTheEnd();
        probe.reset();
        state.ResumeTiming();
        context.prepareMasterTapeRoom();
        state.PauseTiming();
        state.counters["longest hold us"] = std::max(double(state.counters["longest hold us"]), probe.longestHoldUs());
        state.ResumeTiming();
    }
    state.counters["tape minutes"] = double(tape->bufs.numSamples) / rate / 60.0;
    QMutexLocker locker(&engineMutex);
    context.masterTapeLoop = nullptr;
}
BENCHMARK(growEightyMinuteTape)->Iterations(8)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
