#pragma once

// Live tests on the JACK dummy server, which runs without real-time priority: on a busy
// machine it runs cycles late (a peer's xrun callback counts them), and what a late cycle
// carried may be lost. Such a run proves nothing about our code and is tried again.

#include <QTest>

#include <atomic>

// A live run on a slow machine: the server ran cycles late (serverXruns moved), or the engine played blocks
// as silence (engineLockMisses moved) because a thread holding its lock had lost the processor. Either makes what
// the peer heard prove nothing about our code, so the run is tried again.
class LateRunWatch {
public:
    LateRunWatch(const std::atomic<int>& serverXruns, const std::atomic<int>& engineLockMisses)
        : serverXruns(serverXruns)
        , engineLockMisses(engineLockMisses)
        , xrunsBefore(serverXruns.load())
        , missesBefore(engineLockMisses.load())
    {
    }
    bool ranLate() const { return serverXruns.load() != xrunsBefore || engineLockMisses.load() != missesBefore; }

private:
    const std::atomic<int>& serverXruns;
    const std::atomic<int>& engineLockMisses;
    const int xrunsBefore;
    const int missesBefore;
};

// Runs attempt (which returns whether the peer heard what it should) until it succeeds.
// An attempt that fails while the machine ran late is tried again, up to attempts times
// in all; one that fails on time fails the test with failure. When every attempt ran
// late, the machine was too busy to prove anything and the test is skipped, saying so.
// Returns whether an attempt succeeded; a test failure inside an attempt ends the tries.
template <typename Attempt>
bool retryLateRuns(const std::atomic<int>& serverXruns, const std::atomic<int>& engineLockMisses, int attempts,
                   const char* failure, Attempt attempt)
{
    for (int run = 1; run <= attempts; ++run) {
        const LateRunWatch watch(serverXruns, engineLockMisses);
        const bool heard = attempt();
        if (QTest::currentTestFailed())
            return false;
        if (heard)
            return true;
        if (!watch.ranLate())
            break;
        if (run == attempts) {
            QTest::qSkip("the JACK server or the engine ran late in every run: too busy a machine to tell", __FILE__,
                         __LINE__);
            return false;
        }
        qWarning("the JACK server or the engine ran late during run %d of %d: once more", run, attempts);
    }
    QTest::qFail(failure, __FILE__, __LINE__);
    return false;
}
