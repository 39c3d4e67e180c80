// Cost of looper view frames, drawn into the window's frame buffer (waiting for the GL to
// finish), with the songs of tests/looperview/bigsongs.h in a 1600 x 900 view: the big song
// (16 tracks, 200 loops with audio and MIDI, 20 000 notes, the whole song in view) and the
// automation song (four curves of 20 000 points), beside an empty song, whose time is the
// fixed cost of a frame.
// - playingFrame: the play head moved, nothing else changed (the view's still picture is
//   copied from its layer);
// - zoomFrame, rowsZoomFrame, scrollFrame: after a horizontal or vertical zoom or a scroll
//   by a few pixels (a zoom stretches the still picture and draws it again in bands over
//   the next frames, as many a frame as fit in the view's time for them); zoomSettling: one
//   zoom and the frames until the picture is exact again;
// - firstFrame: the first frame of a view that has just been given the song;
// - fullFrame: a frame that draws everything (the still picture drawn again and resolved).
// Beside the mean, the counters medianMs and worstMs give each frame's median and worst
// wall time, medianCpuMs the median of each frame's CPU time in all the process's threads.
// Also the CPU the view takes for a second while the transport is stopped and while it
// plays (frames only when the play head moves a pixel).
// Run a Release build under xvfb-run (Mesa llvmpipe), never offscreen.
#include "app/graphicssetup.h"
#include "looperview/bigsongs.h"
#include "looperview/myqopenglwidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <clocale>
#include <memory>
#include <vector>

namespace {

enum SongKind { emptySong = 0, bigSong = 1, automationSong = 2 };

std::unique_ptr<BigSong> makeSong(int64_t kind)
{
    auto song = std::make_unique<BigSong>();
    if (kind == bigSong)
        song->fill();
    else if (kind == automationSong)
        song->fillAutomation();
    return song;
}

// The view drawing one frame on request, as the window's repaint loop does.
class RenderingView : public MyQOpenGLWidget {
public:
    void render()
    {
        makeCurrent();
        paintGL();
        context()->functions()->glFinish();
    }
};

struct BenchView {
    explicit BenchView(BigSong& song)
    {
        view.song = &song.context.songInfo;
        view.chains = &song.context.songChains;
        view.resize(1600, 900);
        view.show();
        QElapsedTimer waited;
        waited.start();
        while (!view.isExposed() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        view.applyTextSizes(MyQOpenGLWidget::TextSizes{}, song.context.songChains);
        view.relayoutTracks();
        view.verticalZoomAt(1, false, QPointF(800, 450)); // every track in the height
        view.showFullSong();
    }
    RenderingView view;
};

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each frame's wall time and the process's CPU time (all its threads, the software
// renderer's among them: on a loaded machine less noisy than the wall time); the medians
// (the wall time's is the figure the view is held to) as counters beside the benchmark's
// mean.
class FrameTimes {
public:
    explicit FrameTimes(benchmark::State& state)
        : state(state)
    {
    }
    FrameTimes(const FrameTimes&) = delete;
    FrameTimes& operator=(const FrameTimes&) = delete;
    ~FrameTimes()
    {
        if (times.empty())
            return;
        state.counters["medianMs"] = median(times);
        state.counters["worstMs"] = *std::max_element(times.begin(), times.end());
        state.counters["medianCpuMs"] = median(cpuTimes);
    }
    void render(RenderingView& view)
    {
        QElapsedTimer clock;
        clock.start();
        const double cpu = processCpuSeconds();
        view.render();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        cpuTimes.push_back((processCpuSeconds() - cpu) * 1e3);
    }

private:
    benchmark::State& state;
    std::vector<double> times;
    std::vector<double> cpuTimes;
};

void fullFrame(benchmark::State& state)
{
    const auto song = makeSong(state.range(0));
    BenchView bench(*song);
    for (auto _ : state) {
        bench.view.repaintRequested = true;
        bench.view.render();
    }
}
BENCHMARK(fullFrame)->Arg(emptySong)->Arg(bigSong)->Arg(automationSong)->Unit(benchmark::kMillisecond);

// The song plays: each frame the position moves by a frame's time at 120 BPM.
void playingFrame(benchmark::State& state)
{
    const auto song = makeSong(state.range(0));
    BenchView bench(*song);
    Song& playing = song->context.songInfo;
    playing.running = true;
    bench.view.render();
    FrameTimes times(state);
    for (auto _ : state) {
        playing.tick += 2.0 / 60.0;
        times.render(bench.view);
    }
}
BENCHMARK(playingFrame)
    ->Arg(emptySong)
    ->Arg(bigSong)
    ->Arg(automationSong)
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

// The zoom benchmarks' second argument: the time (ms) a frame may spend on the bands that
// draw the stretched picture again.
const std::vector<std::vector<int64_t>> zoomArguments = {{bigSong, automationSong}, {4, 6}};

// Alternately zooming in and out by 6 %, or scrolling right and left by 4 pixels.
void zoomFrame(benchmark::State& state)
{
    const auto song = makeSong(state.range(0));
    BenchView bench(*song);
    bench.view.rebuildBudgetNs = state.range(1) * 1'000'000;
    bench.view.render();
    FrameTimes times(state);
    bool in = true;
    for (auto _ : state) {
        bench.view.horizontalZoom(in ? 1.06f : 1.0f / 1.06f, false);
        in = !in;
        times.render(bench.view);
    }
}
BENCHMARK(zoomFrame)->ArgsProduct(zoomArguments)->Iterations(100)->Unit(benchmark::kMillisecond);

// Alternately making the track rows taller and lower by 15 % (a vertical zoom step about
// the view's middle), the bands' time the view's own.
void rowsZoomFrame(benchmark::State& state)
{
    const auto song = makeSong(state.range(0));
    BenchView bench(*song);
    bench.view.render();
    FrameTimes times(state);
    bool taller = true;
    for (auto _ : state) {
        bench.view.verticalZoomAt(taller ? 2 : 0, true, QPointF(800, 450));
        taller = !taller;
        times.render(bench.view);
    }
}
BENCHMARK(rowsZoomFrame)->Arg(bigSong)->Arg(automationSong)->Iterations(100)->Unit(benchmark::kMillisecond);

// One zoom by 6 %, then frames until the picture is exact again (the layer drawn again in
// bands): the time is that of all of them; counters: the frames it took, and each frame's
// median and worst.
void zoomSettling(benchmark::State& state)
{
    const auto song = makeSong(state.range(0));
    BenchView bench(*song);
    bench.view.rebuildBudgetNs = state.range(1) * 1'000'000;
    bench.view.render();
    FrameTimes times(state);
    double frames = 0.0;
    bool in = true;
    for (auto _ : state) {
        bench.view.horizontalZoom(in ? 1.06f : 1.0f / 1.06f, false);
        in = !in;
        do {
            times.render(bench.view);
            ++frames;
        } while (bench.view.layerRebuildPending());
    }
    state.counters["framesToExact"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}
BENCHMARK(zoomSettling)->ArgsProduct(zoomArguments)->Iterations(20)->Unit(benchmark::kMillisecond);

void scrollFrame(benchmark::State& state)
{
    const auto song = makeSong(state.range(0));
    BenchView bench(*song);
    bench.view.horizontalZoom(4.0f, false);
    bench.view.render();
    FrameTimes times(state);
    bool right = true;
    for (auto _ : state) {
        bench.view.setDisplayOffsetX(bench.view.displayOffsetX() + (right ? 4.0 : -4.0));
        right = !right;
        times.render(bench.view);
    }
    state.counters["scrolledLayers"] = double(bench.view.scrolledLayers);
}
BENCHMARK(scrollFrame)->Arg(bigSong)->Arg(automationSong)->Iterations(100)->Unit(benchmark::kMillisecond);

// A new view given the song: its first frame builds every cache.
void firstFrame(benchmark::State& state)
{
    const auto song = makeSong(state.range(0));
    FrameTimes times(state);
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<BenchView>(*song);
        state.ResumeTiming();
        times.render(bench->view);
        state.PauseTiming();
        bench.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(firstFrame)->Arg(bigSong)->Arg(automationSong)->Iterations(20)->Unit(benchmark::kMillisecond);

// The view on its own for a second, the transport stopped (or playing, the song's position
// moved as the engine moves it): CPU percent of one core and frames drawn.
void viewForASecond(benchmark::State& state, bool playing)
{
    const auto song = makeSong(state.range(0));
    Song& info = song->context.songInfo;
    BenchView bench(*song);
    // The first frames after showing the window (shaders, glyph caches) are not the idle cost.
    QEventLoop settle;
    QTimer::singleShot(700, &settle, &QEventLoop::quit);
    settle.exec();
    info.running = playing;
    QElapsedTimer clock;
    clock.start();
    QTimer engine;
    QObject::connect(&engine, &QTimer::timeout, [&] {
        if (info.running)
            info.tick = clock.nsecsElapsed() / 1e9 * info.currentTempo / 60.0;
    });
    engine.start(5);
    double cpu = 0.0;
    int frames = 0;
    QObject::connect(&bench.view, &QOpenGLWindow::frameSwapped, [&frames] { ++frames; });
    for (auto _ : state) {
        frames = 0;
        const double before = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        cpu = (processCpuSeconds() - before) / (wall.nsecsElapsed() / 1e9) * 100.0;
    }
    state.counters["cpuPercent"] = cpu;
    state.counters["framesPerSecond"] = frames;
}
void idleRepaint(benchmark::State& state)
{
    viewForASecond(state, false);
}
BENCHMARK(idleRepaint)->Arg(emptySong)->Arg(bigSong)->Iterations(1)->Unit(benchmark::kMillisecond);

void playingRepaint(benchmark::State& state)
{
    viewForASecond(state, true);
}
BENCHMARK(playingRepaint)->Arg(bigSong)->Arg(automationSong)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    chooseGraphics(); // as the program does
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
