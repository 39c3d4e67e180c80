// Loading and compiling a script of the largest size accepted (largestScriptFileBytes),
// made of ordinary lines: a load runs on the thread that asked for it, often the GUI
// thread, so it must stay well under a second.
#include "script/myscript.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Lines like a hand-written script's, repeated up to the cap.
QByteArray scriptOfTheLargestSize()
{
    const QByteArray lines = "variable count 0\n"
                             "for i 1 4\n"
                             "    if $i > 2\n"
                             "        variable count $count + $i\n"
                             "    else\n"
                             "        print \"round\" $i\n"
                             "    endIf\n"
                             "endFor\n";
    QByteArray text;
    while (text.size() + lines.size() <= largestScriptFileBytes)
        text += lines;
    return text;
}

void loadLargestScript(benchmark::State& state)
{
    int argc = 1;
    char name[] = "bench_scriptloading";
    char* argv[] = {name, nullptr};
    const QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    QFile file(folder.filePath("large.cdzs"));
    if (!file.open(QIODevice::WriteOnly) || file.write(scriptOfTheLargestSize()) < 0) {
        state.SkipWithError("cannot write the script");
        return;
    }
    file.close();
    for (auto _ : state) {
        MyScript script;
        if (!script.loadScript(QString(), folder.path(), file.fileName(), true, true, {"bench"})) {
            state.SkipWithError("the script did not load");
            return;
        }
        benchmark::DoNotOptimize(script.actionCount());
    }
}
BENCHMARK(loadLargestScript)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
