/*
 * Checks the texts and numbers made from raw MIDI bytes, from controller numbers and from learned
 * events. Two table-driven slots feed byte lists to describeMidiMessage and numbers to
 * midiControllerNameText. The other two follow a running clock over time and a learned event
 * through description, text filter and decoding. The description finds its device in the
 * process-wide midiInMappings, so the slot that fills this list relies on cleanup to empty it.
 */
#include "app/midiassignment.h"
#include "midi/mididevicelists.h"
#include "midi/midimessagenames.h"

#include "testmain.h"

#include <QThread>

namespace {

// The mapping's input handle and the event's device both take this value; the match is what turns
// the event's device into the name KEYS 1.
constexpr uint64_t keys = 0x10001;

} // namespace

// The names of MIDI messages and learned events.
class TestMidiMessageNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each slot and each data row, failed ones included.
    void cleanup() { midiInMappings.clear(); }

    void messagesAreNamedAndDecoded_data()
    {
        QTest::addColumn<std::vector<int>>("bytes");
        QTest::addColumn<bool>("names");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("data1");
        QTest::addColumn<int>("value");
        QTest::newRow("note on") << std::vector<int>{0x90, 60, 100} << true << "Note ON - C4" << 0 << 0x90 << 60 << 100;
        // 0x81 splits into status 0x80 and channel 1, counted from 0. Note 61 is one semitone
        // above 60, which is C4 here.
        QTest::newRow("note off with its flat")
            << std::vector<int>{0x81, 61, 0} << true << "Note OFF - C#4/Db4" << 1 << 0x80 << 61 << 0;
        QTest::newRow("controller named")
            << std::vector<int>{0xB3, 7, 64} << true << "CC - Channel Volume" << 3 << 0xB0 << 7 << 64;
        // Same bytes as the row above: the flag changes the text only, never the decoded numbers.
        QTest::newRow("controller numbered")
            << std::vector<int>{0xB3, 7, 64} << false << "CC - 7" << 3 << 0xB0 << 7 << 64;
        QTest::newRow("undefined controller")
            << std::vector<int>{0xB0, 3, 0} << true << "CC - Undefined" << 0 << 0xB0 << 3 << 0;
        // The single data byte is reported twice, as data1 and as value.
        QTest::newRow("program change") << std::vector<int>{0xC2, 5} << true << "PC - 5" << 2 << 0xC0 << 5 << 5;
        // The low seven bits come first: 0 + 64 * 128 = 8192. The text counts channels from 1, so
        // channel 1 reads as 2.
        QTest::newRow("pitch bend") << std::vector<int>{0xE1, 0, 64} << true << "Pitch Bend - 2" << 1 << 0xE0 << -1
                                    << 8192;
        QTest::newRow("channel pressure")
            << std::vector<int>{0xD0, 90} << true << "Chan. Aftertouch - 1" << 0 << 0xD0 << -1 << 90;
        QTest::newRow("start") << std::vector<int>{0xFA} << true << "MIDI Start" << -1 << 0xFA << -1 << -1;
        // A system byte without a name falls back to its bytes in decimal, 0xF1 being 241, and is
        // split like a channel message.
        QTest::newRow("unknown system byte") << std::vector<int>{0xF1, 5} << true << "241 5" << 1 << 0xF0 << -1 << -1;
        // An empty list still counts as described: the call returns true and sets every number to
        // -1.
        QTest::newRow("no bytes") << std::vector<int>{} << true << "Device Off" << -1 << -1 << -1 << -1;
    }
    void messagesAreNamedAndDecoded()
    {
        QFETCH(std::vector<int>, bytes);
        QFETCH(bool, names);
        QString name;
        // These start at 0, so a row that expects -1 passes only if the call writes it.
        int channel = 0, status = 0, data1 = 0, value = 0;
        QVERIFY(describeMidiMessage(bytes, name, channel, status, data1, value, names));
        QTEST(name, "name");
        QTEST(channel, "channel");
        QTEST(status, "status");
        QTEST(data1, "data1");
        QTEST(value, "value");
    }

    void controllerNames_data()
    {
        QTest::addColumn<int>("controller");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "Bank Select";
        QTest::newRow("17") << 17 << "General Purpose Controller 2";
        // Controllers 32 to 63 are named after the controller 32 below: 38 gives 6 and 63 gives
        // 31.
        QTest::newRow("32") << 32 << "LSB for Control 0 (Bank Select)";
        QTest::newRow("38") << 38 << "LSB for Control 6 (Data Entry)";
        QTest::newRow("44") << 44 << "LSB for Control 12 (Effect control 1)";
        QTest::newRow("63") << 63 << "LSB for Control 31 (Undefined)";
        QTest::newRow("64") << 64 << "Damper Pedal on/off (Sustain)";
        QTest::newRow("83") << 83 << "General Purpose Controller 8";
        QTest::newRow("102") << 102 << "Undefined";
        QTest::newRow("127") << 127 << "[Channel Mode Message] Poly Mode On (+ mono off, +all notes off)";
    }
    void controllerNames()
    {
        QFETCH(int, controller);
        QTEST(midiControllerNameText(controller), "name");
    }

    // A running clock is named once, and again only after a rest of 150 ms.
    void aRunningClockIsShownOnce()
    {
        QString name;
        int channel = 0, status = 0, data1 = 0, value = 0;
        const std::vector<int> clock{0xF8};
        QThread::msleep(200); // whatever an earlier clock left behind has rested
        QVERIFY(describeMidiMessage(clock, name, channel, status, data1, value, true));
        QCOMPARE(name, QStringLiteral("MIDI Clock"));
        // The time of the last clock is remembered between calls, not in the arguments; false
        // means there is nothing new to show.
        QVERIFY(!describeMidiMessage(clock, name, channel, status, data1, value, true));
        QVERIFY(!describeMidiMessage(clock, name, channel, status, data1, value, true));
        QThread::msleep(200);
        QVERIFY(describeMidiMessage(clock, name, channel, status, data1, value, true));
    }

    void learnedEventsAreDescribed()
    {
        MidiDeviceMapping mapping;
        mapping.deviceName = "USB Keys";
        mapping.deviceMappedName = "KEYS 1";
        mapping.inputHandle = keys;
        midiInMappings = {mapping};
        MidiAssignment event;
        event.device = keys;
        event.msg = 963;
        event.status = 0x90;
        event.channel = 0;
        event.data1 = 60;
        event.value = 127.0f;
        // Status appears in decimal (0x90 is 144) and the channel counts from 1, so the stored 0
        // reads as 1.
        QCOMPARE(
            eventDescription(&event, false),
            QStringLiteral("Received from KEYS 1:\nmsg = 963, status = 144, channel = 1, parameter = 60, value = 127"));
        QCOMPARE(
            eventDescription(&event, true),
            QStringLiteral("Received from KEYS 1:\nNote ON - C4\nmsg = 963, status = 144, channel = 1, parameter = "
                           "60, value = 127"));
        event.value = 0.5f;
        QVERIFY(eventDescription(&event, false).endsWith(QStringLiteral("value = 0.5")));
        QCOMPARE(eventDescription(nullptr, true), QString());

        event.includeText = QStringLiteral("keys");
        QVERIFY(passesTextFilter(event));
        // An exclude match beats an include match, and upper or lower case makes no difference.
        event.excludeText = QStringLiteral("PARAMETER = 60");
        QVERIFY(!passesTextFilter(event));
        // Left in place, it would reject the event by itself and hide what the next include text
        // does.
        event.excludeText.clear();
        event.includeText = QStringLiteral("Note ON"); // the filter does not see the decoded name
        QVERIFY(!passesTextFilter(event));

        MidiAssignment start;
        start.status = 0xFA;
        start.channel = -1;
        QString name;
        QVERIFY(describeEvent(name, &start, true));
        QCOMPARE(name, QStringLiteral("MIDI Start"));
        // Decoding must leave the event as it was learned, with the whole status byte and no
        // channel.
        QCOMPARE(start.status, 0xFA);
        QCOMPARE(start.channel, -1);
    }
};

CADENZIO_TEST_MAIN(TestMidiMessageNames)
#include "tst_midimessagenames.moc"
