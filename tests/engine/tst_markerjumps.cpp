#include "engine/fxchain.h"
#include "engine/markerlookahead.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/loopscripts.h"
#include "model/song.h"
#include "model/track.h"
#include "script/myscript.h"
#include "script/myscriptengine.h"

#include "allocationcounter.h"
#include "briefhold.h"
#include "enginegraphfixture.h"
#include "exacttiming.h"
#include "testmain.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The test signal of song sample g: every sample its own exact value.
float signal(int64_t g)
{
    return std::ldexp(float(g), -16);
}

// What changes a marker between two looks ahead.
enum class Edit { none, moveBehind, insert, switchOnInPlace };

// The first sample of a 1-based bar.
constexpr int64_t barSample(int b)
{
    return int64_t(b - 1) * bar;
}

} // namespace

// Markers in the engine block: stops and pauses at their sample, gotos that split the
// block and land with the samples after the marker counted from the destination, the
// look-ahead that follows chained gotos, temporary markers, and jam mode's start at a Jam
// marker.
class TestMarkerJumps : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestContext> context;
    std::unique_ptr<TestDriver> driver;
    FxChain* chain = nullptr;
    QTemporaryDir scripts;

    Song& song() { return context->songInfo; }

    Loop* addLoop(const QString& name, double start, double end, int type, FxChain* on = nullptr)
    {
        return (on ? on : chain)->track->addLoop(name, name, start, end, type, {.sort = true, .lockEngine = true});
    }

    EventMarker* addMarker(const QString& name, int type, double at, double destination = 1.0)
    {
        QMutexLocker locker(&engineMutex);
        EventMarker* marker = song().addMarker(name, type, at, false);
        marker->setDestinationBar(destination);
        return marker;
    }

    // One block with the test signal on both inputs.
    void runBlock()
    {
        const int64_t g0 = song().samplePosition;
        for (int32_t i = 0; i < frames; ++i)
            driver->input(0)[i] = driver->input(1)[i] = signal(g0 + i);
        driver->runBlock();
    }

    void startAt(int64_t sample, bool recording)
    {
        song().running = true;
        song().recording = recording;
        song().setPosition(double(sample) * song().beatsPerSample);
    }

    // The loops' scripts lie in the song's folder, which the temporary folder stands for.
    ScriptLoadOrigin loopScriptOrigin() const { return {QStringLiteral("Loop script"), scripts.path()}; }

    // A script file of one wait that lasts, for the loops' scripts.
    QString scriptFile(const QString& name)
    {
        QFile file(scripts.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write("waitDelta 1000\nprint late\n") <= 0)
            qFatal("cannot write %s", qUtf8Printable(file.fileName()));
        return file.fileName();
    }

    // Markers the tests among many never reach, around and beyond the ones they watch,
    // made in the list's order and joined in one short hold: sections every fiftieth of a
    // bar over the first 40 bars (not looked at), stops far ahead, and stops switched off
    // (kept after the active markers).
    void fillWithManyMarkers()
    {
        std::vector<EventMarker*> made;
        for (int k = 0; k < 2000; ++k)
            made.push_back(
                new EventMarker(&song(), QStringLiteral("S%1").arg(k), EventMarker::sectionMarker, 1.0 + 0.02 * k));
        for (int k = 0; k < 500; ++k)
            made.push_back(
                new EventMarker(&song(), QStringLiteral("F%1").arg(k), EventMarker::stopMarker, 600.0 + 0.1 * k));
        for (int k = 0; k < 50; ++k) {
            auto* off = new EventMarker(&song(), QStringLiteral("O%1").arg(k), EventMarker::stopMarker, 2.0 + 0.2 * k);
            off->active = false;
            made.push_back(off);
        }
        song().appendMarkers(made);
        QVERIFY(std::is_sorted(song().markers.begin(), song().markers.end(), compareMarkers));
    }

    MarkerAhead scan(double position, EventMarker** result = nullptr)
    {
        QMutexLocker locker(&engineMutex);
        MarkerAhead ahead;
        EventMarker* found = scanMarkersAhead(*context, position, ahead);
        if (result)
            *result = found;
        return ahead;
    }

private Q_SLOTS:
    void init()
    {
        context = std::make_unique<EngineTestContext>();
        driver = std::make_unique<TestDriver>(*context, 2, 2, frames, ASIOSTFloat32LSB, rate);
        song().setTempo(120.0);
        QCOMPARE(song().beatsPerSample, 1.0 / 2048.0);
        chain = addChain(*context, FxChain::Kind::standardChain, "In0", "In1", "Out0", "Out1");
        chain->Name = "Track";
    }

    void cleanup()
    {
        scriptHandOff.runWaiting();
        driver.reset();
        context.reset();
    }

    // The block that holds a stop marker's sample asks for the stop; at its end the
    // transport stands at the marker. Starting again from there does not stop at once.
    void aStopMarkerStopsAtTheEndOfItsBlock_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("stop") << int(EventMarker::stopMarker) << true;
        QTest::newRow("pause") << int(EventMarker::pauseMarker) << false;
    }

    void aStopMarkerStopsAtTheEndOfItsBlock()
    {
        QFETCH(int, type);
        QFETCH(bool, stopped);
        EventMarker* marker = addMarker("Stop", type, 5.0);
        startAt(barSample(5) - 3 * frames - 20, false);
        for (int block = 0; block < 3; ++block) {
            runBlock();
            QVERIFY(song().running);
        }
        runBlock(); // holds sample barSample(5), 20 samples in
        QVERIFY(!song().running);
        QCOMPARE(song().paused, !stopped);
        QCOMPARE(song().tick, 16.0);
        QCOMPARE(song().samplePosition, barSample(5));
        QCOMPARE(song().currentMarker, marker);
        song().paused = false;
        startAt(barSample(5), false);
        runBlock();
        QVERIFY(song().running);
        QCOMPARE(song().samplePosition, barSample(5) + frames);
        QCOMPARE(song().currentMarker, nullptr);
    }

    // A goto from bar 3 back to bar 1 at the end of a record loop: the samples before the
    // marker's sample are recorded at the end of the buffer, the marker's sample and the
    // rest of the block at its start, and the play head lands at bar 1 plus the samples
    // after the marker. The recording goes on seamlessly in the next blocks.
    void aGotoSplitsTheBlockAtItsSample()
    {
        Loop* loop = addLoop("Rec", 1.0, 3.0, Loop::recordLoop);
        addMarker("GoToOnce", EventMarker::gotoMarker, 3.0, 1.0);
        const int64_t first = barSample(3) - 3 * frames - 20;
        startAt(first, true);
        for (int block = 0; block < 3; ++block)
            runBlock();
        runBlock(); // the jump: 20 samples before the marker, 44 after
        QCOMPARE(song().samplePosition, int64_t(44));
        QCOMPARE(song().tick, 44.0 / 2048.0);
        runBlock();
        runBlock();
        for (int64_t k = first; k < barSample(3); ++k)
            QCOMPARE(loop->bufs.channels[0][k], signal(k));
        // After the jump the buffer's sample k holds the input of song sample bar 3 + k
        // while the jump's block lasts, then the input of song sample k.
        for (int64_t k = 0; k < 44; ++k)
            QCOMPARE(loop->bufs.channels[0][k], signal(barSample(3) + k));
        for (int64_t k = 44; k < 44 + 2 * frames; ++k)
            QCOMPARE(loop->bufs.channels[0][k], signal(k));
        QCOMPARE(loop->bufs.channels[0][44 + 2 * frames], 0.0f);
    }

    // After a goto the play head counts the samples after the marker from the destination's
    // first sample, so the block after the jump starts right after the last sample the
    // jump's block played, whatever the rate, the tempo and the bars: a position worked out
    // from a beat that fell a hair short of its sample played that sample twice.
    void theBlockAfterAGotoPlaysNoSampleTwice_data()
    {
        QTest::addColumn<double>("sampleRate");
        QTest::addColumn<double>("tempo");
        QTest::addColumn<double>("destination");
        for (const double sampleRate : {44100.0, 48000.0, 88200.0, 96000.0}) {
            for (const double tempo : {90.0, 120.0, 133.0}) {
                for (const double destination : {1.0, 2.0, 5.0, 7.5})
                    QTest::addRow("%g Hz, %g BPM, to bar %g", sampleRate, tempo, destination)
                        << sampleRate << tempo << destination;
            }
        }
    }
    void theBlockAfterAGotoPlaysNoSampleTwice()
    {
        QFETCH(double, sampleRate);
        QFETCH(double, tempo);
        QFETCH(double, destination);
        driver.reset();
        driver = std::make_unique<TestDriver>(*context, 2, 2, frames, ASIOSTFloat32LSB, sampleRate);
        song().setTempo(tempo);
        EventMarker* marker = addMarker("Back", EventMarker::gotoMarker, destination + 3.0, destination);
        const int64_t markerSample = marker->sampleTick();
        const int64_t destinationSample = song().beatsToSamples(song().barToBeat(destination));
        startAt(markerSample - 3 * frames - 20, false);
        int64_t jumpBlockStart = -1;
        for (int block = 0; block < 6 && jumpBlockStart < 0; ++block) {
            const int64_t blockStart = song().samplePosition;
            runBlock();
            if (song().samplePosition < blockStart)
                jumpBlockStart = blockStart;
        }
        QVERIFY(jumpBlockStart >= 0);
        const int64_t landing = destinationSample + (jumpBlockStart + frames - markerSample);
        QCOMPARE(song().samplePosition, landing);
        runBlock();
        QCOMPARE(song().samplePosition, landing + frames);
    }

    // A jump while recording hands every record loop its next state, unless the goto is
    // named "GoToOnce"; a loop that starts at the destination is cleared for its pass.
    void aJumpGivesTheLoopsTheirNextState_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("goto") << "Back" << int(Loop::Record) << true;
        QTest::newRow("GoToOnce") << "GoToOnce" << int(Loop::Idle) << false;
    }

    void aJumpGivesTheLoopsTheirNextState()
    {
        QFETCH(QString, name);
        QFETCH(int, state);
        QFETCH(bool, cleared);
        Loop* loop = addLoop("Rec", 2.0, 4.0, Loop::recordLoop);
        loop->nextCycleState = Loop::Record;
        addMarker(name, EventMarker::gotoMarker, 4.0, 2.0);
        startAt(barSample(4) - 2 * frames - 20, true);
        for (int block = 0; block < 3; ++block)
            runBlock();
        QCOMPARE(song().samplePosition, barSample(2) + 44);
        QCOMPARE(loop->cycleState, state);
        // The input recorded at the end of the pass stays only when the loop is cleared
        // (silenced from the next block on, ahead of the recording).
        for (int block = 0; block < 2; ++block)
            runBlock();
        QCOMPARE(loop->bufs.channels[0][2 * bar - 1] == 0.0f, cleared);
        // What the jump's block recorded after the goto, at the loop's start, stays in
        // both cases: the next pass has begun with it.
        for (int64_t k = 0; k < 44; ++k)
            QCOMPARE(loop->bufs.channels[0][k], signal(barSample(4) + k));
        QVERIFY(loop->hasAudio);
    }

    // A jump back to the start of a long recording loop does not zero the loop in its
    // block: the rest of the old pass is silenced a slice per block from the next block
    // on, always ahead of what the new pass records, which stays whole.
    void aJumpBackSilencesTheLoopAheadOfTheRecording()
    {
        Loop* loop = addLoop("Long", 1.0, 17.0, Loop::recordLoop);
        loop->nextCycleState = Loop::Record;
        addMarker("Back", EventMarker::gotoMarker, 17.0, 1.0);
        {
            QMutexLocker locker(&engineMutex);
            for (int c = 0; c < 2; ++c)
                std::fill_n(loop->bufs.channels[c], loop->bufs.numSamples, 1.0f); // the old pass
            loop->hasAudio = true;
        }
        startAt(barSample(17) - 2 * frames - 20, true);
        for (int block = 0; block < 3; ++block)
            runBlock();
        QCOMPARE(song().samplePosition, int64_t(44));
        const int32_t last = loop->bufs.numSamples - 1;
        QCOMPARE(loop->bufs.channels[0][last / 2], 1.0f); // left for the next blocks
        constexpr int blocks = 20;
        for (int block = 0; block < blocks; ++block)
            runBlock();
        const int64_t recorded = 44 + blocks * frames;
        for (int64_t k = 0; k < 44; ++k)
            QCOMPARE(loop->bufs.channels[0][k], signal(barSample(17) + k));
        for (int64_t k = 44; k < recorded; ++k)
            QCOMPARE(loop->bufs.channels[0][k], signal(k));
        for (int64_t k = recorded; k <= last; ++k) {
            if (loop->bufs.channels[0][k] != 0.0f || loop->bufs.channels[1][k] != 0.0f)
                QFAIL(qPrintable(QStringLiteral("sample %1 of the old pass is still there").arg(k)));
        }
        QVERIFY(loop->hasAudio);
    }

    // The MIDI clock starts with the first block that plays (from the song's start or
    // not), and follows the play head to where a jump lands.
    void theMidiClockStartsAndFollowsJumps()
    {
        addMarker("Back", EventMarker::gotoMarker, 3.0, 1.0);
        startAt(barSample(3) - frames - 20, false);
        context->midiClockStartRequested = true;
        runBlock();
        QCOMPARE(context->midiClockStarts, 1);
        QVERIFY(!context->midiClockStartedFromSongStart);
        QCOMPARE(context->midiClockRepositions, 0);
        runBlock(); // the jump
        runBlock();
        QCOMPARE(context->midiClockStarts, 1);
        QCOMPARE(context->midiClockRepositions, 1);
        QCOMPARE(context->midiClockBeat, 44.0 / 2048.0);
        context->midiClockStartRequested = true;
        startAt(0, false);
        runBlock();
        QCOMPARE(context->midiClockStarts, 2);
        QVERIFY(context->midiClockStartedFromSongStart);
    }

    // A goto onto its own bar does not jump.
    void aGotoOntoItselfDoesNotJump()
    {
        EventMarker* marker = addMarker("Here", EventMarker::gotoMarker, 3.0, 3.0);
        startAt(barSample(3) - 2 * frames, false);
        for (int block = 0; block < 4; ++block)
            runBlock();
        QCOMPARE(song().samplePosition, barSample(3) + 2 * frames);
        QVERIFY(marker->armed || marker->beat < song().tick);
    }

    // A temporary goto fires once and leaves the song in the same block.
    void aTemporaryGotoLeavesTheSongWhenItFires()
    {
        EventMarker* marker = addMarker("_TemporaryMarker_", EventMarker::temporaryGotoMarker, 3.0, 2.0);
        marker->deleteAfterUse = true;
        const QString id = marker->id;
        startAt(barSample(3) - 2 * frames - 20, false);
        runBlock();
        runBlock();
        QVERIFY(song().findMarkerById(id));
        runBlock();
        QCOMPARE(song().samplePosition, barSample(2) + 44);
        QCOMPARE(song().findMarkerById(id), nullptr);
        QCOMPARE(context->engineFaults.missingTemporaryMarkers.load(), 0u);
    }

    // The look-ahead follows a goto to its destination and there finds a stop marker: the
    // result is the stop marker, the goto's bar and sample, and the stop's bar as target.
    void theLookAheadFollowsAGotoToAStop()
    {
        EventMarker* jump = addMarker("Jump", EventMarker::gotoMarker, 9.0, 5.0);
        EventMarker* stop = addMarker("Stop", EventMarker::stopMarker, 5.0);
        EventMarker* found = nullptr;
        const MarkerAhead ahead = scan(32.0 - 0.25, &found);
        QCOMPARE(found, stop);
        QCOMPARE(ahead.markerBar, 9.0);
        QCOMPARE(ahead.targetBar, 5.0);
        QCOMPARE(ahead.markerSample, int32_t(barSample(9)));
        QVERIFY(jump->armed);
        QVERIFY(stop->armed);
        // Armed, the goto does not act again on the next call.
        QCOMPARE(scan(32.0 - 0.25).targetBar, 0.0);
    }

    // Gotos chained each onto the next are followed in one call, but no deeper than 20:
    // the 22nd goto is never reached and stays unarmed.
    void theLookAheadFollowsChainedGotosTwentyDeep()
    {
        std::vector<EventMarker*> gotos;
        for (int k = 0; k < 25; ++k)
            gotos.push_back(
                addMarker(QStringLiteral("G%1").arg(k), EventMarker::gotoMarker, 200.0 - 4.0 * k, 196.0 - 4.0 * k));
        const MarkerAhead ahead = scan((200.0 - 1.0) * 4.0 - 0.25);
        QCOMPARE(ahead.markerBar, 200.0);
        QCOMPARE(ahead.markerSample, int32_t(barSample(200)));
        QCOMPARE(ahead.targetBar, 196.0 - 4.0 * 20); // the destination of the 21st
        QVERIFY(gotos[20]->armed);
        QVERIFY(!gotos[21]->armed);
    }

    // A marker exactly at the position and one exactly a window ahead are both in the
    // window; the window is half a bar's pre-record beats plus one block.
    void theLookAheadWindowHoldsBothEnds()
    {
        const double window = 4 * song().midiPreRecordBar + song().beatsPerBlock;
        EventMarker* here = addMarker("Here", EventMarker::stopMarker, 3.0);
        EventMarker* ahead = addMarker("Ahead", EventMarker::pauseMarker, 3.0 + window / 4.0);
        EventMarker* beyond = addMarker("Beyond", EventMarker::stopMarker, 3.0 + (window + 0.01) / 4.0);
        EventMarker* found = nullptr;
        scan(8.0, &found);
        QCOMPARE(found, ahead); // the later one decides
        QVERIFY(here->armed);
        QVERIFY(ahead->armed);
        QVERIFY(!beyond->armed);
    }

    // Among thousands of markers, a looked-at marker outside the look-ahead's window is
    // disarmed however it left it, and one that comes into the window is seen there.
    // Edits are made as the window does them, between two looks.
    void theArmedFlagsFollowTheWindowAmongManyMarkers_data()
    {
        QTest::addColumn<int>("edit");
        QTest::addColumn<double>("watchedBar");
        QTest::addColumn<int>("watchedType");
        QTest::addColumn<bool>("gotoBeforeIt"); // a goto from bar 5 to bar 2
        QTest::addColumn<double>("first");      // the first look's position in beats
        QTest::addColumn<double>("second");
        QTest::addColumn<bool>("armed"); // the watched marker after the second look
        QTest::addColumn<bool>("found"); // the second look returns it
        const int stop = EventMarker::stopMarker;
        const int pause = EventMarker::pauseMarker;
        QTest::newRow("left behind") << int(Edit::none) << 3.0 << stop << false << 7.75 << 40.0 << false << false;
        QTest::newRow("jumped over by a goto")
            << int(Edit::none) << 5.0625 << pause << true << 15.75 << 4.0 << false << false;
        QTest::newRow("moved behind the position while armed")
            << int(Edit::moveBehind) << 5.0 << stop << false << 15.75 << 15.78 << false << false;
        QTest::newRow("inserted inside the window")
            << int(Edit::insert) << 5.025 << stop << false << 15.75 << 15.78 << true << true;
        QTest::newRow("switched on where it stood")
            << int(Edit::switchOnInPlace) << 5.025 << stop << false << 15.75 << 15.78 << true << true;
    }

    void theArmedFlagsFollowTheWindowAmongManyMarkers()
    {
        QFETCH(int, edit);
        QFETCH(double, watchedBar);
        QFETCH(int, watchedType);
        QFETCH(bool, gotoBeforeIt);
        QFETCH(double, first);
        QFETCH(double, second);
        QFETCH(bool, armed);
        QFETCH(bool, found);
        fillWithManyMarkers();
        if (gotoBeforeIt)
            addMarker("Jump", EventMarker::gotoMarker, 5.0, 2.0);
        EventMarker* watched = nullptr;
        if (Edit(edit) != Edit::insert)
            watched = addMarker("Watched", watchedType, watchedBar);
        if (Edit(edit) == Edit::switchOnInPlace) {
            {
                const QMutexLocker locker(&engineMutex);
                watched->toggleActiveState();
                song().markersReordered();
            }
            QVERIFY(song().sortMarkersAside()); // among the markers switched off, after the active ones
        }
        EventMarker* result = nullptr;
        scan(first, &result);
        const bool seenFirst = Edit(edit) == Edit::none || Edit(edit) == Edit::moveBehind;
        QCOMPARE(watched != nullptr && result == watched, seenFirst && !gotoBeforeIt);
        switch (Edit(edit)) {
        case Edit::none:
            break;
        case Edit::moveBehind: {
            QVERIFY(watched->armed);
            {
                const QMutexLocker locker(&engineMutex);
                watched->markerBar = 2.0;
                watched->updateTicks();
                song().markersReordered();
            }
            QVERIFY(song().sortMarkersAside());
            break;
        }
        case Edit::insert:
            watched = addMarker("Watched", watchedType, watchedBar);
            break;
        case Edit::switchOnInPlace: {
            // As the marker menu does it: the list keeps its order until the next sort.
            QMutexLocker locker(&engineMutex);
            watched->toggleActiveState();
            break;
        }
        }
        if (gotoBeforeIt)
            QVERIFY(watched->armed);
        scan(second, &result);
        QCOMPARE(watched->armed, armed);
        QCOMPARE(result == watched, found);
    }

    // Among thousands of markers a stop marker stops the transport on its own sample,
    // wherever in the block it falls.
    void aStopAmongManyMarkersStopsAtItsSample_data()
    {
        QTest::addColumn<int>("offset"); // of the marker's sample in its block
        QTest::newRow("first sample") << 0;
        QTest::newRow("inside") << 20;
        QTest::newRow("last sample") << frames - 1;
    }

    void aStopAmongManyMarkersStopsAtItsSample()
    {
        QFETCH(int, offset);
        fillWithManyMarkers();
        EventMarker* marker = addMarker("Stop", EventMarker::stopMarker, 5.0);
        startAt(barSample(5) - 3 * frames - offset, false);
        for (int block = 0; block < 3; ++block) {
            runBlock();
            QVERIFY(song().running);
        }
        runBlock();
        QVERIFY(!song().running);
        QCOMPARE(song().samplePosition, barSample(5));
        QCOMPARE(song().currentMarker, marker);
    }

    // A stop switched on in place among many markers stops the song at its sample while
    // the list is out of order: the block walks all of it and sorts nothing, and the list
    // goes back in order aside, in brief holds.
    void aStopSwitchedOnInPlaceStopsWithoutTheBlockSorting()
    {
        fillWithManyMarkers();
        EventMarker* stop = addMarker("Stop", EventMarker::stopMarker, 5.0);
        for (const bool active : {false, true}) {
            {
                const QMutexLocker locker(&engineMutex);
                stop->active = active;
                song().markersReordered();
            }
            if (!active)
                QVERIFY(song().sortMarkersAside()); // after the active markers
        }
        std::vector<EventMarker*> unsorted;
        {
            const QMutexLocker locker(&engineMutex);
            unsorted = song().markers;
        }
        QVERIFY(!std::is_sorted(unsorted.begin(), unsorted.end(), compareMarkers));
        startAt(barSample(5) - frames - 20, false);
        runBlock();
        runBlock();
        QVERIFY(!song().running);
        QCOMPARE(song().currentMarker, stop);
        QCOMPARE(song().samplePosition, barSample(5));
        {
            const QMutexLocker locker(&engineMutex);
            QVERIFY(song().markers == unsorted);
        }
        const LockHoldProbe probe(engineMutex);
        QVERIFY(song().sortMarkersAside());
        QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        const QMutexLocker locker(&engineMutex);
        QVERIFY(std::is_sorted(song().markers.begin(), song().markers.end(), compareMarkers));
        QCOMPARE(song().markers.size(), unsorted.size());
    }

    // A goto that lands exactly on a stop marker's bar fires it in the next block, though
    // its sample lies before that block.
    void aJumpLandingOnAStopAmongManyMarkersFiresIt()
    {
        fillWithManyMarkers();
        addMarker("Jump", EventMarker::gotoMarker, 9.0, 5.0);
        EventMarker* stop = addMarker("Stop", EventMarker::stopMarker, 5.0);
        startAt(barSample(9) - frames - 20, false);
        runBlock();
        runBlock(); // the jump
        QVERIFY(song().running);
        QCOMPARE(song().samplePosition, barSample(5) + 44);
        runBlock();
        QVERIFY(!song().running);
        QCOMPARE(song().currentMarker, stop);
        QCOMPARE(song().samplePosition, barSample(5));
    }

    // Markers at the same bar act in the list's order (by type: a stop before a pause), so
    // the pause has the last word, whichever was added first.
    void markersAtOneBarActInTheirOrder_data()
    {
        QTest::addColumn<bool>("pauseFirst");
        QTest::newRow("stop added first") << false;
        QTest::newRow("pause added first") << true;
    }

    void markersAtOneBarActInTheirOrder()
    {
        QFETCH(bool, pauseFirst);
        fillWithManyMarkers();
        EventMarker* pause = nullptr;
        if (pauseFirst)
            pause = addMarker("Pause", EventMarker::pauseMarker, 5.0);
        addMarker("Stop", EventMarker::stopMarker, 5.0);
        if (!pauseFirst)
            pause = addMarker("Pause", EventMarker::pauseMarker, 5.0);
        startAt(barSample(5) - frames - 20, false);
        runBlock();
        runBlock();
        QVERIFY(!song().running);
        QVERIFY(song().paused);
        QCOMPARE(song().currentMarker, pause);
        QCOMPARE(song().samplePosition, barSample(5));
    }

    // A Jam marker reached while only playing is armed, starts nothing, and is not returned.
    void aJamMarkerWhilePlayingOnlyArms()
    {
        addLoop("Rec", 3.0, 4.0, Loop::recordLoop);
        EventMarker* jam = addMarker("Jam", EventMarker::jamMarker, 3.0);
        jam->trackName = QStringLiteral("First empty loop");
        EventMarker* found = nullptr;
        scan(8.0 - 0.25, &found);
        QCOMPARE(found, nullptr);
        QVERIFY(jam->armed);
        QCOMPARE(song().loopUsedForJam, nullptr);
    }

    // The loop a Jam marker jams on and the state it starts in.
    void aJamMarkerPicksItsLoop_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("firstHasContent");
        QTest::addColumn<bool>("firstLocked");
        QTest::addColumn<double>("overdub");
        QTest::addColumn<int>("chosen"); // 0 the first loop, 1 the second
        QTest::addColumn<int>("state");
        QTest::newRow("first empty loop") << "First empty loop" << false << false << 0.0 << 0 << int(Loop::Record);
        QTest::newRow("first empty loop, held when it has content")
            << "First empty loop" << true << false << 0.0 << 0 << int(Loop::Lock);
        QTest::newRow("bound chain, unlocked loop preferred")
            << "Track" << false << true << 0.0 << 1 << int(Loop::Record);
        QTest::newRow("start in overdub") << "Track" << false << false << 1.0 << 0 << int(Loop::Overdub);
    }

    void aJamMarkerPicksItsLoop()
    {
        QFETCH(QString, target);
        QFETCH(bool, firstHasContent);
        QFETCH(bool, firstLocked);
        QFETCH(double, overdub);
        QFETCH(int, chosen);
        QFETCH(int, state);
        Loop* loops[2] = {addLoop("A", 5.0, 6.0, Loop::recordLoop), nullptr};
        loops[0]->hasAudio = firstHasContent;
        if (firstLocked) {
            loops[0]->LockedState = Loop::fullyLocked;
            loops[1] = addLoop("B", 5.0, 7.0, Loop::recordLoop);
        }
        EventMarker* jam = addMarker("Jam", EventMarker::jamMarker, 5.0);
        jam->trackName = target;
        jam->value3 = overdub;
        QVERIFY(context->resolveJamMarkerTrack(jam));
        QCOMPARE(jam->jamChain, target == QLatin1String("Track") ? chain : nullptr);
        song().running = song().recording = true;
        {
            QMutexLocker locker(&engineMutex);
            context->startJamAtMarker(jam, 16.0f - 0.25f);
        }
        QCOMPARE(song().loopUsedForJam, loops[chosen]);
        QCOMPARE(loops[chosen]->cycleState, state);
        QCOMPARE(loops[chosen]->nextCycleState, state);
        QVERIFY(chain->selected);
    }

    // The lock option holds every other free record loop that starts between the marker
    // and the jam loop's end.
    void aJamMarkerLocksTheOtherLoopsAhead()
    {
        FxChain* other = addChain(*context, FxChain::Kind::standardChain, "In0", "In1", "Out0", "Out1");
        Loop* jamLoop = addLoop("A", 5.0, 7.0, Loop::recordLoop);
        Loop* inside = addLoop("B", 6.0, 8.0, Loop::recordLoop, other);
        Loop* after = addLoop("C", 7.0, 8.0, Loop::recordLoop, other);
        EventMarker* jam = addMarker("Jam", EventMarker::jamMarker, 5.0);
        jam->trackName = QStringLiteral("Track");
        jam->value2 = 1.0;
        context->resolveJamMarkerTrack(jam);
        song().running = song().recording = true;
        {
            QMutexLocker locker(&engineMutex);
            context->startJamAtMarker(jam, 16.0f - 0.25f);
        }
        QCOMPARE(jamLoop->cycleState, int(Loop::Record));
        QCOMPARE(inside->cycleState, int(Loop::Lock));
        QCOMPARE(after->cycleState, int(Loop::Idle));
    }

    // A naming no chain falls back to the selected chain, then to the first chain with a
    // record loop at the marker's bar.
    void resolvingAJamMarkerFallsBack()
    {
        FxChain* other = addChain(*context, FxChain::Kind::standardChain, "In0", "In1", "Out0", "Out1");
        addLoop("B", 3.0, 4.0, Loop::recordLoop, other);
        EventMarker* jam = addMarker("Jam", EventMarker::jamMarker, 3.0);
        jam->trackName = QStringLiteral("Nowhere");
        context->resolveJamMarkerTrack(jam);
        QCOMPARE(jam->jamChain, other);
        chain->selected = true;
        context->resolveJamMarkerTrack(jam);
        QCOMPARE(jam->jamChain, chain);
    }

    // Jam on a loop while recording: the pass ends at a temporary goto back to the loop's
    // start, laid again at every landing, so the song stays on the loop; the jam start by
    // script without a loop changes nothing.
    void aJamRepeatsItsLoop()
    {
        QVERIFY(!context->startJamOnLoop(nullptr, false));
        QVERIFY(song().markers.empty());
        Loop* loop = addLoop("A", 2.0, 3.0, Loop::recordLoop);
        EventMarker* jam = addMarker("Jam", EventMarker::jamMarker, 2.0);
        jam->trackName = QStringLiteral("Track");
        context->resolveJamMarkerTrack(jam);
        startAt(barSample(2) - 4 * frames - 20, true);
        int jumps = 0;
        int64_t last = song().samplePosition;
        for (int block = 0; block < 3 * int(bar / frames) + 8; ++block) {
            runBlock();
            if (song().samplePosition < last)
                ++jumps;
            last = song().samplePosition;
            QVERIFY(song().samplePosition < barSample(3));
        }
        QCOMPARE(jumps, 3);
        QCOMPARE(song().loopUsedForJam, loop);
        QVERIFY(song().jamGotoMarker);
        QCOMPARE(song().jamGotoMarker->markerBar, 3.0);
        QCOMPARE(song().jamGotoMarker->destinationBar, 2.0);
        int temporary = 0;
        for (const EventMarker* marker : song().markers)
            temporary += marker->markerType == EventMarker::temporaryGotoMarker;
        QCOMPARE(temporary, 1);
    }

    // A loop's enter and leave scripts are handed off by the block and run afterwards,
    // once each, with the default argument line.
    void loopScriptsFireOnceEachWithTheDefaultArguments()
    {
        Loop* loop = addLoop("A", 1.0, 5.0, Loop::recordLoop);
        loop->enterScriptId =
            scriptEngine.loadLinkedScript(scriptFile("enter.txt"), QString(), false, 0, loopScriptOrigin());
        loop->leaveScriptId =
            scriptEngine.loadLinkedScript(scriptFile("leave.txt"), QString(), false, 0, loopScriptOrigin());
        QVERIFY(!loop->enterScriptId.isEmpty());
        MyScript* enter = scriptEngine.findScript(loop->enterScriptId);
        MyScript* leave = scriptEngine.findScript(loop->leaveScriptId);
        startAt(0, false);
        runBlock();
        QCOMPARE(enter->state.load(), 0); // handed off, not yet run
        QCOMPARE(scriptHandOff.runWaiting(), 1);
        QCOMPARE(enter->state.load(), 1);
        QCOMPARE(enter->arguments, QStringLiteral("Enter %1 %1 1.000000 5.000000").arg(loop->loopID));
        QCOMPARE(enter->resolveVariable("loopEvent", {}, 0, nullptr), QStringLiteral("Enter"));
        // The block after the last one inside holds the loop's end (flags 16); the loop is
        // left in the block after that.
        song().setPosition(double(barSample(5) - frames) / 2048.0);
        runBlock();
        runBlock();
        QCOMPARE(scriptHandOff.runWaiting(), 0);
        runBlock();
        QCOMPARE(scriptHandOff.runWaiting(), 1);
        QCOMPARE(leave->state.load(), 1);
        QCOMPARE(leave->resolveVariable("loopEvent", {}, 0, nullptr), QStringLiteral("Leave"));
        runBlock();
        QCOMPARE(scriptHandOff.runWaiting(), 0);
        scriptEngine.stopScript(loop->enterScriptId);
        scriptEngine.stopScript(loop->leaveScriptId);
    }

    // A marker the transport rests on, or the jam's return goto, removed from the song
    // leaves no reference behind, and the next blocks run on without it.
    void removedMarkersLeaveNoReferences()
    {
        EventMarker* stop = addMarker("Stop", EventMarker::stopMarker, 2.0);
        startAt(barSample(2) - frames - 20, false);
        runBlock();
        runBlock();
        QCOMPARE(song().currentMarker, stop);
        Loop* loop = addLoop("A", 3.0, 4.0, Loop::recordLoop);
        QVERIFY(context->startJamOnLoop(loop, false));
        QVERIFY(song().jamGotoMarker);
        {
            QMutexLocker locker(&engineMutex);
            song().removeMarker(stop, false);
            song().removeMarker(song().jamGotoMarker, false);
        }
        QCOMPARE(song().currentMarker, nullptr);
        QCOMPARE(song().jamGotoMarker, nullptr);
        startAt(barSample(2), true);
        for (int block = 0; block < 4; ++block)
            runBlock();
        QCOMPARE(song().samplePosition, barSample(2) + 4 * frames);
    }

    // Looking ahead, firing a goto, splitting the block at it, jumping and handing off
    // the loop scripts the jump fires take no memory in the block.
    void jumpsAndLoopScriptsTakeNoMemory()
    {
        Loop* loop = addLoop("A", 1.0, 2.0, Loop::recordLoop);
        loop->enterScriptId =
            scriptEngine.loadLinkedScript(scriptFile("enter.txt"), QString(), false, 0, loopScriptOrigin());
        loop->leaveScriptId =
            scriptEngine.loadLinkedScript(scriptFile("leave.txt"), QString(), false, 0, loopScriptOrigin());
        Loop* after = addLoop("B", 2.0, 3.0, Loop::recordLoop);
        after->enterScriptId = loop->enterScriptId;
        addMarker("GoToOnce", EventMarker::gotoMarker, 3.0, 1.0);
        startAt(0, true);
        runBlock(); // the first block settles what it may set up once
        scriptHandOff.runWaiting();
        long counted = 0;
        int jumps = 0;
        for (int block = 0; block < 3 * int(bar / frames); ++block) {
            const int64_t before = song().samplePosition;
            allocations = 0;
            deallocations = 0;
            countAllocations = true;
            runBlock();
            countAllocations = false;
            counted += allocations.load() + deallocations.load();
            jumps += song().samplePosition < before;
            scriptHandOff.runWaiting(); // outside the count, as the GUI timer would
        }
        QCOMPARE(counted, 0L);
        QCOMPARE(jumps, 1);
        QVERIFY(scriptEngine.findScript(loop->enterScriptId)->state == 1);
        scriptEngine.stopScript(loop->enterScriptId);
        scriptEngine.stopScript(loop->leaveScriptId);
    }
};

CADENZIO_TEST_MAIN(TestMarkerJumps)
#include "tst_markerjumps.moc"
