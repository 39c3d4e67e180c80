#include "engine/enginecontext.h"
#include "model/loop.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/track.h"

#include "model/modelfixture.h"
#include "testmain.h"

namespace {

QList<float> bars(const Loop* loop)
{
    QList<float> result;
    for (const MidiEvent* event : loop->midiEvents)
        result << event->bar << event->captureBar << event->beat << event->quantizedBar;
    return result;
}

void addNoteAt(Loop* loop, float bar)
{
    loop->midiEvents.push_back(ModelFixture::noteEvent(144, 60, bar));
}

} // namespace

// The tempo a free-tempo recording derives, applied to the song's loops: bounds follow
// the tempo, MIDI moves around each loop's start, the master tape keeps the time it wrote.
class TestTempoRescale : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loopsAndTheirMidiFollowTheTempo()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        Loop* first = track->addLoop("First", "f", 1.0, 3.0, Loop::recordLoop, addedByTheView);
        Loop* midiLocked = track->addLoop("Kept", "k", 1.25, 2.0, Loop::recordLoop, addedByTheView);
        Loop* later = track->addLoop("Later", "l", 2.0, 4.0, Loop::recordLoop, addedByTheView);
        Loop* audioLocked = track->addLoop("Fixed", "x", 3.0, 3.5, Loop::recordLoop, addedByTheView);
        addNoteAt(first, 1.5f);
        addNoteAt(first, 2.0f);
        addNoteAt(midiLocked, 1.5f);
        addNoteAt(later, 2.5f);
        midiLocked->LockedState = Loop::midiLocked;
        audioLocked->LockedState = Loop::audioLocked;
        QCOMPARE(fixture.context.findFirstRecordLoop(), first);
        const QList<float> keptOfLocked = bars(midiLocked);
        const QList<float> keptOfLater = bars(later);
        const int32_t samplesOfAudioLocked = audioLocked->totalBufferSize;

        fixture.context.rescaleLoopsToTempo(240.0, true);
        QCOMPARE(fixture.song.tempo, 240.0);
        // Bars stay, samples halve; the audio-locked loop waits to be stretched.
        QCOMPARE(first->loopEnd, 3.0);
        QCOMPARE(first->totalBufferSize, int32_t(96000));
        QCOMPARE(later->totalBufferSize, int32_t(96000));
        QCOMPARE(audioLocked->totalBufferSize, samplesOfAudioLocked);
        // Twice the tempo: the notes' distances from the loop's start double (bar, capture
        // bar, beat), and they are quantized again (no grid: on themselves).
        QCOMPARE(bars(first), (QList<float>{2.0f, 2.0f, 4.0f, 2.0f, 3.0f, 3.0f, 8.0f, 3.0f}));
        QCOMPARE(bars(midiLocked), keptOfLocked);
        QCOMPARE(bars(later), keptOfLater); // it ends after the first record loop
    }

    void theMasterTapeKeepsItsWrittenTime_data()
    {
        QTest::addColumn<double>("tempo");
        QTest::addColumn<double>("tapeBars");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("twice the tempo") << 240.0 << 2.0 << qint64(1000) << qint64(500);
        QTest::newRow("half: beyond the tape") << 60.0 << 1.0 << qint64(150000) << qint64(191999);
        QTest::newRow("half: inside the tape") << 60.0 << 1.0 << qint64(90000) << qint64(180000);
        QTest::newRow("nothing recorded") << 60.0 << 0.0 << qint64(100) << qint64(0);
    }

    void theMasterTapeKeepsItsWrittenTime()
    {
        QFETCH(double, tempo);
        QFETCH(double, tapeBars);
        QFETCH(qint64, position);
        QFETCH(qint64, expected);
        ModelFixture fixture;
        Loop tape(&fixture.song, nullptr);
        tape.setStartEnd(1.0, 1.0 + tapeBars, {});
        fixture.context.masterTapeLoop = &tape;
        fixture.context.masterTapePosition = position;
        fixture.context.rescaleLoopsToTempo(tempo, true);
        QCOMPARE(fixture.context.masterTapePosition, int64_t(expected));
        fixture.context.masterTapeLoop = nullptr;
    }
};

CADENZIO_TEST_MAIN(TestTempoRescale)
#include "tst_temporescale.moc"
