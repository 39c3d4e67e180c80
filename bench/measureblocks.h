#pragma once

// The measuring loop of the engine block benchmarks: the block runs on the benchmark's
// thread over a test driver whose buffers the benchmark owns, and a benchmark whose block
// allocates fails.
#include "tests/allocationcounter.h"
#include "tests/engine/enginegraphfixture.h"

#include <benchmark/benchmark.h>

// Runs blocks (runBlock(), which runs one) while the benchmark measures; false (with the
// error set) when the block did not run or allocated.
template <typename RunBlock>
bool measureBlocks(benchmark::State& state, const EngineContext& context, RunBlock runBlock)
{
    const int64_t before = context.asioDeviceManager.engineBlocksRun;
    runBlock(); // first touch of every buffer outside the measurement
    if (context.asioDeviceManager.engineBlocksRun != before + 1) {
        state.SkipWithError("the engine did not run its block");
        return false;
    }
    allocations = 0;
    countAllocations = true;
    for (auto _ : state)
        runBlock();
    countAllocations = false;
    state.counters["allocations"] = double(allocations.load());
    if (allocations == 0)
        return true;
    state.SkipWithError("the block allocated");
    return false;
}

// The blocks of the driver, on its halves in turn.
inline bool measureBlocks(benchmark::State& state, TestDriver& driver)
{
    int half = 0;
    return measureBlocks(state, driver.context, [&] {
        driver.runBlock(half);
        half ^= 1;
    });
}
