// The whole engine block with 1, 8 and 64 tracks, each with 0 or 2 test gain plug-ins, at
// 64 and 256 frames and 48 kHz: the driver's inputs converted, every chain run (monitoring,
// plug-ins, volume and pan, routing, meters) into an output bus and a master bus, the
// output gains and the conversion back. Reported per block and per chain; the engine's own
// cost is the runs without plug-ins. The block runs on the benchmark's thread over a
// driver whose buffers the benchmark owns. Fails when a block allocates.
#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/engineblock.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "engine/plugincatalogue.h"
#include "engine/pluginrecord.h"
#include "model/enginelocks.h"
#include "model/song.h"

#include "tests/allocationcounter.h"

#include <QApplication>
#include <QMutexLocker>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int channels = 2;

// An engine context with the test gain in its catalogue and a driver of float buffers.
class Engine {
public:
    Engine(int32_t frames, int chains, int pluginsPerChain)
        : memory(size_t(channels) * 2 * 2, std::vector<float>(size_t(frames)))
    {
        auto* record = new PluginRecord;
        record->name = "Test Gain";
        record->active = true;
        record->path = CADENZIO_TEST_PLUGINS "/CadenzioGain.vst3";
        record->subCategories = {"Fx"};
        catalogue.records.push_back(record);
        setUpDriver(frames);
        addChain(FxChain::Kind::masterBus, "", "Out0", 0);
        addChain(FxChain::Kind::outputBus, "", "Bus", 0);
        for (int i = 0; i < chains; ++i)
            addChain(FxChain::Kind::standardChain, "In0", i % 2 ? "Bus" : "Out0", pluginsPerChain);
        QMutexLocker locker(&engineMutex);
        context.rebindAudioPorts(false);
        for (int i = 0; i < frames; ++i)
            memory[0][size_t(i)] = float(std::sin(0.05 * i));
    }
    ~Engine() { asioDriverState = AsioDriverState{}; }

    void runBlock(int half)
    {
        ASIOTime time{};
        bufferSwitchTimeInfo(&time, half, ASIOTrue);
    }

    int64_t blocksRun() const { return context.asioDeviceManager.engineBlocksRun; }

private:
    void setUpDriver(int32_t frames)
    {
        AsioDriverState& state = asioDriverState;
        state = AsioDriverState{};
        state.blockSize = frames;
        state.sampleRate = 48000.0;
        state.inputChannels = state.inputBufferCount = channels;
        state.outputChannels = state.outputBufferCount = channels;
        for (int i = 0; i < 2 * channels; ++i) {
            const bool isInput = i < channels;
            const int channel = isInput ? i : i - channels;
            state.bufferInfos[i] = {isInput, channel, {memory[size_t(i) * 2].data(), memory[size_t(i) * 2 + 1].data()}};
            state.channelInfos[i] = {channel, isInput, ASIOTrue, 0, ASIOSTFloat32LSB, {}};
        }
        AsioDeviceManager& devices = context.asioDeviceManager;
        devices.currentDriverName = "Bench";
        devices.allocateEngineBuffers(frames);
        devices.addPort(new AudioPortMapping("Bench", 0, "In0", AudioPortMapping::input), true);
        devices.addPort(new AudioPortMapping("Bench", 0, "Out0", AudioPortMapping::output), true);
        devices.addPort(new AudioPortMapping("Bench", 1, "Bus", AudioPortMapping::output), true);
        context.updateAllChainsAudioSetup(false);
    }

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

    std::vector<std::vector<float>> memory;
    PluginCatalogue catalogue;
    EngineContext context;
};

void engineBlock(benchmark::State& state)
{
    const auto frames = int32_t(state.range(0));
    const auto chains = int(state.range(1));
    Engine engine(frames, chains, int(state.range(2)));
    engine.runBlock(0); // first touch of every buffer outside the measurement
    if (engine.blocksRun() != 1) {
        state.SkipWithError("the engine did not run its block");
        return;
    }
    allocations = 0;
    countAllocations = true;
    int half = 0;
    for (auto _ : state) {
        engine.runBlock(half);
        half ^= 1;
    }
    countAllocations = false;
    state.counters["per_chain"] = benchmark::Counter(double(chains + 2), benchmark::Counter::kIsIterationInvariantRate
                                                                             | benchmark::Counter::kInvert);
    state.counters["allocations"] = double(allocations.load());
    if (allocations != 0)
        state.SkipWithError("the block allocated");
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
