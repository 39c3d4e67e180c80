// The whole program's CPU while it plays: the main window (on the "Null" driver, whose
// thread runs the engine's blocks) shown at 1600 x 1000 with one loop, or with the big song
// of tests/looperview/bigsongs.h (16 chains with their strips, 200 loops, 20 000 notes),
// playing for 10 seconds; or the one loop played from bar 5, where the view follows the
// play head from the start (it scrolls all the time). Counters, in cores (CPU seconds per
// second): the whole process, the engine's thread, the rest beyond it (the GUI thread and
// the OpenGL rasterizer's threads among others; the budget: 0.5 for the big song,
// 0.2 for one loop), the GUI thread alone; the looper view's frames a second (of them, those that mended only where
// the play head was, and those that scrolled the still picture as the view followed the
// play head), and the widgets' paint events a second (by widget class on the standard error).
// Run a Release build under xvfb-run (Mesa llvmpipe), never offscreen.
#include "app/graphicssetup.h"
#include "engine/fxchain.h"
#include "looperview/bigsongs.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/nulldriverwindow.h"
#include "mainwindow/windowtarno2form.h"
#include "paintcounter.h"
#include "platform/asio/nullasiodriver.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr int playingSeconds = 10;

struct ThreadTimes {
    QString name;
    double seconds = 0.0;
};

// The CPU time of every thread of the process so far, by thread id (/proc/self/task).
std::map<int, ThreadTimes> threadTimes()
{
    std::map<int, ThreadTimes> times;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(id + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromLatin1(stat.readAll());
        const qsizetype open = line.indexOf(QLatin1Char('('));
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        const QStringList fields = line.mid(close + 2).split(QLatin1Char(' '));
        // After the name: state (field 3) ... utime (14), stime (15).
        if (open < 0 || close < 0 || fields.size() < 13)
            continue;
        times[id.toInt()] = {line.mid(open + 1, close - open - 1),
                             (fields[11].toDouble() + fields[12].toDouble()) / ticks};
    }
    return times;
}

void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void programPlaying(benchmark::State& state)
{
    QTemporaryDir folder;
    std::unique_ptr<WindowTarno2> window = makeNullDriverWindow(folder.path());
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    window->resize(1600, 1000);
    window->show();
    std::vector<Track*> tracks;
    const bool oneLoop = state.range(0) != 1;
    const int chainCount = oneLoop ? 1 : BigSong::trackCount;
    for (int t = 0; t < chainCount; ++t)
        tracks.push_back(window->addChain(QStringLiteral("Track %1").arg(t + 1))->track);
    if (oneLoop)
        BigSong::addRecordLoop(tracks.front(), QStringLiteral("one"), 1.0);
    else
        BigSong::fillLoops(tracks);
    window->looperView->relayoutTracks();
    runFor(2000); // the window shown, its first frames drawn
    MyQOpenGLWidget* view = window->looperView;
    int frames = 0;
    QObject::connect(view, &QOpenGLWindow::frameSwapped, [&frames] { ++frames; });
    double total = 0.0;
    double engine = 0.0;
    double gui = 0.0;
    QHash<QString, double> byThreadName;
    PaintCounter paints;
    const uint64_t mendedBefore = view->mendedFrames;
    const uint64_t scrolledBefore = view->scrolledLayers;
    for (auto _ : state) {
        if (state.range(0) == 2)
            window->setTick(16.0, true);
        window->ui->playPauseButton->click();
        const std::map<int, ThreadTimes> before = threadTimes();
        QElapsedTimer wall;
        wall.start();
        runFor(playingSeconds * 1000);
        const std::map<int, ThreadTimes> after = threadTimes();
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        for (const auto& [id, times] : after) {
            const auto found = before.find(id);
            const double used = (times.seconds - (found != before.end() ? found->second.seconds : 0.0)) / seconds;
            total += used;
            byThreadName[times.name] += used;
            if (times.name == QLatin1String(NullAsioDriver::blockThreadName))
                engine += used;
            if (id == getpid())
                gui += used;
        }
        window->ui->stopButton->click();
    }
    state.counters["cpuCores"] = total;
    state.counters["engineCores"] = engine;
    state.counters["beyondEngineCores"] = total - engine;
    state.counters["guiThreadCores"] = gui;
    state.counters["viewFramesPerSecond"] = double(frames) / playingSeconds;
    state.counters["paintsPerSecond"] = double(paints.total) / playingSeconds;
    state.counters["mendedFramesPerSecond"] = double(view->mendedFrames - mendedBefore) / playingSeconds;
    state.counters["scrolledFramesPerSecond"] = double(view->scrolledLayers - scrolledBefore) / playingSeconds;
    std::fprintf(stderr, "Looper view %d x %d\n", view->width(), view->height());
    std::fprintf(stderr, "Cores by thread name while playing:\n");
    for (auto it = byThreadName.cbegin(); it != byThreadName.cend(); ++it)
        std::fprintf(stderr, "  %-32s %8.3f\n", qPrintable(it.key()), it.value());
    std::fprintf(stderr, "Widget paint events a second while playing:\n");
    for (auto it = paints.byClass.cbegin(); it != paints.byClass.cend(); ++it)
        std::fprintf(stderr, "  %-32s %8.1f\n", qPrintable(it.key()), double(it.value()) / playingSeconds);
}
BENCHMARK(programPlaying)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    // As the tests run the program: a home and runtime folder of its own, the first-launch
    // question answered, no JACK server, no version check.
    const QTemporaryDir home;
    QDir(home.path()).mkdir(QStringLiteral("runtime"));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("runtime")).toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    qputenv("CADENZIO_SKIP_FIRST_LAUNCH_QUESTION", "1");
    qputenv("CADENZIO_VERSION_ENDPOINT", "");
    qputenv("JACK_DEFAULT_SERVER", "cadenzio-bench-without-jack");
    chooseGraphics(); // as the program does
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
