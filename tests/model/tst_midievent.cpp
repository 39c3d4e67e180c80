#include "model/enginemode.h"
#include "model/midievent.h"

#include "testmain.h"

class TestMidiEvent : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaultsAndRandomHumanize()
    {
        const MidiEvent event;
        QCOMPARE(event.noteLengthBar, -1.0f);
        QCOMPARE(event.quantizedLengthBar, -1.0f);
        QCOMPARE(event.velocityFactor, 1.0f);
        QCOMPARE(event.cycleId, -1);
        QVERIFY(!event.partner);
        bool allEqual = true;
        for (float value : event.humanize) {
            QVERIFY(value >= -1.0f && value <= 1.0f);
            allEqual = allEqual && value == event.humanize[0];
        }
        QVERIFY(!allEqual);
    }

    void offlineModeFixesHumanize()
    {
        setAudioEngineMode(AudioEngineMode::offline);
        const MidiEvent event;
        setAudioEngineMode(AudioEngineMode::realTime);
        for (float value : event.humanize)
            QCOMPARE(value, float((8191 - 16383.5) / 16383.5));
    }

    void copyTakesTheNoteOnsHumanize()
    {
        MidiEvent on;
        on.status = 144;
        on.note = 60;
        on.text = "learned";
        MidiEvent off;
        off.status = 128;
        on.partner = &off;
        off.partner = &on;

        const MidiEvent offCopy(off);
        QCOMPARE(offCopy.humanize, on.humanize);
        QCOMPARE(offCopy.partner, &on);
        const MidiEvent onCopy(on);
        QCOMPARE(onCopy.humanize, on.humanize);
        QCOMPARE(onCopy.text, QString("learned"));
        QCOMPARE(onCopy.note, 60);
    }

    void destructionUnlinksThePartner()
    {
        MidiEvent on;
        auto* off = new MidiEvent;
        on.partner = off;
        off->partner = &on;
        const MidiEvent copy(*off); // a copy does not own the link back
        delete off;
        QVERIFY(!on.partner);
    }
};

CADENZIO_TEST_MAIN(TestMidiEvent)
#include "tst_midievent.moc"
