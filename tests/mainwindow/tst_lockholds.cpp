// What the GUI side's heavy paths do to the engine while the big song of the looper view's
// benchmark plays at 64 frames a block: every one builds its buffers, lists and copies
// aside and only exchanges them under the lock, so no hold comes near half a block (the
// engine's wait before it plays a block as silence), whatever the song's size, and the
// engine loses no block over the work and the timer ticks after it. A LockHoldProbe on the
// GUI thread measures the holds, discounting the time the machine took the thread away;
// the engine counts the blocks it lost. Each path runs once: no best of several attempts.
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/snapshotfiles.h"
#include "model/song.h"
#include "model/track.h"
#include "model/undoaction.h"
#include "model/undolist.h"
#include "widgets/dialoginsertchainfromsong.h"

#include "engine/enginetestwindow.h"
#include "livesong.h"
#include "messageboxes.h"
#include "testmain.h"

#include <QCheckBox>
#include <QDir>
#include <QTreeWidget>

#include <cmath>
#include <memory>

namespace {

// 30 bars at 120 BPM in 4/4: a minute.
constexpr double minuteBars = 30.0;
constexpr int32_t minuteFrames = 30 * 96000;

QString chosenSnapshotFolder;
QString chooseSnapshotFolder(QWidget*, const QString&, const QString&)
{
    return chosenSnapshotFolder;
}

// Whether every sample of the loop is the tone writeToneFile wrote at the engine's rate.
bool holdsTone(const Loop* loop, float pitch, int32_t frames)
{
    if (!isStereoBuffer(loop->bufs) || loop->bufs.numSamples < frames)
        return false;
    for (int32_t i = 0; i < frames; ++i) {
        const float expected = 0.25f * std::sin(float(i) * pitch);
        if (std::fabs(loop->bufs.channels[0][i] - expected) > 1e-6f || loop->bufs.channels[1][i] != loop->bufs.channels[0][i])
            return false;
    }
    return true;
}

} // namespace

class TestLockHolds : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LiveSong> live;
    WindowTarno2* w = nullptr;
    FxChain* takes = nullptr;
    std::vector<Loop*> minuteLoops;

    QString songPath() const { return live->path("Songs/Live.xml"); }
    QString songFolder(const QString& below) const { return live->path("Songs/Live/" + below); }

    // Four loops of a minute each on a chain of their own, after the big song; the song
    // saved and playing.
    void addMinuteLoopsAndPlay()
    {
        takes = live->addChain("Takes");
        for (int i = 0; i < 4; ++i) {
            const double start = 1.0 + minuteBars * i;
            minuteLoops.push_back(
                live->addToneLoop(takes, QStringLiteral("Take %1").arg(i + 1), start, start + minuteBars, 0.01f * (i + 1)));
        }
        QVERIFY(w->saveSong(songPath(), true, true, false));
        QVERIFY(live->play());
    }

private Q_SLOTS:
    void initTestCase() { withoutJackServer(); }

    void init()
    {
        live = std::make_unique<LiveSong>();
        w = live->window.get();
        QVERIFY(live->driverRuns);
        QDir(live->folder.path()).mkpath("Songs");
        minuteLoops.clear();
        chosenSnapshotFolder.clear();
        WindowTarno2::snapshotFolderChooser = &chooseSnapshotFolder;
        takeMessageBoxes();
    }

    void cleanup()
    {
        live.reset();
        takeMessageBoxes();
    }

    // The tape of a long take grows by a minute and more: the grown buffer and its peak
    // caches are made aside; under the lock only the samples written since are copied.
    void growingALongMasterTape()
    {
        FxChain* tapeChain = live->addChain(FxChain::masterTapeName);
        {
            QMutexLocker locker(&engineMutex);
            tapeChain->chainType = FxChain::Kind::masterTapeChain;
            w->masterTapeContinuousRecording = true;
        }
        QVERIFY(live->play());
        QTRY_VERIFY(w->masterTapeLoop && w->masterTapeLoop->bufs.numSamples > 0);
        Loop* tape = w->masterTapeLoop;
        // Eight minutes taken already: the tape is that long, the position near its end.
        tape->setStartEnd(1.0, 1.0 + 8 * 2 * minuteBars, {.resize = true, .lockEngine = true});
        int32_t before = 0;
        const MeasuredRun run = measureRun(*live, [&] {
            {
                QMutexLocker locker(&engineMutex);
                w->masterTapePosition = tape->bufs.numSamples - 48000;
            }
            before = tape->bufs.numSamples;
            w->prepareMasterTapeRoom();
        });
        QVERIFY(tape->bufs.numSamples >= before + 60 * 48000);
        QVERIFY2(run.withinLimit(), qPrintable(run.describe()));
    }

    // Save Best Take writes the loops' files and makes every record loop's best-take copy
    // again, reading the files it wrote.
    void savingTheBestTake()
    {
        addMinuteLoopsAndPlay();
        const MeasuredRun run = measureRun(*live, [&] {
            SongAnswers::buttons = {QMessageBox::Yes}; // overwrite the one saved before
            w->saveSnapshot({.best = true});
        });
        QVERIFY(minuteLoops.back()->bestTake);
        QCOMPARE(minuteLoops.back()->bestTake->bufs.numSamples, minuteFrames);
        QVERIFY2(run.withinLimit(), qPrintable(run.describe()));
    }

    // Loading a snapshot reads every loop's files; a take recorded at 44.1 kHz is resampled.
    // The best take loads the same way.
    void loadingASnapshot_data()
    {
        QTest::addColumn<bool>("best");
        QTest::newRow("snapshot") << false;
        QTest::newRow("best take") << true;
    }
    void loadingASnapshot()
    {
        QFETCH(bool, best);
        addMinuteLoopsAndPlay();
        const QString name = best ? bestTakeSnapshotName : QStringLiteral("SS1");
        w->saveSnapshot({.best = best, .snapshotName = name});
        const Loop* resampled = minuteLoops.front();
        QVERIFY(writeToneFile(songFolder(name + "/" + resampled->loopID + ".wav"), 44100, 60.0, 0.02f));
        QVERIFY(writeToneFile(songFolder(name + "/" + minuteLoops[1]->loopID + ".wav"), 48000, 60.0, 0.03f));
        chosenSnapshotFolder = songFolder(name);
        const MeasuredRun run = measureRun(*live, [&] { best ? w->loadBestTakeSnapshot() : w->loadSnapshot(false); });
        QCOMPARE(resampled->bufs.numSamples, minuteFrames);
        QVERIFY(holdsTone(minuteLoops[1], 0.03f, minuteFrames));
        QVERIFY2(run.withinLimit(), qPrintable(run.describe()));
    }

    // A WAV file dropped on a loop replaces its audio, its bounds following the file.
    void loadingAWavFileIntoALoop()
    {
        addMinuteLoopsAndPlay();
        const QString path = live->path("Dropped.wav");
        QVERIFY(writeToneFile(path, 44100, 45.0, 0.05f));
        Loop* loop = minuteLoops.back();
        bool loaded = false;
        const MeasuredRun run = measureRun(*live, [&] { loaded = loop->loadWavFile(path, true); });
        QVERIFY(loaded);
        QCOMPARE(loop->loopEnd, loop->loopStart + 22.5);
        QCOMPARE(loop->bufs.numSamples, 45 * 48000);
        QVERIFY2(run.withinLimit(), qPrintable(run.describe()));
    }

    // Clearing every loop's data gives each loop a silent buffer made aside.
    void clearingAllLoops()
    {
        addMinuteLoopsAndPlay();
        const MeasuredRun run = measureRun(*live, [&] { w->clearAllLoopsData(); });
        for (const Loop* loop : minuteLoops) {
            QVERIFY(!loop->hasAudio);
            QCOMPARE(loop->bufs.channels[0][minuteFrames / 2], 0.0f);
        }
        QVERIFY2(run.withinLimit(), qPrintable(run.describe()));
    }

    // Chains with plug-ins previewed from another song, then replaced by others: the
    // strips are refreshed and the plug-ins of the previews left deleted outside the lock.
    void previewingChainsFromAnotherSong()
    {
        QStringList names;
        for (int i = 0; i < 6; ++i) {
            FxChain* chain = live->addChain(QStringLiteral("Fx %1").arg(i + 1));
            for (int p = 0; p < 4; ++p)
                QVERIFY(chain->addPlugin("Test Gain", false, true));
            names << chain->Name;
        }
        QVERIFY(w->saveSong(live->path("Songs/Other.xml"), false, false, false));
        QVERIFY(live->play());
        DialogInsertChainFromSong dialog(w, w->dataFolder + "/Songs", QDir(w->dataFolder));
        dialog.selectSong("Other.xml");
        auto* tree = dialog.findChild<QTreeWidget*>("treeWidgetChains");
        dialog.findChild<QCheckBox*>("checkBoxLivePreview")->setChecked(true);
        const auto select = [&](const QStringList& chosen) {
            tree->clearSelection();
            for (const QString& name : chosen)
                tree->findItems(name, Qt::MatchExactly).first()->setSelected(true);
        };
        select(names.mid(0, 3));
        const size_t withPreviews = w->songChains.size();
        const MeasuredRun run = measureRun(*live, [&] {
            select(names.mid(3, 3));
            select(names.mid(0, 3));
        });
        QCOMPARE(w->songChains.size(), withPreviews);
        QVERIFY2(run.withinLimit(), qPrintable(run.describe()));
    }

    // What walks the whole song, with the big song playing and 20 000 markers more: undo
    // and redo of an added or deleted loop or marker, a stop (the spare events refilled
    // after it), recording from the start (every loop's held notes let go, every marker
    // rearmed) and a change of tempo.
    void songWideStepsHoldBriefly_data()
    {
        QTest::addColumn<QString>("step");
        for (const char* step : {"undo an added loop", "redo an added loop", "undo a deleted loop", "redo a deleted loop",
                                 "undo an added marker", "redo an added marker", "undo a deleted marker",
                                 "redo a deleted marker", "stop", "record from the start", "tempo"})
            QTest::newRow(step) << QString(step);
    }
    void songWideStepsHoldBriefly()
    {
        QFETCH(QString, step);
        Song& song = w->songInfo;
        std::vector<EventMarker*> sections;
        for (int k = 0; k < 20000; ++k)
            sections.push_back(
                new EventMarker(&song, QStringLiteral("S%1").arg(k), EventMarker::sectionMarker, 1000.0 + k * 0.01));
        song.appendMarkers(sections);
        QVERIFY(live->play());
        Track* track = w->songChains.front()->track;
        UndoList& undo = song.undoList;
        const bool redo = step.startsWith("redo");
        if (step.endsWith("added loop")) {
            Loop* loop = track->addLoop("Added", "added", 900.0, 902.0, Loop::recordLoop,
                                        {.sort = true, .lockEngine = true, .placeRow = true});
            undo.pushLoopAction(UndoAction::addLoop, loop, QString(), 1000.0);
        } else if (step.endsWith("deleted loop")) {
            track->removeLoopWithUndo(track->loops.back(), true);
        } else if (step.endsWith("added marker")) {
            QVERIFY(w->addMarkerWithUndo("Added", EventMarker::sectionMarker, 900.0, {}));
        } else if (step.endsWith("deleted marker")) {
            EventMarker* doomed = sections[10000];
            undo.pushMarkerAction(UndoAction::deleteMarker, doomed, 0.0);
            song.removeMarker(doomed, true);
        } else if (step == "record from the start") {
            w->stopTransportAndWait();
            w->setTick(0.0, true);
        }
        if (redo)
            undo.undo({.refreshView = true});
        const int loopsBefore = int(track->loops.size());
        const int markersBefore = int(song.markers.size());
        const MeasuredRun run = measureRun(*live, [&] {
            if (redo)
                undo.redo({.refreshView = true});
            else if (step.startsWith("undo"))
                undo.undo({.refreshView = true});
            else if (step == "stop")
                w->stopTransportAndWait();
            else if (step == "record from the start")
                QVERIFY(w->startTransport(true));
            else
                song.setTempo(131.0);
        });
        const int change = (step.startsWith("undo") == step.contains("added")) ? -1 : 1;
        if (step.endsWith("loop"))
            QCOMPARE(int(track->loops.size()) - loopsBefore, change);
        else if (step.endsWith("marker"))
            QCOMPARE(int(song.markers.size()) - markersBefore, change);
        QVERIFY2(run.withinLimit(), qPrintable(run.describe()));
    }

    // The end of a free-tempo first recording: the song takes the tempo the recording gives
    // and an audio-locked loop of a minute is stretched to it aside.
    void endingAFreeTempoRecording()
    {
        FxChain* voice = live->addChain("Voice");
        Loop* first = voice->track->addLoop("First", "first", 1.0, 3.0, Loop::recordLoop,
                                            {.sort = true, .lockEngine = true, .placeRow = true});
        Loop* locked = live->addToneLoop(live->addChain("Locked"), "Locked", 1.0, 1.0 + minuteBars, 0.01f);
        {
            QMutexLocker locker(&engineMutex);
            locked->setLockedState(Loop::audioLocked, {.alsoSaved = true});
            w->songInfo.computeTempoFromFirstRecordLoop = true;
            w->songInfo.nbMetronomeTickBeforeStartRecording = 0;
        }
        w->startTransport(true); // arms
        w->startTransport(true); // records
        QVERIFY(live->runBlocks(400));
        QVERIFY(w->songInfo.recording && w->songInfo.freeTempoPending);
        const int32_t framesBefore = locked->bufs.numSamples;
        const MeasuredRun run = measureRun(*live, [&] { w->finishFreeTempoRecording(true); });
        QVERIFY(!w->songInfo.freeTempoPending);
        QVERIFY(w->songInfo.tempo > 80.0);
        QVERIFY(locked->bufs.numSamples < framesBefore); // stretched to the faster tempo
        QVERIFY(first);
        QVERIFY2(run.withinLimit(), qPrintable(run.describe()));
    }
};

CADENZIO_TEST_MAIN(TestLockHolds)
#include "tst_lockholds.moc"
