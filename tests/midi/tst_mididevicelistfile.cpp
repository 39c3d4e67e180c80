/*
 * Writes device list files into a temporary folder, reads them with readMidiDeviceListFile and
 * compares the resulting lists, the exact XML text, the log lines and the bytes left on disk. Most
 * tests pass an XML fragment to the read helper, which wraps it with document and expects it to
 * parse. The tests share one file path, one log reader and the global device lists, so cleanup
 * empties the log and the device lists after each of them. The file itself stays until the next
 * test overwrites it.
 */
#include "midi/mididevicelistfile.h"
#include "midi/mididevicelists.h"

#include "logreader.h"
#include "testfiles.h"
#include "testmain.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// The body goes in as it stands, without escaping, so callers must pass well-formed XML.
QByteArray document(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Cadenzio version=\"3.10.2\" type=\"MidiIOList\">" + body
           + "</Cadenzio>\n";
}

// Channels are 16-bit masks with one bit per channel, and 0xFFFF means all of them. As the default
// of changeTo it stands for no change of channel. The event filters keep the values of a new
// mapping.
MidiDeviceMapping mapping(const std::string& device, const std::string& mapped, uint16_t channel,
                          uint16_t changeTo = 0xFFFF)
{
    MidiDeviceMapping result;
    result.deviceName = device;
    result.deviceMappedName = mapped;
    result.channel = channel;
    result.changeToChannel = changeTo;
    return result;
}

} // namespace

class TestMidiDeviceListFile : public QObject {
    Q_OBJECT

private:
    // The folder and its contents are removed when the test object is destroyed.
    QTemporaryDir folder;
    ScopedLogReader log;

    QString path() const { return folder.filePath("MyMidiList.xml"); }

    // The caller's badNumbers is passed on to the reader, so each test starts it at false and
    // checks it afterwards.
    MidiDeviceList read(const QByteArray& body, bool& badNumbers)
    {
        writeFile(path(), document(body));
        MidiDeviceList list;
        // QCOMPARE returns without a value when it fails, which would not compile in a function
        // returning a list. The lambda gives it a void function to leave; after a failure the test
        // is marked as failed but the list is still returned.
        [&] { QCOMPARE(readMidiDeviceListFile(path(), list, badNumbers), XmlFileState::Parsed); }();
        return list;
    }

private Q_SLOTS:
    // Qt Test calls this after each test function and after each row of a table, so log lines of
    // one row cannot be counted in the next.
    void cleanup()
    {
        midiInputDevices.clear();
        midiOutputDevices.clear();
        log.take();
    }

    // Every field of both lists survives a write and a read, in list order.
    void roundTrip()
    {
        MidiDeviceList list;
        list.inMappings = {mapping("USB Keys", "Keys", 0xFFFF), mapping("Pad Box", "Pads", 0x0200, 0x0001)};
        // Two filters are switched off while the others stay on, so both values make the trip
        // through the file.
        list.inMappings[1].includeMidiEvents.eventController = false;
        list.inMappings[1].includeMidiEvents.eventPitchBend = false;
        list.outMappings = {mapping("Synth Out", "Synth", 1), mapping("Virtual MIDI", "Loop", 0x0005)};
        list.disabledInputs = {"Old Keys"};
        list.disabledOutputs = {"Old Synth", "Drum Box"};
        QVERIFY(writeMidiDeviceListFile(path(), list));
        const QByteArray written = fileContent(path());
        QVERIFY(written.contains("type=\"MidiIOList\""));
        // The masks appear as decimal numbers: 0x0200 is written as 512. The expected text stops
        // before the end of the element because further event filters follow.
        QVERIFY(written.contains("<MidiInMapping deviceName=\"Pad Box\" deviceMappedName=\"Pads\" channel=\"512\" "
                                 "changeToChannel=\"1\" includeMidiEvents.eventNoteOnNoteOff=\"1\" "
                                 "includeMidiEvents.eventController=\"0\""));
        // An output mapping closes right after its channel; changeToChannel and the event filters
        // are written for inputs only.
        QVERIFY(
            written.contains("<MidiOutMapping deviceName=\"Synth Out\" deviceMappedName=\"Synth\" channel=\"1\"/>"));
        QVERIFY(written.contains("<MidiInDisable deviceName=\"Old Keys\"/>"));

        // Reading into a new list makes sure that whatever is found there came from the file.
        MidiDeviceList back;
        bool badNumbers = false;
        QCOMPARE(readMidiDeviceListFile(path(), back, badNumbers), XmlFileState::Parsed);
        QVERIFY(!badNumbers);
        QVERIFY(back.inMappings == list.inMappings);
        QVERIFY(back.outMappings == list.outMappings);
        QCOMPARE(back.disabledInputs, list.disabledInputs);
        QCOMPARE(back.disabledOutputs, list.disabledOutputs);
        QVERIFY(log.take().isEmpty());
    }

    void channelWords_data()
    {
        QTest::addColumn<QByteArray>("channel");
        QTest::addColumn<int>("read");
        QTest::newRow("a mask") << QByteArray("3") << 3;
        QTest::newRow("0 is all channels") << QByteArray("0") << 0xFFFF;
        // 65536 is 0x10000 and would shrink to 0 if it were simply cut to 16 bits; likewise -4
        // would become 65532. Both are out of range and have to give 0xFFFF instead.
        QTest::newRow("beyond 16 bits is all channels") << QByteArray("65536") << 0xFFFF;
        QTest::newRow("negative is all channels") << QByteArray("-4") << 0xFFFF;
        QTest::newRow("65535 stays") << QByteArray("65535") << 0xFFFF;
    }
    void channelWords()
    {
        QFETCH(QByteArray, channel);
        QFETCH(int, read);
        bool badNumbers = false;
        // The local variable read hides the member function, hence the explicit this. The same
        // text goes into both attributes, so each row checks the rule for channel and
        // changeToChannel at once.
        const MidiDeviceList list = this->read("<MidiInList><MidiInMapping deviceName=\"K\" deviceMappedName=\"K\" "
                                               "channel=\""
                                                   + channel + "\" changeToChannel=\"" + channel + "\"/></MidiInList>",
                                               badNumbers);
        QCOMPARE(list.inMappings.size(), size_t(1));
        QCOMPARE(int(list.inMappings[0].channel), read);
        QCOMPARE(int(list.inMappings[0].changeToChannel), read);
        // A number out of range is replaced quietly; the flag is for text that is no number, as in
        // aBadNumberIsLogged.
        QVERIFY(!badNumbers);
    }

    void readingRules()
    {
        bool badNumbers = false;
        // Four mappings go in and three come out: the first P with the name Pads gives way to the
        // later one. What remains is K, Virtual MIDI and P, in that order, which the indices below
        // rely on.
        const MidiDeviceList list =
            read("<MidiInList>"
                 "<MidiInMapping deviceName=\"K\" deviceMappedName=\"\" channel=\"1\" changeToChannel=\"65535\"/>"
                 "<MidiInMapping deviceName=\"P\" deviceMappedName=\"Pads\" channel=\"1\" changeToChannel=\"65535\"/>"
                 "<MidiInMapping deviceName=\"Virtual MIDI\" deviceMappedName=\"Virtual MIDI\" channel=\"65535\" "
                 "changeToChannel=\"4\"/>"
                 "<MidiInMapping deviceName=\"P\" deviceMappedName=\"Pads\" channel=\"2\" changeToChannel=\"65535\" "
                 "includeMidiEvents.eventProgramChange=\"0\"/>"
                 "<MidiInDisable deviceName=\"Gone\"/><MidiInDisable deviceName=\"Gone\"/>"
                 "</MidiInList>",
                 badNumbers);
        QCOMPARE(list.inMappings.size(), size_t(3));
        QCOMPARE(list.inMappings[0].deviceMappedName, std::string("K"));    // an empty name becomes the device's
        QCOMPARE(int(list.inMappings[1].changeToChannel), 0xFFFF);          // a virtual port keeps the channel
        QCOMPARE(list.inMappings[2].deviceMappedName, std::string("Pads")); // the later twin stays
        // The first twin had channel 1, so a 2 shows which of them was kept.
        QCOMPARE(int(list.inMappings[2].channel), 2);
        QVERIFY(!list.inMappings[2].includeMidiEvents.eventProgramChange);
        // Filters that the element does not mention stay on; only the one set to 0 is off.
        QVERIFY(list.inMappings[2].includeMidiEvents.eventNoteOnNoteOff);
        // The name was listed twice and is kept once.
        QCOMPARE(list.disabledInputs, std::vector<std::string>{"Gone"});
        QVERIFY(!badNumbers);
    }

    // A number that is no number is named in the log; the mapping keeps its default there.
    void aBadNumberIsLogged()
    {
        bool badNumbers = false;
        const MidiDeviceList list = read("<MidiOutList><MidiOutMapping deviceName=\"S\" deviceMappedName=\"S\" "
                                         "channel=\"two\"/></MidiOutList>",
                                         badNumbers);
        QVERIFY(badNumbers);
        QCOMPARE(list.outMappings.size(), size_t(1));
        // The mapping is not dropped for its bad channel: it stays in the list and listens to all
        // channels.
        QCOMPARE(int(list.outMappings[0].channel), 0xFFFF);
        const QStringList lines = log.take();
        QCOMPARE(lines.size(), 1);
        // The line has to name the file, the attribute with its text and the element, so that a
        // user can find the spot.
        QVERIFY2(lines[0].contains(path() + ": attribute channel=\"two\" of element MidiOutMapping"),
                 qPrintable(lines[0]));
    }

    void aDamagedFileKeepsTheList_data()
    {
        QTest::addColumn<QByteArray>("damaged");
        QTest::newRow("cut short") << QByteArray("<Cadenzio type=\"MidiIOList\"><MidiInList><MidiInMapping");
        // The length is given because the data contains zero bytes; without it the array would end
        // at the first of them, after 8 of the 18 bytes.
        QTest::newRow("binary garbage") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18);
    }
    void aDamagedFileKeepsTheList()
    {
        QFETCH(QByteArray, damaged);
        writeFile(path(), damaged);
        MidiDeviceList list;
        // The list is filled beforehand, since an empty one could not show that a failed read
        // leaves its contents alone.
        list.inMappings = {mapping("USB Keys", "Keys", 0xFFFF)};
        bool badNumbers = false;
        QCOMPARE(readMidiDeviceListFile(path(), list, badNumbers), XmlFileState::Damaged);
        QCOMPARE(list.inMappings.size(), size_t(1));
        QCOMPARE(list.inMappings[0].deviceMappedName, std::string("Keys"));
        const QStringList lines = log.take();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("ERROR: Cannot read XML file ") && lines[0].contains(path()),
                 qPrintable(lines[0]));
        // Reading must not repair, replace or empty the damaged file.
        QCOMPARE(fileContent(path()), damaged);
    }

    // A newer version's attributes and elements come back where they were.
    void whatThisBuildDoesNotReadIsKept()
    {
        bool badNumbers = false;
        MidiDeviceList list =
            read("<MidiInList sortOrder=\"3\"><MidiInMapping deviceName=\"K\" deviceMappedName=\"Keys\" channel=\"1\" "
                 "changeToChannel=\"65535\" velocityCurve=\"soft\"/><MidiInGroup name=\"g\"><Member "
                 "name=\"Keys\"/></MidiInGroup></MidiInList>"
                 "<MidiOutList/><MidiThru enabled=\"1\"/>",
                 badNumbers);
        // Emptying the file first proves that the unknown parts come from the list in memory and
        // are not picked up from the old file while writing.
        writeFile(path(), "");
        QVERIFY(writeMidiDeviceListFile(path(), list));
        const QByteArray written = fileContent(path());
        QVERIFY(written.contains("<MidiInList sortOrder=\"3\">"));
        // The fragment had no event filters, yet they are written with their defaults. The unknown
        // attribute follows the last of them.
        QVERIFY(written.contains("includeMidiEvents.eventPitchBend=\"1\" velocityCurve=\"soft\"/>"));
        QVERIFY(written.contains("<MidiInGroup name=\"g\">"));
        QVERIFY(written.contains("<Member name=\"Keys\"/>"));
        // This element stands beside the two lists, directly under the root, so unknown parts are
        // kept at that level as well.
        QVERIFY(written.contains("<MidiThru enabled=\"1\"/>"));
    }

    // A closed device is stored as closed, whether it is present now or not.
    void closedDevices()
    {
        // A first value of 0 marks the device as closed; the other two have nonzero values and
        // count as open.
        midiInputDevices.push_back(std::make_unique<MidiInputDevice>(MidiInputDevice{0, "Closed Keys"}));
        midiInputDevices.push_back(std::make_unique<MidiInputDevice>(MidiInputDevice{0x10001, "Open Keys"}));
        midiInputDevices.push_back(std::make_unique<MidiInputDevice>(MidiInputDevice{3, "Virtual MIDI"}));
        const std::vector<std::string> expected{"Closed Keys", "Unplugged Keys"};
        // The argument holds the names stored as closed so far. Open Keys drops out because it is
        // open now, Closed Keys appears once although it is both stored and present, and Unplugged
        // Keys stays because no present device contradicts it.
        QCOMPARE(closedMidiInputNames({"Unplugged Keys", "Open Keys", "Closed Keys"}), expected);
        // With no output device present, the stored name is passed through.
        QCOMPARE(closedMidiOutputNames({"Unplugged Synth"}), std::vector<std::string>{"Unplugged Synth"});
    }
};

CADENZIO_TEST_MAIN(TestMidiDeviceListFile)
#include "tst_mididevicelistfile.moc"
