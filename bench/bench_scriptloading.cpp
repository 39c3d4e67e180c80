// Loading and compiling a script of the largest size accepted (largestScriptFileBytes):
// a load runs on the thread that asked for it, often the GUI thread, so it must stay well
// under a second, whether the file holds ordinary lines or one line of that size.
#include "script/myscript.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The lines repeated up to the cap.
QByteArray repeatedUpToTheCap(const QByteArray& lines)
{
    QByteArray text;
    while (text.size() + lines.size() <= largestScriptFileBytes)
        text += lines;
    return text;
}

void loadScriptOf(benchmark::State& state, const QByteArray& text)
{
    int argc = 1;
    char name[] = "bench_scriptloading";
    char* argv[] = {name, nullptr};
    const QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    QFile file(folder.filePath("large.cdzs"));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0) {
        state.SkipWithError("cannot write the script");
        return;
    }
    file.close();
    for (auto _ : state) {
        MyScript script;
        script.loadScript(QString(), folder.path(), file.fileName(), true, true, {"bench"});
        benchmark::DoNotOptimize(script.actionCount());
    }
}

// Lines like a hand-written script's.
void ordinaryLines(benchmark::State& state)
{
    loadScriptOf(state, repeatedUpToTheCap("variable count 0\n"
                                           "for i 1 4\n"
                                           "    if $i > 2\n"
                                           "        variable count $count + $i\n"
                                           "    else\n"
                                           "        print \"round\" $i\n"
                                           "    endIf\n"
                                           "endFor\n"));
}
BENCHMARK(ordinaryLines)->Unit(benchmark::kMillisecond);

// One line of words: all but the first 16 are dropped, with one shortened message.
void oneLine(benchmark::State& state)
{
    loadScriptOf(state, "print" + QByteArray(" 1").repeated((largestScriptFileBytes - 6) / 2) + "\n");
}
BENCHMARK(oneLine)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
