#include "midi/midiinputlog.h"

#include "testmain.h"

class TestMidiInputLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aResetEmptiesTheRing()
    {
        for (MidiInputLogEntry& entry : midiInputLog) {
            entry.deviceHandle = 0x10001;
            entry.shortMessage = 0x403C90;
            entry.msSinceStart = 1234;
            entry.songPositionBeats = 6.0;
        }
        midiInputLogIndex = 17;
        resetMidiInputLog();
        QCOMPARE(midiInputLogIndex.load(), 0);
        for (const MidiInputLogEntry& entry : midiInputLog) {
            QCOMPARE(entry.deviceHandle, uint64_t(0));
            QCOMPARE(entry.messageCode, uint32_t(0));
            QCOMPARE(entry.shortMessage, uint32_t(0));
            QCOMPARE(entry.driverTimeMs, uint32_t(0));
            QCOMPARE(entry.msSinceStart, 0);
            QCOMPARE(entry.songPositionBeats, 0.0);
        }
    }
};

CADENZIO_TEST_MAIN(TestMidiInputLog)
#include "tst_midiinputlog.moc"
