#include "model/enginelocks.h"
#include "model/heldbackrecording.h"
#include "model/modelfixture.h"

#include "testmain.h"

#include <QMutexLocker>

namespace {

constexpr int playedNote = 64;

Loop* recordLoop(ModelFixture& fixture, const char* name, double start, double end)
{
    Track* track = fixture.addChain(name)->track;
    Loop* loop = track->addLoop(name, "n", start, end, Loop::recordLoop, addedByTheView);
    loop->midiEvents.reserve(16384);
    return loop;
}

// Plays count notes the way the MIDI thread records them: note k (velocity k + 1) on and
// off, at bar, in one hold.
void playNotes(Loop* loop, int first, int count, float bar)
{
    const QMutexLocker lock(&engineMutex);
    for (int k = first; k < first + count; ++k) {
        MidiEvent* on = ModelFixture::noteEvent(MidiStatus::noteOn, playedNote, bar);
        on->velocity = float(k + 1);
        MidiEvent* off = ModelFixture::noteEvent(MidiStatus::noteOff, playedNote, bar + 0.001f);
        QVERIFY(loop->recordLiveMidiEvent(on));
        QVERIFY(loop->recordLiveMidiEvent(off));
    }
}

// Whether the loop holds notes 0 .. count - 1 in the order they were played, each note-on
// followed by its own note-off and linked with it both ways.
bool holdsPlayedNotesInOrder(const Loop* loop, int count)
{
    if (loop->midiEvents.size() != size_t(2 * count))
        return false;
    for (int k = 0; k < count; ++k) {
        const MidiEvent* on = loop->midiEvents[size_t(2 * k)];
        const MidiEvent* off = loop->midiEvents[size_t(2 * k + 1)];
        if (!on->isNoteOn() || on->velocity != float(k + 1) || !off->isNoteOff() || on->partner != off
            || off->partner != on)
            return false;
    }
    return true;
}

uint32_t writesOf(const Loop* loop)
{
    const QMutexLocker lock(&engineMutex);
    return loop->contentWrites.load();
}

} // namespace

class TestHeldBackRecording : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Held back, the loop's events stand still for the edit; the release records every
    // note as it was played, in its order and paired.
    void notesWaitAndArriveInOrderOnRelease()
    {
        ModelFixture fixture;
        Loop* loop = recordLoop(fixture, "Keys", 1, 3);
        HeldBackRecording recording{loop};
        recording.start();
        const uint32_t writes = writesOf(loop);
        playNotes(loop, 0, 10, 1.5f);
        QVERIFY(loop->midiEvents.empty());
        QCOMPARE(writesOf(loop), writes);
        {
            const QMutexLocker lock(&engineMutex);
            recording.release();
        }
        QVERIFY(holdsPlayedNotesInOrder(loop, 10));
        // Recording goes straight in again.
        playNotes(loop, 10, 1, 1.6f);
        QVERIFY(holdsPlayedNotesInOrder(loop, 11));
    }

    // Notes played into a loop an edit removes go where the edit says: a merge's second
    // loop gives them to the first.
    void releaseRecordsIntoTheDestination()
    {
        ModelFixture fixture;
        Loop* first = recordLoop(fixture, "Keys", 1, 3);
        Loop* second = recordLoop(fixture, "Pads", 3, 5);
        HeldBackRecording recording{first, second};
        recording.start();
        playNotes(second, 0, 3, 3.5f);
        {
            const QMutexLocker lock(&engineMutex);
            recording.release([first](const Loop*, const MidiEvent*) { return first; });
        }
        QVERIFY(second->midiEvents.empty());
        QVERIFY(holdsPlayedNotesInOrder(first, 3));
    }

    // A flood that fills the room: what waited is recorded first, then the rest, in order;
    // the writes show, so the edit knows its copy is stale.
    void aFullRoomRecordsWhatWaitedFirst()
    {
        ModelFixture fixture;
        Loop* loop = recordLoop(fixture, "Keys", 1, 3);
        HeldBackRecording recording{loop};
        recording.start();
        const uint32_t writes = writesOf(loop);
        playNotes(loop, 0, 3000, 1.5f);
        QVERIFY(writesOf(loop) != writes);
        {
            const QMutexLocker lock(&engineMutex);
            recording.release();
        }
        QVERIFY(holdsPlayedNotesInOrder(loop, 3000));
    }

    // An edit that ends without its release (an early return) still records what waited.
    void anEditThatEndsRecordsWhatWaited()
    {
        ModelFixture fixture;
        Loop* loop = recordLoop(fixture, "Keys", 1, 3);
        {
            HeldBackRecording recording{loop};
            recording.start();
            playNotes(loop, 0, 4, 1.5f);
            QVERIFY(loop->midiEvents.empty());
        }
        QVERIFY(holdsPlayedNotesInOrder(loop, 4));
    }

    // An edit inside another's holds nothing back itself: the outer edit's release decides.
    // An edit that holds engineMutex throughout has no one to hold back.
    void onlyTheFirstEditWithoutTheLockHoldsBack()
    {
        ModelFixture fixture;
        Loop* loop = recordLoop(fixture, "Keys", 1, 3);
        HeldBackRecording outer{loop};
        outer.start();
        {
            HeldBackRecording inner{loop};
            inner.start();
            playNotes(loop, 0, 2, 1.5f);
            const QMutexLocker lock(&engineMutex);
            inner.release();
            QVERIFY(loop->midiEvents.empty());
        }
        {
            const QMutexLocker lock(&engineMutex);
            outer.release();
        }
        QVERIFY(holdsPlayedNotesInOrder(loop, 2));
        const QMutexLocker lock(&engineMutex);
        HeldBackRecording locked{loop};
        locked.start();
        playNotes(loop, 2, 1, 1.6f);
        QVERIFY(holdsPlayedNotesInOrder(loop, 3));
    }
};

CADENZIO_TEST_MAIN(TestHeldBackRecording)
#include "tst_heldbackrecording.moc"
