// Reading and compiling a long script: a show's script of 5 000 lines with aliases,
// namespaces, functions, loops and conditions, read from its file and compiled.
#include "script/myscript.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// 5 000 lines in blocks of 20 (a few comment and empty lines among them).
QByteArray showScript()
{
    QByteArray text = "alias LEAD 3\nalias DRUMS 1\nalias FADE setChainVolumeDB\n";
    // The head has 3 lines and each block adds 20, so the loop stops after 249 blocks (0 to 248)
    // at 4983 lines. The limit of 4980 leaves room for the last block to end whole, without
    // passing 5000.
    for (int block = 0; text.count('\n') < 4980; ++block) {
        const QByteArray n = QByteArray::number(block);
        // The block number goes into the namespace, the function and its call, so the names differ
        // from block to block and each call names its own block's function.
        text += "// section " + n
                + "\n"
                  "namespace part"
                + n
                + "\n"
                  "function intro"
                + n
                + "\n"
                  "    variable count 0\n"
                  "    while $count < 4\n"
                  "        FADE LEAD -6 // quieter\n"
                  "        variable count $count + 1\n"
                  "        waitTilNextBar\n"
                  "    endWhile\n"
                  "endFunction\n"
                  "\n"
                  "if $isPlaying = 1\n"
                  "    callFunction intro"
                + n
                + " \"a b\" 2\n"
                  "    forEach track DRUMS LEAD\n"
                  "        setTrackVolume $track 0.8\n"
                  "    endForEach\n"
                  "else\n"
                  "    print \"stopped at \" & $songBar\n"
                  "endIf\n"
                  "endNamespace\n";
    }
    // Fills up to exactly 5000 lines, here with 17 waits; the lines/s counter relies on that
    // number.
    while (text.count('\n') < 5000)
        text += "waitDelta 1\n";
    return text;
}

void loadAndCompile(benchmark::State& state)
{
    QTemporaryDir folder;
    QFile file(folder.filePath("show.cdzs"));
    if (!file.open(QIODevice::WriteOnly) || file.write(showScript()) < 0) {
        state.SkipWithError("cannot write the script");
        return;
    }
    // Closing flushes QFile's buffer, so the load below finds the whole text on disk.
    file.close();
    int64_t actions = 0;
    for (auto _ : state) {
        // A new script for each pass, so no pass meets the actions of an earlier one; its
        // construction and destruction are timed too.
        MyScript script;
        if (!script.loadScript(QString(), folder.path(), "show.cdzs", true, true, {"bench"})) {
            state.SkipWithError("the script did not compile");
            return;
        }
        actions = script.actionCount();
        benchmark::DoNotOptimize(script.actions);
    }
    state.counters["actions"] = double(actions);
    // The library multiplies the 5000 by the iterations and divides by the time: 10 ms a pass
    // would show as 500 000 lines a second.
    state.counters["lines/s"] = benchmark::Counter(5000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(loadAndCompile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
