#pragma once

// The engine block run on the benchmark's thread: a driver of two float input and two
// float output channels whose double buffers the benchmark owns, set as the engine's
// driver with ports of the caller's names, and the measuring loop the block benchmarks
// share. Fails a benchmark whose block allocates.
#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/engineblock.h"
#include "engine/enginecontext.h"

#include "tests/allocationcounter.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <vector>

class BenchDriver {
public:
    static constexpr int channels = 2;

    // Port i of inputPorts (outputPorts) is the driver's input (output) channel i.
    BenchDriver(EngineContext& context, int32_t frames, double rate, const QStringList& inputPorts,
                const QStringList& outputPorts)
        : context(context)
        , memory(size_t(channels) * 2 * 2, std::vector<float>(size_t(frames)))
    {
        AsioDriverState& state = asioDriverState;
        state = AsioDriverState{};
        state.blockSize = frames;
        state.sampleRate = rate;
        state.inputChannels = state.inputBufferCount = channels;
        state.outputChannels = state.outputBufferCount = channels;
        for (int i = 0; i < 2 * channels; ++i) {
            const bool isInput = i < channels;
            const int channel = i % channels;
            state.bufferInfos[i] = {isInput, channel, {memory[size_t(i) * 2].data(), memory[size_t(i) * 2 + 1].data()}};
            state.channelInfos[i] = {channel, isInput, ASIOTrue, 0, ASIOSTFloat32LSB, {}};
        }
        AsioDeviceManager& devices = context.asioDeviceManager;
        devices.currentDriverName = "Bench";
        devices.allocateEngineBuffers(frames);
        for (int channel = 0; channel < inputPorts.size(); ++channel)
            devices.addPort(new AudioPortMapping("Bench", channel, inputPorts[channel], AudioPortMapping::input), true);
        for (int channel = 0; channel < outputPorts.size(); ++channel)
            devices.addPort(new AudioPortMapping("Bench", channel, outputPorts[channel], AudioPortMapping::output),
                            true);
        context.updateAllChainsAudioSetup(false);
    }
    ~BenchDriver() { asioDriverState = AsioDriverState{}; }
    BenchDriver(const BenchDriver&) = delete;
    BenchDriver& operator=(const BenchDriver&) = delete;

    // The first half of input channel's buffer, which the block reads first.
    std::vector<float>& input(int channel) { return memory[size_t(channel) * 2]; }

    void runBlock(int half)
    {
        ASIOTime time{};
        bufferSwitchTimeInfo(&time, half, ASIOTrue);
    }

    int64_t blocksRun() const { return context.asioDeviceManager.engineBlocksRun; }

    // Runs blocks while the benchmark measures; false (with the error set) when the block
    // did not run or allocated.
    bool measureBlocks(benchmark::State& state)
    {
        runBlock(0); // first touch of every buffer outside the measurement
        if (blocksRun() != 1) {
            state.SkipWithError("the engine did not run its block");
            return false;
        }
        allocations = 0;
        countAllocations = true;
        int half = 0;
        for (auto _ : state) {
            runBlock(half);
            half ^= 1;
        }
        countAllocations = false;
        state.counters["allocations"] = double(allocations.load());
        if (allocations == 0)
            return true;
        state.SkipWithError("the block allocated");
        return false;
    }

private:
    EngineContext& context;
    std::vector<std::vector<float>> memory;
};
