// The whole engine block with 1, 8 and 64 tracks, each with 0 or 2 test gain plug-ins, at
// 64 and 256 frames and 48 kHz: the driver's inputs converted, every chain run (monitoring,
// plug-ins, volume and pan, routing, meters) into an output bus and a master bus, the
// output gains and the conversion back. Reported per block and per chain; the engine's own
// cost is the runs without plug-ins. The block runs on the benchmark's thread over a
// driver whose buffers the benchmark owns. Fails when a block allocates.
#include "bench/benchdriver.h"
#include "engine/fxchain.h"
#include "engine/plugincatalogue.h"
#include "engine/pluginrecord.h"
#include "model/enginelocks.h"
#include "model/song.h"

#include <QApplication>
#include <QMutexLocker>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// An engine context with the test gain in its catalogue and a driver of float buffers.
class Engine {
public:
    Engine(int32_t frames, int chains, int pluginsPerChain)
        : driver(context, frames, 48000.0, {"In0"}, {"Out0", "Bus"})
    {
        auto* record = new PluginRecord;
        record->name = "Test Gain";
        record->active = true;
        record->path = CADENZIO_TEST_PLUGINS "/CadenzioGain.vst3";
        record->subCategories = {"Fx"};
        catalogue.records.push_back(record);
        addChain(FxChain::Kind::masterBus, "", "Out0", 0);
        addChain(FxChain::Kind::outputBus, "", "Bus", 0);
        for (int i = 0; i < chains; ++i)
            addChain(FxChain::Kind::standardChain, "In0", i % 2 ? "Bus" : "Out0", pluginsPerChain);
        QMutexLocker locker(&engineMutex);
        context.rebindAudioPorts(false);
        for (int i = 0; i < frames; ++i)
            driver.input(0)[size_t(i)] = float(std::sin(0.05 * i));
    }

private:
    void addChain(FxChain::Kind kind, const char* input, const char* output, int plugins)
    {
        auto* chain = new FxChain(&context, &catalogue);
        chain->chainType = kind;
        chain->Input0 = input;
        chain->Output0 = output;
        chain->numInputs = chain->numOutputs = 2;
        chain->monitorGain = 1.0f;
        chain->setPan(0.25f);
        {
            QMutexLocker locker(&engineMutex);
            context.songChains.push_back(chain);
        }
        for (int i = 0; i < plugins; ++i)
            chain->addPlugin("Test Gain", false, true);
    }

    PluginCatalogue catalogue;
    EngineContext context;

public:
    BenchDriver driver;
};

void engineBlock(benchmark::State& state)
{
    const auto chains = int(state.range(1));
    Engine engine(int32_t(state.range(0)), chains, int(state.range(2)));
    if (engine.driver.measureBlocks(state))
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
