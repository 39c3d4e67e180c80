/*
 * Checks the arithmetic and state of Song: tempo, positions in bars, beats and samples, metronome
 * windows, reset and the ordered list of markers. Most tests build their own ModelFixture, whose
 * song runs at 120 BPM and 48000 Hz with blocks of 256 samples and four beats to the bar, so a
 * beat is 24000 samples and a bar two seconds. Bars count from 1 and beats from 0. The marker
 * tests change the list under engineMutex, report it with markersReordered and release the lock
 * before sortMarkersAside, which takes its own holds; markerWindows then answers from the state it
 * last checked.
 */
#include "model/bartext.h"
#include "model/eventmarker.h"
#include "model/enginelocks.h"
#include "model/modelfixture.h"

#include "briefhold.h"
#include "testmain.h"

#include <QMutexLocker>

#include <algorithm>
#include <limits>
#include <vector>

class TestSong : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void timingAt120BpmAnd48000Hz()
    {
        ModelFixture fixture;
        const Song& song = fixture.song;
        QCOMPARE(song.beatsPerSample, 1.0 / 24000.0);
        QCOMPARE(song.beatsPerBlock, 256.0 / 24000.0);
        QCOMPARE(song.barsPerBlock, 256.0 / 24000.0 / 4.0);
        QCOMPARE(song.blockSeconds, 256.0 / 48000.0);
        // As a float 0.006 lies slightly above its decimal value, so the product is just over 288
        // and the cast gives 288 samples.
        QCOMPARE(song.rampSamples, int32_t(0.006f * 48000.0));
        QCOMPARE(song.rampStep, 1.0 / song.rampSamples);
        QCOMPARE(song.blockStep, 1.0 / 256.0);
        QCOMPARE(fixture.context.variableStore.getValue("tempo"), QString("120.000000"));
    }

    // A tempo of zero or less, or one that is not a number, is refused and the 120 in force stays.
    // A positive one is brought into the range 1 to 1015, so even a millionth counts as a tempo
    // and becomes 1.
    void tempoIsClampedOrRefused_data()
    {
        QTest::addColumn<double>("bpm");
        QTest::addColumn<double>("expected");
        QTest::newRow("zero is refused") << 0.0 << 120.0;
        QTest::newRow("negative is refused") << -5.0 << 120.0;
        QTest::newRow("not a number is refused") << std::nan("") << 120.0;
        QTest::newRow("above 1015 is clamped") << 2000.0 << 1015.0;
        QTest::newRow("below 1 is clamped") << 0.5 << 1.0;
        QTest::newRow("a millionth is clamped") << 0.000001 << 1.0;
        QTest::newRow("slow tempo is kept") << 1.5 << 1.5;
    }
    void tempoIsClampedOrRefused()
    {
        QFETCH(double, bpm);
        QFETCH(double, expected);
        ModelFixture fixture;
        fixture.song.setTempo(bpm);
        QCOMPARE(fixture.song.tempo, expected);
        QCOMPARE(fixture.song.currentTempo, expected);
        // Beats per sample follow the clamped tempo: 2000 BPM gives 1015 / 2880000, not 2000 /
        // 2880000.
        QCOMPARE(fixture.song.beatsPerSample, expected / (48000.0 * 60.0));
    }

    void applyTempoChangesOnlyTheTempoInForce()
    {
        ModelFixture fixture;
        Song& song = fixture.song;
        // No tempo is written as this text, so if applyTempo published its value the last check
        // would show it.
        fixture.context.variableStore.setValue("tempo", "unchanged");
        const double ramp = song.rampBeats;
        // At 60 BPM a beat lasts 48000 samples. Only currentTempo and the step derived from it
        // move; the song's own tempo and the ramp in beats keep their values for 120.
        song.applyTempo(60.0);
        QCOMPARE(song.tempo, 120.0);
        QCOMPARE(song.currentTempo, 60.0);
        QCOMPARE(song.beatsPerSample, 1.0 / 48000.0);
        QCOMPARE(song.rampBeats, ramp);
        QCOMPARE(fixture.context.variableStore.getValue("tempo"), QString("unchanged"));
    }

    void tempoKeepsThePositionInBeats()
    {
        ModelFixture fixture;
        fixture.song.setPosition(6.0);
        QCOMPARE(fixture.song.samplePosition, int64_t(144000));
        // The beat is what stays fixed, so the sample position is worked out again: 6 beats are 6
        // * 24000 = 144000 samples at 120 BPM and 6 * 48000 = 288000 at 60.
        fixture.song.setTempo(60.0);
        QCOMPARE(fixture.song.tick, 6.0);
        QCOMPARE(fixture.song.samplePosition, int64_t(288000));
    }

    void roundTempoToSampleGridAt44100()
    {
        ModelFixture fixture;
        asioDriverState.sampleRate = 44100.0;
        // A beat at 120 BPM and 44100 Hz would last 22050 samples. The grid makes it 22048, so the
        // tempo rises slightly, to about 120.01088.
        QCOMPARE(roundTempoToSampleGrid(120.0), 60.0 / (22048.0 / 44100.0));
        QVERIFY(std::fabs(roundTempoToSampleGrid(120.0) - 120.01088) < 1e-5);
    }

    void conversionsBothWays()
    {
        ModelFixture fixture;
        const Song& song = fixture.song;
        QCOMPARE(song.barToBeat(1.0), 0.0);
        // Bar 3 starts two whole bars after bar 1: (3 - 1) * 4 = 8 beats.
        QCOMPARE(song.barToBeat(3.0), 8.0);
        QCOMPARE(song.beatsToSamples(1.0), int32_t(24000));
        QCOMPARE(song.samplesToBeats(24000), 1.0);
        // The way there and back must give the same sample, although 12345 / 24000 has no exact
        // binary value.
        QCOMPARE(song.beatsToSamples(song.samplesToBeats(12345)), int32_t(12345));
        // Three tenths of a sample past beat 1 falls back to the sample of beat 1 itself.
        QCOMPARE(song.beatOnSampleGrid(1.0 + 0.3 / 24000.0), 1.0);
        QCOMPARE(barToSeconds(3.0, &song), 4.0);
    }

    void currentBar()
    {
        ModelFixture fixture;
        fixture.song.setPosition(6.0);
        // Six beats are one and a half bars, counted from bar 1: 1 + 6 / 4 = 2.5.
        QCOMPARE(fixture.song.currentBar(), 2.5);
        // Without a numerator there is no bar length to divide by, and the answer is 0, which is
        // no valid bar.
        fixture.song.numerator = 0;
        QCOMPARE(fixture.song.currentBar(), 0.0);
    }

    // These are lengths, not positions, so nothing is taken off for bar 1: 2.5 bars are 2.5 * 4 =
    // 10 ticks, and one bar is 2 seconds. An unknown unit code hands the value back as it came, in
    // both directions.
    void unitConversions_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("bars");
        QTest::addColumn<double>("value");
        QTest::newRow("bars") << int(Song::unitBars) << 2.5 << 2.5;
        QTest::newRow("ticks") << int(Song::unitTicks) << 2.5 << 10.0;
        QTest::newRow("seconds") << int(Song::unitSeconds) << 1.0 << 2.0;
        QTest::newRow("milliseconds") << int(Song::unitMilliseconds) << 1.0 << 2000.0;
        QTest::newRow("unknown code") << 7 << 3.0 << 3.0;
    }
    void unitConversions()
    {
        QFETCH(int, unit);
        QFETCH(double, bars);
        QFETCH(double, value);
        ModelFixture fixture;
        QCOMPARE(Song::barsToUnit(&fixture.song, unit, bars), value);
        QCOMPARE(Song::unitToBars(&fixture.song, unit, value), bars);
        // With no song there is no tempo or signature to convert by, so the bars come back
        // unchanged whatever the unit.
        QCOMPARE(Song::barsToUnit(nullptr, unit, bars), bars);
    }

    void unitToBarsWithoutNumeratorIsUnchanged()
    {
        ModelFixture fixture;
        fixture.song.numerator = 0;
        QCOMPARE(Song::unitToBars(&fixture.song, Song::unitMilliseconds, 2000.0), 2000.0);
    }

    // The value is the beat within the bar plus one bar of four, so beat 6 gives 2 + 4 = 6 and
    // beat 0 gives 4. From a tenth of a beat before the bar line the added bar is left out: 7.9
    // gives 3.9, which then runs on to 4.0 at the line. The results thus stay from 3.9 up to just
    // under 7.9.
    void positionInBar_data()
    {
        QTest::addColumn<double>("beat");
        QTest::addColumn<double>("expected");
        QTest::newRow("bar line") << 4.0 << 4.0;
        QTest::newRow("half a bar") << 6.0 << 6.0;
        // One sample earlier than the turning point, to pin the side on which 7.9 itself falls.
        QTest::newRow("just before a tenth before the bar line") << 7.9 - 1.0 / 24000.0 << 7.9 - 1.0 / 24000.0;
        QTest::newRow("a tenth before the bar line") << 7.9 << 3.9;
        QTest::newRow("start of the song") << 0.0 << 4.0;
    }
    void positionInBar()
    {
        QFETCH(double, beat);
        QFETCH(double, expected);
        ModelFixture fixture;
        fixture.song.setPosition(beat);
        QVERIFY2(std::fabs(fixture.song.positionInBar - expected) < 1e-9,
                 qPrintable(QString::number(fixture.song.positionInBar, 'g', 12)));
    }

    void positionNeedsTheBlockTiming()
    {
        Song song;
        // With no block timing set, setPosition does nothing and the tick stays at 0.
        song.beatsPerBlock = 0.0;
        song.setPosition(3.0);
        QCOMPARE(song.tick, 0.0);
    }

    void stoppedPositionMovesTheStart()
    {
        ModelFixture fixture;
        fixture.song.setPosition(3.0);
        QCOMPARE(fixture.song.startTick, 3.0);
        // While the song runs, a jump moves the position but leaves the start where it was set
        // when stopped.
        fixture.song.running = true;
        fixture.song.setPosition(5.0);
        QCOMPARE(fixture.song.startTick, 3.0);
    }

    void freeTempoSongCannotStartBeforeItsFirstRecordLoop()
    {
        ModelFixture fixture;
        FxChain* chain = fixture.addChain("Guitar");
        // The record loop starts at bar 3, which is beat 8: the earliest position allowed below.
        chain->track->addLoop("Riff", "riff", 3.0, 5.0, Loop::recordLoop, addedByTheView);
        Song& song = fixture.song;
        song.computeTempoFromFirstRecordLoop = true;
        song.freeTempoRecordArmed = true;
        song.setPosition(0.0);
        QCOMPARE(song.tick, 8.0);
        // Both flags are needed for the limit. With the tempo still to come from the first record
        // loop but nothing armed, beat 0 can be reached again.
        song.freeTempoRecordArmed = false;
        song.setPosition(0.0);
        QCOMPARE(song.tick, 0.0);
    }

    void midiPreRecordWindow()
    {
        ModelFixture fixture;
        QCOMPARE(fixture.song.midiPreRecordWindowBeats, 0.5);
        // Half a beat in a bar of four beats is 0.5 / 4 = 0.125 bars.
        QCOMPARE(fixture.song.midiPreRecordWindowBars, 0.125);
        fixture.song.numerator = 0;
        // With a numerator of 0 the window in bars ends at 0, whatever length is asked for.
        fixture.song.setMidiPreRecordBars(0.25);
        QCOMPARE(fixture.song.midiPreRecordWindowBars, 0.0);
    }

    void signatureIsPublished()
    {
        ModelFixture fixture;
        fixture.song.setNumerator(7);
        fixture.song.setDenominator(8);
        QCOMPARE(fixture.context.variableStore.getValue("topNumber"), QString("7"));
        QCOMPARE(fixture.context.variableStore.getValue("bottomNumber"), QString("8"));
    }

    void lowestTempoFollowsActiveTempoMarkers()
    {
        ModelFixture fixture;
        Song& song = fixture.song;
        EventMarker* slow = song.addMarker("CT", EventMarker::changeTempoMarker, 3.0, true);
        slow->setValue2(90.0f);
        EventMarker* slower = song.addMarker("CT", EventMarker::changeTempoMarker, 5.0, true);
        slower->setValue2(70.0f);
        // An inactive marker does not count, so its 70 is passed over and the lowest is the 90 of
        // the active one, below the song's 120.
        slower->active = false;
        QCOMPARE(song.getLowestTempo(), 90.0);
        song.computeTempoFromFirstRecordLoop = true;
        // When the tempo is to come from the first record loop, the stored lowest tempo is 80,
        // below the 90 found among the markers.
        song.updateLowestTempo();
        QCOMPARE(song.lowestTempo, 80.0);
    }

    // The count-in flag holds while countInTick is below the number of count-in ticks: 1 of 4 sets
    // it, 4 of 4 does not. Only then does the window after the start open. The rows that follow
    // change one condition each from the first row, and each of these clears both flags.
    void metronomeFlags_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<int>("countIn");
        QTest::addColumn<double>("countInTick");
        QTest::addColumn<int>("after");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("looperMode");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("expectCountIn");
        QTest::addColumn<bool>("expectAfterStart");
        QTest::newRow("count-in while recording") << true << 4 << 1.0 << 4 << 1 << 0 << false << true << false;
        QTest::newRow("after start once counted in") << true << 4 << 4.0 << 8 << 1 << 0 << false << false << true;
        QTest::newRow("mode 2 has no count-in") << true << 4 << 1.0 << 4 << 2 << 0 << false << false << false;
        QTest::newRow("mode 0 has no flags") << true << 4 << 1.0 << 4 << 0 << 0 << false << false << false;
        QTest::newRow("looper mode 1 has no flags") << true << 4 << 1.0 << 4 << 1 << 1 << false << false << false;
        QTest::newRow("free tempo pending") << true << 4 << 1.0 << 4 << 1 << 0 << true << false << false;
        QTest::newRow("playing counts with the play values")
            << false << 0 << 0.0 << 0 << 1 << 0 << false << false << false;
    }
    void metronomeFlags()
    {
        QFETCH(bool, recording);
        QFETCH(int, countIn);
        QFETCH(double, countInTick);
        QFETCH(int, after);
        QFETCH(int, mode);
        QFETCH(int, looperMode);
        QFETCH(bool, pending);
        QFETCH(bool, expectCountIn);
        QFETCH(bool, expectAfterStart);
        ModelFixture fixture;
        Song& song = fixture.song;
        song.running = true;
        song.recording = recording;
        song.nbMetronomeTickBeforeStartRecording = countIn;
        song.nbMetronomeTickAfterStartRecording = after;
        song.countInTick = countInTick;
        // No tick after the start has been counted yet, so that window is open as soon as its
        // length is above 0 and the count-in is over.
        song.afterStartTick = 0.0;
        song.metronomeMode = mode;
        song.freeTempoPending = pending;
        fixture.context.looperMode = looperMode;
        song.updateMetronomeTickWindow();
        QCOMPARE(song.metronomeCountIn.load(), expectCountIn);
        QCOMPARE(song.metronomeAfterStart, expectAfterStart);
        QVERIFY(!song.metronomeAlwaysOn);
    }

    void metronomeAlwaysOn()
    {
        ModelFixture fixture;
        fixture.song.running = true;
        fixture.song.playMetronomeAlwaysOn = true;
        fixture.song.updateMetronomeTickWindow();
        QVERIFY(fixture.song.metronomeAlwaysOn);
    }

    void resetKeepsTheStartTick()
    {
        ModelFixture fixture;
        Song& song = fixture.song;
        // The song is stopped, so this also moves startTick to 9, the value reset must leave
        // alone.
        song.setPosition(9.0);
        song.songLength = 12.0;
        song.metronomePlayVolume = 0.3f;
        song.setModified(true);
        song.playMetronomeAlwaysOn = true;
        song.outputGains[5] = 0.2;
        // The flags go back to unmodified, but the count never does: reset is a change in itself,
        // so anyone comparing counts sees that the song is different.
        const uint64_t changesBefore = song.changeCount;
        song.reset();
        QCOMPARE(song.tick, 0.0);
        QCOMPARE(song.samplePosition, int64_t(0));
        QCOMPARE(song.startTick, 9.0);
        QCOMPARE(song.songLength, 0.0);
        QCOMPARE(song.metronomePlayVolume, 1.0f);
        QCOMPARE(song.outputGains[5], 1.0);
        QVERIFY(!song.modified && !song.modifiedSinceAutosave);
        QVERIFY(song.playMetronomeAlwaysOn);
        QVERIFY(song.changeCount > changesBefore);
    }

    void modifiedFlags()
    {
        Song song;
        // The main flag can be set without the autosave flag, and clearing the autosave flag
        // further down leaves the main one set: an autosave does not count as a save.
        song.setModifiedMain(true);
        QVERIFY(song.modified && !song.modifiedSinceAutosave);
        song.setModified(true);
        song.setModifiedAutosave(false);
        QVERIFY(song.modified && !song.modifiedSinceAutosave);
    }

    void loopDataThreshold()
    {
        setAudioThreshold(0.25f);
        QCOMPARE(audioThreshold(), 0.25f);
        // The threshold is not part of a Song, so 0.25 would otherwise carry over into later
        // tests.
        setAudioThreshold(0.0f);
    }

    // The engine block finds the markers near a position by halving while the active
    // markers rise by bar, checked after every change of the list; otherwise, and after a
    // change it has not checked, it takes the whole list. Stops at bars 1 to 100 and one
    // switched off at bar 30.5, after them; the span asked for is bars 50 and 51.
    // 20 000 markers, every third switched off in place and the rest moved: the list goes
    // back in the order compareMarkers gives (equal ones in their order before), sorted
    // aside, with no hold longer than a brief one; a list that no reorder marked is left
    // as it is.
    void twentyThousandMarkersAreSortedAsideInBriefHolds()
    {
        ModelFixture fixture;
        Song& song = fixture.song;
        // The integer division puts four markers on each bar, from bar 1 to bar 5000, so the sort
        // has many equal ones whose order must be kept.
        std::vector<EventMarker*> made;
        for (int k = 0; k < 20000; ++k)
            made.push_back(new EventMarker(&song, QStringLiteral("M%1").arg(k), EventMarker::stopMarker, 1.0 + k / 4));
        song.appendMarkers(made);
        QVERIFY(song.sortMarkersAside()); // nothing to do
        {
            const QMutexLocker locker(&engineMutex);
            // Every third marker is switched off and keeps its bar; the others run backwards, from
            // bar 5000 for k = 1 to bar 1 for k = 19999.
            for (int k = 0; k < 20000; ++k) {
                if (k % 3 == 0)
                    made[size_t(k)]->active = false;
                else
                    made[size_t(k)]->markerBar = 5000.0 - k / 4;
            }
            // Writing the fields directly tells the song nothing. This call marks the list for
            // sorting; without it sortMarkersAside would leave the list as it is.
            song.markersReordered();
        }
        // The copy still has the order in which the markers were appended, as the song's list has,
        // so a stable sort settles ties the same way in both.
        std::vector<EventMarker*> expected = made;
        std::stable_sort(expected.begin(), expected.end(), compareMarkers);
        // The probe starts only now, so the long hold of the edit above is not measured.
        const LockHoldProbe probe(engineMutex);
        QVERIFY(song.sortMarkersAside());
        QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        QVERIFY(song.markers == expected);
        QVERIFY(!song.markersNeedSorting);
    }

    // A marker's beats follow the numerator, not the tempo: among 20 000 markers a change of
    // tempo walks none of them in its hold, and the first change after a new numerator
    // walks them in brief holds, after which their beats count the new numerator.
    void tempoChangesAmongTwentyThousandMarkersHoldBriefly()
    {
        ModelFixture fixture;
        Song& song = fixture.song;
        std::vector<EventMarker*> made;
        for (int k = 0; k < 20000; ++k)
            made.push_back(new EventMarker(&song, QStringLiteral("M%1").arg(k), EventMarker::stopMarker, 1.0 + k));
        song.appendMarkers(made);
        // A first change of tempo brings the markers' beats up to date, so the probe sees a change
        // with nothing left to walk.
        song.setTempo(100.0);
        LockHoldProbe probe(engineMutex);
        song.setTempo(130.0);
        QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        // A walk cut into many brief holds would pass the check on the longest one, so the number
        // of holds is limited too.
        QVERIFY(probe.holdCount() < 5);
        song.setNumerator(3);
        // Starts the measuring afresh, so that only the walk made by the next change of tempo is
        // judged.
        probe.reset();
        song.setTempo(131.0);
        QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        // The last marker is at bar 20000, so its beat becomes 19999 * 3 = 59997.
        QCOMPARE(made.back()->beat, (made.back()->markerBar - 1.0) * 3);
        QCOMPARE(made.front()->beat, 0.0);
    }

    // The edit numbers pick the cases of the switch in the test; 0 changes nothing. Halving needs
    // only the active markers to rise by bar, so switching one off does no harm, while switching
    // on the one at bar 30.5, which stands after bar 100, breaks the order. In the last row the
    // edit is harmless but not yet checked, and the whole list is taken.
    void markersNearAPositionAreFoundByHalvingOnlyInOrder_data()
    {
        QTest::addColumn<int>("edit");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("halving");
        QTest::newRow("sorted") << 0 << true << true;
        QTest::newRow("a marker switched off in place") << 1 << true << true;
        QTest::newRow("the marker switched off switched on in place") << 2 << true << false;
        QTest::newRow("a marker moved without a sort") << 3 << true << false;
        QTest::newRow("a bar that is not a number") << 4 << true << false;
        QTest::newRow("a change not checked yet") << 1 << false << false;
    }

    void markersNearAPositionAreFoundByHalvingOnlyInOrder()
    {
        QFETCH(int, edit);
        QFETCH(bool, checked);
        QFETCH(bool, halving);
        ModelFixture fixture;
        Song& song = fixture.song;
        for (int b = 1; b <= 100; ++b)
            song.addMarker(QStringLiteral("M%1").arg(b), EventMarker::stopMarker, b, true);
        EventMarker* off = song.addMarker("Off", EventMarker::stopMarker, 30.5, true);
        QMutexLocker locker(&engineMutex);
        off->toggleActiveState();
        song.markersReordered();
        // sortMarkersAside takes the lock for itself, so it is released for the call and taken
        // again for the edits.
        locker.unlock();
        QVERIFY(song.sortMarkersAside());
        locker.relock();
        // Inactive markers sort after the active ones, so this one stands at index 100 although
        // its bar is 30.5.
        QCOMPARE(song.markers.back(), off);
        song.markerWindows.refresh(song);
        switch (edit) {
        case 1:
            song.markers[50]->toggleActiveState();
            break;
        case 2:
            off->toggleActiveState();
            break;
        case 3:
            // Index 10 is bar 11, so a marker at bar 70 now stands between bars 10 and 12.
            song.markers[10]->markerBar = 70.0;
            song.markers[10]->updateTicks();
            break;
        case 4:
            // Comparisons with such a value are false either way, so the check of the order must
            // not take it for a rising bar.
            song.markers[10]->markerBar = std::numeric_limits<double>::quiet_NaN();
            song.markers[10]->updateTicks();
            break;
        default:
            break;
        }
        if (checked)
            song.markerWindows.refresh(song);
        // Bars 50 and 51 start at beats 196 and 200 and stand at indexes 49 and 50. The end of the
        // span is one past its last marker, hence 51; without halving it runs from 0 to the size
        // of the list.
        const MarkerWindows::Span span = song.markerWindows.near(song, 49 * 4.0, 50 * 4.0);
        QCOMPARE(span.first, halving ? size_t(49) : size_t(0));
        QCOMPARE(span.last, halving ? size_t(51) : song.markers.size());
    }
};

CADENZIO_TEST_MAIN(TestSong)
#include "tst_song.moc"
