// Cost of logMessage on a thread other than the GUI thread (as the audio and MIDI threads
// call it) while the GUI side drains the queue as its timer would.
#include "app/messagelog.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Drains the log on its own thread, in place of the main window's 20 ms tick.
class Drainer {
public:
    Drainer()
        : thread([this] {
            while (!stop) {
                messageLog().takeAll();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {
    }
    ~Drainer()
    {
        stop = true;
        thread.join();
    }

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

void logRepeatedLine(benchmark::State& state)
{
    for (auto _ : state)
        logMessage(QStringLiteral("buffer underrun"), true);
}
BENCHMARK(logRepeatedLine)->Threads(1)->Threads(4);

void logDistinctLines(benchmark::State& state)
{
    int n = 0;
    for (auto _ : state)
        logMessage(QStringLiteral("block %1 late").arg(++n), false);
}
BENCHMARK(logDistinctLines)->Threads(1)->Threads(4);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    messageLog().setReaderAttached(true);
    Drainer drainer;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
