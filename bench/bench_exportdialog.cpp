// The audio export through its dialog beside the bare render, in one window and song: 16
// tracks of one record loop and three play loops each (as bench_loopstages' export), 16
// bars (32 s) per iteration, in a 1600 x 1000 window on the "Null" driver whose looper
// view is on screen and draws the song.
// - bareRender: the render alone, as the dialog starts it (the driver stopped, then
//   started again);
// - throughTheDialog: Export pressed (the file chooser answers a file of a temporary
//   folder), so the dialog's event service and progress and the window's views are in
//   it, up to the render's end.
// Both report "realtime_factor", the audio time rendered per second of the process's CPU
// time (every thread's: the looper view's frames are drawn by the GL driver's threads,
// and a busy machine stretches wall time); the goal is the dialog's at the bare render's
// (the window's views rest during the render, and the dialog's event passes and progress
// follow the wall clock, not the blocks, a few times a second).
// - dialogAgainstBare: the two back to back in each iteration, so that both see the same
//   load; "dialog_over_bare" is the dialog's speed over the bare render's, the figure to
//   read on a shared machine, whose load moves each alone by more than they differ.
// Opens a window: run a Release build under a display, repeated (xvfb-run -a -s '-screen 0
// 1920x1080x24' bench/bench_exportdialog --benchmark_filter=dialogAgainstBare
// --benchmark_repetitions=8 --benchmark_report_aggregates_only=true).
#include "dialogs/dialogexportaudio.h"
#include "engine/audioexport.h"
#include "engine/fxchain.h"
#include "engine/outputsourceselection.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"

#include "mainwindow/nulldriverwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMutexLocker>
#include <QProgressBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <memory>

namespace {

constexpr double exportedBars = 16.0;

WindowTarno2* window = nullptr;
QString exportPath;

QString answerExportPath(QWidget*, const QString&, const QString&, const QString&)
{
    return exportPath;
}

// A locked record loop over bars 1 to 3 full of sound, and three play loops of it there
// (the third at double speed); a goto at bar 3 sends the song back to bar 1.
void addTrack(int number)
{
    FxChain* chain = window->addChain(QStringLiteral("Track %1").arg(number));
    Track* track = chain->track;
    Loop* take = track->addLoop("Take", QString(), 1.0, 3.0, Loop::recordLoop, {.lockEngine = true});
    for (int32_t k = 0; k < take->totalBufferSize; ++k)
        take->bufs.channels[0][k] = take->bufs.channels[1][k] = float(std::sin(0.001 * k));
    take->hasAudio = true;
    take->LockedState = Loop::fullyLocked;
    const QMutexLocker locker(&engineMutex);
    for (int i = 0; i < 3; ++i) {
        Loop* play = track->addLoop("Play", QString(), 1.0, 3.0, Loop::playLoop, {.lockEngine = true});
        play->setRecordLink(take);
        play->playbackSpeed = i == 2 ? 2.0 : 1.0;
    }
}

// Serves the window's events for a while, as between a user's actions.
void letTheWindowDraw(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

void reportRealtimeFactor(benchmark::State& state)
{
    const Song& song = window->songInfo;
    state.counters["realtime_factor"] = benchmark::Counter(exportedBars * song.numerator * 60.0 / song.tempo,
                                                           benchmark::Counter::kIsIterationInvariantRate);
}

// The CPU time of every thread of the process so far, in seconds.
double processCpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

// A tape of the exported range, as the dialog keeps one.
std::unique_ptr<Loop> makeTape()
{
    auto tape = std::make_unique<Loop>(&window->songInfo, nullptr);
    tape->loopType = Loop::recordLoop;
    tape->setStartEnd(1.0, 1.0 + exportedBars, {.resize = true, .outsideSong = true});
    return tape;
}

// One bare render into the tape, as the dialog starts it; its CPU seconds, or a negative
// number when it did not run to its end.
double timeBareRender(Loop& tape)
{
    const OutputSourceSelection sources; // the first two driver outputs
    std::atomic<bool> running{true};
    const double start = processCpuSeconds();
    ASIOStop();
    const bool complete = renderAudioExport(*window, tape, sources, running, {});
    const double seconds = processCpuSeconds() - start;
    ASIOStart();
    return complete ? seconds : -1.0;
}

// The export dialog on screen with the range typed in, as a user presses Export; Export
// pressed, it tells the CPU seconds from the press to the render's end (the progress at
// 100 %, shown once the renderer has ended): the file's writing and the window's drawing
// afterwards are left out, as from the bare render.
class ExportThroughTheDialog {
public:
    ExportThroughTheDialog()
        : dialog(openDialog())
    {
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEditStart"))->setText(QStringLiteral("1"));
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEditEnd"))->setText(QString::number(1.0 + exportedBars));
        ended = QObject::connect(dialog->findChild<QProgressBar*>(QStringLiteral("progressBar")),
                                 &QProgressBar::valueChanged, [this](int percent) {
                                     if (percent == 100)
                                         renderEnd = processCpuSeconds();
                                 });
    }
    ~ExportThroughTheDialog()
    {
        QObject::disconnect(ended);
        dialog->hide();
    }
    ExportThroughTheDialog(const ExportThroughTheDialog&) = delete;
    ExportThroughTheDialog& operator=(const ExportThroughTheDialog&) = delete;

    // Its CPU seconds, or a negative number when it did not run to its end or its file was
    // not written.
    double timeExport()
    {
        const double start = processCpuSeconds();
        dialog->on_pushButtonExportAudio_clicked();
        return dialog->lastExportComplete ? renderEnd - start : -1.0;
    }

private:
    static DialogExportAudio* openDialog()
    {
        window->on_actionExport_Song_triggered();
        letTheWindowDraw(500); // the dialog is on screen before anyone presses Export
        return window->exportAudioDialog;
    }

    DialogExportAudio* const dialog;
    double renderEnd = 0.0;
    QMetaObject::Connection ended;
};

void bareRender(benchmark::State& state)
{
    const std::unique_ptr<Loop> tape = makeTape();
    for (auto _ : state) {
        const double seconds = timeBareRender(*tape);
        if (seconds < 0.0) {
            state.SkipWithError("the render did not run to its end");
            return;
        }
        state.SetIterationTime(seconds);
    }
    reportRealtimeFactor(state);
}
BENCHMARK(bareRender)->Unit(benchmark::kMillisecond)->UseManualTime();

void throughTheDialog(benchmark::State& state)
{
    ExportThroughTheDialog exports;
    for (auto _ : state) {
        const double seconds = exports.timeExport();
        if (seconds < 0.0) {
            state.SkipWithError("the export did not run to its end or was not written");
            return;
        }
        state.SetIterationTime(seconds);
    }
    reportRealtimeFactor(state);
}
BENCHMARK(throughTheDialog)->Unit(benchmark::kMillisecond)->UseManualTime();

// Both, back to back in each iteration (in turn first, so that neither always follows the
// other's file writing), so that they see the same load: "dialog_over_bare" is the
// dialog's speed over the bare render's, the bare render's CPU time over the dialog's.
void dialogAgainstBare(benchmark::State& state)
{
    const std::unique_ptr<Loop> tape = makeTape();
    ExportThroughTheDialog exports;
    double bareSeconds = 0.0;
    double dialogSeconds = 0.0;
    bool dialogFirst = false;
    for (auto _ : state) {
        double bare = 0.0;
        double dialog = 0.0;
        if (dialogFirst) {
            dialog = exports.timeExport();
            bare = timeBareRender(*tape);
        } else {
            bare = timeBareRender(*tape);
            dialog = exports.timeExport();
        }
        if (bare < 0.0 || dialog < 0.0) {
            state.SkipWithError("a render did not run to its end or the export was not written");
            return;
        }
        bareSeconds += bare;
        dialogSeconds += dialog;
        state.SetIterationTime(bare + dialog);
        dialogFirst = !dialogFirst;
    }
    state.counters["dialog_over_bare"] = bareSeconds / dialogSeconds;
}
BENCHMARK(dialogAgainstBare)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

void showWindow(WindowTarno2& shown)
{
    shown.resize(1600, 1000);
    shown.show();
    letTheWindowDraw(2000);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("JACK_DEFAULT_SERVER", "cadenzio-bench-no-server");
    qputenv("CADENZIO_SKIP_FIRST_LAUNCH_QUESTION", "1"); // nobody answers the plug-in scan question
    QApplication application(argc, argv);
    QTemporaryDir folder;
    std::unique_ptr<WindowTarno2> owner = makeNullDriverWindow(folder.path());
    if (!owner)
        return 1;
    window = owner.get();
    exportPath = folder.filePath(QStringLiteral("export.wav"));
    WindowTarno2::saveFileChooser = &answerExportPath;
    window->songInfo.setTempo(120.0);
    for (int number = 1; number <= 16; ++number)
        addTrack(number);
    {
        const QMutexLocker locker(&engineMutex);
        window->songInfo.addMarker("Back", EventMarker::gotoMarker, 3.0, false)->setDestinationBar(1.0);
    }
    showWindow(*window);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
