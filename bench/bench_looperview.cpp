// Cost of one looper view frame: a 16-track song with 200 loops (record loops with audio
// and MIDI, play loops repeating them) and 20 000 MIDI notes, the whole song in view,
// drawn into the window's frame buffer (waiting for the GL to finish); beside it the same window with an
// empty song, whose time is the fixed cost of a frame. Also the CPU the view takes for a
// second while the transport is stopped (its frame clock draws only what changed) and
// while it plays (a frame per tick of the clock).
// Needs a display with OpenGL: run under xvfb-run (Mesa llvmpipe), never offscreen.
#include "engine/asiodriverstate.h"
#include "engine/enginecontext.h"
#include "looperview/myqopenglwidget.h"
#include "model/song.h"

#include "bigsong.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <clocale>

namespace {

struct BenchSong {
    BenchSong()
    {
        asioDriverState.sampleRate = 48000.0;
        asioDriverState.blockSize = 256;
        context.songInfo.setTempo(120.0);
    }

    void fill() { bigsong::fill(context); }

    EngineContext context;
};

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
    explicit BenchView(BenchSong& song)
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

void frame(benchmark::State& state, bool full, bool transparentNotes = true)
{
    BenchSong song;
    if (full)
        song.fill();
    BenchView bench(song);
    bench.view.settings.midiNoteTransparency = transparentNotes;
    for (auto _ : state)
        bench.view.render();
}

void emptySongFrame(benchmark::State& state)
{
    frame(state, false);
}
BENCHMARK(emptySongFrame)->Unit(benchmark::kMillisecond);

void fullSongFrame(benchmark::State& state)
{
    frame(state, true);
}
BENCHMARK(fullSongFrame)->Unit(benchmark::kMillisecond);

// The same with opaque notes (the "MIDI note transparency" setting off).
void fullSongOpaqueNotesFrame(benchmark::State& state)
{
    frame(state, true, false);
}
BENCHMARK(fullSongOpaqueNotesFrame)->Unit(benchmark::kMillisecond);

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The view on its own for a second, the transport stopped (argument 1: playing): CPU
// percent of one core and frames drawn (capped at the frame rate even where the swap does
// not wait).
void viewForASecond(benchmark::State& state, bool playing)
{
    BenchSong song;
    if (state.range(0) != 0)
        song.fill();
    song.context.songInfo.running = playing;
    BenchView bench(song);
    // The first frames after showing the window (shaders, glyph caches) are not the idle cost.
    QEventLoop settle;
    QTimer::singleShot(700, &settle, &QEventLoop::quit);
    settle.exec();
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
BENCHMARK(idleRepaint)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void playingRepaint(benchmark::State& state)
{
    viewForASecond(state, true);
}
BENCHMARK(playingRepaint)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
