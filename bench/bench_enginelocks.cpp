// Cost of one short hold of engineMutex by a thread other than the audio block's, as the
// program takes it for a swap or a read of a few fields:
// - shortHolds/unreported: no report set (the lock as a plain recursive mutex and its
//   bookkeeping, as before any audio block ran);
// - shortHolds/reported: once a block ran and long holds are reported (the program's
//   default), so that every hold is measured against longHoldLimit;
// - withinReported: a hold the audio block joins (the offline renderer's), whose report
//   the block cancels.
// The difference between the first two is what the lock-hold measurement adds to every
// GUI edit and to each hold of the render. Run a Release build: bench/bench_enginelocks.
#include "model/enginelocks.h"
#include "model/longholds.h"

#include <QMutexLocker>

#include <benchmark/benchmark.h>

namespace {

int heldValue = 0;

void ignoreLongHold(const LongHold&)
{
}

// One short hold: a field read and written under the lock.
void shortHold()
{
    const QMutexLocker locker(&engineMutex);
    benchmark::DoNotOptimize(++heldValue);
}

// Short holds while long holds go to report (null: nowhere, so none is measured).
void shortHolds(benchmark::State& state, LongHoldReport report)
{
    const LongHoldReport before = reportLongEngineHolds(report);
    for (auto _ : state)
        shortHold();
    reportLongEngineHolds(before);
}
BENCHMARK_CAPTURE(shortHolds, unreported, nullptr);
BENCHMARK_CAPTURE(shortHolds, reported, &ignoreLongHold);

void withinReported(benchmark::State& state)
{
    const LongHoldReport before = reportLongEngineHolds(&ignoreLongHold);
    for (auto _ : state) {
        const QMutexLocker outer(&engineMutex);
        const AudioBlockScope block;
        shortHold();
    }
    reportLongEngineHolds(before);
}
BENCHMARK(withinReported);

} // namespace

int main(int argc, char** argv)
{
    {
        const AudioBlockScope firstBlock; // holds are measured once a block ran
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
