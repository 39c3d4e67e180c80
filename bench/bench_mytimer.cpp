// Cost of one tick of the main window's 10 ms refresh timer with an empty song and the
// Null driver, taken over whole periods so that every duty (QML push, snapshot check,
// autosave check, title, MIDI poll) is in the mean. Opens a window: run it under a display
// (xvfb-run -a bench/bench_mytimer).
#include "mainwindow/windowtarno2.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

WindowTarno2* window = nullptr;

void refreshTimerTick(benchmark::State& state)
{
    window->myTimer.stop();
    for (int tick = 0; tick < 100; ++tick) // the one-time duties of the first ticks
        window->myTimer.myTimerFunc();
    for (auto _ : state)
        window->myTimer.myTimerFunc();
    state.counters["share_of_the_10ms_period"] =
        benchmark::Counter(0.01, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(refreshTimerTick)->Iterations(10000);

} // namespace

int main(int argc, char** argv)
{
    qputenv("JACK_DEFAULT_SERVER", "cadenzio-bench-no-server");
    qputenv("CADENZIO_SKIP_FIRST_LAUNCH_QUESTION", "1"); // nobody answers the plug-in scan question
    QApplication application(argc, argv);
    QTemporaryDir folder;
    auto owner = std::make_unique<WindowTarno2>(&application, folder.path());
    owner->startEngine();
    window = owner.get();
    window->chooseFirstAudioDriver();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
