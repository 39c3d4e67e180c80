/*
 * Checks the lookups that turn a MIDI handle into display text and a name back into a handle, for
 * inputs and outputs. One fixed set of device records and mappings goes into the global lists in
 * initTestCase; the test functions leave those lists unchanged, so they do not depend on each
 * other's order. Several expected values rest on the order of the entries, because the first
 * fitting mapping wins. The rows of a _data function reach the function of the same name through
 * QFETCH.
 */
#include "midi/mididevicelists.h"
#include "midi/mididevicelookups.h"

#include "midimapping.h"
#include "testmain.h"

namespace {

constexpr uint64_t keys = 0x10001;
constexpr uint64_t pads = 0x10002;
// Serves as the handle of both an input and an output record, so a lookup that searched the wrong
// list would still find something and show the wrong text.
constexpr uint64_t virtualPort = 7;

constexpr uint64_t synth = 0x20001;
constexpr uint64_t otherVirtualPort = 8;

// Gives the expected lists the element type the lookups return, so QCOMPARE compares strings and
// not pointers; names({}) is the empty list.
std::vector<std::string> names(std::initializer_list<const char*> list)
{
    return std::vector<std::string>(list.begin(), list.end());
}

} // namespace

class TestMidiDeviceLookups : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        addMidiInputRecord(keys, "USB Keys");
        // Has to stay the second record: outputsByName expects the lookup of pads to return
        // midiInputDevices[1].
        addMidiInputRecord(pads, "Pad Box");
        // A record without an open handle. Its mapping below carries 0 too, which lets the tests
        // tell a closed device from an unknown name.
        addMidiInputRecord(0, "Closed Synth");
        addMidiInputRecord(virtualPort, "Virtual MIDI");
        // Input channels are bit masks: 0x0002 is channel 2 alone, 0x0200 channel 10 alone, 0x0003
        // channels 1 and 2. The last entry repeats the first, so a list of mapped names can show
        // whether repeats are kept.
        midiInMappings = {
            {"USB Keys", "Keys", 0xFFFF, keys},     {"USB Keys", "Keys Ch2", 0x0002, keys},
            {"Pad Box", "Pads Ch10", 0x0200, pads}, {"Pad Box", "Pads Low", 0x0003, pads},
            {"Closed Synth", "Synth", 0xFFFF, 0},   {"Virtual MIDI", "Loopback", 0x0001, virtualPort},
            {"USB Keys", "Keys", 0xFFFF, keys},
        };
        addMidiOutputRecord(synth, "USB Synth");
        addMidiOutputRecord(virtualPort, "Virtual MIDI");
        addMidiOutputRecord(otherVirtualPort, "Virtual MIDI");
        addMidiOutputRecord(0x20002, "Bare Box");
        // The fourth argument is the input handle and the fifth the output handle. "Lead" stands
        // twice with different channel values, so that dropping repeated output names can be seen.
        midiOutMappings = {
            mapping("USB Synth", "Lead", 0x0001, 0, synth),
            mapping("USB Synth", "Bass", 0x0002, 0, synth),
            mapping("USB Synth", "Lead", 0x0004, 0, synth),
            mapping("Virtual MIDI", "Loopback", 1, 0, virtualPort),
            mapping("Virtual MIDI", "Other Loop", 1, 0, otherVirtualPort),
        };
    }
    void cleanupTestCase()
    {
        midiInputDevices.clear();
        midiOutputDevices.clear();
        midiInMappings.clear();
        midiOutMappings.clear();
    }

    void handleByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint64_t>("handle");
        QTest::newRow("mapped name") << "Keys Ch2" << keys;
        QTest::newRow("device name") << "Pad Box" << pads;
        // The mapping named "Synth" is found and its handle 0 is the answer. A caller therefore
        // cannot tell a closed device from an unknown name by the result.
        QTest::newRow("mapping of a closed device decides") << "Synth" << uint64_t(0);
        QTest::newRow("virtual port") << "Loopback" << virtualPort;
        QTest::newRow("unknown") << "Nobody" << uint64_t(0);
        QTest::newRow("case matters") << "keys" << uint64_t(0);
    }
    void handleByName()
    {
        QFETCH(QString, name);
        QFETCH(uint64_t, handle);
        QCOMPARE(findMidiInHandleByName(name.toStdString()), handle);
    }

    void deviceText_data()
    {
        QTest::addColumn<uint64_t>("handle");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("text");
        QTest::newRow("all-channel mapping wins for any channel") << keys << anyMidiChannel << "Keys";
        // Both "Keys" (0xFFFF) and "Keys Ch2" (0x0002) cover channel 2; the earlier entry gives
        // the text.
        QTest::newRow("first matching mapping wins") << keys << 2 << "Keys";
        QTest::newRow("single-channel mapping") << pads << 10 << "Pads Ch10";
        QTest::newRow("any channel takes the first mapping") << pads << anyMidiChannel << "Pads Ch10";
        // Channel 1 is in the mask 0x0003 of "Pads Low", but that mask holds two channels, so the
        // mapping is passed over and the device name is the fallback.
        QTest::newRow("several channels stand for none alone") << pads << 1 << "Pad Box";
        QTest::newRow("virtual port ignores the channel") << virtualPort << 5 << "Loopback";
        QTest::newRow("system message: all-channel mapping") << keys << -1 << "Keys";
        QTest::newRow("system message: no single channel") << pads << -1 << "Pad Box";
        QTest::newRow("unknown handle") << uint64_t(0x20000) << anyMidiChannel << "";
        // A record and a mapping with handle 0 exist, yet 0 means no device here and gives no
        // text.
        QTest::newRow("no device") << uint64_t(0) << anyMidiChannel << "";
    }
    void deviceText()
    {
        QFETCH(uint64_t, handle);
        QFETCH(int, channel);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(midiDeviceText(handle, channel)), text);
    }

    void outputText_data()
    {
        QTest::addColumn<uint64_t>("handle");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("text");
        QTest::newRow("first mapping of the device") << synth << anyMidiChannel << "Lead";
        QTest::newRow("the mapping of that channel value") << synth << 2 << "Bass";
        // The mappings of synth hold the channel values 1, 2 and 4; 8 equals none of them, so the
        // device's own name is shown.
        QTest::newRow("no mapping of that value") << synth << 8 << "USB Synth";
        QTest::newRow("a device without mapping") << uint64_t(0x20002) << anyMidiChannel << "Bare Box";
        // Found by device name: every virtual output shows the first virtual mapping.
        QTest::newRow("another virtual output") << otherVirtualPort << anyMidiChannel << "Loopback";
        QTest::newRow("unknown handle") << uint64_t(0x30000) << anyMidiChannel << "";
    }
    void outputText()
    {
        QFETCH(uint64_t, handle);
        QFETCH(int, channel);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(midiOutDeviceText(handle, channel)), text);
    }

    // Input names repeat, output names come once; a virtual input takes every channel, a
    // virtual output does not.
    void mappedNamesOfAHandle()
    {
        // The channel is a zero-based index here, while deviceText counts from 1: index 1 is bit
        // 0x0002 and so includes "Keys Ch2", index 0 leaves it out.
        QCOMPARE(midiInMappedNames(keys, anyMidiChannelIndex), names({"Keys", "Keys Ch2", "Keys"}));
        QCOMPARE(midiInMappedNames(keys, 1), names({"Keys", "Keys Ch2", "Keys"}));
        QCOMPARE(midiInMappedNames(keys, 0), names({"Keys", "Keys"}));
        QCOMPARE(midiInMappedNames(virtualPort, 5), names({"Loopback"}));
        QCOMPARE(midiOutMappedNames(synth, anyMidiChannelIndex), names({"Lead", "Bass"}));
        // Index 2 is the value 1 << 2 = 4, which the second "Lead" mapping holds.
        QCOMPARE(midiOutMappedNames(synth, 2), names({"Lead"}));
        QCOMPARE(midiOutMappedNames(virtualPort, 5), names({}));
        QCOMPARE(joinMidiInMappedNames(pads, anyMidiChannelIndex, ", "), std::string("Pads Ch10, Pads Low"));
        QCOMPARE(joinMidiOutMappedNames(synth, 0, ", "), std::string("Lead"));
        QCOMPARE(joinMidiOutMappedNames(0x30000, 0, ", "), std::string());
    }

    void outputsByName()
    {
        QCOMPARE(findMidiOutHandleByName("Bass"), synth);
        QCOMPARE(findMidiOutHandleByName("Bare Box"), uint64_t(0x20002));
        // The device name of an output with mappings is not its text.
        QCOMPARE(findMidiOutHandleByName("USB Synth"), uint64_t(0));
        QCOMPARE(findMidiOutMappingByName("Bass").channel, uint16_t(0x0002));
        // A failed search returns a mapping with empty names, channel 0 and handle 0, so callers
        // have to test its fields.
        const MidiDeviceMapping none = findMidiOutMappingByName("Nobody");
        QCOMPARE(none.deviceName, std::string());
        QCOMPARE(int(none.channel), 0);
        QCOMPARE(none.outputHandle, uint64_t(0));
        // The result points at the record in the list itself, so it is valid only as long as that
        // record stays there.
        QVERIFY(findMidiInputDevice(pads) == midiInputDevices[1].get());
        QVERIFY(findMidiOutputDevice(0x30000) == nullptr);
        QCOMPARE(midiOutputDeviceName(synth), std::string("USB Synth"));
        QCOMPARE(midiInputDeviceName(0x30000), std::string());
    }

    // The copies of one device's mappings are copies; a mapping is found by both names.
    void mappingsOfADevice()
    {
        std::vector<MidiDeviceMapping> copies = midiMappingsOfDevice(midiOutMappings, "USB Synth");
        QCOMPARE(copies.size(), size_t(3));
        copies[0].deviceMappedName = "Changed";
        QCOMPARE(midiOutMappings[0].deviceMappedName, std::string("Lead"));
        // The pointer leads into the vector; adding or removing mappings can leave it dangling.
        QCOMPARE(findMidiDeviceMapping(midiOutMappings, "USB Synth", "Bass"), &midiOutMappings[1]);
        QVERIFY(findMidiDeviceMapping(midiOutMappings, "Bare Box", "Bass") == nullptr);
    }

    void eventFilter()
    {
        MidiDeviceMapping mapping;
        QVERIFY(!MidiDeviceMapping::hasEventFilter(nullptr));
        // A default mapping counts as unfiltered; switching off a single kind of event is enough
        // to make it a filter.
        QVERIFY(!MidiDeviceMapping::hasEventFilter(&mapping));
        mapping.includeMidiEvents.eventPitchBend = false;
        QVERIFY(MidiDeviceMapping::hasEventFilter(&mapping));
    }
};

// The class carries Q_OBJECT inside a .cpp file, so the moc output has to be included after its
// definition.
CADENZIO_TEST_MAIN(TestMidiDeviceLookups)
#include "tst_mididevicelookups.moc"
