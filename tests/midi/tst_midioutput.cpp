/*
 * Checks how short messages and the song position pointer are packed into one 32-bit number. The
 * status byte fills the lowest eight bits, the first data byte the next eight and the second data
 * byte the eight above, so the expected hex numbers read from right to left in sending order.
 */
#include "midi/midiclockout.h"
#include "midi/midioutput.h"

#include "testmain.h"

#include <limits>

// The bytes the MIDI output primitives and the clock put on the wire.
class TestMidiOutput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shortMessages_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("data1");
        QTest::addColumn<float>("value");
        QTest::addColumn<uint>("packed");
        // 0x93 is status 0x90 with channel 3, 0x3C is note 60 and 0x64 is 100, the fraction being
        // cut off.
        QTest::newRow("note on, value truncated") << 0x90 << 3 << 60 << 100.7f << 0x643C93u;
        QTest::newRow("system message keeps its status") << 0xF8 << 5 << 1 << 2.0f << 0x0201F8u;
        // The old channel must be cleared first: or-ing 2 into 0xB7 would leave 0xB7.
        QTest::newRow("status with a channel already") << 0xB7 << 2 << 7 << 0.0f << 0x0007B2u;
        // Above 127 a data byte would read as a status byte.
        QTest::newRow("note above 127") << 0x90 << 0 << 130 << 64.0f << 0x407F90u;
        QTest::newRow("value above 127") << 0x90 << 0 << 60 << 300.0f << 0x7F3C90u;
        QTest::newRow("negative note and value") << 0x80 << 15 << -3 << -5.0f << 0x00008Fu;
        // Converting NaN to an integer is undefined in C++, so it has to be caught before the
        // cast; it becomes 0.
        QTest::newRow("value no number") << 0xB0 << 0 << 1 << std::numeric_limits<float>::quiet_NaN() << 0x0001B0u;
    }
    void shortMessages()
    {
        QFETCH(int, status);
        QFETCH(int, channel);
        QFETCH(int, data1);
        QFETCH(float, value);
        QFETCH(uint, packed);
        QCOMPARE(packMidiShortMessage(status, channel, data1, value), uint32_t(packed));
    }

    // Sixteenth notes from the song's start, the low seven bits first.
    void songPositionPointer_data()
    {
        QTest::addColumn<double>("bar");
        QTest::addColumn<int>("beatsPerBar");
        QTest::addColumn<uint>("packed");
        QTest::newRow("bar 1") << 1.0 << 4 << 0x0000F2u;
        QTest::newRow("bar 3 in 4/4") << 3.0 << 4 << 0x0020F2u;
        QTest::newRow("bar 3 in 3/4") << 3.0 << 3 << 0x0018F2u;
        QTest::newRow("half way through bar 2") << 2.5 << 4 << 0x0018F2u;
        // Eight bars of 16 steps are 128: the low seven bits are 0 and the high part is 1.
        QTest::newRow("past seven bits") << 9.0 << 4 << 0x0100F2u;
        QTest::newRow("past fourteen bits") << 1026.0 << 4 << 0x0010F2u; // 16400 loses 16384
    }
    void songPositionPointer()
    {
        QFETCH(double, bar);
        QFETCH(int, beatsPerBar);
        QFETCH(uint, packed);
        QCOMPARE(songPositionPointerMessage(bar, beatsPerBar), uint32_t(packed));
    }
};

CADENZIO_TEST_MAIN(TestMidiOutput)
#include "tst_midioutput.moc"
