// Messages per second through the OSC dispatcher's rules for a slider address: the main
// volume slider (a search of the whole window, the gain set, the song's volume stored)
// and, through the whole dispatch and the chain form, the fader of the last of 16 chains. Opens a window: run it
// under a display (xvfb-run -a bench/bench_oscdispatch).
#include "mainwindow/windowtarno2.h"
#include "platform/osc/qoscmessage.h"
#include "remote/oscaddresses.h"

#include "mainwindow/nulldriverwindow.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <clocale>
#include <memory>

namespace {

WindowTarno2* window = nullptr;

// Alternating values, so every message moves the slider.
void sliderThroughTheWindow(benchmark::State& state)
{
    QOscMessage message(QStringLiteral("/slider/mainVolume"));
    message.append(QOscValue::float32(0.5f));
    QOscMessage other(QStringLiteral("/slider/mainVolume"));
    other.append(QOscValue::float32(0.25f));
    const QList<QByteArray> parts = oscAddressParts(message.pattern());
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        benchmark::DoNotOptimize(window->processOscMessage(window, parts, parts[1], parts[2], odd ? message : other));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(sliderThroughTheWindow);

// The whole dispatch: split, the window's rules, then the chain strip's.
void chainSliderThroughTheDispatch(benchmark::State& state)
{
    QOscMessage message(QStringLiteral("/chain/16/slider/volume"));
    message.append(QOscValue::float32(0.5f));
    QOscMessage other(QStringLiteral("/chain/16/slider/volume"));
    other.append(QOscValue::float32(0.25f));
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        window->dispatchOscMessage(odd ? message : other);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(chainSliderThroughTheDispatch);

} // namespace

int main(int argc, char** argv)
{
    qputenv("JACK_DEFAULT_SERVER", "cadenzio-bench-no-server");
    qputenv("CADENZIO_SKIP_FIRST_LAUNCH_QUESTION", "1");
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QTemporaryDir folder;
    std::unique_ptr<WindowTarno2> owner = makeNullDriverWindow(folder.path());
    if (!owner)
        return 1;
    window = owner.get();
    for (int i = 1; i <= 16; ++i)
        window->addChain(QStringLiteral("Chain %1").arg(i));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
