/*
 * Exercises the undo history of a song: a test changes loops, curves or markers, pushes a record
 * with a chosen time, then steps back and forth with undo and redo and compares the model. Times
 * matter because records close together are undone as one step, so unrelated records get times
 * from later(). Further tests edit a loop of thirty bars while a LoopWriter thread writes into it
 * under engineMutex. They measure how long this thread holds that mutex, stop the writer, and
 * count which of its blocks or notes arrived in the result.
 */
#include "app/messagelog.h"
#include "app/midistatus.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/midievent.h"
#include "model/modelfixture.h"
#include "model/undoaction.h"

#include "briefhold.h"
#include "testmain.h"

#include <QMutexLocker>
#include <QWindow>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

// Far enough apart that no record chains to another by time.
double later(int step)
{
    // Times are in milliseconds: later(0) is 10 000 and later(1) is 20 000, far beyond the 200 ms
    // within which undo chains.
    return 10000.0 * (step + 1);
}

// Three loops added one after the other, their records pushed the given time apart.
void addLoopsApart(Track* track, UndoList& undo, double milliseconds)
{
    for (int i = 0; i < 3; ++i) {
        Loop* loop = track->addLoop("L", QString::number(i), i + 1, i + 2, Loop::recordLoop, addedByTheView);
        // The first record is at 1000 ms; with a spacing of 100 the others follow at 1100 and
        // 1200. The loops lie end to end, at bars 1, 2 and 3.
        undo.pushLoopAction(UndoAction::addLoop, loop, QString(), 1000.0 + milliseconds * i);
    }
}

// Thirty bars at 120 BPM: one minute, 2 880 000 frames at 48 kHz.
constexpr double minuteBars = 30.0;
// Two seconds a bar at 48 000 frames a second.
constexpr int32_t framesPerBar = 96000;

std::vector<float> leftChannel(const Loop* loop)
{
    // A copy, so it can be compared after an edit has replaced or resized the loop's buffer.
    return {loop->bufs.channels[0], loop->bufs.channels[0] + loop->bufs.numSamples};
}

// All the holds of engineMutex by this thread while step runs, together.
template <typename Step>
std::chrono::nanoseconds lockHeldDuring(Step&& step)
{
    // The probe must exist before step runs and is read before it goes out of scope, so setup done
    // outside step doesn't count.
    const LockHoldProbe probe(engineMutex);
    step();
    return probe.totalHold();
}

// The note-ons whose note-off is linked back to them, in the loop's own events.
int pairedNoteOns(const Loop* loop)
{
    // Membership is tested too because a partner link may lead into another loop: after a cut, a
    // note-on whose note-off went to the second part must not count as whole.
    const std::unordered_set<const MidiEvent*> own(loop->midiEvents.begin(), loop->midiEvents.end());
    return int(std::count_if(loop->midiEvents.begin(), loop->midiEvents.end(), [&](const MidiEvent* event) {
        return event->isNoteOn() && event->partner && event->partner->partner == event && own.contains(event->partner);
    }));
}

// A thread that writes into a loop the way the block or the MIDI thread does: step k in
// one hold of engineMutex, a pause between steps, until it is stopped or a step finds
// nothing more to write (false).
class LoopWriter {
public:
    LoopWriter(std::function<bool(int)> step, std::chrono::microseconds pause)
        : thread([this, step = std::move(step), pause] { run(step, pause); })
    {
    }
    ~LoopWriter() { stop(); }
    // The running thread holds this, so the object has to stay at its address.
    LoopWriter(const LoopWriter&) = delete;
    LoopWriter& operator=(const LoopWriter&) = delete;

    void waitForSteps(int count) const
    {
        // Also ends when the writer has stopped by itself, otherwise a step that returns false too
        // early would leave the test waiting for ever.
        while (steps.load() < count && !stopped.load())
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // The steps written, once the writer stands.
    int stop()
    {
        stopping.store(true);
        // May be called more than once: the destructor calls it again after a test has done so,
        // and by then the thread is no longer joinable.
        if (thread.joinable())
            thread.join();
        return steps.load();
    }

private:
    void run(const std::function<bool(int)>& step, std::chrono::microseconds pause)
    {
        for (int k = 0; !stopping.load(); ++k) {
            {
                // The step is written and counted in the same hold, so whoever has the mutex sees
                // a count that fits the data. The lock ends before the pause, which gives the edit
                // under test its chance to take it.
                const QMutexLocker lock(&engineMutex);
                // A refused step is not counted: steps stays at the number of steps that were
                // fully written.
                if (!step(k))
                    break;
                steps.store(k + 1);
            }
            std::this_thread::sleep_for(pause);
        }
        stopped.store(true);
    }

    // The flags and the counter stand before the thread on purpose. Members are initialised in the
    // order of declaration, and the thread reads these as soon as it starts.
    std::atomic<bool> stopping{false};
    std::atomic<bool> stopped{false};
    std::atomic<int> steps{0};
    std::thread thread;
};

bool inTrack(const Track* track, const Loop* loop)
{
    return std::find(track->loops.begin(), track->loops.end(), loop) != track->loops.end();
}

// Records into a loop the way an audio block does: block after block from a frame on, each
// block's frames set to recordedValue(k) and the write counted. Stops by itself when the
// loop leaves its track or its next block would pass the buffer's end.
class BlockRecorder : public LoopWriter {
public:
    static constexpr int32_t blockFrames = 256;
    // Negative values can't be mistaken for the left channel of a ramp loop, which holds its own
    // frame numbers from 0 up: block 0 is -1, block 1 is -2.
    static float recordedValue(int block) { return -1.0f - float(block); }

    BlockRecorder(const Track* track, Loop* loop, int32_t firstFrame)
        : LoopWriter(
              [track, loop, firstFrame](int k) {
                  const int32_t first = firstFrame + k * blockFrames;
                  // Both are asked anew in each step, under the lock, since an edit may have taken
                  // the loop out of its track or given it a shorter buffer between two blocks.
                  if (!inTrack(track, loop) || first + blockFrames > loop->bufs.numSamples)
                      return false;
                  for (int c = 0; c < 2; ++c)
                      std::fill_n(loop->bufs.channels[c] + first, blockFrames, recordedValue(k));
                  loop->invalidatePeaks(first, blockFrames);
                  return true;
              },
              std::chrono::microseconds(200))
    {
    }
};

// Plays notes into a loop the way the MIDI thread records them while the song records
// (recordLiveMidiEvent): note k (the recorded note, velocity k + 1), then its note-off.
// Stops by itself when the loop leaves its track or after maximumNotes.
class NoteRecorder : public LoopWriter {
public:
    static constexpr int recordedNote = 120;
    static constexpr int maximumNotes = 120;

    NoteRecorder(const Track* track, Loop* loop, float bar)
        : LoopWriter(
              [track, loop, bar](int k) {
                  if (k >= maximumNotes || !inTrack(track, loop))
                      return false;
                  // Notes start 0.001 bar apart and last 0.0005, so one note has ended before the
                  // next of the same pitch begins. This keeps the pairing of note-ons and
                  // note-offs unambiguous.
                  MidiEvent* on = ModelFixture::noteEvent(MidiStatus::noteOn, recordedNote, bar + 0.001f * float(k));
                  // The velocity serves as the note's number, from 1 to 120, by which
                  // recordedNotesHeld finds a missing or doubled note.
                  on->velocity = float(k + 1);
                  MidiEvent* off = ModelFixture::noteEvent(MidiStatus::noteOff, recordedNote, on->bar + 0.0005f);
                  return loop->recordLiveMidiEvent(on) && loop->recordLiveMidiEvent(off);
              },
              std::chrono::microseconds(700))
    {
    }
};

// How many of the recorder's notes the events hold: the first that many, each once and
// linked with its note-off both ways. -1 for anything else.
int recordedNotesHeld(const std::vector<const MidiEvent*>& events)
{
    // Index 0 stays unused because the numbering starts at 1.
    std::vector<int> seen(NoteRecorder::maximumNotes + 1, 0);
    for (const MidiEvent* event : events) {
        if (event->note != NoteRecorder::recordedNote || !event->isNoteOn())
            continue;
        const auto k = size_t(event->velocity);
        const MidiEvent* off = event->partner;
        // The number is checked before it is used as an index; a note-on without its note-off, or
        // with a link in one direction only, fails the whole count.
        if (k < 1 || k >= seen.size() || !off || !off->isNoteOff() || off->partner != event)
            return -1;
        ++seen[k];
    }
    // held is the length of the unbroken run from note 1. With notes 1, 2 and 3 it is 3 and the
    // rest is empty. With 1, 2 and 4 it is 2, but note 4 lies behind the gap, so the result is -1;
    // a note seen twice gives -1 as well.
    const auto held = std::find(seen.begin() + 1, seen.end(), 0) - (seen.begin() + 1);
    const bool prefix = std::all_of(seen.begin() + 1, seen.begin() + 1 + held, [](int n) { return n == 1; })
                        && std::all_of(seen.begin() + 1 + held, seen.end(), [](int n) { return n == 0; });
    return prefix ? int(held) : -1;
}

std::vector<const MidiEvent*> eventsOf(std::initializer_list<const Loop*> loops)
{
    // The pointers are borrowed from the loops, so they are good only until the events are edited
    // again.
    std::vector<const MidiEvent*> events;
    for (const Loop* loop : loops)
        events.insert(events.end(), loop->midiEvents.begin(), loop->midiEvents.end());
    return events;
}

// How many recorded blocks samples (where frame f of the recorded loop is samples[f + shift])
// hold from the first on, when every other block of the recording's span holds the loop's
// old samples (before): the recording as it stood at one moment. -1 for anything else.
int recordedBlocksHeld(const float* samples, int32_t frames, int32_t shift, const std::vector<float>& before,
                       int32_t firstFrame, int blocksWritten)
{
    int held = 0;
    // Goes one block past the last written one, to see that the old samples begin right behind the
    // recording.
    for (int k = 0; k <= blocksWritten; ++k) {
        const int32_t source = firstFrame + k * BlockRecorder::blockFrames;
        // Stops where a block would pass the end of the result or of the old samples, since there
        // is nothing left to compare with.
        if (source + shift + BlockRecorder::blockFrames > frames || source + BlockRecorder::blockFrames > int32_t(before.size()))
            break;
        const float* block = samples + source + shift;
        const auto all = [&](auto value) {
            for (int32_t i = 0; i < BlockRecorder::blockFrames; ++i) {
                if (block[i] != value(i))
                    return false;
            }
            return true;
        };
        // A recorded block counts only when all blocks before it were recorded. Recorded,
        // recorded, old gives 2; recorded, old, recorded gives -1, because the third block is then
        // expected to hold the old samples and doesn't.
        if (held == k && all([k](int32_t) { return BlockRecorder::recordedValue(k); }))
            held = k + 1;
        else if (!all([&](int32_t i) { return before[size_t(source + i)]; }))
            return -1;
    }
    return held;
}

} // namespace

// Each test builds its own ModelFixture, so no history passes from one test to the next. Functions
// ending in _data supply the rows for the test of the same name, which Qt Test runs once per row.
class TestUndoList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyHistoryChangesNothing()
    {
        ModelFixture fixture;
        UndoList& undo = fixture.song.undoList;
        QVERIFY(!undo.undo({.refreshView = true}));
        QVERIFY(!undo.redo({.refreshView = true}));
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = track->addLoop("A", "a", 1, 2, Loop::recordLoop, addedByTheView);
        undo.pushLoopAction(UndoAction::addLoop, loop, QString(), later(0));
        // The only record has not been undone yet, so there is nothing to redo.
        QVERIFY(!undo.redo({.refreshView = true}));
        QVERIFY(undo.undo({.refreshView = true}));
        QVERIFY(!undo.undo({.refreshView = true}));
    }

    void addedLoop()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* record = track->addLoop("Riff", "r", 1, 2, Loop::recordLoop, addedByTheView);
        Loop* play = track->addLoop("", "p", 3, 4, Loop::playLoop, addedByTheView);
        play->setRecordLink(record);
        UndoList& undo = fixture.song.undoList;
        undo.pushLoopAction(UndoAction::addLoop, play, QString(), later(0));
        QVERIFY(undo.undo({.refreshView = true}));
        // The history keeps the loop object itself while it is out of the track: play is still
        // read here and is the same object after the redo.
        QCOMPARE(track->loops, std::vector<Loop*>{record});
        // Out of the track the play loop has lost its link and goes by the default name; the redo
        // links it again and with that the source's name returns.
        QCOMPARE(play->loopName, QString("Play loop"));
        QVERIFY(undo.redo({.refreshView = true}));
        QCOMPARE(track->loops.size(), size_t(2));
        QCOMPARE(play->recordLink, record);
        QCOMPARE(play->loopName, QString("Riff"));
    }

    void deletedLoopComesBackWithItsPlayLoops()
    {
        ModelFixture fixture;
        Track* drums = fixture.addChain("Drums")->track;
        Track* keys = fixture.addChain("Keys")->track;
        Loop* record = drums->addLoop("Beat", "r", 1, 2, Loop::recordLoop, addedByTheView);
        Loop* here = drums->addLoop("", "p1", 3, 4, Loop::playLoop, addedByTheView);
        Loop* there = keys->addLoop("", "p2", 3, 4, Loop::playLoop, addedByTheView);
        here->setRecordLink(record);
        there->setRecordLink(record);
        UndoList& undo = fixture.song.undoList;
        // The play loop on the other track goes and comes back by undo before the record loop does.
        keys->removeLoopWithUndo(there, true);
        // removeLoopWithUndo pushes its record itself. It takes no time from the test, and two
        // removals in quick succession could be chained, so the undo and redo calls below switch
        // the time chain off.
        drums->removeLoopWithUndo(record, true);
        QCOMPARE(here->loopName, QString("Play loop"));
        // The last removal is undone first: the record loop returns and the play loop still in its
        // track is linked again, while the one from the other track is still in the history.
        QVERIFY(undo.undo({.refreshView = true, .noTimeChain = true}));
        QCOMPARE(drums->findLoopById("r"), record);
        QCOMPARE(here->recordLink, record);
        QCOMPARE(here->loopName, QString("Beat"));
        QVERIFY(undo.undo({.refreshView = true, .noTimeChain = true}));
        QCOMPARE(keys->findLoopById("p2"), there);
        QVERIFY(undo.redo({.refreshView = true, .noTimeChain = true}));
        QVERIFY(undo.redo({.refreshView = true, .noTimeChain = true}));
        QVERIFY(!drums->findLoopById("r"));
        // The same order once more after both removals were redone: the record loop is back first,
        // so the play loop on the other track finds its source, along with the number of the track
        // it lies on.
        QVERIFY(undo.undo({.refreshView = true, .noTimeChain = true}));
        QVERIFY(undo.undo({.refreshView = true, .noTimeChain = true}));
        QCOMPARE(there->recordLink, record);
        QCOMPARE(there->loopName, QString("Beat"));
        QCOMPARE(there->recordLoopTrackID, drums->trackId);
    }

    void movedLoopTakesItsEventsAlong_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::newRow("song stopped") << false;
        QTest::newRow("song playing") << true;
    }

    // The events are moved and quantized on copies also while the song plays them.
    void movedLoopTakesItsEventsAlong()
    {
        QFETCH(bool, playing);
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = track->addLoop("Riff", "r", 1, 2, Loop::recordLoop, addedByTheView);
        loop->appendMidiEvent(ModelFixture::noteEvent(MidiStatus::noteOn, 60, 1.5f));
        loop->appendMidiEvent(ModelFixture::noteEvent(MidiStatus::noteOff, 60, 1.8f));
        loop->rebuildNotePairs();
        // The origin bars keep the place from before the move, and the undo returns the loop to
        // them. They must be set before setStartEnd changes the loop's own bars and before the
        // record is pushed.
        loop->originStartBar = loop->loopStart;
        loop->originEndBar = loop->loopEnd;
        loop->setStartEnd(3.0, 4.0, {.resize = true, .lockEngine = true, .continuity = true});
        for (MidiEvent* event : loop->midiEvents) {
            // The loop moves by 2 bars, the events by 2.05, so they end up beside the grid and a
            // quantized position differs from the played one. In beats that is 4 times 2.05, or
            // 8.2.
            event->bar += 2.05f;
            event->captureBar += 2.05f;
            event->beat += 8.2f;
        }
        // Note-ons on a grid of a quarter bar: 3.55 becomes 3.5, 1.55 becomes 1.5.
        track->setQuantizeSettings({.value = 0.25});
        UndoList& undo = fixture.song.undoList;
        undo.pushLoopAction(UndoAction::moveLoop, loop, QString(), later(0));
        fixture.song.running = playing;
        QVERIFY(undo.undo({.refreshView = true}));
        QCOMPARE(loop->loopStart, 1.0);
        MidiEvent* on = loop->midiEvents[0];
        MidiEvent* off = loop->midiEvents[1];
        // The undo moves the events by the loop's distance of -2 bars: 1.5 + 2.05 - 2 is 1.55, and
        // the note-off goes from 3.85 to 1.85.
        QCOMPARE(on->bar, 1.55f);
        QCOMPARE(on->beat, 2.2f);
        QCOMPARE(on->quantizedBar, 1.5f);
        QCOMPARE(off->bar, 1.85f);
        QVERIFY(on->partner == off && off->partner == on);
        // What was worked out on copies is what quantizing the live events gives.
        const std::array<float, 4> quantized{on->quantizedBar, on->quantizedLengthBar, off->quantizedBar,
                                             off->quantizedLengthBar};
        // Quantizes the live events on the spot; the four values saved above must not change by
        // it.
        loop->quantizeAllEvents(true);
        QCOMPARE(quantized, (std::array<float, 4>{on->quantizedBar, on->quantizedLengthBar, off->quantizedBar,
                                                  off->quantizedLengthBar}));
        QVERIFY(undo.redo({.refreshView = true}));
        QCOMPARE(loop->loopEnd, 4.0);
        // The quantized copies took the events' place.
        on = loop->midiEvents[0];
        off = loop->midiEvents[1];
        QCOMPARE(on->bar, 3.55f);
        QCOMPARE(on->quantizedBar, 3.5f);
        QVERIFY(on->partner == off && off->partner == on);
    }

    void relinkedPlayLoop()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* first = track->addLoop("First", "a", 1, 2, Loop::recordLoop, addedByTheView);
        Loop* second = track->addLoop("Second", "b", 2, 3, Loop::recordLoop, addedByTheView);
        Loop* play = track->addLoop("", "p", 4, 5, Loop::playLoop, addedByTheView);
        play->setRecordLink(second);
        UndoList& undo = fixture.song.undoList;
        // The record is pushed after the relinking and is given the former source's ID: undo goes
        // to that loop, redo back to the present one.
        undo.pushLoopAction(UndoAction::relinkPlayLoop, play, first->loopID, later(0));
        // False doesn't mean that nothing happened: the link is changed all the same. A relink is
        // reported differently from an added, moved or cut loop, whose undo returns true.
        QVERIFY(!undo.undo({.refreshView = true}));
        QCOMPARE(play->recordLink, first);
        QCOMPARE(play->loopName, QString("First"));
        QVERIFY(!undo.redo({.refreshView = true}));
        QCOMPARE(play->recordLink, second);
    }

    void cutAndMergeAreUndone()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = ModelFixture::addRampLoop(track, "Riff", 1.0, 3.0);
        loop->appendMidiEvent(ModelFixture::noteEvent(144, 60, 2.5f));
        const std::vector<float> left(loop->bufs.channels[0], loop->bufs.channels[0] + loop->bufs.numSamples);
        UndoList& undo = fixture.song.undoList;
        // Splits bars 1 to 3 at bar 2, so the note at 2.5 belongs to the second part.
        Loop* second = track->cutLoopAt(loop, 2.0, "Part", true);
        const QString secondId = second->loopID;
        // A cut can be recorded only after it was made, when the second loop exists. The merge
        // further down is recorded before it is made, while both loops still do.
        undo.pushLoopPairAction(UndoAction::cutLoop, loop, second, "Part", later(0));

        QVERIFY(undo.undo({.refreshView = true}));
        QCOMPARE(track->loops, std::vector<Loop*>{loop});
        QCOMPARE(std::vector<float>(loop->bufs.channels[0], loop->bufs.channels[0] + loop->bufs.numSamples), left);
        QCOMPARE(loop->midiEvents.size(), size_t(1));
        QVERIFY(undo.redo({.refreshView = true}));
        QCOMPARE(track->loops.size(), size_t(2));
        // The second part is looked up by its ID after the redo instead of through the old
        // pointer: undoing the cut took that loop away, and only the ID is relied on to last.
        Loop* again = track->findLoopById(secondId);
        QVERIFY(again);
        QCOMPARE(again->loopName, QString("Part"));
        QCOMPARE(again->midiEvents.size(), size_t(1));
        // takeAll empties the log as it reads, and the redo of the cut must have left exactly one
        // such line in it.
        QVERIFY(messageLog().takeAll().filter("Redo CutLoop : [Riff]").size() == 1);

        undo.pushLoopPairAction(UndoAction::mergeLoops, loop, again, again->loopName, later(1));
        QVERIFY(track->mergeLoops(loop, again, true));
        QVERIFY(undo.undo({.refreshView = true}));
        QCOMPARE(track->findLoopById(secondId)->loopStart, 2.0);
        QVERIFY(undo.redo({.refreshView = true}));
        QCOMPARE(track->loops.size(), size_t(1));
        QCOMPARE(std::vector<float>(loop->bufs.channels[0], loop->bufs.channels[0] + loop->bufs.numSamples), left);
    }

    void longLoopEditsHoldTheLockBriefly_data()
    {
        QTest::addColumn<int>("kind");
        // The number of notes, each a note-on and a note-off, so 20000 means 40 000 events.
        QTest::addColumn<int>("notes");
        QTest::addColumn<bool>("playing");
        QTest::newRow("resize") << int(UndoAction::moveLoop) << 0 << false;
        QTest::newRow("resize with notes") << int(UndoAction::moveLoop) << 5000 << false;
        QTest::newRow("resize with notes, song playing") << int(UndoAction::moveLoop) << 5000 << true;
        QTest::newRow("cut") << int(UndoAction::cutLoop) << 0 << false;
        QTest::newRow("cut with notes") << int(UndoAction::cutLoop) << 20000 << false;
        QTest::newRow("merge") << int(UndoAction::mergeLoops) << 0 << false;
        QTest::newRow("merge with notes") << int(UndoAction::mergeLoops) << 10000 << false;
        QTest::newRow("merge with notes, song playing") << int(UndoAction::mergeLoops) << 10000 << true;
        QTest::newRow("audio change") << int(UndoAction::audioChange) << 0 << false;
    }

    // An edit of a one-minute loop, its undo and its redo build buffers and copies aside:
    // all the holds of engineMutex of each step together stay short, and the audio and
    // the notes come back whole. While the song plays without recording, the block reads
    // the notes and (locked) audio of the loop but writes neither: they are copied aside too.
    void longLoopEditsHoldTheLockBriefly()
    {
        QFETCH(int, kind);
        QFETCH(int, notes);
        QFETCH(bool, playing);
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        // A resize starts from 15 bars and grows to 30; the other edits start with the full
        // minute.
        const double end = kind == UndoAction::moveLoop ? 1.0 + minuteBars / 2.0 : 1.0 + minuteBars;
        Loop* loop = ModelFixture::addRampLoop(track, "Riff", 1.0, end);
        ModelFixture::addShortNotes(loop, notes);
        if (playing) {
            loop->LockedState = Loop::audioLocked;
            fixture.song.running = true;
        }
        // The ramp holds frame numbers as floats. The highest is below 2 880 000 and so under
        // 2^24, up to which a float holds every whole number exactly; equality can be tested
        // without a tolerance.
        const std::vector<float> ramp = leftChannel(loop);
        const double middle = 1.0 + minuteBars / 2.0;
        // In a ramp the first sample of the tail tells where it was cut: bar 16 is frame 15 times
        // 96 000, so it has to be 1 440 000.
        const auto tailStartsAtMiddle = [&](const Loop* tail) {
            return tail && tail->loopStart == middle && tail->bufs.numSamples == framesPerBar * 15
                   && tail->bufs.channels[0][0] == float(framesPerBar * 15)
                   && tail->bufs.channels[0][tail->bufs.numSamples - 1] == ramp.back();
        };
        UndoList& undo = fixture.song.undoList;
        std::chrono::nanoseconds held{0};
        if (kind == UndoAction::moveLoop) {
            // Without the old bars in the origin fields the undo would have no place to return to.
            loop->originStartBar = loop->loopStart;
            loop->originEndBar = loop->loopEnd;
            held = lockHeldDuring([&] {
                loop->setStartEnd(1.0, 1.0 + minuteBars, {.resize = true, .lockEngine = true, .continuity = true});
            });
            undo.pushLoopAction(UndoAction::moveLoop, loop, QString(), later(0));
        } else if (kind == UndoAction::cutLoop) {
            held = lockHeldDuring([&] {
                Loop* second = track->cutLoopAt(loop, middle, "Part", true);
                undo.pushLoopPairAction(UndoAction::cutLoop, loop, second, "Part", later(0));
            });
            QVERIFY(tailStartsAtMiddle(track->loops.back()));
            // The note on the cut loses its note-off to the second part; every other note
            // stays whole on its side.
            if (notes > 0) {
                // With 20000 notes the first part gets 10001 note-ons and 10000 note-offs, 20001
                // events in all. The second part has the other 19999, among them the one note-off
                // that lost its note-on.
                QCOMPARE(int(loop->midiEvents.size()), notes + 1);
                QCOMPARE(pairedNoteOns(loop), notes / 2);
                QCOMPARE(int(track->loops.back()->midiEvents.size()), notes - 1);
                QCOMPARE(pairedNoteOns(track->loops.back()), notes / 2 - 1);
            }
        } else if (kind == UndoAction::mergeLoops) {
            // This cut only prepares two loops to merge, so it stays outside the measured step.
            Loop* second = track->cutLoopAt(loop, middle, "Part", true);
            held = lockHeldDuring([&] {
                undo.pushLoopPairAction(UndoAction::mergeLoops, loop, second, "Part", later(0));
                QVERIFY(track->mergeLoops(loop, second, true));
            });
            QCOMPARE(leftChannel(loop), ramp);
            QCOMPARE(pairedNoteOns(loop), notes);
        } else {
            // Pushing the record is what is measured here, as it has to keep the loop's audio for
            // the undo; the change itself is a single sample.
            held = lockHeldDuring([&] { undo.pushLoopAction(UndoAction::audioChange, loop, QString(), later(0)); });
            loop->bufs.channels[0][10] = 0.5f;
        }
        // The time is in nanoseconds and is reported in microseconds if the check fails.
        QVERIFY2(briefHold(held), qPrintable(QString::number(held.count() / 1000.0)));

        held = lockHeldDuring([&] { undo.undo({}); });
        QVERIFY2(briefHold(held), qPrintable(QString::number(held.count() / 1000.0)));
        // After the undo of a merge the tail is a loop of its own again; after the undo of the
        // other edits the loop equals the ramp taken before them.
        if (kind == UndoAction::mergeLoops)
            QVERIFY(tailStartsAtMiddle(track->loops.back()));
        else
            QCOMPARE(leftChannel(loop), ramp);

        held = lockHeldDuring([&] { undo.redo({}); });
        QVERIFY2(briefHold(held), qPrintable(QString::number(held.count() / 1000.0)));
        // A redone cut leaves the loop with 15 bars, while the other kinds end at 30.
        QCOMPARE(loop->bufs.numSamples, framesPerBar * int32_t(kind == UndoAction::cutLoop ? 15 : minuteBars));
        if (kind == UndoAction::cutLoop)
            QVERIFY(tailStartsAtMiddle(track->loops.back()));
        else if (kind == UndoAction::audioChange)
            QCOMPARE(loop->bufs.channels[0][10], 0.5f);
        else
            QVERIFY(std::equal(ramp.begin(), ramp.end(), loop->bufs.channels[0]));
        // A cut is left out because its notes are spread over two loops.
        if (kind != UndoAction::cutLoop)
            QCOMPARE(pairedNoteOns(loop), notes);
    }

    void editsOfALoopBeingRecordedReadOneMomentInShortHolds_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("copy for undo") << "copy";
        QTest::newRow("cut") << "cut";
        QTest::newRow("resize") << "resize";
        QTest::newRow("merge") << "merge";
    }

    // While the song records, a block records into a minute-long loop during the edit:
    // every hold of engineMutex stays short, and the edit's result holds the recording as
    // it stood at one moment (the blocks up to then, the old samples after); where the
    // block records on into the result or stops with the edit, it holds every block.
    void editsOfALoopBeingRecordedReadOneMomentInShortHolds()
    {
        QFETCH(QString, edit);
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = ModelFixture::addRampLoop(track, "Riff", 1.0, 1.0 + minuteBars);
        const double middle = 1.0 + minuteBars / 2.0;
        const int32_t framesBeforeMiddle = framesPerBar * int32_t(minuteBars / 2.0);
        // A merge is recorded in its second loop, which leaves the track with the edit; the other
        // edits work on the recorded loop itself.
        Loop* recorded = edit == "merge" ? track->cutLoopAt(loop, middle, "Part", true) : loop;
        fixture.song.recording = true;
        // A cut's recording runs in the part after the cut.
        const int32_t firstFrame = framesPerBar * (edit == "cut" ? 20 : 2);
        // Taken before the recorder starts, so it holds the old samples that must still stand
        // behind the last recorded block.
        const std::vector<float> before = leftChannel(recorded);
        // Declared after the fixture, so that when a check fails and returns early, the thread is
        // joined before the song and its loops are gone.
        BlockRecorder recorder(track, recorded, firstFrame);
        // At least four blocks are in before the edit begins, and therefore the result has to show
        // at least four.
        recorder.waitForSteps(4);
        const LockHoldProbe probe(engineMutex);
        std::unique_ptr<Loop> copy;
        const Loop* result = loop;
        int32_t shift = 0; // frame f of the recorded loop is frame f + shift of the result
        if (edit == "copy") {
            copy = std::make_unique<Loop>(&fixture.song, nullptr);
            copy->copyFrom(loop, {.lock = true, .copyTrack = true});
            result = copy.get();
        } else if (edit == "cut") {
            result = track->cutLoopAt(loop, middle, "Part", true);
            // The second part starts at frame 1 440 000 of the old loop. The recording at frame 1
            // 920 000 is thus found at 480 000 of the result.
            shift = -framesBeforeMiddle;
        } else if (edit == "resize") {
            // The loop stays in its track and gets longer, so the recorder carries on in the
            // resized buffer.
            loop->setStartEnd(1.0, 3.0 + minuteBars, {.resize = true, .lockEngine = true, .continuity = true});
        } else {
            QVERIFY(track->mergeLoops(loop, recorded, true));
            // The second loop's audio follows the 15 bars of the first in the merged loop.
            shift = framesBeforeMiddle;
        }
        // The writer must stand before the result is read: the samples are compared without the
        // lock.
        const int written = recorder.stop();
        QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        QVERIFY(result && result->bufs.numChannels == 2);
        const int held = recordedBlocksHeld(result->bufs.channels[0], result->bufs.numSamples, shift, before,
                                            firstFrame, written);
        QVERIFY2(held >= 4, qPrintable(QStringLiteral("%1 of %2 blocks held").arg(held).arg(written)));
        // A copy shows the state of one moment and may lack the blocks written after it. The other
        // edits must not lose a block that was counted.
        if (edit != "copy")
            QCOMPARE(held, written);
    }

    void midiEditsOfALoopTheSongRecordsIntoHoldTheLockBriefly_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("notesArrive");
        // Each edit runs twice. Between notes, the song is merely ready to record; with notes
        // arriving, a thread writes into the loop all the while.
        for (const char* edit : {"copy", "cut", "merge", "quantize", "undo a move"}) {
            QTest::addRow("%s, between notes", edit) << QString(edit) << false;
            QTest::addRow("%s, notes arriving", edit) << QString(edit) << true;
        }
    }

    // A song that records may write a loop's notes at any time: a loop of 20 000 notes is
    // copied for undo, cut, merged, quantized anew and moved back by an undo in short holds
    // of engineMutex, and every note of the loop and every note recorded meanwhile comes
    // out whole, once (a copy: those recorded up to one moment; the loop: all). Notes
    // arriving throughout, faster than the edit's work aside, are held back until it is in
    // place.
    void midiEditsOfALoopTheSongRecordsIntoHoldTheLockBriefly()
    {
        QFETCH(QString, edit);
        QFETCH(bool, notesArrive);
        constexpr int notes = 20000;
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = track->addLoop("Riff", "r", 1.0, 1.0 + minuteBars, Loop::recordLoop, addedByTheView);
        ModelFixture::addShortNotes(loop, notes);
        const double middle = 1.0 + minuteBars / 2.0;
        Loop* recorded = edit == "merge" ? track->cutLoopAt(loop, middle, "Part", true) : loop;
        UndoList& undo = fixture.song.undoList;
        if (edit == "undo a move") {
            loop->originStartBar = loop->loopStart;
            loop->originEndBar = loop->loopEnd;
            // A move by one whole bar, made and recorded before the song is armed, so that neither
            // falls under the probe. Only its undo is measured.
            loop->setStartEnd(loop->loopStart + 1.0, loop->loopEnd + 1.0, {.resize = true, .lockEngine = true});
            undo.pushLoopAction(UndoAction::moveLoop, loop, QString(), later(0));
        }
        fixture.song.recordArmed = true;
        // Empty in the rows without arriving notes. It is declared after the fixture, so an early
        // return joins the thread while the loops still exist.
        std::optional<NoteRecorder> recorder;
        if (notesArrive) {
            // The notes start at bar 30 and all fit within 0.12 bar, so they lie behind the middle
            // at bar 16, in the part after the cut.
            recorder.emplace(track, recorded, float(minuteBars));
            recorder->waitForSteps(2);
        }
        const LockHoldProbe probe(engineMutex);
        std::unique_ptr<Loop> copy;
        std::vector<const MidiEvent*> result;
        if (edit == "copy") {
            copy = std::make_unique<Loop>(&fixture.song, nullptr);
            copy->copyFrom(loop, {.lock = true, .copyTrack = true});
        } else if (edit == "cut") {
            QVERIFY(track->cutLoopAt(loop, middle, "Part", true));
        } else if (edit == "merge") {
            QVERIFY(track->mergeLoops(loop, recorded, true));
        } else if (edit == "undo a move") {
            QVERIFY(undo.undo({.refreshView = true}));
            QCOMPARE(loop->loopStart, 1.0);
        } else {
            // Setting the grid is itself the edit here: it makes the track's loops quantize their
            // events anew.
            track->setQuantizeSettings({.value = 0.25, .noteOn = true, .strength = 100.0f});
        }
        const int written = recorder ? recorder->stop() : 0;
        QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        // After a cut the notes of both parts are counted together, so that a note lost or doubled
        // between them shows up.
        result = copy ? eventsOf({copy.get()}) : edit == "cut" ? eventsOf({loop, track->loops.back()}) : eventsOf({loop});
        const int held = recordedNotesHeld(result);
        const int base = int(std::count_if(result.begin(), result.end(), [](const MidiEvent* event) {
            return event->note != NoteRecorder::recordedNote;
        }));
        // The recorder's pitch sets its notes apart from the loop's own, of which both the note-on
        // and the note-off must still be there.
        QCOMPARE(base, 2 * notes);
        QVERIFY2(held >= 0 && held <= written, qPrintable(QStringLiteral("%1 of %2 notes held").arg(held).arg(written)));
        if (!copy)
            QCOMPARE(held, written);
        else
            QCOMPARE(recordedNotesHeld(eventsOf({loop})), written);
        if (edit == "quantize") {
            for (const MidiEvent* event : result) {
                // Rounds to the nearest quarter bar by adding half a step and cutting off: 1.40 +
                // 0.125 is 1.525, which is 6.1 steps, cut to 6, so 1.5. At strength 100 the note
                // goes all the way there.
                if (event->isNoteOn() && event->note != NoteRecorder::recordedNote)
                    QCOMPARE(event->quantizedBar, std::trunc((event->bar + 0.125f) / 0.25f) * 0.25f);
            }
        }
    }

    void audioChange()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = ModelFixture::addRampLoop(track, "Riff", 1.0, 2.0);
        UndoList& undo = fixture.song.undoList;
        undo.pushLoopAction(UndoAction::audioChange, loop, QString(), later(0));
        loop->bufs.channels[0][10] = 0.5f;
        // Undo exchanges the samples rather than just writing the old ones back. The 0.5 was set
        // after the record was pushed, so the redo can only give it back if the undo kept it. Both
        // return false although the audio changed.
        QVERIFY(!undo.undo({.refreshView = true}));
        QCOMPARE(loop->bufs.channels[0][10], 10.0f);
        QVERIFY(!undo.redo({.refreshView = true}));
        QCOMPARE(loop->bufs.channels[0][10], 0.5f);
        // A copy of another length cannot be exchanged: nothing changes.
        undo.pushLoopAction(UndoAction::audioChange, loop, QString(), later(1));
        // The loop now has half a bar less than the copy in the record, so the 0.25 written next
        // has to survive the undo.
        loop->setStartEnd(1.0, 1.5, {.resize = true, .lockEngine = true});
        loop->bufs.channels[0][10] = 0.25f;
        undo.undo({.refreshView = true});
        QCOMPARE(loop->bufs.channels[0][10], 0.25f);
    }

    void curveChange()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        auto* loop =
            static_cast<AutomationLoop*>(track->addLoop("Pan", "a", 1, 2, Loop::automationLoop, addedByTheView));
        loop->addCurve("Pan", ModelFixture::chainTarget("Keys", AutomationTarget::pan))->setPoint(0.5, 0.5);
        UndoList& undo = fixture.song.undoList;
        undo.pushLoopAction(UndoAction::curveChange, loop, QString(), later(0));
        // A point at the same position replaces the one there, so the curve reads 0.9 at 0.5.
        loop->curves[0]->setPoint(0.5, 0.9);
        QVERIFY(undo.undo({.refreshView = true}));
        QCOMPARE(loop->curves[0]->valueAt(0.5), 0.5);
        // The curves come from a copy of the loop, and after the exchange their owner has to be
        // the live loop, not that copy.
        QCOMPARE(loop->curves[0]->owner, loop);
        QVERIFY(undo.redo({.refreshView = true}));
        QCOMPARE(loop->curves[0]->valueAt(0.5), 0.9);
    }

    // A curve editor takes its copy before it binds and records the change only once the
    // curve is bound: the record's undo gives back the loop as it was before the change.
    void aChangeRecordedAfterItWasMade()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        auto* loop =
            static_cast<AutomationLoop*>(track->addLoop("Pan", "a", 1, 2, Loop::automationLoop, addedByTheView));
        UndoList& undo = fixture.song.undoList;
        // The copy shows the loop without a curve. It is handed over to the history by the push,
        // after which before is empty.
        std::unique_ptr<Loop> before = UndoList::copyForUndo(loop);
        loop->addCurve("Pan", ModelFixture::chainTarget("Keys", AutomationTarget::pan));
        undo.pushLoopChange(UndoAction::curveChange, loop, std::move(before), later(0));
        QCOMPARE(undo.size(), 1);
        QVERIFY(undo.undo({.refreshView = true}));
        QVERIFY(loop->curves.empty());
        QVERIFY(undo.redo({.refreshView = true}));
        QCOMPARE(loop->curves.size(), size_t(1));
    }

    // A dialog finds what it edits again by its identity: the live loop, marker and track,
    // never a loop parked in the history nor a copy (each copy has an identity of its own).
    void onlyTheLiveObjectsAreFoundByIdentity()
    {
        ModelFixture fixture;
        Song& song = fixture.song;
        Track* track = fixture.addChain("Keys")->track;
        Loop* loop = track->addLoop("A", "a", 1, 2, Loop::recordLoop, addedByTheView);
        EventMarker* marker = song.addMarker("Stop", EventMarker::stopMarker, 3.0, true);
        const EventMarker markerCopy(*marker);
        Loop loopCopy(&song, nullptr);
        // The copy gets the loop's contents but not its identity, and it belongs to no track, so a
        // search must not come upon it.
        loopCopy.copyFrom(loop, {.lock = true});
        QVERIFY(markerCopy.identity != marker->identity);
        QVERIFY(loopCopy.identity != loop->identity);
        // Held to the end of the test, so the searches, the removal and the undo all run under it.
        const QMutexLocker engine(&engineMutex);
        QCOMPARE(fixture.context.findLoopByIdentity(loop->identity), loop);
        QCOMPARE(fixture.context.findTrackByIdentity(track->identity), track);
        QCOMPARE(song.findMarkerByIdentity(marker->identity), marker);
        QCOMPARE(fixture.context.findLoopByIdentity(loopCopy.identity), nullptr);
        QCOMPARE(song.findMarkerByIdentity(markerCopy.identity), nullptr);
        track->removeLoopWithUndo(loop, true);
        // The loop object still exists in the history at this point, since its identity can be
        // read, but the search no longer finds it.
        QCOMPARE(fixture.context.findLoopByIdentity(loop->identity), nullptr);
        QVERIFY(song.undoList.undo({.refreshView = true}));
        QCOMPARE(fixture.context.findLoopByIdentity(loop->identity), loop);
    }

    void addedMarker()
    {
        ModelFixture fixture;
        Song& song = fixture.song;
        EventMarker* marker = song.addMarker("Stop", EventMarker::stopMarker, 5.0, true);
        // Only the ID is used from here on: the marker leaves the song with the undo, and the test
        // compares what comes back by its values.
        const QString id = marker->id;
        song.undoList.pushMarkerAction(UndoAction::addMarker, marker, later(0));
        // The undo returns false although the marker is gone, so for markers too the result
        // doesn't tell whether a step was made.
        QVERIFY(!song.undoList.undo({.refreshView = true}));
        QVERIFY(song.markers.empty());
        song.undoList.redo({.refreshView = true});
        QCOMPARE(song.markers.size(), size_t(1));
        QCOMPARE(song.markers[0]->id, id);
        QCOMPARE(song.markers[0]->markerBar, 5.0);
    }

    void deletedMarker()
    {
        ModelFixture fixture;
        Song& song = fixture.song;
        EventMarker* marker = song.addMarker("Jump", EventMarker::gotoMarker, 5.0, true);
        marker->setDestinationBar(2.0);
        // Stores the bar and the destination as the marker's saved state before the record is
        // pushed.
        marker->saveBarAndDestination();
        const QString id = marker->id;
        // The record is pushed while the marker is still in the song; the removal comes after it.
        song.undoList.pushMarkerAction(UndoAction::deleteMarker, marker, later(0));
        song.removeMarker(marker, true);
        song.undoList.undo({.refreshView = true});
        QCOMPARE(song.markers.size(), size_t(1));
        QCOMPARE(song.markers[0]->id, id);
        QCOMPARE(song.markers[0]->destinationBar, 2.0);
        song.undoList.redo({.refreshView = true});
        QVERIFY(song.markers.empty());
    }

    void modifiedMarkerIsSortedAgain()
    {
        ModelFixture fixture;
        Song& song = fixture.song;
        EventMarker* moved = song.addMarker("A", EventMarker::sectionMarker, 2.0, true);
        EventMarker* other = song.addMarker("B", EventMarker::sectionMarker, 4.0, true);
        // Saves bar 2 and the untouched destination, 1, which are the values the undo has to bring
        // back. It must come before the marker is changed.
        moved->saveBarAndDestination();
        moved->markerBar = 6.0;
        moved->setDestinationBarClamped(5.0);
        {
            // The lock covers only the notice that the order has changed; the sorting follows
            // without it.
            const QMutexLocker locker(&engineMutex);
            song.markersReordered();
        }
        QVERIFY(song.sortMarkersAside());
        // Pushed after the change: the saved values are the old state and the present ones the new
        // state, to which the redo returns.
        song.undoList.pushMarkerAction(UndoAction::modifyMarker, moved, later(0));
        song.undoList.undo({.refreshView = true});
        QCOMPARE(moved->markerBar, 2.0);
        QCOMPARE(moved->destinationBar, 1.0);
        // The undo has to sort as well as set the bars. At bar 2 the marker comes before the one
        // at bar 4, and at bar 6 after it.
        QCOMPARE(song.markers, (std::vector<EventMarker*>{moved, other}));
        song.undoList.redo({.refreshView = true});
        QCOMPARE(moved->markerBar, 6.0);
        QCOMPARE(moved->destinationBar, 5.0);
        QCOMPARE(song.markers, (std::vector<EventMarker*>{other, moved}));
    }

    void temporaryMarkersLeaveNoRecord_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("records");
        QTest::newRow("temporary goto") << 64 << 8 << 0;
        QTest::newRow("end resume") << 128 << 8 << 0;
        QTest::newRow("lock loop") << 513 << 9 << 0;
        QTest::newRow("temporary stop") << 4096 << 8 << 0;
        QTest::newRow("temporary pause") << 8192 << 10 << 0;
        QTest::newRow("temporary section") << 16384 << 8 << 0;
        // Whether a record is kept depends on the type and the kind together: for lyrics, adding
        // leaves none, while modifying leaves one.
        QTest::newRow("lyrics added") << 1024 << 8 << 0;
        QTest::newRow("lyrics modified") << 1024 << 10 << 1;
        QTest::newRow("stop") << 2 << 8 << 1;
    }
    void temporaryMarkersLeaveNoRecord()
    {
        QFETCH(int, type);
        QFETCH(int, kind);
        QFETCH(int, records);
        ModelFixture fixture;
        EventMarker* marker = fixture.song.addMarker("M", type, 3.0, true);
        fixture.song.undoList.pushMarkerAction(kind, marker, later(0));
        QCOMPARE(fixture.song.undoList.size(), records);
    }

    void groupedRecordsGoTogether()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        UndoList& undo = fixture.song.undoList;
        Loop* single = track->addLoop("Alone", "s", 7, 8, Loop::recordLoop, addedByTheView);
        undo.pushLoopAction(UndoAction::addLoop, single, QString(), later(0));
        undo.beginGroup();
        // Groups nest: only the outermost endGroup closes the group, so the records of both levels
        // belong together.
        undo.beginGroup();
        Loop* a = track->addLoop("A", "a", 1, 2, Loop::recordLoop, addedByTheView);
        undo.pushLoopAction(UndoAction::addLoop, a, QString(), later(1));
        undo.endGroup();
        QVERIFY(undo.groupId != 0);
        Loop* b = track->addLoop("B", "b", 2, 3, Loop::recordLoop, addedByTheView);
        // Its time is far from that of the first loop, so only the group can make the two go
        // together.
        undo.pushLoopAction(UndoAction::addLoop, b, QString(), later(5));
        undo.endGroup();
        QCOMPARE(undo.groupId, 0);
        // One endGroup too many must not push the depth below zero, or the next beginGroup would
        // not open a group.
        undo.endGroup();
        QCOMPARE(undo.groupDepth, 0);
        QVERIFY(undo.undo({.refreshView = true}));
        // The loop added before the group stays, because its record lies outside it.
        QCOMPARE(track->loops, std::vector<Loop*>{single});
        QVERIFY(undo.redo({.refreshView = true}));
        QCOMPARE(track->loops.size(), size_t(3));
    }

    // Undo chains records closer than 200 ms, redo those closer than 5 ms.
    void recordsCloseInTimeAreChained_data()
    {
        QTest::addColumn<double>("spacing");
        QTest::addColumn<bool>("noTimeChain");
        QTest::addColumn<int>("loopsAfterUndo");
        QTest::addColumn<int>("loopsAfterRedo");
        // Three loops, all undone at once since 100 ms is under 200. The redo brings back one
        // only, because 100 ms is more than its 5 ms.
        QTest::newRow("100 ms apart") << 100.0 << false << 0 << 1;
        QTest::newRow("2 ms apart") << 2.0 << false << 0 << 3;
        // Too far apart for either direction: the undo takes one loop and leaves two, and the redo
        // brings it back.
        QTest::newRow("250 ms apart") << 250.0 << false << 2 << 3;
        QTest::newRow("no time chain") << 2.0 << true << 2 << 3;
    }
    void recordsCloseInTimeAreChained()
    {
        QFETCH(double, spacing);
        QFETCH(bool, noTimeChain);
        QFETCH(int, loopsAfterUndo);
        QFETCH(int, loopsAfterRedo);
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        UndoList& undo = fixture.song.undoList;
        addLoopsApart(track, undo, spacing);
        QVERIFY(undo.undo({.refreshView = true, .noTimeChain = noTimeChain}));
        QCOMPARE(int(track->loops.size()), loopsAfterUndo);
        QVERIFY(undo.redo({.refreshView = true, .noTimeChain = noTimeChain}));
        QCOMPARE(int(track->loops.size()), loopsAfterRedo);
    }

    void shiftStopsTheTimeChain()
    {
        ModelFixture fixture;
        QWidget window;
        // The key press is sent to a window, so one has to be on screen to receive it and put the
        // Shift key into the application's keyboard state.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Track* track = fixture.addChain("Keys")->track;
        UndoList& undo = fixture.song.undoList;
        addLoopsApart(track, undo, 100.0);
        QTest::keyPress(window.windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
        undo.undo({.refreshView = true});
        // Released before the comparison, so that a failure doesn't leave Shift down for the tests
        // that follow.
        QTest::keyRelease(window.windowHandle(), Qt::Key_Shift, Qt::NoModifier);
        // At 100 ms the undo would take all three loops; with Shift held it takes only the last.
        QCOMPARE(track->loops.size(), size_t(2));
    }

    void pushAfterUndoDropsTheRedoTail()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        UndoList& undo = fixture.song.undoList;
        Loop* a = track->addLoop("A", "a", 1, 2, Loop::recordLoop, addedByTheView);
        undo.pushLoopAction(UndoAction::addLoop, a, QString(), later(0));
        undo.undo({.refreshView = true});
        Loop* b = track->addLoop("B", "b", 2, 3, Loop::recordLoop, addedByTheView);
        undo.pushLoopAction(UndoAction::addLoop, b, QString(), later(1));
        // The undone record of the first loop is gone: the push has cut it off before adding its
        // own.
        QCOMPARE(undo.size(), 1);
        QVERIFY(!undo.redo({.refreshView = true}));
    }

    void removingATrackDropsItsRecords()
    {
        ModelFixture fixture;
        Track* keys = fixture.addChain("Keys")->track;
        Track* bass = fixture.addChain("Bass")->track;
        UndoList& undo = fixture.song.undoList;
        Loop* a = keys->addLoop("A", "a", 1, 2, Loop::recordLoop, addedByTheView);
        undo.pushLoopAction(UndoAction::addLoop, a, QString(), later(0));
        Loop* b = bass->addLoop("B", "b", 1, 2, Loop::recordLoop, addedByTheView);
        undo.pushLoopAction(UndoAction::addLoop, b, QString(), later(1));
        Loop* c = keys->addLoop("C", "c", 2, 3, Loop::recordLoop, addedByTheView);
        keys->removeLoopWithUndo(c, true);
        // Takes back the removal of the third loop, and the next call the adding of the second.
        // The first track now has one record before the present position and one behind it.
        undo.undo({.refreshView = true});
        undo.undo({.refreshView = true});
        undo.removeTrack(keys);
        // Both records of the first track are dropped, and the position moves along: the one left
        // over still counts as undone, so there is nothing to undo and one step to redo.
        QCOMPARE(undo.size(), 1);
        QVERIFY(!undo.undo({.refreshView = true}));
        QVERIFY(undo.redo({.refreshView = true}));
        QCOMPARE(bass->findLoopById("b"), b);
    }
};

CADENZIO_TEST_MAIN(TestUndoList)
#include "tst_undolist.moc"
