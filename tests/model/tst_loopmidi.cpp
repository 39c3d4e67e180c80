/*
 * Exercises the MIDI side of a loop: recording events, pairing note-ons with note-offs, measuring
 * and quantizing notes, humanizing, transforming them for play loops, and ending or clearing them.
 * Each test builds a ModelFixture with one loop on a chain of its own, feeds it hand-made events
 * and calls the Loop methods directly, in the order the case needs. Pairing comes before the steps
 * that follow an event's partner. The expected numbers rest on 4/4 time with 2000 ms to a bar.
 * Tests of steps that belong to the engine block hold engineMutex while they run.
 */
#include "app/messagelog.h"
#include "app/numberfunctions.h"
#include "model/enginemode.h"
#include "model/eventmarker.h"
#include "model/modelfixture.h"

#include "testmain.h"

namespace {

// Maps 8191 from the range 0 to 32767 onto -1 to 1, which gives about -0.5. The offline tests
// multiply it by the track's humanizeRange to get the expected shift in bars.
constexpr float offlineHumanize = float((8191 - 16383.5) / 16383.5);

// One 64-bit word holds sixteen 4-bit counters, one per MIDI channel, so the channel must lie in 0
// to 15. Channel 3, for example, is read by shifting 12 bits to the right.
int counter(uint64_t word, int channel)
{
    return int((word >> (4 * channel)) & 0xf);
}

// A record loop of bars [start, end) on a chain of its own, quantized to the grid.
Loop* midiLoop(ModelFixture& fixture, double start, double end, double grid, bool noteOn = true, bool noteOff = false)
{
    Track* track = fixture.addChain("Synth")->track;
    // A grid of 0 leaves positions as they were recorded. The strength of 100 puts quantized
    // events fully on the grid, so tests of partial strength change it afterwards.
    track->setQuantizeSettings({.value = grid, .noteOn = noteOn, .noteOff = noteOff, .strength = 100.0f});
    return track->addLoop("Notes", "n", start, end, Loop::recordLoop, addedByTheView);
}

// Appends a note-on (status 144) and its note-off (128), in that order, and returns both for later
// changes. The two are not linked here: a test that needs their partner pointers must call
// rebuildNotePairs or pairMidiNotes.
std::pair<MidiEvent*, MidiEvent*> addNote(Loop* loop, int note, float on, float off)
{
    MidiEvent* noteOn = ModelFixture::noteEvent(144, note, on);
    MidiEvent* noteOff = ModelFixture::noteEvent(128, note, off);
    loop->appendMidiEvent(noteOn);
    loop->appendMidiEvent(noteOff);
    return {noteOn, noteOff};
}

} // namespace

class TestLoopMidi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void appendStampsThePass()
    {
        ModelFixture fixture;
        Loop* loop = midiLoop(fixture, 1, 3, 0.0);
        // The pass number has to be set before the append, because that is when the event takes it
        // over.
        loop->m_cycleID = 4;
        MidiEvent* event = ModelFixture::noteEvent(144, 60, 1.5f);
        loop->appendMidiEvent(event);
        QCOMPARE(event->cycleId, 4);
    }

    void notesPairWithTheLatestOpenNoteOn()
    {
        ModelFixture fixture;
        Loop* loop = midiLoop(fixture, 1, 3, 0.0);
        MidiEvent* first = ModelFixture::noteEvent(144, 60, 1.1f);
        MidiEvent* second = ModelFixture::noteEvent(144, 60, 1.2f);
        MidiEvent* other = ModelFixture::noteEvent(144, 62, 1.3f);
        for (MidiEvent* event : {first, second, other})
            loop->appendMidiEvent(event);
        // Two note-ons of note 60 are open here. The note-off has to take the one at 1.2, not the
        // older one at 1.1 and not the later note 62.
        MidiEvent* off = ModelFixture::noteEvent(128, 60, 1.4f);
        loop->appendMidiEvent(off);
        loop->pairNoteOff(off);
        QCOMPARE(off->partner, second);
        MidiEvent* off2 = ModelFixture::noteEvent(128, 60, 1.5f);
        loop->appendMidiEvent(off2);
        // Rebuilding gives the second note-off to the note-on still open at 1.1. The result is
        // true although note 62 has no note-off yet, so true does not mean that every note-on has
        // a partner.
        QVERIFY(loop->rebuildNotePairs());
        QCOMPARE(first->partner, off2);
        QCOMPARE(second->partner, off);
        QVERIFY(!other->partner);
    }

    void notesAcrossTheWrapPairInASecondPass()
    {
        ModelFixture fixture;
        Loop* loop = midiLoop(fixture, 1, 3, 0.0);
        MidiEvent* off = ModelFixture::noteEvent(128, 60, 1.25f);
        MidiEvent* on = ModelFixture::noteEvent(144, 60, 2.75f);
        loop->appendMidiEvent(off);
        loop->appendMidiEvent(on);
        // Empties the log, so that the check below sees just what the rebuild reports.
        messageLog().takeAll();
        // The note-off at 1.25 comes before any note-on, so the first pass cannot match it. A
        // second pass links it to the note-on at 2.75, yet the result stays false and the message
        // is still logged.
        QVERIFY(!loop->rebuildNotePairs());
        QCOMPARE(on->partner, off);
        QCOMPARE(off->partner, on);
        QVERIFY(messageLog().takeAll().contains("Not all notes were matched!"));
        // The length of such a note runs across the loop's end.
        on->timeMs = 0;
        // 1000 ms are half a bar, and a pair across the wrap gets the loop's 2 bars added, which
        // makes 2.5. The note-off carries the same length with a negative sign.
        off->timeMs = 1000;
        loop->pairMidiNotes();
        QCOMPARE(on->noteLengthBar, 2.5f);
        QCOMPARE(off->noteLengthBar, -2.5f);
    }

    void unpairedNoteOnIsLogged()
    {
        ModelFixture fixture;
        Loop* loop = midiLoop(fixture, 1, 3, 0.0);
        loop->appendMidiEvent(ModelFixture::noteEvent(144, 64, 1.5f));
        // The message must come first in the log after this call, so whatever the append logged is
        // removed.
        messageLog().takeAll();
        loop->pairMidiNotes();
        QVERIFY(messageLog().takeAll().first().startsWith("Error, no matching event for : (*event)->bar = 1.500000"));
    }

    // In the rows, 500 ms are 0.25 bar. A capture distance of 0.2 bar is shorter and wins, while a
    // distance of 0 does not count as shorter. A wrap adds the loop's 2 bars, and a length of 0 is
    // raised to 0.01.
    void noteLength_data()
    {
        QTest::addColumn<int>("milliseconds");
        QTest::addColumn<float>("captureBars");
        QTest::addColumn<bool>("wraps");
        QTest::addColumn<float>("expected");
        QTest::newRow("from the time stamps") << 500 << 0.0f << false << 0.25f;
        QTest::newRow("the shorter capture distance") << 500 << 0.2f << false << 0.2f;
        QTest::newRow("across the wrap") << 500 << 0.0f << true << 2.25f;
        QTest::newRow("never zero") << 0 << 0.0f << false << 0.01f;
    }
    void noteLength()
    {
        QFETCH(int, milliseconds);
        QFETCH(float, captureBars);
        QFETCH(bool, wraps);
        QFETCH(float, expected);
        ModelFixture fixture;
        Loop* loop = midiLoop(fixture, 1, 3, 0.0);
        // Both events lie at bar 1.5, so the length can only come from the time stamps and capture
        // positions set below.
        auto [on, off] = addNote(loop, 60, 1.5f, 1.5f);
        off->captureBar = on->captureBar + captureBars;
        off->timeMs = milliseconds;
        loop->computeNoteLength(on, off, wraps);
        QCOMPARE(on->noteLengthBar, expected);
        QCOMPARE(on->quantizedLengthBar, expected);
        QCOMPARE(off->noteLengthBar, -expected);
    }

    // The steps are 0.0625 bar wide and count from bar 1. 1.03 is 0.48 steps and rounds to 0, 1.04
    // is 0.64 steps and rounds to 1, and 2.2 is 19.2 steps and rounds to 19, which is 2.1875.
    void quantizeToTheNearestStep_data()
    {
        QTest::addColumn<float>("bar");
        QTest::addColumn<float>("quantized");
        QTest::newRow("1.03 to 1") << 1.03f << 1.0f;
        QTest::newRow("1.04 to 1.0625") << 1.04f << 1.0625f;
        QTest::newRow("2.2 to 2.1875") << 2.2f << 2.1875f;
    }
    void quantizeToTheNearestStep()
    {
        QFETCH(float, bar);
        QFETCH(float, quantized);
        ModelFixture fixture;
        Loop* loop = midiLoop(fixture, 1, 3, 1.0 / 16.0);
        MidiEvent* event = ModelFixture::noteEvent(144, 60, bar);
        loop->appendMidiEvent(event);
        loop->quantizeEvent(event, true);
        QCOMPARE(event->quantizedBar, quantized);
        // Beats count from 0 at bar 1, with four to the bar: 2.1875 becomes beat 4.75.
        QCOMPARE(event->quantizedBeat, (quantized - 1.0f) * 4.0f);
    }

    void unquantizedKindsKeepTheirBar()
    {
        ModelFixture fixture;
        // The grid is set but both note switches are off, so it applies to neither note-ons nor
        // note-offs. The controller (status 176) is neither kind and keeps its place as well.
        Loop* loop = midiLoop(fixture, 1, 3, 1.0 / 16.0, false, false);
        MidiEvent* event = ModelFixture::noteEvent(144, 60, 1.04f);
        MidiEvent* controller = ModelFixture::noteEvent(176, 7, 1.04f);
        loop->appendMidiEvent(event);
        loop->appendMidiEvent(controller);
        loop->quantizeAllEvents(true);
        QCOMPARE(event->quantizedBar, 1.04f);
        QCOMPARE(controller->quantizedBar, 1.04f);
    }

    void noteOffBeforeItsNoteOnMovesAStepAfterIt()
    {
        ModelFixture fixture;
        Loop* loop = midiLoop(fixture, 1, 3, 1.0 / 16.0, true, true);
        // A note held across the wrap: its note-off lies before its note-on.
        auto [on, off] = addNote(loop, 60, 2.5f, 1.2f);
        // The pair has to be linked first, since the note-off's new place depends on its note-on.
        loop->rebuildNotePairs();
        // The sounding length across the wrap: 0.5 bar up to the end at 3 and 0.2 bar after the
        // start at 1.
        on->noteLengthBar = 0.7f;
        loop->quantizeEvent(on, false);
        loop->quantizeEvent(off, false);
        QCOMPARE(on->quantizedBar, 2.5f);
        // A step after the note-on, ended one block early like every note longer than two blocks.
        QCOMPARE(off->quantizedBar, float(2.5625 - fixture.song.barsPerBlock));
        // Unless the loop wraps at a goto marker on its end.
        fixture.song.addMarker("Back", EventMarker::gotoMarker, 3.0, true)->setDestinationBar(1.0);
        // The result starts again from the recorded bar, not from the place found above: 1.2 is
        // 3.2 steps after bar 1 and rounds to 1.1875. With the goto marker a note-off before its
        // note-on is legitimate, so it stays there.
        loop->quantizeEvent(off, false);
        QCOMPARE(off->quantizedBar, 1.1875f);
    }

    void quantizeStrength()
    {
        ModelFixture fixture;
        Loop* loop = midiLoop(fixture, 1, 3, 1.0 / 16.0);
        loop->track->quantizeStrength = 50.0f;
        loop->track->humanizeBias = 0.001f;
        auto [on, off] = addNote(loop, 60, 1.04f, 1.5f);
        loop->pairMidiNotes();
        loop->quantizeAllEvents(false);
        // The length from the quantized start 1.0625 to the note-off at 1.5, set by hand as the
        // input for the strength step.
        on->quantizedLengthBar = 0.4375f;
        // At half strength the note goes halfway back to where it was played: 1.0625 - 0.01125 =
        // 1.05125, and the bias of 0.001 makes it 1.05225. The length grows by the same 0.01125 so
        // that the end stays put; the bias does not enter it.
        loop->applyQuantizeStrength(on);
        QCOMPARE(on->quantizedBar, 1.0625f + (1.04f - 1.0625f) * 0.5f + 0.001f);
        QCOMPARE(on->quantizedLengthBar, 0.4375f - (1.04f - 1.0625f) * 0.5f);
        loop->track->setQuantizeSettings({.value = 0.0, .noteOn = true, .noteOff = false, .strength = 50.0f});
        off = loop->midiEvents[1]; // re-quantizing put copies in the events' place
        const float before = off->quantizedBar;
        // Without a grid there is nothing to pull towards, so the strength step must leave the
        // position alone.
        loop->applyQuantizeStrength(off);
        QCOMPARE(off->quantizedBar, before);
    }

    void humanizeIsFixedOffline()
    {
        ModelFixture fixture;
        setAudioEngineMode(AudioEngineMode::offline);
        Loop* loop = midiLoop(fixture, 1, 3, 0.0);
        loop->track->humanizeRange = 0.1f;
        loop->track->humanizeVelocity = 50.0f;
        MidiEvent* on = ModelFixture::noteEvent(144, 60, 1.5f);
        loop->appendMidiEvent(on);
        // The shift is 0.1 bar times about -0.5, from 1.5 to about 1.45. The velocity loses 50
        // percent of 8191/32767, about an eighth, and falls from 90 to about 78.75.
        loop->humanizeEvent(on, 7);
        QCOMPARE(on->quantizedBar, 1.5f + 0.1f * offlineHumanize);
        QCOMPARE(on->velocity, 90.0f * (1.0f - 0.5f * (8191.0f / 32767.0f)));
    }

    void humanizeKeepsTheNoteInsideTheLoop()
    {
        ModelFixture fixture;
        setAudioEngineMode(AudioEngineMode::offline);
        Loop* loop = midiLoop(fixture, 1, 3, 0.0);
        loop->track->humanizeRange = 0.2f;
        auto [on, off] = addNote(loop, 60, 1.05f, 1.5f);
        loop->rebuildNotePairs();
        on->quantizedLengthBar = 0.45f;
        // The shift of about -0.1 bar would put the note at 0.95, before the loop's start, so it
        // is held at bar 1.
        loop->humanizeEvent(on, 0);
        QCOMPARE(on->quantizedBar, 1.0f);
    }

    void zeroRangeOnlyVariesVelocity()
    {
        ModelFixture fixture;
        Loop* loop = midiLoop(fixture, 1, 3, 0.0);
        loop->track->humanizeVelocity = 100.0f;
        MidiEvent* on = ModelFixture::noteEvent(144, 60, 1.5f);
        loop->appendMidiEvent(on);
        loop->humanizeEvent(on, 3);
        QCOMPARE(on->quantizedBar, 1.5f);
        // Humanizing can only lower the velocity. The amount is not fixed in this test, so just
        // the upper bound is checked.
        QVERIFY(on->velocity <= 90.0f);
    }

    void reversedPlayLoopSwapsNoteOnsAndOffs()
    {
        ModelFixture fixture;
        Loop* record = midiLoop(fixture, 1, 3, 0.0);
        auto [on, off] = addNote(record, 60, 1.5f, 1.75f);
        // Sets the note-off's velocity to 0, so that the 90 expected below can only come from its
        // partner, the note-on.
        off->velocity = 0.0f;
        record->rebuildNotePairs();
        Loop* play = record->track->addLoop("", "p", 5, 7, Loop::playLoop, addedByTheView);
        play->setRecordLink(record);
        play->playbackSpeed = -1.0;
        // The transform changes an event in place, so it gets copies and the record loop's own
        // events stay as they are. The copies keep the partner pointers set by the rebuild.
        MidiEvent onCopy(*on);
        MidiEvent offCopy(*off);
        play->transformPlayEvent(&onCopy, 0);
        play->transformPlayEvent(&offCopy, 0);
        QCOMPARE(onCopy.status, 128);
        QCOMPARE(offCopy.status, 144);
        QCOMPARE(offCopy.velocity, 90.0f);
        // Positions are measured from the record loop's start at bar 1 and divided by the speed: 1
        // + 0.5 / -1 = 0.5 and 1 + 0.75 / -1 = 0.25. The former note-off now comes first, as the
        // note-on.
        QCOMPARE(onCopy.bar, 0.5f);
        QCOMPARE(offCopy.bar, 0.25f);
    }

    void playLoopOffsetSpeedAndTranspose()
    {
        ModelFixture fixture;
        Loop* record = midiLoop(fixture, 1, 3, 0.0);
        auto [on, off] = addNote(record, 120, 1.5f, 2.0f);
        on->noteLengthBar = on->quantizedLengthBar = 0.5f;
        record->rebuildNotePairs();
        Loop* play = record->track->addLoop("", "p", 5, 7, Loop::playLoop, addedByTheView);
        play->setRecordLink(record);
        play->playbackSpeed = 2.0;
        play->setOffsetBar(0.25);
        MidiEvent copy(*on);
        // 120 + 12 is 132 and is held at 127, the highest MIDI note; the track's noteMax follows.
        // Speed 2 halves the length to 0.25, and the position becomes 1 + (0.5 - 0.25) / 2 =
        // 1.125, which is beat 0.5.
        play->transformPlayEvent(&copy, 12);
        QCOMPARE(copy.note, 127);
        QCOMPARE(record->track->noteMax, 127);
        QCOMPARE(copy.noteLengthBar, 0.25f);
        QCOMPARE(copy.bar, 1.125f);
        QCOMPARE(copy.beat, 0.5f);
        MidiEvent notAPlayLoop(*on);
        // On a record loop the transform does not transpose, so the note stays 120.
        record->transformPlayEvent(&notAPlayLoop, 12);
        QCOMPARE(notAPlayLoop.note, 120);
    }

    void soundingNotesAreClosedAtTheEnd()
    {
        ModelFixture fixture;
        Loop* loop = midiLoop(fixture, 1, 3, 0.0);
        MidiEvent* sounding = ModelFixture::noteEvent(144, 60, 1.5f);
        // Declared after the fixture, so the lock is released before the fixture is destroyed.
        const QMutexLocker engineBlock(&engineMutex); // held as the engine block holds it
        loop->appendMidiEvent(sounding);
        auto [on, late] = addNote(loop, 62, 1.75f, 3.2f);
        loop->rebuildNotePairs();
        on->noteLengthBar = 1.45f;
        late->noteLengthBar = -1.45f;
        // Two cases at the end at bar 3: the note-off at 3.2 is pulled back to 2.99 and its length
        // shrinks by 0.21, and note 60, still open, gets a new note-off at 2.99. Three events thus
        // become four.
        loop->closeNotesAtEnd();
        QCOMPARE(late->bar, 2.99f);
        QCOMPARE(late->noteLengthBar, -1.45f + (3.2f - 2.99f));
        QCOMPARE(loop->midiEvents.size(), size_t(4));
        MidiEvent* closing = loop->midiEvents.back();
        QVERIFY(closing->isNoteOff());
        QCOMPARE(closing->note, 60);
        QCOMPARE(closing->velocity, 0.0f);
        QCOMPARE(closing->partner, sounding);
        QCOMPARE(closing->bar, 2.99f);
        QVERIFY(closing->quantizedBar <= 2.99f);
    }

    void notePlayedJustBeforeTheNextLoopMovesThere()
    {
        ModelFixture fixture;
        Loop* loop = midiLoop(fixture, 1, 3, 0.0);
        // The next loop starts exactly where this one ends, which sets followedByLoop. The note at
        // 2.95 then leaves this loop instead of being closed in it.
        loop->track->addLoop("Next", "x", 3, 4, Loop::recordLoop, addedByTheView);
        QVERIFY(loop->followedByLoop);
        const QMutexLocker engineBlock(&engineMutex); // held as the engine block holds it
        loop->appendMidiEvent(ModelFixture::noteEvent(144, 60, 2.95f));
        loop->closeNotesAtEnd();
        QVERIFY(loop->midiEvents.empty());
    }

    void loopThatWrapsKeepsItsNotes()
    {
        ModelFixture fixture;
        Loop* loop = midiLoop(fixture, 1, 3, 0.0);
        fixture.song.addMarker("Back", EventMarker::gotoMarker, 3.0, true)->setDestinationBar(1.0);
        const QMutexLocker engineBlock(&engineMutex); // held as the engine block holds it
        loop->appendMidiEvent(ModelFixture::noteEvent(144, 60, 1.5f));
        // The goto marker at bar 3 leads back to the start, so an open note may still end in the
        // next pass and no note-off is added.
        loop->closeNotesAtEnd();
        QCOMPARE(loop->midiEvents.size(), size_t(1));
        // A pending stop ends the notes at the play head all the same.
        fixture.song.stopRequested = true;
        // The position is in beats from 0, so 6 beats are bar 2.5. The note-off goes 0.01 bar
        // before it, to 2.49.
        fixture.song.setPosition(6.0);
        loop->closeNotesAtEnd();
        QCOMPARE(loop->midiEvents.size(), size_t(2));
        QCOMPARE(loop->midiEvents.back()->bar, 2.49f);
    }

    void overdubFadesEventsOut()
    {
        ModelFixture fixture;
        Loop* loop = midiLoop(fixture, 1, 3, 0.0);
        addNote(loop, 60, 1.5f, 1.75f);
        loop->loopOverdubRatio = 0.5f;
        // Three passes at ratio 0.5 leave a factor of 0.125 and a velocity of 11.25. A fourth
        // would leave 0.0625, and there the events are removed, note-off included.
        for (int pass = 0; pass < 3; ++pass)
            loop->applyOverdubRatioToMidi();
        QCOMPARE(loop->midiEvents.size(), size_t(2));
        QCOMPARE(loop->midiEvents[0]->velocity, 90.0f * 0.125f);
        QCOMPARE(loop->midiEvents[0]->velocityFactor, 0.125f);
        loop->applyOverdubRatioToMidi();
        QVERIFY(loop->midiEvents.empty());
    }

    void controllersHeldWhenRecordingStarts()
    {
        ModelFixture fixture;
        Loop* loop = midiLoop(fixture, 3, 5, 0.0);
        FxChain* chain = loop->chain();
        const QMutexLocker engineBlock(&engineMutex); // held as the engine block holds it
        // Held state of a controller (176, number 64) and of the pitch wheel (224). Recording has
        // to store both as events at the first event's bar, or playback would start without them.
        chain->track->addHeldNote(0, 176, 64, 0, 127);
        chain->track->addHeldNote(0, 224, 0, 0, 64);
        MidiEvent* first = ModelFixture::noteEvent(144, 60, 3.0f);
        loop->m_cycleID = 2;
        loop->recordMidiNotesHeld(first);
        QCOMPARE(loop->midiEvents.size(), size_t(2));
        QCOMPARE(loop->midiEvents[0]->status, 176);
        QCOMPARE(loop->midiEvents[0]->note, 64);
        QCOMPARE(loop->midiEvents[0]->velocity, 127.0f);
        QCOMPARE(loop->midiEvents[0]->bar, 3.0f);
        QCOMPARE(loop->midiEvents[1]->status, 224);
        QCOMPARE(loop->midiEvents[1]->cycleId, 2);
        // This event served as a position only and was not appended, so the test still owns it.
        delete first;
    }

    void clearing()
    {
        ModelFixture fixture;
        Loop* loop = midiLoop(fixture, 1, 3, 0.0);
        addNote(loop, 60, 1.25f, 1.5f);
        addNote(loop, 62, 2.25f, 2.5f);
        fixture.song.setPosition(4.0);
        // 4 beats are bar 2, so the note from 1.25 to 1.5 stays and the one from 2.25 to 2.5 goes.
        loop->clearMidi({.fromPositionOnly = true});
        QCOMPARE(loop->midiEvents.size(), size_t(2));
        // The lock makes a plain clear do nothing; force overrides it.
        loop->LockedState = Loop::midiLocked;
        loop->clearMidi({});
        QCOMPARE(loop->midiEvents.size(), size_t(2));
        loop->clearMidi({.force = true});
        QVERIFY(loop->midiEvents.empty());
        QVERIFY(fixture.song.modified);
    }

    void clearingEndsTheNotesTheLoopSent()
    {
        ModelFixture fixture;
        Loop* loop = midiLoop(fixture, 1, 3, 0.0);
        addNote(loop, 60, 1.25f, 1.5f);
        FxChain* chain = loop->chain();
        bool delivered = false;
        const QMutexLocker engineBlock(&engineMutex); // held as the engine block holds it
        FxChain::deliverMidiEvent(chain, nullptr, loop, 0, 144, 0, 60, 100.0f, 0, delivered, true, 0);
        // The loop counts the notes it has sent, here raised by hand to match the delivery.
        // Clearing uses this count to end them, and must bring both the loop's and the chain's
        // count back to 0.
        incrementNibbleCounter(loop->heldNotes[60], 0);
        loop->clearMidi({});
        QCOMPARE(loop->heldNotes[60], uint64_t(0));
        QCOMPARE(counter(chain->heldNotes[60], 0), 0);
    }

    void releasingHeldNotes()
    {
        ModelFixture fixture;
        Loop* loop = midiLoop(fixture, 1, 3, 0.0);
        FxChain* chain = loop->chain();
        bool delivered = false;
        const QMutexLocker engineBlock(&engineMutex); // held as the engine block holds it
        for (int i = 0; i < 2; ++i) {
            delivered = false; // the flag is one event's
            FxChain::deliverMidiEvent(chain, nullptr, loop, 0, 144, 3, 64, 100.0f, 0, delivered, true, 0);
            incrementNibbleCounter(loop->heldNotes[64], 3);
        }
        QCOMPARE(counter(chain->heldNotes[64], 3), 2);
        // The same note was sent twice on channel 3, so one release would leave the chain's
        // counter at 1 and the note sounding.
        loop->releaseHeldNotes();
        QCOMPARE(loop->heldNotes[64], uint64_t(0));
        QCOMPARE(counter(chain->heldNotes[64], 3), 0);
        QVERIFY(!chain->hasHeldNotes);
    }

    void beatsFollowTheNumerator()
    {
        ModelFixture fixture;
        Loop* loop = midiLoop(fixture, 1, 3, 0.0);
        MidiEvent* event = ModelFixture::noteEvent(144, 60, 2.5f);
        loop->appendMidiEvent(event);
        fixture.song.setNumerator(3);
        // Bar 2.5 is 1.5 bars after the start: 6 beats in 4/4, but 4.5 once a bar has three beats.
        // The bar itself is unchanged.
        loop->updateMidiBeatPositions();
        QCOMPARE(event->beat, 4.5f);
        QCOMPARE(event->quantizedBeat, 4.5f);
    }
};

CADENZIO_TEST_MAIN(TestLoopMidi)
#include "tst_loopmidi.moc"
