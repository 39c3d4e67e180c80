// Growth steps of the master tape 80 minutes into a take, at 48 kHz: the GUI thread's time
// for one step (the room ahead of the write position ran short and the tape grows by a
// minute) and the longest hold of engineMutex it takes. growEightyMinuteTape times the
// steps of a take that grows on; growReopenedEightyMinuteTape the first step of a tape
// made 80 minutes long at once, as a saved tape is when reopened and recorded past its
// end. The tape is made and brought to its end outside the timing. Runs on an engine
// context without a window or a driver; no block records meanwhile.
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
constexpr double tapeBars = 80.0 * 30.0; // 80 minutes: 30 bars a minute at 120 BPM in 4/4

// An engine context whose master tape records, 80 minutes long from the start.
class EightyMinuteTake {
public:
    EightyMinuteTake()
    {
        asioDriverState.sampleRate = rate;
        asioDriverState.blockSize = 256;
        context.songInfo.setTempo(120.0);
        chain.chainType = FxChain::Kind::masterTapeChain;
        chain.Name = FxChain::masterTapeName;
        tape = chain.track->addLoop("Tape", "tape", 1.0, 2.0, Loop::recordLoop, {.lockEngine = true});
        makeLong();
        QMutexLocker locker(&engineMutex);
        context.masterTapeLoop = tape;
        context.masterTapePosition = 0;
        context.songInfo.running = context.songInfo.recording = true;
    }
    ~EightyMinuteTake()
    {
        QMutexLocker locker(&engineMutex);
        context.masterTapeLoop = nullptr;
    }
    EightyMinuteTake(const EightyMinuteTake&) = delete;
    EightyMinuteTake& operator=(const EightyMinuteTake&) = delete;

    // The tape as one buffer of 80 minutes, as reading a saved tape makes it.
    void makeLong() { tape->setStartEnd(1.0, 1.0 + tapeBars, {.resize = true, .lockEngine = true}); }
    // The write position 5 seconds before the tape's end: its room ahead runs short.
    void nearTheEnd()
    {
        QMutexLocker locker(&engineMutex);
        context.masterTapePosition = std::min(tape->bufs.numSamples, tape->totalBufferSize) - int64_t(5 * rate);
    }

    EngineContext context;
    FxChain chain{&context, nullptr};
    Loop* tape = nullptr;
};

// Times the growth step after prepare (untimed) brought the tape to its state and its
// write position near its end.
template <typename Prepare>
void timeGrowthSteps(benchmark::State& state, EightyMinuteTake& take, Prepare prepare)
{
    LockHoldProbe probe(engineMutex);
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        take.nearTheEnd();
        probe.reset();
        state.ResumeTiming();
        take.context.prepareMasterTapeRoom();
        state.PauseTiming();
        state.counters["longest hold us"] = std::max(double(state.counters["longest hold us"]), probe.longestHoldUs());
        state.ResumeTiming();
    }
    state.counters["tape minutes"] = double(take.tape->bufs.numSamples) / rate / 60.0;
}

void growEightyMinuteTape(benchmark::State& state)
{
    EightyMinuteTake take;
    // The take's first growth, outside the timing.
    take.nearTheEnd();
    take.context.prepareMasterTapeRoom();
    timeGrowthSteps(state, take, [] {});
}
BENCHMARK(growEightyMinuteTape)->Iterations(8)->Unit(benchmark::kMillisecond);

void growReopenedEightyMinuteTape(benchmark::State& state)
{
    EightyMinuteTake take;
    timeGrowthSteps(state, take, [&take] { take.makeLong(); });
}
BENCHMARK(growReopenedEightyMinuteTape)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
