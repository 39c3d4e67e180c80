// Cost of the driver callback per block with an empty engine: the time info, clearing the
// driver outputs, the engine lock, the port buffers, converting the inputs some chain uses
// and the outputs. Runs the "Null" driver's buffers with its own thread stopped, so the
// block runs here. Fails when a block allocates.
#include "engine/asiocallbacks.h"
#include "engine/asiodevicemanager.h"
#include "engine/audioportmapping.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "platform/asio/asio.h"
#include "platform/asio/nullasiodriver.h"

#include "tests/allocationcounter.h"

#include <QApplication>
#include <QDir>

#include <benchmark/benchmark.h>

namespace {

// Opens the "Null" driver with frames per block and channels each way, every input heard
// by a chain, then stops its thread so the benchmark drives the blocks.
bool openDriver(int32_t frames, int32_t channels)
{
    AsioDeviceManager& devices = EngineContext::current()->asioDeviceManager;
    devices.stopDriver();
    setNullDriverFormat({48000.0, frames, channels, channels});
    if (!devices.selectDriver(QStringLiteral("Null")))
        return false;
    EngineContext::current()->updateAllChainsAudioSetup(false);
    for (FxChain* chain : EngineContext::current()->songChains)
        delete chain;
    EngineContext::current()->songChains.clear();
    for (int32_t channel = 0; channel + 1 < channels; channel += 2) {
        auto* chain = new FxChain;
        chain->Input0 = QStringLiteral("Input%1").arg(channel);
        chain->Input1 = QStringLiteral("Input%1").arg(channel + 1);
        EngineContext::current()->songChains.push_back(chain);
    }
    EngineContext::current()->rebindAudioPorts(false);
    return ASIOStop() == ASE_OK;
}

void driverCallbackPerBlock(benchmark::State& state)
{
    const auto frames = int32_t(state.range(0));
    const auto channels = int32_t(state.range(1));
    if (!openDriver(frames, channels)) {
        state.SkipWithError("the Null driver did not open");
        return;
    }
    bufferSwitch(0, ASIOTrue); // first touch of every buffer outside the measurement
    allocations = 0;
    countAllocations = true;
    int32_t index = 0;
    for (auto _ : state) {
        bufferSwitch(index, ASIOTrue);
        index ^= 1;
    }
    countAllocations = false;
    state.counters["per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocations"] = double(allocations.load());
    if (allocations != 0)
        state.SkipWithError("the callback allocated");
}
BENCHMARK(driverCallbackPerBlock)->ArgsProduct({{64, 256, 1024}, {2, 32}})->ArgNames({"frames", "channels"});

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("JACK_DEFAULT_SERVER", "cadenzio-bench-no-server");
    QApplication application(argc, argv);
    EngineContext context;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
