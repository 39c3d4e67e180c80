#include "mainwindow/windowtarno2.h"

#include "logdrain.h"
#include "testfiles.h"
#include "testmain.h"

#include "engine/fxchain.h"
#include "midi/mididevicelists.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

MidiDeviceMapping mapping(const std::string& device, const std::string& mapped, uint16_t channel = 0xFFFF)
{
    MidiDeviceMapping result;
    result.deviceName = device;
    result.deviceMappedName = mapped;
    result.channel = channel;
    return result;
}

MidiAssignment assignmentOf(const QString& mappedName, uint64_t device = 0)
{
    MidiAssignment assignment;
    assignment.setAttribute("MidiMappedName", mappedName);
    assignment.device = device;
    return assignment;
}

} // namespace

// The main window's "MyMidiList.xml" and the links from mapped names to devices.
class TestMidiDeviceConfiguration : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder;
    std::unique_ptr<WindowTarno2> window;

    QString midiList() const { return folder.filePath("MyMidiList.xml"); }

private Q_SLOTS:
    void init()
    {
        window = std::make_unique<WindowTarno2>(qApp, folder.path() + "/");
        drainLogLines(window.get());
    }
    void cleanup()
    {
        window.reset();
        QFile::remove(midiList());
        midiInputDevices.clear();
        midiOutputDevices.clear();
        midiInMappings.clear();
        midiOutMappings.clear();
    }

    // What the window writes it reads back, the closed devices included.
    void theListRoundTrips()
    {
        midiInMappings = {mapping("USB Keys", "Keys"), mapping("Virtual MIDI", "Loop")};
        midiOutMappings = {mapping("USB Synth", "Synth", 1)};
        window->disabledMidiOutputs = {"Drum Box"};
        QVERIFY(window->writeMidiDeviceList(midiList()));
        midiInMappings.clear();
        midiOutMappings.clear();
        window->disabledMidiOutputs.clear();
        QVERIFY(window->readMidiDeviceList(midiList()));
        QCOMPARE(midiInMappings.size(), size_t(2));
        QCOMPARE(midiInMappings[1].deviceMappedName, std::string("Loop"));
        QCOMPARE(midiOutMappings.size(), size_t(1));
        QCOMPARE(int(midiOutMappings[0].channel), 1);
        QCOMPARE(window->disabledMidiOutputs, std::vector<std::string>{"Drum Box"});
    }

    // A damaged list is named in the log; the mappings stay and so does the file.
    void aDamagedListIsLoggedAndKept()
    {
        const QByteArray damaged("<Cadenzio type=\"MidiIOList\"><MidiInList><MidiInMapping deviceName=");
        writeFile(midiList(), damaged);
        midiInMappings = {mapping("USB Keys", "Keys")};
        QVERIFY(!window->readMidiDeviceList(midiList()));
        QCOMPARE(midiInMappings.size(), size_t(1));
        const QStringList lines = drainLogLines(window.get());
        QVERIFY(!lines.isEmpty());
        QVERIFY2(lines.first().startsWith("ERROR: Cannot read XML file ") && lines.first().contains(midiList()),
                 qPrintable(lines.first()));
        window.reset();
        QCOMPARE(fileContent(midiList()), damaged);
    }

    void aMissingListReadsNothing()
    {
        midiInMappings = {mapping("USB Keys", "Keys")};
        QVERIFY(!window->readMidiDeviceList(midiList()));
        QCOMPARE(midiInMappings.size(), size_t(1));
        QVERIFY(drainLogLines(window.get()).isEmpty());
    }

    // The refresh makes the virtual device, points the learned assignments and the chains'
    // copies at it, and leaves an assignment of a name no mapping has as it was.
    void theLinksFollowTheMappings()
    {
        midiInMappings = {mapping("Virtual MIDI", "Loop"), mapping("USB Keys", "Keys")};
        midiOutMappings = {mapping("Virtual MIDI", "Loop", 1)};
        window->midiAssignments = {assignmentOf("Loop"), assignmentOf("Old Name", 0x10005)};
        auto* chain = new FxChain(window.get(), &window->pluginCatalogue);
        chain->midiDevicesIn = {mapping("", "Loop"), mapping("", "Loop"), mapping("", "Keys")};
        chain->midiDevicesOut = {mapping("", "Loop")};
        chain->midiAssignments = {assignmentOf("Loop")};
        window->songChains.push_back(chain);

        window->refreshMidiDeviceLinks();

        QCOMPARE(midiInMappings[1].inputHandle, uint64_t(1)); // sorted: "USB Keys" before "Virtual MIDI"
        QCOMPARE(midiOutMappings[0].outputHandle, uint64_t(1));
        QCOMPARE(window->midiAssignments[0].device, uint64_t(1));
        QCOMPARE(window->midiAssignments[1].device, uint64_t(0x10005));
        QCOMPARE(chain->midiDevicesIn.size(), size_t(2));
        QCOMPARE(chain->midiDevicesIn[0].deviceName, std::string("Virtual MIDI"));
        QCOMPARE(chain->midiDevicesIn[0].inputHandle, uint64_t(1));
        QCOMPARE(chain->midiDevicesIn[1].deviceName, std::string("USB Keys"));
        QCOMPARE(chain->midiDevicesIn[1].inputHandle, uint64_t(0));
        QCOMPARE(chain->midiDevicesOut[0].outputHandle, uint64_t(1));
        QCOMPARE(chain->midiAssignments[0].device, uint64_t(1));
    }

    // Saving every configuration file writes the list too, after the refresh.
    void savingTheConfigurationWritesTheList()
    {
        midiInMappings = {mapping("Virtual MIDI", "Loop")};
        window->saveAllConfFiles();
        const QByteArray written = fileContent(midiList());
        QVERIFY2(written.contains("<MidiInMapping deviceName=\"Virtual MIDI\" deviceMappedName=\"Loop\""),
                 written.constData());
        QCOMPARE(midiInputDevices.size(), size_t(1));
    }
};

CADENZIO_TEST_MAIN(TestMidiDeviceConfiguration)
#include "tst_midideviceconfiguration.moc"
