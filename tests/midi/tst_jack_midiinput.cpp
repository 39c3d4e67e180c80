#include "app/myvolumeslider.h"
#include "commands/controllerevent.h"
#include "engine/asiodevicemanager.h"
#include "engine/enginetestwindow.h"
#include "engine/fxchain.h"
#include "engine/fxchainmidi.h"
#include "engine/pluginfixtures.h"
#include "engine/pluginfx.h"
#include "mainwindow/windowtarno2.h"
#include "midi/mididevicelists.h"
#include "midi/mididevicelookups.h"
#include "midi/mididevices.h"
#include "midi/midiinputlog.h"
#include "model/enginelocks.h"
#include "model/song.h"

#include "jackmidipeer.h"
#include "midiportdevices.h"
#include "testmain.h"

#include <memory>

namespace {

constexpr char fixtureName[] = "MidiInputFixture";
constexpr int liveTimeout = 30000;

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int value : values)
        result.append(char(value));
    return result;
}

} // namespace

// MIDI input end to end on the JACK dummy server: a peer's keys play a chain's tone
// generator, move a chain's volume through a learned controller, and run the Record
// transport command through a learned note.
class TestJackMidiInput : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestWindow> fixture;
    WindowTarno2* window = nullptr;
    std::unique_ptr<JackMidiPeer> peer;
    uint64_t keys = 0;

    // A track on the first output port that listens to the peer's keys.
    FxChain* listeningTrack(bool withTone)
    {
        FxChain* chain = window->addChain(QStringLiteral("Keys"));
        if (!chain)
            return nullptr;
        if (withTone)
            chain->addPlugin("Test Tone", false, true);
        MidiDeviceMapping input = findMidiInMappingByName(std::string(fixtureName) + ":keys");
        const QMutexLocker locker(&engineMutex);
        chain->midiDevicesIn = {input};
        chain->Output0 = "Output0";
        chain->Output1 = "Output1";
        chain->numOutputs = 2;
        chain->monitorModePause = FxChain::pauseAlwaysOn;
        window->rebindAudioPorts(false);
        return chain;
    }

private Q_SLOTS:
    void init()
    {
        peer = std::make_unique<JackMidiPeer>(fixtureName);
        QVERIFY2(peer->isOpen(), "the JACK server of the test run must be up");
        QCOMPARE(peer->addOutput("keys"), 0);
        QVERIFY2(untilJackServerAnswers([&] { return midiInputId(peer->outputName(0)) >= 0; }),
                 "the program's MIDI client must reach the JACK server of the test run");
        fixture = std::make_unique<EngineTestWindow>();
        window = fixture->window.get();
        addRecord(window->pluginCatalogue, "Test Tone", true, testBundle("CadenzioTone"), {}, {"Instrument"});
        QVERIFY2(untilJackServerAnswers([&] { return window->asioDeviceManager.selectDriver("JACK"); }),
                 "the JACK server of the test run must be up");
        window->updateAllChainsAudioSetup(false);
        openMidiDevicesAtStart({}, {});
        keys = findMidiInHandleByName(std::string(fixtureName) + ":keys");
        QVERIFY(keys >= 0x10000);
        QTRY_COMPARE_WITH_TIMEOUT(peer->connections(std::string(fixtureName) + ":keys"), 1, liveTimeout);
    }

    void cleanup()
    {
        if (fixture)
            window->songInfo.setModified(false);
        fixture.reset();
        peer.reset();
        const QMutexLocker locker(&engineMutex);
        midiInputDevices.clear();
        midiOutputDevices.clear();
        midiInMappings.clear();
        midiOutMappings.clear();
    }

    // A note from the peer reaches the chain's tone generator: its output sounds, and
    // stops after the note-off.
    void notesPlayTheChainsInstrument()
    {
        FxChain* chain = listeningTrack(true);
        QVERIFY(chain);
        QVERIFY(chain->plugins.size() == 1 && chain->plugins[0]->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(window->asioDeviceManager.engineBlocksRun.load() > 4, liveTimeout);
        QCOMPARE(chain->level.load(), 0.0f);
        peer->play(0, bytes({0x90, 69, 100}));
        QTRY_VERIFY_WITH_TIMEOUT(chain->level.load() > 0.01f, liveTimeout);
        peer->play(0, bytes({0x80, 69, 0}));
        QTRY_VERIFY_WITH_TIMEOUT(chain->level.load() == 0.0f, liveTimeout);
    }

    // A controller learned for the chain's volume moves it.
    void aLearnedControllerMovesTheVolume()
    {
        FxChain* chain = listeningTrack(false);
        QVERIFY(chain);
        MidiAssignment volume;
        volume.mode = MidiAssignment::Control;
        volume.scope = MidiAssignment::chainScope;
        volume.eventId = chainVolumeTarget;
        volume.device = keys;
        volume.status = 0xB0;
        volume.channel = 0;
        volume.data1 = 7;
        {
            const QMutexLocker locker(&engineMutex);
            chain->midiAssignments = {volume};
            chain->Volume = 1.0f;
        }
        // The MIDI thread writes the volume under engineMutex.
        const auto volumeNow = [chain] {
            const QMutexLocker locker(&engineMutex);
            return chain->Volume;
        };
        peer->play(0, bytes({0xB0, 7, 0}));
        QTRY_COMPARE_WITH_TIMEOUT(volumeNow(), 0.0f, liveTimeout);
        peer->play(0, bytes({0xB0, 7, 127}));
        QTRY_COMPARE_WITH_TIMEOUT(volumeNow(), MyVolumeSlider::maxGain(), liveTimeout);
    }

    // A note learned for the Record transport control starts recording.
    void aLearnedNoteRecords()
    {
        MidiAssignment record;
        record.mode = MidiAssignment::Gate;
        record.eventId = recordPauseCode;
        record.device = keys;
        record.status = 0x90;
        record.channel = 9;
        record.data1 = 36;
        record.value = 127.0f;
        {
            const QMutexLocker locker(&engineMutex);
            window->midiAssignments = {record};
        }
        peer->play(0, bytes({0x99, 36, 126})); // another level: a Gate does not fire
        peer->play(0, bytes({0x99, 36, 127}));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QMutexLocker locker(&engineMutex);
                return window->songInfo.running && window->songInfo.recording;
            }(),
            liveTimeout);
    }

    // A SysEx buffer that comes back while a song opens is not looked at, but goes back to
    // the driver: the MMC Play that follows the opening still starts the song.
    void sysExWhileASongOpensKeepsTheInputListening()
    {
        window->songIsLoading = true;
        const int slot = midiInputLogIndex.load();
        peer->play(0, bytes({0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7}));
        peer->play(0, bytes({0x90, 60, 1})); // enters the input ring after the SysEx was taken
        QTRY_VERIFY_WITH_TIMEOUT(midiInputLogIndex.load() != slot, liveTimeout);
        {
            const QMutexLocker locker(&engineMutex);
            QVERIFY(!window->songInfo.running);
        }
        window->songIsLoading = false;
        peer->play(0, bytes({0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7}));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QMutexLocker locker(&engineMutex);
                return window->songInfo.running.load();
            }(),
            liveTimeout);
    }
};

CADENZIO_TEST_MAIN(TestJackMidiInput)
#include "tst_jack_midiinput.moc"
