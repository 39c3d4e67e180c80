/*
 * Checks the ring that records incoming short MIDI messages, and the conversion of a recorded
 * entry into a loop event. Messages go in through the driver callback or the direct writer and are
 * read back slot by slot. The ring and its write index are globals shared by the tests, so those
 * that count slots reset the ring first.
 */
#include "midi/midiinput.h"
#include "midi/midiinputlog.h"
#include "model/midievent.h"

#include <QThread>

#include <set>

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
        // A non-zero index makes the reset visible, as it must rewind the write position as well
        // as clear the slots.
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

    // Only short messages enter the ring, channel pressure excepted; a SysEx buffer's
    // address is no message.
    void onlyShortMessagesEnter()
    {
        resetMidiInputLog();
        // The packed message holds the status in the low byte: 0x643C90 is status 0x90, data 0x3C
        // (60) and 0x64 (100).
        midiInCallback(0x10001, MIM_DATA, 0, 0x643C90, 17);
        midiInCallback(0x10001, MIM_DATA, 0, 0x5AD0, 18); // channel pressure
        MIDIHDR header;
        midiInCallback(0x10001, MIM_LONGDATA, 0, reinterpret_cast<uintptr_t>(&header), 19);
        // Three callbacks but an index of 1: the two refused messages must not use up a slot
        // either.
        QCOMPARE(midiInputLogIndex.load(), 1);
        MidiInputLogEntry entry;
        QVERIFY(readMidiInputLogEntry(0, entry));
        QCOMPARE(entry.deviceHandle, uint64_t(0x10001));
        QCOMPARE(entry.messageCode, uint32_t(963));
        QCOMPARE(entry.shortMessage, uint32_t(0x643C90));
        QCOMPARE(entry.driverTimeMs, uint32_t(17));
    }

    // The 41st message after a reset lands in slot 0 again.
    void theRingWraps()
    {
        resetMidiInputLog();
        // The driver time carries k, so a slot tells which write it holds. Writes 0 to 39 fill the
        // ring and k = 40 overwrites slot 0, leaving the index at 1 and slot 1 still holding k =
        // 1.
        for (uint32_t k = 0; k < 41; ++k)
            writeMidiInputLog({1, 963, 0x90 | (k << 8), k, 1, 0.0});
        QCOMPARE(midiInputLogIndex.load(), 1);
        MidiInputLogEntry entry;
        QVERIFY(readMidiInputLogEntry(0, entry));
        QCOMPARE(entry.driverTimeMs, 40u);
        QVERIFY(readMidiInputLogEntry(1, entry));
        QCOMPARE(entry.driverTimeMs, 1u);
    }

    // Writers on several threads (the inputs, senders to loop-back devices) each get a
    // slot of their own: 40 messages from four threads fill the 40 slots, none lost.
    void writersReserveTheirOwnSlots()
    {
        // Thread timing differs from run to run, so the race is repeated 50 times.
        for (int attempt = 0; attempt < 50; ++attempt) {
            resetMidiInputLog();
            std::vector<QThread*> threads;
            for (uint32_t writer = 0; writer < 4; ++writer) {
                // Captures the writer number by value, because the loop variable changes while the
                // thread runs. writer * 10 + k gives each message its own driver time from 0 to
                // 39.
                threads.push_back(QThread::create([writer] {
                    for (uint32_t k = 0; k < 10; ++k)
                        writeMidiInputLog({1, 963, 0x90, writer * 10 + k, 1, 0.0});
                }));
                threads.back()->start();
            }
            for (QThread* thread : threads) {
                // All writers must have finished before the slots are read, and a QThread must not
                // be deleted while it runs.
                thread->wait();
                delete thread;
            }
            std::set<uint32_t> seen;
            for (int slot = 0; slot < midiInputLogSize; ++slot) {
                MidiInputLogEntry entry;
                QVERIFY(readMidiInputLogEntry(slot, entry));
                seen.insert(entry.driverTimeMs);
            }
            // A set drops repeats, so two slots with the same driver time would make it smaller
            // than 40.
            QCOMPARE(int(seen.size()), 40);
        }
    }

    void entriesBecomeLoopEvents_data()
    {
        QTest::addColumn<uint32_t>("message");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("data1");
        QTest::addColumn<float>("value");
        // The low nibble of 0x93 is the zero-based channel 3, which the row name counts as 4.
        QTest::newRow("note on channel 4") << 0x643C93u << 0x90 << 3 << 60 << 100.0f;
        // A system message has no channel, shown as -1.
        QTest::newRow("clock") << 0xF8u << 0xF8 << -1 << 0 << 0.0f;
    }
    void entriesBecomeLoopEvents()
    {
        QFETCH(uint32_t, message);
        const MidiInputLogEntry entry{0x10001, 963, message, 1234, 99, 6.0};
        MidiEvent event;
        entry.toMidiEvent(&event, 4);
        QTEST(event.status, "status");
        QTEST(event.channel, "channel");
        QTEST(event.note, "data1");
        QTEST(event.velocity, "value");
        // Bars count from 1: 6 beats at 4 to the bar are 1.5 bars, so the position is 2.5.
        QCOMPARE(event.bar, 2.5f);
        QCOMPARE(event.captureBar, 2.5f);
        QCOMPARE(event.quantizedBar, 2.5f);
        QCOMPARE(event.driverTime, 1234);
        QCOMPARE(event.timeMs, 99);
        QCOMPARE(event.deviceHandle, uint64_t(0x10001));
        MidiEvent untouched;
        // With zero beats per bar no position can be worked out, and the bar keeps its default of
        // 0.
        entry.toMidiEvent(&untouched, 0);
        QCOMPARE(untouched.bar, 0.0f);
    }
};

CADENZIO_TEST_MAIN(TestMidiInputLog)
#include "tst_midiinputlog.moc"
