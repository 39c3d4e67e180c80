#include "app/timebase.h"
#include "dialogs/dialogexportaudio.h"
#include "engine/asiodevicemanager.h"
#include "engine/asiodriverstate.h"
#include "engine/fxchain.h"
#include "files/mp3io.h"
#include "files/waveio.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/windowtarno2.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"
#include "platform/asio/nullasiodriver.h"
#include "widgets/chainwidget.h"
#include "widgets/formselectoutputsource.h"

#include "../engine/enginegraphfixture.h"
#include "../mainwindow/nulldriverwindow.h"
#include "../mainwindow/songsession.h"
#include "filledloops.h"
#include "formfields.h"
#include "messageboxes.h"
#include "paintcounter.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>
#include <memory>

namespace {

// 120 BPM in 4/4 at 48 kHz: a bar lasts two seconds.
constexpr int32_t blockFrames = 256;
constexpr int64_t barFrames = 96000;
constexpr float leftLevel = 0.5f;
constexpr float rightLevel = -0.25f;

// The export's fade of frame i of a tape of n frames (whole blocks).
float fadeOf(int64_t i, int64_t n)
{
    if (i < blockFrames)
        return float(i + 1) / float(blockFrames);
    if (i >= n - blockFrames)
        return float(blockFrames - (i - (n - blockFrames))) / float(blockFrames);
    return 1.0f;
}

// Runs work once, at the first GUI event service of the next export.
void duringTheExport(const std::function<void()>& work)
{
    QTimer::singleShot(0, work);
}

// A wall clock that stands still: to the dialog, the render takes no time at all.
int32_t stoppedClockMs()
{
    return 0;
}

// Counts the frame requests and exposures that reach a window (each draws a frame
// there). Installed before the export begins, it sees only what no filter of the export
// held back.
class FrameRequests : public QObject {
public:
    explicit FrameRequests(QWindow* window)
        : window(window)
    {
        window->installEventFilter(this);
    }
    ~FrameRequests() override { window->removeEventFilter(this); }
    FrameRequests(const FrameRequests&) = delete;
    FrameRequests& operator=(const FrameRequests&) = delete;

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            ++count;
        if (event->type() == QEvent::Expose)
            ++exposures;
        return false;
    }

    int count = 0;
    int exposures = 0;

private:
    QWindow* const window;
};

// The paints of widgets inside the window (a dialog it owns is a window of its own).
int paintsInside(const QWidget* window, const PaintCounter& paints)
{
    int count = 0;
    for (const auto& [widget, painted] : paints.byWidget) {
        if (widget->window() == window)
            count += painted.count;
    }
    return count;
}

} // namespace

class TestDialogExportAudio : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<WindowTarno2> window;
    DialogExportAudio* dialog = nullptr;
    FxChain* keys = nullptr;
    ASIOError restartAnswer = ASE_OK;
    static inline TestDialogExportAudio* current = nullptr;

    Song& song() { return window->songInfo; }
    QLineEdit* startField() { return field<QLineEdit>(*dialog, "lineEditStart"); }
    QLineEdit* endField() { return field<QLineEdit>(*dialog, "lineEditEnd"); }
    QString status() { return field<QLabel>(*dialog, "labelShowTime")->text(); }
    bool showFolderEnabled() { return field<QPushButton>(*dialog, "pushButtonShowFolder")->isEnabled(); }
    QString filePath(const QString& name) const { return QDir(folder->path()).filePath(name); }

    // A chain on the driver's first two outputs playing a loop of constant levels over
    // bars 1 to 9, through the "Test Gain" plug-in at unity.
    void buildSong()
    {
        addRecord(window->pluginCatalogue, "Test Gain", true, testBundle("CadenzioGain"), {}, {"Fx"});
        // The window's block runs: the plug-in and the take are made aside and put in with
        // short holds, as the program adds them.
        keys = addChain(*window, FxChain::Kind::standardChain, "", "", "Output0", "Output1", &window->pluginCatalogue);
        {
            const QMutexLocker locker(&engineMutex);
            keys->Name = "Keys";
        }
        addPluginAside(*keys, "Test Gain");
        addFilledLoop(keys->track, "Take", QString::fromStdString(makeUniqueId()), 1.0, 9.0, [](Loop* loop) {
            std::fill_n(loop->bufs.channels[0], loop->bufs.numSamples, leftLevel);
            std::fill_n(loop->bufs.channels[1], loop->bufs.numSamples, rightLevel);
            loop->hasAudio = true;
            loop->LockedState = Loop::fullyLocked;
        });
    }

    void setRange(const QString& start, const QString& end)
    {
        startField()->setText(start);
        endField()->setText(end);
    }

    // Presses Export with the file chooser answering path; the warnings shown are returned.
    QStringList exportTo(const QString& path)
    {
        SongAnswers::files = {path};
        field<QPushButton>(*dialog, "pushButtonExportAudio")->click();
        return takeMessageBoxes();
    }

    bool engineRuns()
    {
        const int64_t before = window->asioDeviceManager.engineBlocksRun;
        return QTest::qWaitFor([&] { return window->asioDeviceManager.engineBlocksRun > before + 2; },
                               slowMachineTimeoutMs);
    }

    static ASIOError answerRestart()
    {
        ASIOStart();
        return current->restartAnswer;
    }

private Q_SLOTS:
    void init()
    {
        current = this;
        restartAnswer = ASE_OK;
        DialogExportAudio::restartDriver = &answerRestart;
        setNullDriverFormat({48000.0, blockFrames, 2, 2});
        folder = std::make_unique<QTemporaryDir>();
        window = makeNullDriverWindow(folder->path());
        QVERIFY(window);
        SongAnswers::install();
        song().setTempo(120.0);
        window->on_actionExport_Song_triggered();
        dialog = window->exportAudioDialog;
        QVERIFY(dialog);
    }

    void cleanup()
    {
        takeMessageBoxes();
        window.reset();
        folder.reset();
        setNullDriverFormat({});
        DialogExportAudio::restartDriver = &ASIOStart;
        DialogExportAudio::wallClockMs = &realTimeClockNowMs;
    }

    void theFormAndItsFirstRange()
    {
        QCOMPARE(dialog->windowTitle(), QString("Export Audio to file"));
        QVERIFY(dialog->alwaysOnTop);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->parent(), window.get());
        QCOMPARE(startField()->text(), QString("1"));
        QCOMPARE(endField()->text(), QString("2")); // no loops, no markers
        QVERIFY(field<QPushButton>(*dialog, "pushButtonExportAudio")->isEnabled());
        QVERIFY(!field<QPushButton>(*dialog, "pushButtonCancel")->isEnabled());
        QVERIFY(!showFolderEnabled());
        window->on_actionExport_Song_triggered();
        QCOMPARE(window->exportAudioDialog, dialog);
    }

    // The range buttons, and a new song's range after the last loop or marker.
    void theRangeButtons()
    {
        buildSong();
        song().addMarker("Intro", EventMarker::sectionMarker, 2.5, true);
        song().addMarker("Outro", EventMarker::sectionMarker, 11.25, true);
        field<QPushButton>(*dialog, "pushButtonFirstMarker")->click();
        QCOMPARE(startField()->text(), QString("2.5"));
        field<QPushButton>(*dialog, "pushButtonFirstLoop")->click();
        QCOMPARE(startField()->text(), QString("1"));
        field<QPushButton>(*dialog, "pushButtonLastLoop")->click();
        QCOMPARE(endField()->text(), QString("9"));
        field<QPushButton>(*dialog, "pushButtonLastMarker")->click();
        QCOMPARE(endField()->text(), QString("11.25"));
        field<QPushButton>(*dialog, "pushButtonLastPlus1")->click();
        QCOMPARE(endField()->text(), QString("12.25"));
        startField()->setText("4");
        field<QPushButton>(*dialog, "pushButtonBar1")->click();
        QCOMPARE(startField()->text(), QString("1"));
        endField()->setText("3");
        dialog->resetRange();
        QCOMPARE(endField()->text(), QString("12.25"));
        QVERIFY(window->newSong(true));
        QCOMPARE(endField()->text(), QString("2"));
    }

    // The looper view draws the range while the dialog shows.
    void theLooperViewDrawsTheRange_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<double>("drawnStart");
        QTest::addColumn<double>("drawnEnd");
        QTest::newRow("as typed") << "2" << "5.5" << 2.0 << 5.5;
        QTest::newRow("before bar 1") << "0.5" << "3" << 1.0 << 3.0;
        QTest::newRow("no end") << "1" << "x" << 1.0 << 2.0;
        QTest::newRow("end before start") << "4" << "3" << 4.0 << 5.0;
    }
    void theLooperViewDrawsTheRange()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(double, drawnStart);
        QFETCH(double, drawnEnd);
        setRange(start, end);
        const MyQOpenGLWidget* view = window->looperView;
        QVERIFY(view->exportRangeShown);
        QCOMPARE(view->exportStartBar, drawnStart);
        QCOMPARE(view->exportEndBar, drawnEnd);
        field<QPushButton>(*dialog, "pushButtonClose")->click();
        QVERIFY(!dialog->isVisible());
        QVERIFY(!view->exportRangeShown);
    }

    // Every refusal is a warning before the file is asked for; nothing is written.
    void refusals_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QString>("warning");
        const QString order = "End of export must be greater than Start of export!";
        QTest::newRow("start = end") << "5" << "5" << 0 << false << order;
        QTest::newRow("end before start") << "5" << "4.5" << 0 << false << order;
        QTest::newRow("before bar 1") << "0.5" << "3" << 0 << false << "Start of export must be at bar 1 or later!";
        QTest::newRow("over 1024 bars") << "1" << "1026" << 0 << false << "At most 1024 bars can be exported at once!";
        QTest::newRow("song playing") << "1" << "3" << 0 << true << "Song must be stopped first!";
        QTest::newRow("no output") << "1" << "3" << 0 << false << "At least 1 output must be selected";
        QTest::newRow("no mapped output") << "1" << "3" << 2 << false << "At least 1 output must be selected";
        QTest::newRow("no track") << "1" << "3" << 1 << false << "At least 1 track must be selected";
    }
    void refusals()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(int, mode);
        QFETCH(bool, playing);
        QFETCH(QString, warning);
        buildSong();
        setRange("2", "4"); // the range an export would render were the refused one ignored
        setRange(start, end);
        OutputSourceSelection& sources = dialog->widgetSourceOutput->selection;
        {
            QMutexLocker locker(&engineMutex);
            sources.mode = mode;
            if (QTest::currentDataTag() == QLatin1String("no output")) {
                sources.physicalLeft.clear();
                sources.physicalRight.clear();
            }
            sources.mappedLeft.clear();
            sources.mappedRight.clear();
            sources.trackNames.clear();
        }
        if (playing)
            QVERIFY(window->startTransport(false));
        SongAnswers::files = {filePath("refused.wav")};
        field<QPushButton>(*dialog, "pushButtonExportAudio")->click();
        QCOMPARE(takeMessageBoxes(), QStringList{warning});
        QCOMPARE(SongAnswers::files.size(), 1); // never asked
        QVERIFY(!QFile::exists(filePath("refused.wav")));
        if (playing)
            QVERIFY(window->stopTransportAndWait());
    }

    // A bar range of the song to WAV (any suffix but MP3) and MP3 (whatever its case):
    // the range's length, the chain's levels, one block of fade at each end.
    void exportsTheRange_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("mp3");
        QTest::newRow("wav") << "song.wav" << false;
        QTest::newRow("no suffix") << "song" << false;
        QTest::newRow("mp3") << "song.mp3" << true;
        QTest::newRow("MP3") << "SONG.MP3" << true;
    }
    void exportsTheRange()
    {
        QFETCH(QString, name);
        QFETCH(bool, mp3);
        buildSong();
        song().setModified(false);
        const double length = song().songLength;
        const QString folderBefore = QDir::currentPath();
        setRange("3", "5");
        const QString path = filePath(name);
        QCOMPARE(exportTo(path), QStringList());
        QVERIFY(status().startsWith("Saved in "));
        QVERIFY(status().endsWith(" secs"));
        QVERIFY(dialog->lastExportComplete);
        QVERIFY(showFolderEnabled());
        QCOMPARE(dialog->exportFilePath, path);
        QCOMPARE(field<QProgressBar>(*dialog, "progressBar")->value(), 100);
        QCOMPARE(QDir::currentPath(), folderBefore);
        QCOMPARE(song().songLength, length);
        QVERIFY(!song().modified);
        QVERIFY(!song().running);
        QVERIFY(engineRuns()); // the driver plays again

        constexpr int64_t frames = 2 * barFrames;
        AudioBuffer read;
        QVERIFY(allocateStereoBuffer(read, frames + 4096));
        WaveIO reader(read);
        if (mp3) {
            const FileReadResult<Mp3Info> info = readMp3Info(path.toStdString());
            QVERIFY(info.ok());
            QCOMPARE(int64_t(info.data.frames), frames);
            QVERIFY(decodeMp3File(reader, path.toStdString()).ok());
        } else {
            const FileReadResult<WavInfo> header = reader.readHeader(path.toStdString());
            QVERIFY(header.ok());
            QCOMPARE(int(header.data.formatTag), WaveIO::formatFloat);
            QCOMPARE(int64_t(header.data.dataSize / 8), frames);
            QVERIFY(reader.loadWave(path.toStdString()).ok());
        }
        // The tape holds the range: the chain's levels, the loop's own de-click ramp where the
        // transport started, one block of fade at each end.
        const AudioBuffer& tape = dialog->exportBuffer->bufs;
        const int64_t ramp = song().rampSamples;
        for (int64_t i : {int64_t(0), ramp / 2, ramp, frames / 2, frames - 256, frames - 100, frames - 1}) {
            const float gain = std::min(1.0f, float(i + 1) / float(ramp)) * fadeOf(i, frames);
            QVERIFY2(std::fabs(tape.channels[0][i] - leftLevel * gain) <= 1e-6f, qPrintable(QString::number(i)));
            QVERIFY2(std::fabs(tape.channels[1][i] - rightLevel * gain) <= 1e-6f, qPrintable(QString::number(i)));
        }
        // WAV holds every sample of it exactly; MP3 comes near, as lossy coding does.
        const float tolerance = mp3 ? 0.05f : 0.0f;
        for (int64_t i = 0; i < frames; i += mp3 ? 997 : 1) {
            for (int c = 0; c < 2; ++c) {
                if (std::fabs(read.channels[c][i] - tape.channels[c][i]) > tolerance)
                    QFAIL(qPrintable(QString("channel %1, frame %2: %3, not %4")
                                         .arg(c)
                                         .arg(i)
                                         .arg(read.channels[c][i])
                                         .arg(tape.channels[c][i])));
            }
        }
        freeStereoBuffer(read);
    }

    // Cancel during the render: nothing is written, and the driver plays again.
    void cancelInterruptsTheExport()
    {
        buildSong();
        setRange("1", "200");
        duringTheExport([this] {
            QVERIFY(field<QPushButton>(*dialog, "pushButtonCancel")->isEnabled());
            QVERIFY(!field<QPushButton>(*dialog, "pushButtonExportAudio")->isEnabled());
            QCOMPARE(status(), QString("Exporting..."));
            field<QPushButton>(*dialog, "pushButtonCancel")->click();
        });
        QCOMPARE(exportTo(filePath("cancelled.wav")), QStringList());
        QCOMPARE(status(), QString("Export Interrupted"));
        QVERIFY(!QFile::exists(filePath("cancelled.wav")));
        QVERIFY(!dialog->lastExportComplete);
        QVERIFY(!showFolderEnabled());
        QVERIFY(!dialog->exporting);
        QVERIFY(!song().running);
        QVERIFY(engineRuns());
    }

    // A render is no edit: the loops fitted to the render's format and back (an unlocked
    // one among them, which a change of bounds marks modified) leave the saved song as it
    // was, and nobody is asked to save it.
    void anExportLeavesTheSongUnmodified()
    {
        buildSong();
        keys->track->addLoop("Free", QString::fromStdString(makeUniqueId()), 9.0, 11.0, Loop::recordLoop,
                             {.sort = true, .lockEngine = true});
        song().setModified(false);
        setRange("1", "3");
        QCOMPARE(exportTo(filePath("unmodified.wav")), QStringList());
        QVERIFY(dialog->lastExportComplete);
        QVERIFY(!song().modified);
        QVERIFY(!song().modifiedSinceAutosave);
    }

    // While the render runs, the looper view draws no frame and no widget of the main
    // window repaints, though the transport runs and the view is on screen; afterwards
    // the view draws again.
    void theWindowDrawsNothingDuringTheRender()
    {
        // The render takes, to the dialog, the time of the audio it renders: many passes.
        DialogExportAudio::wallClockMs = &offlineClockNowMs;
        buildSong();
        window->resize(1600, 1000);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(window->looperView->isExposed(), slowMachineTimeoutMs);
        FrameRequests frames(window->looperView);
        PaintCounter paints;
        std::vector<std::pair<int, int>> duringTheRender; // frames, widget paints
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, [&] {
            if (window->audioExportRunning())
                duringTheRender.emplace_back(frames.count, paintsInside(window.get(), paints));
        });
        sampler.start(0);
        setRange("1", "9");
        QCOMPARE(exportTo(filePath("quiet.wav")), QStringList());
        sampler.stop();
        QVERIFY(dialog->lastExportComplete);
        QVERIFY2(duringTheRender.size() >= 3, qPrintable(QString::number(duringTheRender.size())));
        QCOMPARE(duringTheRender.back().first, duringTheRender.front().first);
        QCOMPARE(duringTheRender.back().second, duringTheRender.front().second);
        const int framesAfter = frames.count;
        QTRY_VERIFY_WITH_TIMEOUT(frames.count > framesAfter, slowMachineTimeoutMs);
        window->hide();
    }

    // The file chooser closes over the looper view just before the render: the exposure
    // that follows, served in the render's first event pass, draws nothing either; the main
    // window's refresh timer rests during the render and ticks again afterwards.
    void anExposureAndTheRefreshTimerWaitForTheRender()
    {
        buildSong();
        window->resize(1600, 1000);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(window->looperView->isExposed(), slowMachineTimeoutMs);
        QVERIFY(window->myTimer.running());
        FrameRequests frames(window->looperView);
        bool served = false;
        bool timerRanDuringTheRender = true;
        duringTheExport([&] {
            served = window->audioExportRunning();
            timerRanDuringTheRender = window->myTimer.running();
            QExposeEvent exposure(QRegion(QRect(QPoint(), window->looperView->size())));
            QCoreApplication::sendEvent(window->looperView, &exposure);
        });
        setRange("1", "3");
        QCOMPARE(exportTo(filePath("uncovered.wav")), QStringList());
        QVERIFY(dialog->lastExportComplete);
        QVERIFY(served);
        QCOMPARE(frames.exposures, 0);
        QVERIFY(!timerRanDuringTheRender);
        QVERIFY(window->myTimer.running());
        const int framesAfter = frames.count;
        QTRY_VERIFY_WITH_TIMEOUT(frames.count > framesAfter, slowMachineTimeoutMs);
        window->hide();
    }

    // Widgets of the main window changed during the render paint once it has ended, and
    // what the render left alone does not; an exposure of the window during the render
    // comes to the window again afterwards, as it was. Nothing of it paints or is exposed
    // while the render runs.
    void theMainWindowPaintsAfterTheRender_data()
    {
        QTest::addColumn<bool>("exposed");
        QTest::newRow("two widgets changed") << false;
        QTest::newRow("the window exposed") << true;
    }
    void theMainWindowPaintsAfterTheRender()
    {
        QFETCH(bool, exposed);
        buildSong();
        window->resize(1600, 1000);
        QWidget* unchanged = window->menuBar(); // away from the dialog, the transport and the view
        {
            const PaintCounter firstPaints;
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            QTRY_VERIFY_WITH_TIMEOUT(firstPaints.byWidget.count(unchanged), slowMachineTimeoutMs);
            QTRY_VERIFY_WITH_TIMEOUT(window->looperView->isExposed(), slowMachineTimeoutMs);
        }
        FrameRequests windowEvents(window->windowHandle());
        auto* updated = field<QPushButton>(*window, "metronomeButton");
        auto* repainted = field<QPushButton>(*window, "stopButton");
        duringTheExport([&] {
            updated->update();
            repainted->repaint();
            if (exposed) {
                QExposeEvent exposure(QRegion(QRect(QPoint(), window->size())));
                QCoreApplication::sendEvent(window->windowHandle(), &exposure);
            }
        });
        const PaintCounter paints;
        const int exposuresBefore = windowEvents.exposures;
        setRange("1", "3");
        QCOMPARE(exportTo(filePath("changed.wav")), QStringList());
        QVERIFY(dialog->lastExportComplete);
        QCOMPARE(paintsInside(window.get(), paints), 0);
        const int exposuresAfterTheRender = windowEvents.exposures;
        QTRY_VERIFY_WITH_TIMEOUT(paints.byWidget.count(updated) && paints.byWidget.count(repainted),
                                 slowMachineTimeoutMs);
        if (exposed) {
            QCOMPARE(exposuresAfterTheRender, exposuresBefore);
            QTRY_VERIFY_WITH_TIMEOUT(windowEvents.exposures > exposuresBefore, slowMachineTimeoutMs);
        } else {
            QCOMPARE(paints.byWidget.count(unchanged), 0);
        }
        window->hide();
    }

    // While the render runs the looper view's frame clock stands, though the view is on
    // screen (a tick reads the song under the engine's lock); it ticks again once the
    // render has ended, whether it ran to its end, was cancelled or its file could not be
    // written.
    void theViewsFrameClockStandsDuringTheRender_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("status"); // how it begins
        QTest::newRow("complete") << false << "clock.wav" << "Saved in";
        QTest::newRow("cancelled") << true << "clock.wav" << "Export Interrupted";
        QTest::newRow("failed write") << false << "missing folder/clock.wav" << "Not saved";
    }
    void theViewsFrameClockStandsDuringTheRender()
    {
        QFETCH(bool, cancel);
        QFETCH(QString, file);
        QFETCH(QString, status);
        buildSong();
        window->resize(1600, 1000);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        MyQOpenGLWidget* view = window->looperView;
        QTRY_VERIFY_WITH_TIMEOUT(view->isExposed() && view->frameClockRunning(), slowMachineTimeoutMs);
        bool served = false;
        bool clockRanDuringTheRender = true;
        duringTheExport([&] {
            served = window->audioExportRunning();
            clockRanDuringTheRender = view->frameClockRunning();
            if (cancel)
                field<QPushButton>(*dialog, "pushButtonCancel")->click();
        });
        setRange("1", cancel ? "200" : "3");
        const QStringList warnings = exportTo(filePath(file));
        QVERIFY2(this->status().startsWith(status), qPrintable(this->status()));
        QCOMPARE(warnings.isEmpty(), !file.contains(QLatin1Char('/')));
        QVERIFY(served);
        QVERIFY(!clockRanDuringTheRender);
        QVERIFY(view->frameClockRunning());
        window->hide();
    }

    // The render's event passes and the moves of its progress bar follow the wall clock,
    // not the blocks: if no time passes, one pass after the first block and no move, however
    // many blocks; if the render takes the time of the audio it renders (blocks of 256
    // frames at 48 kHz, 5.33 ms), a pass and a move at most every 250 ms from the last
    // pass's end: four turns of the event loop in a second of render, enough for Cancel.
    void eventPassesFollowTheWallClock_data()
    {
        QTest::addColumn<bool>("realTime");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("fewestPasses");
        QTest::addColumn<int>("mostPasses");
        QTest::addColumn<int>("mostMoves");
        QTest::newRow("no time, 3000 blocks") << false << "9" << 1 << 1 << 0;
        QTest::newRow("no time, 6000 blocks") << false << "17" << 1 << 1 << 0;
        // 16 s: passes 255.33 ms apart at the most (the interval and a block), 250 at the least.
        QTest::newRow("real time, 16 s") << true << "9" << 16000 / 256 << 1 + 16000 / 250 << 1 + 16000 / 250;
    }
    void eventPassesFollowTheWallClock()
    {
        QFETCH(bool, realTime);
        QFETCH(QString, end);
        QFETCH(int, fewestPasses);
        QFETCH(int, mostPasses);
        QFETCH(int, mostMoves);
        DialogExportAudio::wallClockMs = realTime ? &offlineClockNowMs : &stoppedClockMs;
        buildSong();
        setRange("1", end);
        int passes = 0;
        QTimer everyPass; // a zero timer fires once in every pass of the event loop
        connect(&everyPass, &QTimer::timeout, [&] {
            if (window->audioExportRunning())
                ++passes;
        });
        everyPass.start(0);
        int moves = 0;
        connect(field<QProgressBar>(*dialog, "progressBar"), &QProgressBar::valueChanged, [&] {
            if (window->audioExportRunning())
                ++moves;
        });
        QCOMPARE(exportTo(filePath("paced.wav")), QStringList());
        everyPass.stop();
        QVERIFY(dialog->lastExportComplete);
        QVERIFY2(passes >= fewestPasses && passes <= mostPasses, qPrintable(QString::number(passes)));
        QVERIFY2(moves <= mostMoves, qPrintable(QString::number(moves)));
        QCOMPARE(field<QProgressBar>(*dialog, "progressBar")->value(), 100);
    }

    // Close during the render only hides the dialog: the export goes on and writes its file.
    void closeLetsTheExportEnd()
    {
        buildSong();
        setRange("1", "3");
        duringTheExport([this] { field<QPushButton>(*dialog, "pushButtonClose")->click(); });
        QCOMPARE(exportTo(filePath("closed.wav")), QStringList());
        QVERIFY(!dialog->isVisible());
        QVERIFY(QFile::exists(filePath("closed.wav")));
    }

    // What GUI events could do under the render is refused while it runs: opening or
    // making a song, deleting a chain, restarting the driver, closing the window.
    void theSongAndDriverStayWhileExporting()
    {
        buildSong();
        window->attachMissingStrips(window->songChains);
        QVERIFY(keys->chainWidget);
        QVERIFY(window->saveSong(filePath("other.xml"), true, false, false));
        setRange("1", "9");
        bool checked = false;
        duringTheExport([&] {
            QVERIFY(window->audioExportRunning());
            QVERIFY(!window->openSong(filePath("other.xml"), false, false));
            QVERIFY(!window->newSong(true));
            window->closeChainWindow(keys, true, true);
            window->restartAsioDriver();
            QVERIFY(!window->close());
            QVERIFY(window->isVisible());
            checked = true;
        });
        window->show();
        QCOMPARE(exportTo(filePath("guarded.wav")), QStringList{"An audio export is running: cancel it or let it end first."});
        QVERIFY(checked);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(window->songChains.size(), size_t(1));
        QCOMPARE(window->songChains.front(), keys);
        QVERIFY(dialog->lastExportComplete);
        QVERIFY(QFile::exists(filePath("guarded.wav")));
        QVERIFY(!window->audioExportRunning());
        window->hide();
    }

    // A termination signal during the render interrupts the export (nothing is written),
    // and the window closes once the render has ended.
    void aCloseWithoutQuestionsEndsTheExportFirst()
    {
        buildSong();
        setRange("1", "200");
        window->show();
        duringTheExport([this] { window->closeWithoutQuestions(); });
        QCOMPARE(exportTo(filePath("signalled.wav")), QStringList());
        QCOMPARE(status(), QString("Export Interrupted"));
        QVERIFY(!QFile::exists(filePath("signalled.wav")));
        QVERIFY(window->isVisible()); // not under the render's last steps
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), slowMachineTimeoutMs);
        QVERIFY(window->songChains.empty());
    }

    // A reset the driver asks for during the render interrupts the export; the reset is
    // served once the render has ended (the driver stopped, as after any reset).
    void aDriverResetDuringTheRenderIsServedAfterIt()
    {
        buildSong();
        setRange("1", "200");
        duringTheExport([this] {
            driverResetPending = true;
            window->handleDriverReset();
            QVERIFY(driverResetPending.load()); // not yet: the render still runs
        });
        QCOMPARE(exportTo(filePath("reset.wav")), QStringList());
        QCOMPARE(status(), QString("Export Interrupted"));
        QVERIFY(!QFile::exists(filePath("reset.wav")));
        QVERIFY(!driverResetPending.load());
        QVERIFY(!window->asioDeviceManager.isDriverLoaded());
        QVERIFY(!window->asioDeviceManager.offlineMode);
    }

    // A file that cannot be written is told, not reported saved.
    void aFailedWriteWarns()
    {
        buildSong();
        setRange("1", "2");
        const QString path = filePath("missing folder/song.wav");
        const QStringList warnings = exportTo(path);
        QCOMPARE(warnings, QStringList{"The exported audio could not be written to " + path});
        QCOMPARE(status(), QString("Not saved"));
        QVERIFY(!dialog->lastExportComplete);
        QVERIFY(!showFolderEnabled());
    }

    // A driver that does not start again is told.
    void aDriverThatDoesNotRestartWarns()
    {
        buildSong();
        setRange("1", "2");
        restartAnswer = ASE_HWMalfunction;
        QCOMPARE(exportTo(filePath("restart.wav")),
                 QStringList{"The audio driver did not start again after the export. Restart it with the Reset ASIO "
                             "button."});
        QVERIFY(QFile::exists(filePath("restart.wav")));
    }

    // A cancelled file chooser changes nothing.
    void aCancelledChooserExportsNothing()
    {
        buildSong();
        QCOMPARE(exportTo(QString()), QStringList());
        QCOMPARE(status(), QString());
        QVERIFY(engineRuns());
    }
};

CADENZIO_TEST_MAIN(TestDialogExportAudio)
#include "tst_dialogexportaudio.moc"
