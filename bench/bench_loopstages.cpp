// The loop stages in the whole engine block at 48 kHz: N stereo play loops of 4 s (two
// bars at 120 BPM) playing one record loop on one chain, or N record loops recording or
// overdubbing the live input, at 256 frames (microseconds per block and per loop, the
// marginal cost of a playing loop being the slope over N); a goto at the loops' end sends
// the song back to their start, so the jump path runs too. The block runs on the
// benchmark's thread over a driver whose buffers the benchmark owns. And an offline
// render of a 16-track song with 4 loops per track, reported as times faster than real
// time. Fails when a block allocates.
#include "bench/measureblocks.h"
#include "engine/fxchain.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"

#include <QApplication>
#include <QMutexLocker>

#include <cmath>
#include <vector>

namespace {

constexpr double rate = 48000.0;

// A song of chains on one stereo input and output, looping over bars 1 to 3.
class LoopSong {
public:
    explicit LoopSong(int32_t frames)
        : driver(context, 2, 2, frames, ASIOSTFloat32LSB, rate)
    {
        context.songInfo.setTempo(120.0);
        for (int i = 0; i < frames; ++i)
            driver.input(0)[i] = driver.input(1)[i] = float(std::sin(0.05 * i));
        QMutexLocker locker(&engineMutex);
        context.songInfo.addMarker("Back", EventMarker::gotoMarker, 3.0, false)->setDestinationBar(1.0);
    }

    FxChain* addChain() { return ::addChain(context, FxChain::Kind::standardChain, "In0", "In1", "Out0", "Out1"); }

    Loop* addLoop(FxChain* chain, int type)
    {
        return chain->track->addLoop("L", QString(), 1.0, 3.0, type, {.lockEngine = true});
    }

    // A record loop full of sound and n play loops of it, as the first, second ... half
    // and double speed.
    void addPlayLoops(FxChain* chain, int n)
    {
        Loop* source = addLoop(chain, Loop::recordLoop);
        for (int32_t k = 0; k < source->totalBufferSize; ++k)
            source->bufs.channels[0][k] = source->bufs.channels[1][k] = float(std::sin(0.001 * k));
        source->hasAudio = true;
        source->LockedState = Loop::fullyLocked;
        QMutexLocker locker(&engineMutex);
        for (int i = 0; i < n; ++i) {
            Loop* play = addLoop(chain, Loop::playLoop);
            play->setRecordLink(source);
            play->playbackSpeed = i % 3 == 2 ? 2.0 : 1.0;
        }
    }

    void start(bool recording)
    {
        QMutexLocker locker(&engineMutex);
        Song& song = context.songInfo;
        song.running = true;
        song.recording = recording;
        song.setPosition(0.0);
    }

    EngineTestContext context;
    TestDriver driver;
};

void playLoops(benchmark::State& state)
{
    const auto loops = int(state.range(0));
    LoopSong song(256);
    song.addPlayLoops(song.addChain(), loops);
    song.start(false);
    if (measureBlocks(state, song.driver))
        state.counters["per_loop"] = benchmark::Counter(double(loops), benchmark::Counter::kIsIterationInvariantRate
                                                                           | benchmark::Counter::kInvert);
}
BENCHMARK(playLoops)->Arg(1)->Arg(8)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);

// N record loops in the jam-cycle state given (recording anew, or overdubbing what they
// hold).
void recordingLoops(benchmark::State& state, int cycleState)
{
    const auto loops = int(state.range(0));
    LoopSong song(256);
    FxChain* chain = song.addChain();
    for (int i = 0; i < loops; ++i)
        song.addLoop(chain, Loop::recordLoop)->cycleState = cycleState;
    song.start(true);
    if (measureBlocks(state, song.driver))
        state.counters["per_loop"] = benchmark::Counter(double(loops), benchmark::Counter::kIsIterationInvariantRate
                                                                           | benchmark::Counter::kInvert);
}

void recordLoops(benchmark::State& state)
{
    recordingLoops(state, Loop::Idle);
}
BENCHMARK(recordLoops)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

void overdubLoops(benchmark::State& state)
{
    recordingLoops(state, Loop::Overdub);
}
BENCHMARK(overdubLoops)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

// 16 tracks of one record loop and three play loops each, rendered by the offline
// renderer on this thread; "realtime_factor" is the audio time rendered per second.
void renderSixteenTracks(benchmark::State& state)
{
    constexpr int32_t frames = 256;
    LoopSong song(frames);
    for (int track = 0; track < 16; ++track)
        song.addPlayLoops(song.addChain(), 3);
    song.start(false);
    AsioDeviceManager& renderer = song.context.asioDeviceManager;
    renderer.startOfflineRender(2.0, rate, frames);
    // The song loops over its two bars: the render goes on past the range it was given.
    const bool measured = measureBlocks(state, song.context, [&] { renderer.offlineTick(); });
    renderer.endOfflineRender();
    if (measured)
        state.counters["realtime_factor"] =
            benchmark::Counter(frames / rate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(renderSixteenTracks)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
