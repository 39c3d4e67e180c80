#include "midi/mididevicelists.h"
#include "midi/mididevicelookups.h"

#include "testmain.h"

namespace {

constexpr uint64_t keys = 0x10001;
constexpr uint64_t pads = 0x10002;
constexpr uint64_t virtualPort = 7;

void addInput(uint64_t handle, const std::string& name)
{
    midiInputDevices.push_back(std::make_unique<MidiInputDevice>(MidiInputDevice{handle, name}));
}

} // namespace

class TestMidiDeviceLookups : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        addInput(keys, "USB Keys");
        addInput(pads, "Pad Box");
        addInput(0, "Closed Synth");
        addInput(virtualPort, "Virtual MIDI");
        midiInMappings = {
            {"USB Keys", "Keys", 0xFFFF, keys},     {"USB Keys", "Keys Ch2", 0x0002, keys},
            {"Pad Box", "Pads Ch10", 0x0200, pads}, {"Pad Box", "Pads Low", 0x0003, pads},
            {"Closed Synth", "Synth", 0xFFFF, 0},   {"Virtual MIDI", "Loopback", 0x0001, virtualPort},
        };
    }
    void cleanupTestCase()
    {
        midiInputDevices.clear();
        midiInMappings.clear();
    }

    void handleByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint64_t>("handle");
        QTest::newRow("mapped name") << "Keys Ch2" << keys;
        QTest::newRow("device name") << "Pad Box" << pads;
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
        QTest::newRow("first matching mapping wins") << keys << 2 << "Keys";
        QTest::newRow("single-channel mapping") << pads << 10 << "Pads Ch10";
        QTest::newRow("any channel takes the first mapping") << pads << anyMidiChannel << "Pads Ch10";
        QTest::newRow("several channels stand for none alone") << pads << 1 << "Pad Box";
        QTest::newRow("virtual port ignores the channel") << virtualPort << 5 << "Loopback";
        QTest::newRow("unknown handle") << uint64_t(0x20000) << anyMidiChannel << "";
        QTest::newRow("no device") << uint64_t(0) << anyMidiChannel << "";
    }
    void deviceText()
    {
        QFETCH(uint64_t, handle);
        QFETCH(int, channel);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(midiDeviceText(handle, channel)), text);
    }
};

CADENZIO_TEST_MAIN(TestMidiDeviceLookups)
#include "tst_mididevicelookups.moc"
