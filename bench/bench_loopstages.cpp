// The loop stages in the whole engine block at 48 kHz: N stereo play loops of 4 s (two
// bars at 120 BPM) playing one record loop on one chain, or each its own record loop (N
// takes, as a song of many takes plays them: none shares its audio with another, so the
// caches hold less of it), or 32 of them in a song of N markers, or N record loops recording or
// overdubbing the live input, at 256 frames (microseconds per block and per loop, the
// marginal cost of a playing loop being the slope over N); a goto at the loops' end sends
// the song back to their start, so the jump path runs too. The block runs on the
// benchmark's thread over a driver whose buffers the benchmark owns. Fails when a block
// allocates. And the audio export of a 16-track song with 4 loops per track, reported as
// times faster than real time.
#include "bench/measureblocks.h"
#include "engine/audioexport.h"
#include "engine/outputsourceselection.h"
#include "engine/fxchain.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"

#include <QApplication>
#include <QMutexLocker>

#include <atomic>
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
        Loop* source = addTake(chain, 1.0);
        QMutexLocker locker(&engineMutex);
        for (int i = 0; i < n; ++i)
            addPlayLoop(chain, source, i);
    }

    // n takes, each played by a play loop of its own over bars 1 to 3 (speeds as above);
    // the takes themselves lie beyond the goto, where the song never plays them.
    void addPlayLoopsOfOwnTakes(FxChain* chain, int n)
    {
        for (int i = 0; i < n; ++i) {
            Loop* source = addTake(chain, 5.0);
            QMutexLocker locker(&engineMutex);
            addPlayLoop(chain, source, i);
        }
    }

    // A locked record loop of two bars from startBar, full of sound.
    Loop* addTake(FxChain* chain, double startBar)
    {
        Loop* take = chain->track->addLoop("T", QString(), startBar, startBar + 2.0, Loop::recordLoop,
                                           {.lockEngine = true});
        for (int32_t k = 0; k < take->totalBufferSize; ++k)
            take->bufs.channels[0][k] = take->bufs.channels[1][k] = float(std::sin(0.001 * k));
        take->hasAudio = true;
        take->LockedState = Loop::fullyLocked;
        return take;
    }

    // The i-th play loop of source, over bars 1 to 3; the caller holds engineMutex.
    void addPlayLoop(FxChain* chain, Loop* source, int i)
    {
        Loop* play = addLoop(chain, Loop::playLoop);
        play->setRecordLink(source);
        play->playbackSpeed = i % 3 == 2 ? 2.0 : 1.0;
    }

    // count tempo changes from bar 10 on, a hundredth of a bar apart: beyond the goto, so
    // the song never reaches them.
    void addFarMarkers(int count)
    {
        std::vector<EventMarker*> made;
        for (int i = 0; i < count; ++i)
            made.push_back(new EventMarker(&context.songInfo, QStringLiteral("CT %1").arg(i),
                                           EventMarker::changeTempoMarker, 10.0 + 0.01 * i));
        context.songInfo.appendMarkers(made);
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

// The block's time, and its time per loop ("per_loop").
void measurePerLoop(benchmark::State& state, LoopSong& song, int loops)
{
    if (measureBlocks(state, song.driver))
        state.counters["per_loop"] = benchmark::Counter(double(loops), benchmark::Counter::kIsIterationInvariantRate
                                                                           | benchmark::Counter::kInvert);
}

// N play loops, all of one take or each of its own.
void playingLoops(benchmark::State& state, bool ownTakes)
{
    const auto loops = int(state.range(0));
    LoopSong song(256);
    FxChain* chain = song.addChain();
    if (ownTakes)
        song.addPlayLoopsOfOwnTakes(chain, loops);
    else
        song.addPlayLoops(chain, loops);
    song.start(false);
    measurePerLoop(state, song, loops);
}

void playLoops(benchmark::State& state)
{
    playingLoops(state, false);
}
BENCHMARK(playLoops)->Arg(1)->Arg(8)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);

void playLoopsOfOwnTakes(benchmark::State& state)
{
    playingLoops(state, true);
}
BENCHMARK(playLoopsOfOwnTakes)->Arg(1)->Arg(8)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);

// 32 play loops of one take in a song of N markers that it never reaches: the block asks
// every loop whether a goto ends it and looks for the markers near the play head, neither
// of which must grow with the markers.
void playLoopsAmongMarkers(benchmark::State& state)
{
    constexpr int loops = 32;
    LoopSong song(256);
    FxChain* chain = song.addChain();
    song.addPlayLoops(chain, loops);
    song.addFarMarkers(int(state.range(0)));
    song.start(false);
    measurePerLoop(state, song, loops);
}
BENCHMARK(playLoopsAmongMarkers)->Arg(0)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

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
    measurePerLoop(state, song, loops);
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

// 16 tracks of one record loop and three play loops each, exported as the audio export
// does it: the offline renderer on this thread, the driver's first two outputs taped,
// 16 bars (32 s) per iteration, the 100 blocks of plug-in tails after each included;
// "realtime_factor" is the audio time exported per second (the goal: at least 200 on
// one core).
void exportSixteenTracks(benchmark::State& state)
{
    constexpr int32_t frames = 256;
    constexpr double bars = 16.0;
    LoopSong song(frames);
    for (int track = 0; track < 16; ++track)
        song.addPlayLoops(song.addChain(), 3);
    Loop tape(&song.context.songInfo, nullptr);
    tape.loopType = Loop::recordLoop;
    tape.setStartEnd(1.0, 1.0 + bars, {.resize = true, .outsideSong = true});
    const OutputSourceSelection sources; // the first two driver outputs
    std::atomic<bool> running{false};
    for (auto _ : state) {
        running = true;
        if (!renderAudioExport(song.context, tape, sources, running, {})) {
            state.SkipWithError("the export did not run to its end");
            return;
        }
    }
    const Song& timing = song.context.songInfo;
    state.counters["realtime_factor"] = benchmark::Counter(bars * timing.numerator * 60.0 / timing.tempo,
                                                           benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(exportSixteenTracks)->Unit(benchmark::kMillisecond);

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
