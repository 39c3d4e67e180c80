/*
 * Tests the track of the song model and the loops on it. Most slots build a small song with
 * ModelFixture, put loops on a track through addLoop, change them and then read the model's fields
 * directly. They cover names and order, searching, cutting and merging of audio, MIDI and
 * automation, links between play and record loops, quantizing and removal. Two slots also check
 * how changes behave around engineMutex, which guards the notes and settings that the audio block
 * and the MIDI thread read.
 */
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/enginemode.h"
#include "model/eventmarker.h"
#include "model/midievent.h"
#include "model/modelfixture.h"
#include "model/undoaction.h"

#include "briefhold.h"
#include "testmain.h"

#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Returns a copy of the samples, so a snapshot taken before a cut still holds the old audio after
// the loop's buffers have changed.
std::vector<float> channel(const Loop* loop, int c)
{
    return std::vector<float>(loop->bufs.channels[c], loop->bufs.channels[c] + loop->bufs.numSamples);
}

// Lists the bars in the order of midiEvents, so comparing two lists checks the order of the events
// as well as their positions.
QList<float> eventBars(const Loop* loop)
{
    QList<float> bars;
    for (const MidiEvent* event : loop->midiEvents)
        bars.append(event->bar);
    return bars;
}

} // namespace

// Each test builds its own ModelFixture, so no chain, loop or song setting passes from one slot or
// data row to the next.
class TestTrack : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A taken name gets the first free number, so three record loops become Riff, Riff 1 and Riff
    // 2. Only record loops are renamed: the play loop added last keeps the plain name, although a
    // record loop already has it.
    void recordLoopNamesAreUnique()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        QCOMPARE(track->addLoop("Riff", "a", 1, 2, Loop::recordLoop, addedByTheView)->loopName, QString("Riff"));
        QCOMPARE(track->addLoop("Riff", "b", 2, 3, Loop::recordLoop, addedByTheView)->loopName, QString("Riff 1"));
        QCOMPARE(track->addLoop("Riff", "c", 3, 4, Loop::recordLoop, addedByTheView)->loopName, QString("Riff 2"));
        QCOMPARE(track->addLoop("Riff", "d", 4, 5, Loop::playLoop, addedByTheView)->loopName, QString("Riff"));
        QCOMPARE(track->makeUniqueLoopName("Solo"), QString("Solo"));
    }

    // The loops are added as Late, Play, Rec on purpose, so the expected order can't come from the
    // order of insertion. Start decides first (2 before 5), and at the shared start 2 the record
    // loop goes before the play loop.
    void recordLoopsComeFirstAtOneStart()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* late = track->addLoop("Late", "l", 5, 6, Loop::recordLoop, addedByTheView);
        Loop* play = track->addLoop("Play", "p", 2, 3, Loop::playLoop, addedByTheView);
        Loop* record = track->addLoop("Rec", "r", 2, 4, Loop::recordLoop, addedByTheView);
        const std::vector<Loop*> expected{record, play, late};
        QCOMPARE(track->loops, expected);
        // A null loop is accepted and adds nothing, even with sorting and locking asked for.
        track->insertLoop(nullptr, {.sort = true, .lockEngine = true});
        QCOMPARE(track->loops.size(), size_t(3));
    }

    // The context remembers the newest loop overall, the newest record loop and the newest play
    // loop separately. Loops on the metronome and master tape chains must not replace them: after
    // Tick the newest loop is still Play, and after Tape the newest record loop is still Rec.
    void lastCreatedLoops()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* record = track->addLoop("Rec", "r", 1, 2, Loop::recordLoop, addedByTheView);
        Loop* play = track->addLoop("Play", "p", 2, 3, Loop::playLoop, addedByTheView);
        QCOMPARE(fixture.context.lastCreatedLoop, play);
        QCOMPARE(fixture.context.lastCreatedRecordLoop, record);
        QCOMPARE(fixture.context.lastCreatedPlayLoop, play);
        Track* metronome = fixture.addChain("__MetronomePlay__", FxChain::Kind::metronomeChain)->track;
        metronome->addLoop("Tick", "t", 1, 3, Loop::recordLoop, addedByTheView);
        QCOMPARE(fixture.context.lastCreatedLoop, play);
        Track* tape = fixture.addChain("__MasterTape__", FxChain::Kind::masterTapeChain)->track;
        Loop* tapeLoop = tape->addLoop("Tape", "m", 1, 3, Loop::recordLoop, addedByTheView);
        // A loop on the master tape starts fully locked. The saved state has to match, since both
        // fields are expected to carry the lock.
        QCOMPARE(tapeLoop->LockedState, int(Loop::fullyLocked));
        QCOMPARE(tapeLoop->savedLockedState, int(Loop::fullyLocked));
        QCOMPARE(fixture.context.lastCreatedRecordLoop, record);
    }

    void finding()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* a = track->addLoop("A", "id-a", 1, 4, Loop::recordLoop, addedByTheView);
        Loop* b = track->addLoop("B", "id-b", 6, 8, Loop::recordLoop, addedByTheView);
        QCOMPARE(track->findLoopById("id-b"), b);
        QCOMPARE(track->findLoop("A"), a);
        // findLoop takes a name or an id, while an empty string matches no loop.
        QCOMPARE(track->findLoop("id-b"), b);
        QCOMPARE(track->findLoop(""), nullptr);
        QCOMPARE(track->loopAt(2.5), a);
        // The end of a loop is exclusive: A covers bars 1 up to 4, so nothing is found at 4.0.
        QCOMPARE(track->loopAt(4.0), nullptr);
        QCOMPARE(track->loopStartingAt(6.0), b);
        QCOMPARE(track->loopStartingAt(6.5), nullptr);
        // A range may touch its neighbours: 4 to 6 begins where A ends and ends where B begins,
        // and still counts as free. From 3.5 it overlaps the last half bar of A.
        QVERIFY(track->isRangeFree(4, 6));
        QVERIFY(!track->isRangeFree(3.5, 6));
        QCOMPARE(fixture.context.findLoopByNameOrId("id-a"), a);
        // A chain is also found by its number, counted from 1, so "1" is the chain at index 0.
        QCOMPARE(fixture.context.findChainByName("1"), fixture.context.songChains[0]);
        QCOMPARE(fixture.context.findChainByName("Keys"), fixture.context.songChains[0]);
    }

    // Rows for a loop from 2 to 4. A cut at 2 or 4 would leave one part without length, and 5 lies
    // beyond the loop.
    void cutAtTheEdgesIsRefused_data()
    {
        QTest::addColumn<double>("bar");
        QTest::newRow("start") << 2.0;
        QTest::newRow("end") << 4.0;
        QTest::newRow("outside") << 5.0;
    }
    void cutAtTheEdgesIsRefused()
    {
        QFETCH(double, bar);
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = track->addLoop("A", "a", 2, 4, Loop::recordLoop, addedByTheView);
        QVERIFY(!track->cutLoopAt(loop, bar, "B", true));
        QCOMPARE(track->loops.size(), size_t(1));
        QCOMPARE(loop->loopEnd, 4.0);
        // Bar 3.0 would be a valid cut, but the loop lies on another track, and a track cuts only
        // its own loops.
        Track* other = fixture.addChain("Bass")->track;
        QVERIFY(!other->cutLoopAt(loop, 3.0, "B", true));
    }

    // Cuts a loop in two and merges it again, expecting every sample and event position back. The
    // ramp makes misplaced audio visible: the left channel holds the sample's index and the right
    // its negative. Two bars are 192000 samples, so the cut at bar 3.0 falls at index 96000.
    void cutAndMergeMoveAudioAndMidiExactly()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = ModelFixture::addRampLoop(track, "Riff", 2.0, 4.0);
        // Three notes of an eighth of a bar: 2.25 to 2.375, 3.0 to 3.125 and 3.5 to 3.625. The cut
        // at 3.0 meets the middle one just as it starts, so its two events land in different
        // parts.
        for (float bar : {2.25f, 3.0f, 3.5f}) {
            loop->appendMidiEvent(ModelFixture::noteEvent(144, 60, bar));
            loop->appendMidiEvent(ModelFixture::noteEvent(128, 60, bar + 0.125f));
        }
        loop->rebuildNotePairs();
        // These copies have to be taken before the cut, as they are what the merged loop is
        // compared with.
        const std::vector<float> left = channel(loop, 0);
        const std::vector<float> right = channel(loop, 1);
        const QList<float> bars = eventBars(loop);

        Loop* second = track->cutLoopAt(loop, 3.0, "Riff part", true);
        QVERIFY(second);
        QCOMPARE(second->loopName, QString("Riff part"));
        QCOMPARE(loop->loopEnd, 3.0);
        QCOMPARE(second->loopStart, 3.0);
        QCOMPARE(loop->bufs.numSamples, int32_t(96000));
        QCOMPARE(second->bufs.numSamples, int32_t(96000));
        QCOMPARE(loop->bufs.channels[0][95999], 95999.0f);
        QCOMPARE(second->bufs.channels[0][0], 96000.0f);
        QCOMPARE(second->bufs.channels[1][95999], -191999.0f);
        QVERIFY(second->hasAudio);
        // The note-on exactly at the cut stays in the first part.
        QCOMPARE(eventBars(loop), (QList<float>{2.25f, 2.375f, 3.0f}));
        QCOMPARE(eventBars(second), (QList<float>{3.125f, 3.5f, 3.625f}));
        // The note from 3.5 to 3.625 moved as a whole and is still paired. The note-on at 3.0 has
        // lost its note-off to the second part, so its partner must be null rather than point into
        // another loop.
        QCOMPARE(second->midiEvents[1]->partner, second->midiEvents[2]);
        QVERIFY(!loop->midiEvents[2]->partner);
        // Moved events take over the cycle id of the loop they now belong to.
        for (const MidiEvent* event : second->midiEvents)
            QCOMPARE(event->cycleId, second->m_cycleID);

        // The later loop is passed first, yet the earlier one survives: the order of the arguments
        // doesn't decide which loop is kept.
        QVERIFY(track->mergeLoops(second, loop, true));
        QCOMPARE(track->loops, std::vector<Loop*>{loop});
        QCOMPARE(loop->loopEnd, 4.0);
        QCOMPARE(channel(loop, 0), left);
        QCOMPARE(channel(loop, 1), right);
        QCOMPARE(eventBars(loop), bars);
        QCOMPARE(loop->midiEvents[4]->partner, loop->midiEvents[5]);
        // The note split by the cut is paired again, since both its events are back in one loop.
        QCOMPARE(loop->midiEvents[2]->partner, loop->midiEvents[3]);
    }

    // The second part of a play loop plays the same record loop. With an empty name passed for it,
    // it is called after that record loop, and it takes over both the current and the saved lock.
    void cutPlayLoopKeepsItsRecordLoopAndLock()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* record = track->addLoop("Riff", "r", 1, 2, Loop::recordLoop, addedByTheView);
        Loop* play = track->addLoop("", "p", 3, 5, Loop::playLoop, addedByTheView);
        play->setRecordLink(record);
        play->LockedState = play->savedLockedState = Loop::midiLocked;
        Loop* second = track->cutLoopAt(play, 4.0, "", true);
        QCOMPARE(second->recordLink, record);
        QCOMPARE(second->loopName, QString("Riff"));
        QCOMPARE(second->LockedState, int(Loop::midiLocked));
        QCOMPARE(second->savedLockedState, int(Loop::midiLocked));
    }

    // A and B touch but are of different types; A and C are both record loops but leave bars 2 to
    // 4 between them; a null loop can't be merged at all. A refusal returns false and leaves the
    // track's loops in place.
    void mergeRefusals()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* record = track->addLoop("A", "a", 1, 2, Loop::recordLoop, addedByTheView);
        Loop* play = track->addLoop("B", "b", 2, 3, Loop::playLoop, addedByTheView);
        Loop* gap = track->addLoop("C", "c", 4, 5, Loop::recordLoop, addedByTheView);
        QVERIFY(!track->mergeLoops(record, play, true));
        QVERIFY(!track->mergeLoops(record, gap, true));
        QVERIFY(!track->mergeLoops(nullptr, gap, true));
        QCOMPARE(track->loops.size(), size_t(3));
    }

    // A curve's x runs from 0 to 1 over its loop, whatever the loop's length, so cutting and
    // merging must rescale the points. The line from 0 to 1 is cut at its middle, value 0.5: the
    // first part then rises from 0 to 0.5 and reads 0.25 at its own middle, and the second rises
    // from 0.5 to 1.
    void cutAndMergeOfAutomationCurves()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        // The cast relies on addLoop creating an AutomationLoop for this loop type.
        auto* loop =
            static_cast<AutomationLoop*>(track->addLoop("Fade", "f", 1, 3, Loop::automationLoop, addedByTheView));
        AutomationCurve* curve = loop->addCurve("Volume", ModelFixture::chainTarget("Keys", AutomationTarget::volume));
        curve->setPoint(0.0, 0.0);
        curve->setPoint(1.0, 1.0);

        AutomationLoop* second = track->cutAutomationLoopAt(loop, 2.0, "Fade end", true);
        QVERIFY(second);
        QCOMPARE(second->loopName, QString("Fade end"));
        QCOMPARE(track->loops.size(), size_t(2));
        QCOMPARE(track->loops.back(), second);
        QCOMPARE(loop->loopEnd, 2.0);
        QCOMPARE(second->loopStart, 2.0);
        QVERIFY(std::fabs(loop->curves[0]->valueAt(0.5) - 0.25) < 1e-6);
        QVERIFY(std::fabs(loop->curves[0]->valueAt(1.0) - 0.5) < 1e-6);
        QVERIFY(std::fabs(second->curves[0]->valueAt(0.0) - 0.5) < 1e-6);
        QVERIFY(std::fabs(second->curves[0]->valueAt(1.0) - 1.0) < 1e-6);
        // The new part's curve needs an id of its own, or the two curves could not be told apart.
        QVERIFY(second->curves[0]->curveId != curve->curveId);

        QVERIFY(track->mergeLoops(loop, second, true));
        QCOMPARE(track->loops.size(), size_t(1));
        // After the merge the points span the whole loop again, so x and value agree as they did
        // before the cut.
        QCOMPARE(loop->curves[0]->points().back().x, 1.0);
        QVERIFY(std::fabs(loop->curves[0]->valueAt(0.5) - 0.5) < 1e-6);
        QVERIFY(std::fabs(loop->curves[0]->valueAt(0.75) - 0.75) < 1e-6);
    }

    // Three loops that touch: Riff, a play loop of Riff, and Next. Riff runs into its own
    // beginning again, which is seamless, while the play loop goes on to other material, which is
    // not. The followedBy flags depend only on what comes next and of which type.
    void continuity()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* record = track->addLoop("Riff", "r", 1, 3, Loop::recordLoop, addedByTheView);
        Loop* play = track->addLoop("", "p", 3, 5, Loop::playLoop, addedByTheView);
        play->setRecordLink(record);
        Loop* next = track->addLoop("Next", "n", 5, 6, Loop::recordLoop, addedByTheView);
        track->updateContinuity();
        QVERIFY(record->seamlessToNext && play->seamlessFromPrevious);
        QVERIFY(record->followedByLoop && !record->followedByRecordLoop);
        QVERIFY(play->followedByLoop && play->followedByRecordLoop);
        QVERIFY(!play->seamlessToNext && !next->seamlessFromPrevious);
        // The play loop now begins one bar into Riff, so the transition is no longer seamless
        // although the loops still touch. The flags are read after another updateContinuity, which
        // works them out.
        play->setOffsetBar(1.0);
        track->updateContinuity();
        QVERIFY(!record->seamlessToNext);
        QVERIFY(record->followedByLoop);
    }

    // The second argument tells whether clearing the current record loop also forgets
    // lastUsedLoop: with false it stays, with true it becomes null.
    void currentLoops()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = track->addLoop("Riff", "r", 1, 3, Loop::recordLoop, addedByTheView);
        QVERIFY(track->setCurrentRecordLoop(loop, false));
        QCOMPARE(track->lastUsedLoop, loop);
        QVERIFY(track->setCurrentRecordLoop(nullptr, false));
        QCOMPARE(track->lastUsedLoop, loop);
        QVERIFY(track->setCurrentRecordLoop(nullptr, true));
        QVERIFY(track->setCurrentRecordLoop(loop, false));
        QVERIFY(track->setCurrentRecordLoop(nullptr, true));
        QVERIFY(!track->lastUsedLoop);
        // Not engaged while the song is stopped: refused, the previous one kept.
        QVERIFY(!track->setCurrentPlayLoop(loop));
        QVERIFY(!track->currentPlayLoop);
        // The same call succeeds once the song runs, as the loop is then engaged.
        fixture.song.running = true;
        QVERIFY(track->setCurrentPlayLoop(loop));
        QCOMPARE(track->currentPlayLoop, loop);
    }

    // The marker sits at the loop's start, bar 3, and sends the song back to bar 1, so playback
    // never enters the loop. The first check shows that the loop was engaged until the marker got
    // its destination.
    void gotoMarkerThatSkipsTheLoopDisengagesIt()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = track->addLoop("Riff", "r", 3, 5, Loop::recordLoop, addedByTheView);
        fixture.song.running = true;
        QVERIFY(loop->isEngaged());
        EventMarker* jump = fixture.song.addMarker("G", EventMarker::gotoMarker, 3.0, true);
        jump->setDestinationBar(1.0);
        QVERIFY(!loop->isEngaged());
    }

    // Setting bits returns the flags with them included: 128, then 128 + 1 = 129. Clearing 128
    // returns 129, the value from before, while the field itself is already down to 1.
    void flags()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        QCOMPARE(track->setFlags(128, true), uint32_t(128));
        QCOMPARE(track->setFlags(1, true), uint32_t(129));
        QCOMPARE(track->setFlags(128, false), uint32_t(129));
        QCOMPARE(track->flags, uint32_t(1));
    }

    // Pins the presets by index as well as by name. The name "1/16 " ends in a space, which
    // belongs to it. The sorted list runs from the shortest grid to the longest, beginning with
    // the unnamed preset of 0 bars.
    void quantizePresets()
    {
        ModelFixture fixture;
        const Track* track = fixture.addChain("Keys")->track;
        QCOMPARE(track->quantizePresets.size(), size_t(13));
        QCOMPARE(track->quantizePresets[4].name, QString("1/16 "));
        QCOMPARE(track->quantizePresets[7].bars, float(1.0 / 3.0));
        QCOMPARE(track->quantizePresets[12].bars, 0.0f);
        QStringList sorted;
        for (const QuantizePreset& preset : track->sortedQuantizePresets)
            sorted.append(preset.name);
        QCOMPARE(sorted, (QStringList{"", "1/64", "1/48", "1/32", "1/24", "1/16 ", "1/12", "1/8", "1/6", "1/4", "1/3",
                                      "1/2", "1"}));
    }

    // Every grid of the track dialog must come back as itself: with the plain 0.01
    // tolerance 1/16 would read as 1/14.
    void quantizeSettingsKeepTheGrid_data()
    {
        // 1/14 is about 0.0714, only 0.0089 away from 1/16 = 0.0625, so a fixed 0.01 can't
        // separate the two. A typed 0.333 must still be recognised as a third, and is then stored
        // as the exact fraction rather than as typed.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<float>("bars");
        QTest::newRow("1/16") << 0.0625 << "1/16" << 0.0625f;
        QTest::newRow("1/32") << 0.03125 << "1/32" << 0.03125f;
        QTest::newRow("1/64") << 0.015625 << "1/64" << 0.015625f;
        QTest::newRow("1/48") << 1.0 / 48.0 << "1/48" << float(1.0 / 48.0);
        QTest::newRow("typed thirds") << 0.333 << "1/3" << float(1.0 / 3.0);
        QTest::newRow("one bar") << 1.0 << "1" << 1.0f;
        QTest::newRow("none") << 0.0 << "0" << 0.0f;
    }
    void quantizeSettingsKeepTheGrid()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QFETCH(float, bars);
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        track->setQuantizeSettings({.value = value,
                                    .noteOn = true,
                                    .noteOff = false,
                                    .strength = 100.0f,
                                    .range = -0.25f,
                                    .bias = 0.01f,
                                    .velocity = 5.0f});
        QCOMPARE(track->quantizeText, text);
        QCOMPARE(track->quantizeValue(), bars);
        // The range was given as -0.25; only its size is kept.
        QCOMPARE(track->humanizeRange, 0.25f);
    }

    // New settings also apply to notes already in the record loops. The note lies 0.04 bars after
    // bar 1, nearer to the grid line at 0.0625 than to the one at 0, and a strength of 100 moves
    // it all the way to 1.0625. It has no note-off, so its length stays -1.
    void quantizeSettingsRequantizeTheRecordLoops()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = track->addLoop("Riff", "r", 1, 3, Loop::recordLoop, addedByTheView);
        loop->appendMidiEvent(ModelFixture::noteEvent(144, 60, 1.04f));
        track->setQuantizeSettings({.value = 0.0625, .noteOn = true, .noteOff = false, .strength = 100.0f});
        QCOMPARE(loop->midiEvents[0]->quantizedBar, 1.0625f);
        QCOMPARE(loop->midiEvents[0]->noteLengthBar, -1.0f);
    }

    void requantizingManyNotesHoldsTheLockBriefly_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::newRow("song stopped") << false;
        QTest::newRow("song playing") << true;
    }

    // 10 000 notes are quantized on a copy, also while the song plays them (the block only
    // reads them): the holds of engineMutex stay short, and every event ends where
    // quantizing in place puts it, paired as before.
    void requantizingManyNotesHoldsTheLockBriefly()
    {
        QFETCH(bool, playing);
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Track* reference = fixture.addChain("Reference")->track;
        const QuantizeSettings settings{.value = 0.0625, .noteOn = true, .noteOff = true, .strength = 100.0f};
        // The reference track gets its settings while still empty, so its loop is quantized only
        // by the explicit call below.
        reference->setQuantizeSettings(settings);
        Loop* loop = track->addLoop("Riff", "r", 1, 101, Loop::recordLoop, addedByTheView);
        Loop* expected = reference->addLoop("Riff", "r", 1, 101, Loop::recordLoop, addedByTheView);
        for (Loop* target : {loop, expected}) {
            for (int i = 0; i < 10000; ++i) {
                // The i % 7 part puts neighbours out of time order: note 6 starts at 1.078, note 7
                // at 1.07. A pitch comes back only after 40 notes, about 0.4 bars later, long
                // after its note-off at 0.0071, so the pairs are unambiguous.
                const float on = 1.0f + 0.01f * float(i) + 0.003f * float(i % 7);
                target->appendMidiEvent(ModelFixture::noteEvent(144, 40 + i % 40, on));
                target->appendMidiEvent(ModelFixture::noteEvent(128, 40 + i % 40, on + 0.0071f));
            }
            target->pairMidiNotes();
        }
        {
            // Quantizes in place under the lock, as the result to compare with. The block ends
            // before the probe is created, so this hold isn't counted.
            const QMutexLocker lock(&engineMutex);
            expected->quantizeAllEvents(false);
        }
        fixture.song.running = playing;
        // Created before the change and read after it, so the holds taken by setQuantizeSettings
        // fall within its lifetime.
        const LockHoldProbe probe(engineMutex);
        track->setQuantizeSettings(settings);
        QVERIFY2(briefHold(probe.totalHold()), qPrintable(probe.longestHoldDetails()));
        QCOMPARE(loop->midiEvents.size(), expected->midiEvents.size());
        // Partners are pointers into two different loops and can't be compared directly, so their
        // positions in the lists are. A partner that isn't in the list gives the list's size.
        const auto indexOf = [](const Loop* owner, const MidiEvent* event) {
            return std::find(owner->midiEvents.begin(), owner->midiEvents.end(), event) - owner->midiEvents.begin();
        };
        // A sample of the 20000 events, 207 in all. The size check above keeps each index valid in
        // both lists.
        for (size_t i = 0; i < loop->midiEvents.size(); i += 97) {
            const MidiEvent* got = loop->midiEvents[i];
            const MidiEvent* want = expected->midiEvents[i];
            QCOMPARE(got->bar, want->bar);
            QCOMPARE(got->quantizedBar, want->quantizedBar);
            QCOMPARE(got->noteLengthBar, want->noteLengthBar);
            QCOMPARE(got->quantizedLengthBar, want->quantizedLengthBar);
            QCOMPARE(indexOf(loop, got->partner), indexOf(expected, want->partner));
        }
    }

    void humanizeAndQuantizeChangesWaitForTheLock_data()
    {
        QTest::addColumn<bool>("reseed");
        QTest::newRow("new humanize values") << true;
        QTest::newRow("new quantize settings") << false;
    }

    // The block and the MIDI thread read the notes' humanize values and the track's
    // quantize settings under engineMutex: while another thread holds it, a reseed or new
    // settings change nothing; once it lets go, they come.
    void humanizeAndQuantizeChangesWaitForTheLock()
    {
        QFETCH(bool, reseed);
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = track->addLoop("Riff", "r", 1, 9, Loop::recordLoop, addedByTheView);
        ModelFixture::addShortNotes(loop, 2000);
        // Collects the values that either change may touch. It takes no lock itself: it runs
        // before the thread starts, inside the thread while that holds the mutex, and after the
        // join.
        const auto seen = [&] {
            std::vector<float> values{track->quantizeValue(), track->humanizeRange, track->humanizeBias,
                                      track->humanizeVelocity, track->quantizeStrength};
            for (const MidiEvent* event : loop->midiEvents)
                values.insert(values.end(), event->humanize.begin(), event->humanize.end());
            return values;
        };
        const std::vector<float> before = seen();
        std::atomic<bool> holding{false};
        // A plain bool is enough, as it is read only after join().
        bool unchangedWhileHeld = false;
        std::thread block([&] {
            const QMutexLocker lock(&engineMutex);
            holding.store(true);
            // Long enough for the change to reach its writes.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Read while the lock is still held; the locker lets go only when the lambda returns.
            unchangedWhileHeld = seen() == before;
        });
        // The change may start only once the other thread has the mutex. Otherwise it could come
        // first, and the values would differ from before without the lock having failed.
        while (!holding.load())
            std::this_thread::yield();
        if (reseed)
            track->reseedHumanize();
        else
            track->setQuantizeSettings({.value = 0.25, .strength = 50.0f, .range = 0.01f, .bias = 0.02f, .velocity = 10.0f});
        // Joined before the checks, because a failing QVERIFY returns at once, and destroying a
        // thread that is still joinable ends the program.
        block.join();
        QVERIFY(unchangedWhileHeld);
        QVERIFY(seen() != before);
    }

    // In offline mode the random values must be repeatable, so that two runs of a song give the
    // same result. A new loop gets the seed 2, and a reseed gives each humanize value of the note
    // the same number, -8192.5 / 16383.5, about -0.50005.
    void reseedInOfflineModeIsFixed()
    {
        ModelFixture fixture;
        setAudioEngineMode(AudioEngineMode::offline);
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = track->addLoop("Riff", "r", 1, 3, Loop::recordLoop, addedByTheView);
        QCOMPARE(loop->randomSeed, 2);
        // The note is added in real-time mode, so the fixed values found at the end come from the
        // reseed and not from adding it.
        setAudioEngineMode(AudioEngineMode::realTime);
        loop->appendMidiEvent(ModelFixture::noteEvent(144, 60, 1.5f));
        setAudioEngineMode(AudioEngineMode::offline);
        track->reseedHumanize();
        for (float value : loop->midiEvents[0]->humanize)
            QCOMPARE(value, float((8191 - 16383.5) / 16383.5));
    }

    // Only the latest value of a controller is held. Of six calls four entries remain: controller
    // 7 is updated from 100 to 64, while controller 10 and the same controller with 6 as first
    // argument get entries of their own. For pitch bend (224) data1 is part of the value and not a
    // controller number, so the second bend replaces the first although data1 differs.
    void heldControllers()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        fixture.song.setPosition(6.0);
        const QMutexLocker midiRouting(&engineMutex); // held as the MIDI routing holds it
        track->addHeldNote(5, 176, 7, 1, 100);
        track->addHeldNote(5, 176, 7, 1, 64);
        track->addHeldNote(5, 176, 10, 1, 30);
        track->addHeldNote(6, 176, 7, 1, 20);
        track->addHeldNote(5, 224, 0, 1, 64);
        track->addHeldNote(5, 224, 3, 1, 70);
        QCOMPARE(track->heldNotes.size(), size_t(4));
        QCOMPARE(track->heldNotes[0].data2, 64);
        // Position 6.0 is one and a half bars of four beats, and bars count from 1, which gives
        // 2.5.
        QCOMPARE(track->heldNotes[0].bar, 2.5f);
        QCOMPARE(track->heldNotes[3].data1, 3);
        QCOMPARE(track->heldNotes[3].data2, 70);
    }

    // The song is as long as its last loop's end. Removing Riff leaves the play loop ending at 9,
    // so the length stays, but that loop loses its link and gets the general name, as the name it
    // showed came from Riff. With the last loop gone the length is 0.
    void removingLoopsRenamesTheirPlayLoopsAndShortensTheSong()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* record = track->addLoop("Riff", "r", 1, 2, Loop::recordLoop, addedByTheView);
        Loop* play = track->addLoop("", "p", 4, 9, Loop::playLoop, addedByTheView);
        play->setRecordLink(record);
        QCOMPARE(fixture.song.songLength, 9.0);
        track->removeLoopWithUndo(record, true);
        QCOMPARE(fixture.song.undoList.size(), 1);
        QCOMPARE(play->loopName, QString("Play loop"));
        QVERIFY(!play->recordLink);
        QCOMPARE(fixture.song.songLength, 9.0);
        track->removeLoopWithUndo(play, true);
        QCOMPARE(track->loops.size(), size_t(0));
        QCOMPARE(fixture.song.songLength, 0.0);
    }

    void removingAChainUnlinksPlayLoopsElsewhere()
    {
        ModelFixture fixture;
        FxChain* drums = fixture.addChain("Drums");
        Track* keys = fixture.addChain("Keys")->track;
        Loop* record = drums->track->addLoop("Beat", "r", 1, 2, Loop::recordLoop, addedByTheView);
        Loop* play = keys->addLoop("", "p", 3, 4, Loop::playLoop, addedByTheView);
        play->setRecordLink(record);
        // Drums was added first, so it is the first entry. It leaves the list before it is
        // deleted, or the context would keep a pointer to a destroyed chain.
        fixture.context.songChains.erase(fixture.context.songChains.begin());
        delete drums;
        // Deleting the chain destroys its record loop, and a play loop on another track must not
        // go on pointing to it.
        QVERIFY(!play->recordLink);
        QCOMPARE(play->loopName, QString("Play loop"));
    }
};

// Qt Test finds the private slots through the class's meta-object, so a new slot runs without
// being listed here; one ending in _data supplies the rows for the slot of the same name.
CADENZIO_TEST_MAIN(TestTrack)
#include "tst_track.moc"
