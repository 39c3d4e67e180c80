#pragma once

// The measuring loop of the engine block benchmarks: the block runs on the benchmark's
// thread over a test driver whose buffers the benchmark owns, and a benchmark whose block
// allocates fails.
#include "tests/allocationcounter.h"
#include "tests/engine/enginegraphfixture.h"

#include <benchmark/benchmark.h>

// Runs blocks while the benchmark measures; false (with the error set) when the block did
// not run or allocated.
inline bool measureBlocks(benchmark::State& state, TestDriver& driver)
{
    driver.runBlock(0); // first touch of every buffer outside the measurement
    if (driver.context.asioDeviceManager.engineBlocksRun != 1) {
        state.SkipWithError("the engine did not run its block");
        return false;
    }
    allocations = 0;
    countAllocations = true;
    int half = 0;
    for (auto _ : state) {
        driver.runBlock(half);
        half ^= 1;
    }
    countAllocations = false;
    state.counters["allocations"] = double(allocations.load());
    if (allocations == 0)
        return true;
    state.SkipWithError("the block allocated");
    return false;
}
