// What AudioClient adds around one block of a plug-in: one note event and one parameter
// edit queued, then the process call (flags, buffers laid over the buses, the edit moved
// from the transfer ring into the block's parameter changes, lists emptied), against the
// plug-in's own process on process data prepared once with the same event and edit. The
// plug-in is the test gain, at 64 and 256 frames. After the runs the overhead is printed;
// the program fails when it reaches 10 %.
#include "engine/audioclient.h"
#include "platform/vst3/module.h"
#include "platform/vst3/plugprovider.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

using namespace VST3;

namespace {

constexpr double sampleRate = 48000.0;
constexpr double overheadLimitPercent = 10.0;

// The test gain's component, created as the host creates it.
struct Gain {
    Gain()
    {
        std::string error;
        module = Hosting::Module::create(CADENZIO_TEST_PLUGINS "/CadenzioGain.vst3", error);
        for (const Hosting::ClassInfo& info : module->getFactory().classInfos()) {
            if (info.name == "Test Gain")
                provider = std::make_unique<Hosting::PlugProvider>(module->getFactory(), info, true);
        }
        component = provider->getComponent();
        processor = queryInterface<IAudioProcessor>(component.get());
    }

    Hosting::Module::Ptr module;
    std::unique_ptr<Hosting::PlugProvider> provider;
    IPtr<IComponent> component;
    IPtr<IAudioProcessor> processor;
};

// Two input and two output channels of a sine.
struct Block {
    explicit Block(int frames)
        : samples(4, std::vector<float>(static_cast<size_t>(frames)))
    {
        for (int i = 0; i < frames; ++i)
            samples[0][i] = samples[1][i] = static_cast<float>(std::sin(0.13 * i));
        for (auto& channel : samples)
            pointers.push_back(channel.data());
        buffers = {pointers.data(), 2, pointers.data() + 2, 2, frames};
    }

    std::vector<std::vector<float>> samples;
    std::vector<float*> pointers;
    Hosting::Buffers buffers;
};

const Hosting::MidiClientEvent note{Hosting::MidiClientEvent::NoteOn, 0, 60, 100, 0};

void processThroughClient(benchmark::State& state)
{
    const auto frames = static_cast<int32_t>(state.range(0));
    Gain gain;
    const auto client = AudioClient::create("Test Gain", gain.component.get(), nullptr);
    client->setSamplerate(sampleRate);
    client->setBlockSize(frames);
    Block block(frames);
    int64_t position = 0;
    for (auto _ : state) {
        client->onEvent(note, 0);
        client->setParameter(0, 0.5, 0);
        benchmark::DoNotOptimize(client->process(block.buffers, position));
        position += frames;
    }
}
BENCHMARK(processThroughClient)->Arg(64)->Arg(256);

void processDirectly(benchmark::State& state)
{
    const auto frames = static_cast<int32_t>(state.range(0));
    Gain gain;
    ProcessSetup setup{kRealtime, kSample32, frames, sampleRate};
    gain.processor->setupProcessing(setup);
    gain.component->setActive(true);
    gain.processor->setProcessing(true);
    Block block(frames);
    Hosting::HostProcessData data;
    data.prepare(*gain.component.get(), frames, kSample32);
    data.assignBusBuffers(block.buffers.inputs, 2, block.buffers.outputs, 2);
    data.numSamples = frames;
    Hosting::EventList events(AudioClient::eventListSize);
    Event event{};
    event.type = Event::kNoteOnEvent;
    events.addEvent(event);
    Hosting::ParameterChanges changes(AudioClient::parametersPerBlock, AudioClient::pointsPerParameter);
    int32_t index = 0;
    changes.addParameterData(0, index)->addPoint(0, 0.5, index);
    ProcessContext context{};
    data.inputEvents = &events;
    data.inputParameterChanges = &changes;
    data.processContext = &context;
    for (auto _ : state)
        benchmark::DoNotOptimize(gain.processor->process(data));
    gain.processor->setProcessing(false);
    gain.component->setActive(false);
}
BENCHMARK(processDirectly)->Arg(64)->Arg(256);

// Keeps the time per iteration of every benchmark for the overhead lines: the median
// when the runs are repeated.
class TimeKeeper : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || run.run_type == Run::RT_Iteration)
                (median ? medianTimes : cpuTimes)[run.run_name.str()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double timeOf(const std::string& name) const
    {
        const auto median = medianTimes.find(name);
        if (median != medianTimes.end())
            return median->second;
        const auto single = cpuTimes.find(name);
        return single == cpuTimes.end() ? 0.0 : single->second;
    }

private:
    std::map<std::string, double> cpuTimes;
    std::map<std::string, double> medianTimes;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TimeKeeper reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bool withinLimit = true;
    for (const char* frames : {"64", "256"}) {
        const double direct = reporter.timeOf(std::string("processDirectly/") + frames);
        const double client = reporter.timeOf(std::string("processThroughClient/") + frames);
        if (direct <= 0.0 || client <= 0.0)
            continue;
        const double overhead = (client - direct) / direct * 100.0;
        std::printf("AudioClient overhead at %s frames: %.1f %% (limit %.0f %%)\n", frames, overhead,
                    overheadLimitPercent);
        withinLimit = withinLimit && overhead < overheadLimitPercent;
    }
    return withinLimit ? 0 : 1;
}
