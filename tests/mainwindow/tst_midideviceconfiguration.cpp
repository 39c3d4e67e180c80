#include "mainwindow/windowtarno2.h"

#include "logdrain.h"
#include "midimapping.h"
#include "testfiles.h"
#include "testmain.h"

#include "engine/asiodevicemanager.h"
#include "engine/fxchain.h"
#include "midi/midiclockout.h"
#include "midi/mididevicelists.h"
#include "model/enginelocks.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace {

void addOutput(const std::string& name, bool clock, bool startInstead, bool songPosition, bool evenIfStopped)
{
    auto output = std::make_unique<MidiOutputDevice>();
    output->deviceName = name;
    output->sendMidiClock = clock;
    output->sendStartInsteadOfContinue = startInstead;
    output->sendSongPositionPointer = songPosition;
    output->sendEvenIfSongIsStopped = evenIfStopped;
    midiOutputDevices.push_back(std::move(output));
}

// The four flags of an output, as one text to compare.
QString flagsOf(const MidiOutputDevice& output)
{
    return QStringLiteral("%1%2%3%4")
        .arg(int(output.sendMidiClock))
        .arg(int(output.sendStartInsteadOfContinue))
        .arg(int(output.sendSongPositionPointer))
        .arg(int(output.sendEvenIfSongIsStopped));
}

std::vector<std::string> mappedNamesOf(const std::vector<MidiDeviceMapping>& mappings)
{
    std::vector<std::string> names;
    for (const MidiDeviceMapping& entry : mappings)
        names.push_back(entry.deviceMappedName);
    return names;
}

MidiAssignment assignmentOf(const QString& mappedName, uint64_t device = 0)
{
    MidiAssignment assignment;
    assignment.mappedName = mappedName.toUtf8();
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
    // A saved song's side-file folder, where its "MyMidiConf.xml" lies.
    QString midiConf()
    {
        window->songInfo.songFilename = folder.filePath("Live.xml");
        QDir(folder.path()).mkpath("Live");
        return folder.filePath("Live/MyMidiConf.xml");
    }

private Q_SLOTS:
    void init()
    {
        window = std::make_unique<WindowTarno2>(qApp, folder.path() + "/");
        window->startEngine();
        drainLogLines(window.get());
    }
    void cleanup()
    {
        window.reset();
        QFile::remove(midiList());
        QDir(folder.filePath("Live")).removeRecursively();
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

    // The refresh resolves the devices aside and writes only them: what the MIDI thread
    // writes in the learned assignments meanwhile, under engineMutex, is never put back to
    // an older copy (here a toggle's last trigger time, counted up at every event).
    void theRefreshKeepsWhatTheMidiThreadWrites()
    {
        midiInMappings = {mapping("Virtual MIDI", "Loop")};
        window->midiAssignments = {assignmentOf("Loop")};
        auto* chain = new FxChain(window.get(), &window->pluginCatalogue);
        chain->midiAssignments = {assignmentOf("Loop")};
        window->songChains.push_back(chain);
        std::atomic<bool> stop{false};
        std::atomic<int64_t> events{0};
        std::thread midiThread([&] {
            while (!stop) {
                {
                    const QMutexLocker locker(&engineMutex);
                    ++window->midiAssignments[0].lastTriggerTime;
                    ++chain->midiAssignments[0].lastTriggerTime;
                }
                ++events;
                std::this_thread::yield();
            }
        });
        // Refreshes go on until the events are many: the thread may start late.
        const QDeadlineTimer deadline(30000);
        for (int refresh = 0; (refresh < 50 || events < 1000) && !deadline.hasExpired(); ++refresh)
            window->refreshMidiDeviceLinks();
        stop = true;
        midiThread.join();
        QVERIFY(events >= 1000);
        QCOMPARE(window->midiAssignments[0].lastTriggerTime, events.load());
        QCOMPARE(chain->midiAssignments[0].lastTriggerTime, events.load());
        QCOMPARE(window->midiAssignments[0].device, uint64_t(1));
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

    // The song's clock and transport flags round-trip for every output, opened or not; a
    // song read back sends clock as it did.
    void theMidiConfRoundTrips()
    {
        const QString path = midiConf();
        addOutput("Synth A", true, true, false, true);
        addOutput("Synth B", false, false, true, false);
        QVERIFY(window->writeMidiConf("MyMidiConf.xml"));
        QVERIFY(fileContent(path).contains("type=\"MIDI Conf file\""));
        for (const auto& output : midiOutputDevices)
            *output = MidiOutputDevice{0, output->deviceName};
        midiClockOut.updateClockOutputFlag();
        QVERIFY(window->readMidiConf("MyMidiConf.xml"));
        QCOMPARE(flagsOf(*midiOutputDevices[0]), QString("1101"));
        QCOMPARE(flagsOf(*midiOutputDevices[1]), QString("0010"));
        QVERIFY(midiClockOut.anyClockOutput());
    }

    // Saving a song writes its outputs' flags beside it; opening it reads them back.
    void theSongCarriesItsMidiConf()
    {
        QVERIFY(window->asioDeviceManager.selectDriver("Null")); // a song opens only with a driver
        addOutput("Synth A", true, false, true, false);
        const QString path = folder.filePath("Live.xml");
        QVERIFY(window->saveSong(path, true, true, false));
        QVERIFY(fileContent(folder.filePath("Live/MyMidiConf.xml")).contains("deviceName=\"Synth A\""));
        midiOutputDevices[0]->sendMidiClock = false;
        QVERIFY(window->openSong(path, false, false));
        QVERIFY(midiOutputDevices[0]->sendMidiClock);
        QFile::remove(path);
    }

    // An element sets the flags it names, the others at their defaults; one without a
    // device name or for a device that is not there changes nothing and is not kept.
    void theMidiConfReadingRules()
    {
        const QString path = midiConf();
        addOutput("Synth A", true, true, false, true);
        addOutput("Synth B", true, false, true, true);
        writeFile(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                        "<Cadenzio version=\"3.10.2\" type=\"MIDI Conf file\">"
                        "<MidiOutInfo deviceName=\"Synth A\"/>"
                        "<MidiOutInfo sendMidiClock=\"1\"/>"
                        "<MidiOutInfo deviceName=\"Gone\" sendMidiClock=\"1\"/>"
                        "<MidiOutInfo deviceName=\"Synth B\" sendMidiClock=\"7\" sendEvenIfSongIsStopped=\"0\"/>"
                        "</Cadenzio>");
        QVERIFY(window->readMidiConf("MyMidiConf.xml"));
        QCOMPARE(flagsOf(*midiOutputDevices[0]), QString("0010"));
        QCOMPARE(flagsOf(*midiOutputDevices[1]), QString("1010"));
        QVERIFY(window->writeMidiConf("MyMidiConf.xml"));
        const QByteArray written = fileContent(path);
        QCOMPARE(written.count("<MidiOutInfo"), 2);
        QVERIFY(!written.contains("Gone"));
    }

    // Without a readable file every output loses its clock, and keeps its other flags; a
    // damaged one is named in the log.
    void aSongWithoutMidiConfSendsNoClock()
    {
        const QString path = midiConf();
        addOutput("Synth A", true, true, false, true);
        midiClockOut.updateClockOutputFlag();
        QVERIFY(!window->readMidiConf("MyMidiConf.xml"));
        QCOMPARE(flagsOf(*midiOutputDevices[0]), QString("0101"));
        drainLogLines(window.get());
        writeFile(path, "<Cadenzio type=\"MIDI Conf file\"><MidiOutInfo deviceName=");
        midiOutputDevices[0]->sendMidiClock = true;
        QVERIFY(!window->readMidiConf("MyMidiConf.xml"));
        QVERIFY(!midiOutputDevices[0]->sendMidiClock);
        const QStringList lines = drainLogLines(window.get());
        QVERIFY(!lines.isEmpty() && lines.first().startsWith("ERROR: Cannot read XML file "));
    }

    // The named mappings join the chain's inputs (or outputs) once each and take their
    // device from the global mapping of the name; a name no mapping carries stays without
    // device; an unknown chain changes nothing.
    void aChainGetsMidiDevicesByMappedName()
    {
        midiInMappings = {mapping("USB Keys", "Keys", 0x0004)};
        midiOutMappings = {mapping("USB Synth", "Lead", 1)};
        auto* chain = new FxChain(window.get(), &window->pluginCatalogue);
        chain->Name = "Piano";
        window->songChains.push_back(chain);
        QVERIFY(window->setMidiInputs("Piano", {"Keys", "", "Keys", "Nobody"}));
        QVERIFY(window->setMidiOutputs("Piano", {"Lead"}));
        QVERIFY(window->setMidiInputs("Piano", {"Keys"}));
        QCOMPARE(mappedNamesOf(chain->midiDevicesIn), (std::vector<std::string>{"Keys", "Nobody"}));
        QCOMPARE(chain->midiDevicesIn[0].deviceName, std::string("USB Keys"));
        QCOMPARE(int(chain->midiDevicesIn[0].channel), 0x0004);
        QCOMPARE(chain->midiDevicesIn[1].deviceName, std::string());
        QCOMPARE(chain->midiDevicesOut[0].deviceName, std::string("USB Synth"));
        QVERIFY(!window->setMidiInputs("Organ", {"Keys"}));
        QCOMPARE(chain->midiDevicesIn.size(), size_t(2));
    }

    // sendMidiRawBytes: an unknown output is refused; bytes that do not read as numbers are
    // logged, not sent, and the output counts as found.
    void rawBytesByName()
    {
        midiOutMappings = {mapping("USB Synth", "Lead", 1)};
        QVERIFY(!window->sendMidiRawBytes("Nobody", "F0 7F 7F 06 02 F7"));
        drainLogLines(window.get());
        QVERIFY(window->sendMidiRawBytes("Lead", "F0 112233445566778899AA F7"));
        QCOMPARE(drainLogLines(window.get()),
                 QStringList{"ERROR! sendMidiRawBytes wrong data: F0 112233445566778899AA F7"});
    }
};

CADENZIO_TEST_MAIN(TestMidiDeviceConfiguration)
#include "tst_midideviceconfiguration.moc"
