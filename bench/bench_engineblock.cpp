// The whole engine block with 1, 8 and 64 tracks, each with 0 or 2 test gain plug-ins, at
// 64 and 256 frames and 48 kHz: the driver's inputs converted, every chain run (monitoring,
// plug-ins, volume and pan, routing, meters) into an output bus and a master bus, the
// output gains and the conversion back. Reported per block and per chain; the engine's own
// cost is the runs without plug-ins. The block runs on the benchmark's thread over a
// driver whose buffers the benchmark owns. Fails when a block allocates.
#include "bench/measureblocks.h"
#include "engine/fxchain.h"

#include <QApplication>

#include <cmath>

namespace {

constexpr int channels = 2;

// An engine context with the test gain in its catalogue and a driver of float buffers:
// chains on input 0 play alternately into output 0 through the master bus and into an
// output bus on output 1.
class Engine {
public:
    Engine(int32_t frames, int chains, int pluginsPerChain)
        : driver(context, channels, channels, frames)
    {
        addChain(FxChain::Kind::masterBus, "", "Out0", 0);
        addChain(FxChain::Kind::outputBus, "", "Out1", 0);
        for (int i = 0; i < chains; ++i)
            addChain(FxChain::Kind::standardChain, "In0", i % 2 ? "Out1" : "Out0", pluginsPerChain);
        for (int i = 0; i < frames; ++i)
            driver.input(0)[i] = float(std::sin(0.05 * i));
    }

    EngineTestContext context;
    TestDriver driver;

private:
    void addChain(FxChain::Kind kind, const QString& input, const QString& output, int plugins)
    {
        FxChain* chain = ::addChain(context, kind, input, "", output, "", &context.catalogue);
        chain->setPan(0.25f);
        for (int i = 0; i < plugins; ++i)
            chain->addPlugin("Test Gain", false, true);
    }
};

void engineBlock(benchmark::State& state)
{
    const auto chains = int(state.range(1));
    Engine engine(int32_t(state.range(0)), chains, int(state.range(2)));
    if (measureBlocks(state, engine.driver))
        state.counters["per_chain"] = benchmark::Counter(
            double(chains + 2), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(engineBlock)
    ->ArgsProduct({{64, 256}, {1, 8, 64}, {0, 2}})
    ->ArgNames({"frames", "chains", "plugins"})
    ->Unit(benchmark::kMicrosecond);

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
