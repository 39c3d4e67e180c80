// The script timer's cost: one stepping pass (and the flags pass) over 100 running
// scripts, each of which advances once per 5 ms tick: it wakes from a wait of one tick,
// counts a variable up through an inline expression and waits again (a little less
// than a tick, so that rounding never makes it skip one). And the longest a script that
// loops without end holds a pass: one step of actionsPerStep actions.
#include "app/timebase.h"
#include "script/myscript.h"
#include "script/myscriptengine.h"
#include "script/scripthost.h"
#include "script/scriptloaders.h"
#include "script/scriptpasses.h"
#include "script/scriptstepper.h"
#include "script/variablestore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int scriptCount = 100;

// The song at 120 BPM in 4/4: a bar lasts 2000 ms, a 5 ms tick is 0.0025 bars.
class BenchScriptHost : public ScriptHost {
public:
    SongTiming songTiming() const override { return {}; }
    const VariableStore* builtInVariables() const override { return &builtins; }
    bool executeActionForScriptAndOSC(ScriptVariableList&, const QList<QByteArray>&, MyScriptAction*,
                                      const QString&) override
    {
        return true;
    }
    void runOnGuiThreadLater(std::function<void()>) override {}
    void runAside(std::function<void()>) override {}

    VariableStore builtins;
};

const QByteArray tickingScript = "variable i 0\n"
                                 "while 1\n"
                                 "    variable i $i + 1\n"
                                 "    waitDelta 0.002\n"
                                 "endWhile\n";

// The script written into the folder; its path, or empty (the state told) when it cannot be.
QString writeScript(benchmark::State& state, const QTemporaryDir& folder, const QByteArray& text)
{
    QFile file(folder.filePath("bench.cdzs"));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0) {
        state.SkipWithError("cannot write the script");
        return {};
    }
    return file.fileName();
}

void steppingPass(benchmark::State& state)
{
    int argc = 1;
    char name[] = "bench_scriptstepping";
    char* argv[] = {name, nullptr};
    const QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const QString path = writeScript(state, folder, tickingScript);
    if (path.isEmpty())
        return;
    BenchScriptHost host;
    scriptEngine.setHost(&host);
    // The offline clock in 5 ms blocks: every pass sees exactly one tick go by.
    useOfflineClock(48000.0, 240);
    int blocks = 0;
    setOfflineClockBlocks(blocks);
    for (int i = 0; i < scriptCount; ++i) {
        if (loadScriptFile(QString(), folder.path(), path, QString(), true, false, "bench").isEmpty()) {
            state.SkipWithError("the script did not load");
            return;
        }
    }
    for (auto _ : state) {
        setOfflineClockBlocks(++blocks);
        benchmark::DoNotOptimize(executeScripts(host));
    }
    state.counters["per script"] = benchmark::Counter(double(state.iterations()) * scriptCount,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    useRealTimeClock();
    scriptEngine.deleteAllScripts();
    scriptEngine.setHost(nullptr);
}
BENCHMARK(steppingPass)->Unit(benchmark::kMicrosecond);

void endlessLoopStep(benchmark::State& state)
{
    int argc = 1;
    char name[] = "bench_scriptstepping";
    char* argv[] = {name, nullptr};
    const QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const QString path = writeScript(state, folder, "variable i 0\nwhile 1\n    variable i $i + 1\nendWhile\n");
    if (path.isEmpty())
        return;
    BenchScriptHost host;
    scriptEngine.setHost(&host);
    const QString id = loadScriptFile(QString(), folder.path(), path, QString(), true, false, "bench");
    MyScript* script = scriptEngine.findScript(id);
    if (!script) {
        state.SkipWithError("the script did not load");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(executeOneScript(host, script));
    state.counters["per action"] = benchmark::Counter(double(state.iterations()) * actionsPerStep,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    scriptEngine.deleteAllScripts();
    scriptEngine.setHost(nullptr);
}
BENCHMARK(endlessLoopStep)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
