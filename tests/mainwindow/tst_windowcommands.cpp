#include "app/myvolumeslider.h"
#include "app/numberfunctions.h"
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "mainwindow/windowtarno2form.h"
#include "app/midistatus.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/midievent.h"
#include "model/modelfixture.h"
#include "model/track.h"

#include "briefhold.h"
#include "nulldriverwindow.h"
#include "testmain.h"

#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

// The window's volume, metronome, jam and chain commands, on a window with the "Null"
// driver (the engine runs on its timer thread).
class TestWindowCommands : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<WindowTarno2> window;
    MyVolumeSlider* mainSlider = nullptr;
    MyVolumeSlider* metronomeSlider = nullptr;
    QPushButton* muteButton = nullptr;

    Song& song() { return window->songInfo; }

    Loop* addLoop(FxChain* chain, const QString& name, double start, double end, int type)
    {
        return chain->track->addLoop(name, QString::fromStdString(makeUniqueId()), start, end, type,
                                     {.sort = true, .lockEngine = true});
    }

    // A loop made aside and filled there, then put into the chain's track in one short
    // hold, as the program adds the loops it has filled.
    template <typename Fill>
    Loop* addFilledLoop(FxChain* chain, const QString& name, double start, double end, int type, Fill&& fill)
    {
        Loop* loop =
            type == Loop::automationLoop ? new AutomationLoop(&song(), chain->track) : new Loop(&song(), chain->track);
        loop->loopType = type;
        loop->loopName = name;
        loop->loopID = QString::fromStdString(makeUniqueId());
        loop->setStartEnd(start, end, {.resize = true, .lockEngine = true});
        fill(loop);
        chain->track->insertLoop(loop, {.sort = true, .lockEngine = true});
        return loop;
    }

    static void fillWithRamp(Loop* loop)
    {
        for (int32_t i = 0; i < loop->bufs.numSamples; ++i) {
            loop->bufs.channels[0][i] = float(i);
            loop->bufs.channels[1][i] = -float(i);
        }
        loop->hasAudio = true;
    }

    static std::vector<float> leftChannel(const Loop* loop)
    {
        return {loop->bufs.channels[0], loop->bufs.channels[0] + loop->bufs.numSamples};
    }

private Q_SLOTS:
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        window = makeNullDriverWindow(folder->path());
        QVERIFY(window);
        // The transport bar's controls, as the form names them.
        mainSlider = new MyVolumeSlider(window.get());
        mainSlider->setObjectName("mainVolumeSlider");
        mainSlider->setRange(0, 100);
        metronomeSlider = new MyVolumeSlider(window.get());
        metronomeSlider->setObjectName("metronomeVolumeSlider");
        muteButton = new QPushButton(window.get());
        muteButton->setObjectName("metronomeMuteButton");
        muteButton->setCheckable(true);
    }

    void cleanup()
    {
        window.reset();
        folder.reset();
    }

    // The song takes the gain exactly, the label what the slider shows.
    void theMainVolumeIsTheSongsGainExactly()
    {
        window->setMainVolume(0.5);
        QCOMPARE(song().mainVolume, 0.5);
        QLabel expected;
        setDbLabel(&expected, mainSlider->gain());
        QCOMPARE(window->ui->labelMainVolume->text(), expected.text());
        window->setMainVolume(1.0);
        QCOMPARE(song().mainVolume, 1.0);
        QCOMPARE(window->ui->labelMainVolume->text(), QString("0.0 dB"));
    }

    // Automation sets the song's gain on the engine side; the slider follows on the timer.
    void theSliderFollowsAutomatedGain()
    {
        {
            const QMutexLocker locker(&engineMutex);
            song().mainVolume = 0.25;
        }
        QCOMPARE(mainSlider->gain(), 1.0f);
        window->followMainVolume();
        QCOMPARE(mainSlider->gain(), 0.25f);
        QCOMPARE(song().mainVolume, 0.25);
    }

    void theSoftMuteRemembersTheLevel()
    {
        window->setMetronomeAllSongsVolume(0.8f, true);
        window->toggleMuteMetronome();
        QCOMPARE(window->metronomeAllSongsVolume, 0.0f);
        QCOMPARE(window->metronomeAllSongsVolumeBeforeMute, 0.8f);
        QVERIFY(muteButton->isChecked());
        window->toggleMuteMetronome();
        QCOMPARE(window->metronomeAllSongsVolume, 0.8f);
        QVERIFY(!muteButton->isChecked());
    }

    // A drag to 0 is no mute: toggling restores the level of the last mute.
    void aDragToZeroThenUnmuteRestoresTheLastMute()
    {
        window->metronomeAllSongsVolumeBeforeMute = 1.0f;
        metronomeSlider->setGain(0.0f);
        window->on_metronomeVolumeSlider_sliderMoved(0);
        QCOMPARE(window->metronomeAllSongsVolume, 0.0f);
        window->toggleMuteMetronome();
        QCOMPARE(window->metronomeAllSongsVolume, 1.0f);
    }

    // Stopped, the metronome chains take the factor at once.
    void theMetronomeFactorReachesTheChainsWhenStopped()
    {
        FxChain* chain = window->metronomePlayChain;
        QVERIFY(chain);
        metronomeSlider->setGain(0.5f);
        window->on_metronomeVolumeSlider_sliderMoved(0);
        QCOMPARE(chain->volumeSmoothed[0], chain->Volume * 0.5f);
        QCOMPARE(chain->volumeSmoothed[1], chain->Volume * 0.5f);
    }

    // The panic button starts the note-offs from the top note, a click while they run
    // starts them again, and the running blocks take them down to the end.
    void thePanicButtonStartsFromTheTopNote()
    {
        const auto counter = [this] {
            const QMutexLocker locker(&engineMutex); // the blocks count it down
            return song().midiPanicCounter;
        };
        {
            const QMutexLocker locker(&engineMutex); // no block runs between click and check
            QCOMPARE(song().midiPanicCounter, -1);
            window->on_midiPanicButton_clicked();
            QCOMPARE(song().midiPanicCounter, 127);
        }
        QTRY_VERIFY(counter() < 100);
        {
            const QMutexLocker locker(&engineMutex);
            window->on_midiPanicButton_clicked();
            QCOMPARE(song().midiPanicCounter, 127);
        }
        QTRY_COMPARE(counter(), -2);
    }

    void alwaysOnFollowsTheRecordFlag_data()
    {
        QTest::addColumn<bool>("record");
        QTest::addColumn<bool>("play");
        QTest::addColumn<bool>("after");
        QTest::newRow("record on, play off") << true << false << false;
        QTest::newRow("record off, play on") << false << true << true;
        QTest::newRow("both off") << false << false << true;
    }

    void alwaysOnFollowsTheRecordFlag()
    {
        QFETCH(bool, record);
        QFETCH(bool, play);
        QFETCH(bool, after);
        song().recordMetronomeAlwaysOn = record;
        song().playMetronomeAlwaysOn = play;
        window->toggleAlwaysOnMetronome();
        QCOMPARE(song().recordMetronomeAlwaysOn, after);
        QCOMPARE(song().playMetronomeAlwaysOn, after);
    }

    void jamTrackNumbersCountWithinTheBank_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("index");
        QTest::newRow("within bank 2") << 3 << 19;
        QTest::newRow("absolute") << 12 << 12;
        QTest::newRow("selection stays") << -1 << -1;
    }

    void jamTrackNumbersCountWithinTheBank()
    {
        QFETCH(int, number);
        QFETCH(int, index);
        window->nbOfTrackInBank = 8;
        window->currentTrackBank = 2;
        QCOMPARE(window->jamTrackIndex(number), index);
    }

    // A duplicate sits right after its source, with copies of the loops under new ids,
    // its play loops playing the copied record loops, each copy undoable.
    void aDuplicatedTrackCopiesItsLoops()
    {
        FxChain* source = window->addChain("Keys");
        FxChain* last = window->addChain("Bass");
        QVERIFY(source && last);
        Loop* record = addLoop(source, "Verse", 1.0, 2.0, Loop::recordLoop);
        Loop* play = addLoop(source, "Verse", 3.0, 4.0, Loop::playLoop);
        play->setRecordLink(record);
        {
            const QMutexLocker locker(&engineMutex); // the engine reads it
            source->Volume = 0.5f;
        }
        const int undoBefore = song().undoList.size();
        FxChain* copy = window->duplicateTrack(source);
        QVERIFY(copy);
        const size_t at = size_t(std::find(window->songChains.begin(), window->songChains.end(), source)
                                 - window->songChains.begin());
        QCOMPARE(window->songChains[at + 1], copy);
        QCOMPARE(window->songChains.back(), last);
        QCOMPARE(copy->Name, QString("Keys 2")); // named apart from its source in the rack
        QCOMPARE(copy->Volume, 0.5f);
        QCOMPARE(copy->track->loops.size(), size_t(2));
        Loop* copiedRecord = copy->track->loops[0];
        Loop* copiedPlay = copy->track->loops[1];
        QVERIFY(copiedRecord->loopID != record->loopID && copiedPlay->loopID != play->loopID);
        QCOMPARE(copiedPlay->recordLink, copiedRecord);
        QCOMPARE(song().undoList.size(), undoBefore + 2);
        QVERIFY(song().modified);
    }

    // A track of long loops is copied aside: the duplicate's audio, notes and curve points
    // join the song in short holds of engineMutex, and each copy holds its source's content.
    void aLongTrackIsDuplicatedInShortHolds()
    {
        FxChain* source = window->addChain("Keys");
        QVERIFY(source);
        Loop* record = addFilledLoop(source, "Verse", 1.0, 31.0, Loop::recordLoop, [](Loop* loop) {
            fillWithRamp(loop);
            ModelFixture::addShortNotes(loop, 5000);
        });
        Loop* play = addFilledLoop(source, "Verse", 31.0, 61.0, Loop::playLoop,
                                   [&](Loop* loop) { loop->setRecordLink(record); });
        AutomationCurve* curve = nullptr;
        addFilledLoop(source, "Volume", 1.0, 31.0, Loop::automationLoop, [&](Loop* loop) {
            const AutomationTarget volume = ModelFixture::chainTarget(source->Name, AutomationTarget::volume);
            curve = static_cast<AutomationLoop*>(loop)->addCurve("Volume", volume);
            for (int i = 0; curve && i < 20000; ++i)
                curve->setPoint(i / 20000.0, (i % 100) / 100.0);
        });
        QVERIFY(curve && play->recordLink == record);
        FxChain* copy = nullptr;
        {
            const LockHoldProbe probe(engineMutex);
            copy = window->duplicateTrack(source);
            QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        }
        QVERIFY(copy);
        QCOMPARE(copy->track->loops.size(), size_t(3));
        const Loop* copiedRecord = copy->track->loops[0];
        QCOMPARE(leftChannel(copiedRecord), leftChannel(record));
        QCOMPARE(copiedRecord->midiEvents.size(), record->midiEvents.size());
        QCOMPARE(copiedRecord->midiEvents.back()->bar, record->midiEvents.back()->bar);
        QCOMPARE(copy->track->loops[2]->recordLink, copiedRecord);
        const auto* copiedAutomation = dynamic_cast<const AutomationLoop*>(copy->track->loops[1]);
        QVERIFY(copiedAutomation && copiedAutomation->curves.size() == 1);
        QCOMPARE(copiedAutomation->curves[0]->points().size(), curve->points().size());
        QCOMPARE(copiedAutomation->curves[0]->points().back().y, curve->points().back().y);
    }

    // Releasing the last solo gives every chain back the activity it had before.
    void soloAndUnsoloRestoreTheActivity()
    {
        FxChain* a = window->addChain("A");
        FxChain* b = window->addChain("B");
        FxChain* c = window->addChain("C");
        c->setActive(false, false);
        a->notSolo = false;
        window->applySolo(true);
        QVERIFY(a->isActive() && !b->isActive() && !c->isActive());
        a->notSolo = true;
        window->applySolo(true);
        QVERIFY(a->isActive() && b->isActive() && !c->isActive());
    }

    void monitoringModesSetTheLiveRacks()
    {
        window->monitorPersistentChainsOnly();
        QVERIFY(!window->songChainsActive && window->persistentChainsActive);
        window->monitorBothSongAndPersistentChains();
        QVERIFY(window->songChainsActive && window->persistentChainsActive);
        window->monitorSongChainsOnly();
        QVERIFY(window->songChainsActive && !window->persistentChainsActive && !window->persistentChainsUntilPlay);
    }
};

CADENZIO_TEST_MAIN(TestWindowCommands)
#include "tst_windowcommands.moc"
