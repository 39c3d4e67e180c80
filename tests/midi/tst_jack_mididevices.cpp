#include "engine/asiodevicemanager.h"
#include "engine/enginetestwindow.h"
#include "mainwindow/windowtarno2.h"
#include "midi/midiclockout.h"
#include "midi/mididevicelists.h"
#include "midi/mididevicelookups.h"
#include "midi/mididevicemappings.h"
#include "midi/mididevices.h"
#include "midi/midioutput.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/song.h"
#include "platform/winmm/mmsystem.h"

#include "jackmidipeer.h"
#include "mididumppeer.h"
#include "midimapping.h"
#include "midiportdevices.h"
#include "testmain.h"

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

namespace {

constexpr char fixtureName[] = "MidiFixture";
constexpr int framesPerTick = 1000;        // 48 kHz at 120 BPM: 24000 frames a beat, 24 ticks
constexpr int tickTolerance = 24;          // half a millisecond
constexpr jack_nframes_t jackPeriod = 256; // the frames of a cycle of the tests' server

std::string fixturePort(const char* port)
{
    return std::string(fixtureName) + ':' + port;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int value : values)
        result.append(char(value));
    return result;
}

template <typename Device>
Device* recordNamed(const std::vector<std::unique_ptr<Device>>& devices, const std::string& name)
{
    for (const auto& device : devices) {
        if (device->deviceName == name)
            return device.get();
    }
    return nullptr;
}

bool isOpenHandle(uint64_t handle)
{
    return handle >= 0x10000;
}

// The events of one kind, in the order heard.
std::vector<JackMidiPeer::Event> eventsOf(const std::vector<JackMidiPeer::Event>& events, int port, int status)
{
    std::vector<JackMidiPeer::Event> found;
    for (const JackMidiPeer::Event& event : events) {
        if (event.port == port && uint8_t(event.bytes[0]) == status)
            found.push_back(event);
    }
    return found;
}

// The clock messages one port heard, in order, a letter each: Start, tick, Stop, song
// position pointer, other.
QByteArray kindsInOrder(const std::vector<JackMidiPeer::Event>& events, int port)
{
    QByteArray kinds;
    for (const JackMidiPeer::Event& event : events) {
        if (event.port != port)
            continue;
        switch (uint8_t(event.bytes[0])) {
        case 0xFA:
            kinds += 'a';
            break;
        case 0xF8:
            kinds += 't';
            break;
        case 0xFC:
            kinds += 's';
            break;
        case 0xF2:
            kinds += 'p';
            break;
        default:
            kinds += 'o';
        }
    }
    return kinds;
}

// The last count events one port heard, each as its letter of kindsInOrder and its frame
// ("t@48000 s@48512"), for a failure message.
QString lastEventsWithFrames(const std::vector<JackMidiPeer::Event>& events, int port, int count)
{
    std::vector<JackMidiPeer::Event> own;
    for (const JackMidiPeer::Event& event : events) {
        if (event.port == port)
            own.push_back(event);
    }
    QStringList described;
    for (size_t i = own.size() > size_t(count) ? own.size() - size_t(count) : 0; i < own.size(); ++i)
        described << QStringLiteral("%1@%2").arg(QChar(kindsInOrder({own[i]}, port)[0])).arg(own[i].frame);
    return described.join(QLatin1Char(' '));
}

// Ticks that do not lie within half a millisecond of the grid of framesPerTick from the
// first one, as a text for the failure message; empty when they all do.
QString ticksOffTheGrid(const std::vector<JackMidiPeer::Event>& ticks)
{
    QStringList off;
    for (size_t k = 1; k < ticks.size(); ++k) {
        const int error = int(ticks[k].frame - ticks[0].frame) - int(k) * framesPerTick;
        if (std::abs(error) > tickTolerance)
            off << QStringLiteral("tick %1 at %2 frames from its time").arg(k).arg(error);
    }
    return off.join(QStringLiteral(", "));
}

// Whether a cycle that ran late began between the two frames, or one period around them.
bool lateBetween(const std::vector<jack_nframes_t>& lateFrames, jack_nframes_t from, jack_nframes_t to)
{
    return std::any_of(lateFrames.begin(), lateFrames.end(), [&](jack_nframes_t late) {
        return int32_t(late - (from - jackPeriod)) >= 0 && int32_t((to + jackPeriod) - late) >= 0;
    });
}

// The Start and each tick that do not lie within half a millisecond of the one before
// (one tick's spacing after it, or with it for the Start), where no cycle between them
// ran late: a late cycle moves what a client places by its time. Empty when all do.
QString ticksOffTheGridWhereOnTime(const std::vector<JackMidiPeer::Event>& heard,
                                   const std::vector<JackMidiPeer::Event>& ticks,
                                   const std::vector<jack_nframes_t>& lateFrames)
{
    QStringList off;
    const std::vector<JackMidiPeer::Event> starts = eventsOf(heard, 0, 0xFA);
    if (!starts.empty() && !ticks.empty() && !lateBetween(lateFrames, starts[0].frame, ticks[0].frame)
        && starts[0].frame != ticks[0].frame)
        off << QStringLiteral("the first tick %1 frames after the Start").arg(int(ticks[0].frame - starts[0].frame));
    for (size_t k = 1; k < ticks.size(); ++k) {
        const int error = int(ticks[k].frame - ticks[k - 1].frame) - framesPerTick;
        if (!lateBetween(lateFrames, ticks[k - 1].frame, ticks[k].frame) && std::abs(error) > tickTolerance)
            off << QStringLiteral("tick %1 at %2 frames from its time").arg(k).arg(error);
    }
    return off.join(QStringLiteral(", "));
}

} // namespace

// The program's MIDI devices on the JACK dummy server that scripts/test starts: a fixture
// client owns the devices' ports; jack_midi_dump listens as a real peer.
class TestJackMidiDevices : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestWindow> fixture;
    WindowTarno2* window = nullptr;
    std::unique_ptr<JackMidiPeer> peer;

    Song& song() { return window->songInfo; }

    MidiOutputDevice* clockOutput(const char* port, bool startInsteadOfContinue, bool evenIfStopped = false)
    {
        MidiOutputDevice* output = recordNamed(midiOutputDevices, fixturePort(port));
        if (!output)
            return nullptr;
        {
            const QMutexLocker locker(&engineMutex);
            output->sendMidiClock = true;
            output->sendStartInsteadOfContinue = startInsteadOfContinue;
            output->sendEvenIfSongIsStopped = evenIfStopped;
        }
        midiClockOut.updateClockOutputFlag();
        return output;
    }

    void useJackDriver()
    {
        QVERIFY2(untilJackServerAnswers([&] { return window->asioDeviceManager.selectDriver("JACK"); }),
                 "the JACK server of the test run must be up");
        window->updateAllChainsAudioSetup(false);
    }

    void play(double fromBeat)
    {
        {
            const QMutexLocker locker(&engineMutex);
            song().startTick = fromBeat;
        }
        window->rewind(true, false);
        QVERIFY(window->startTransport(false));
    }

    void stop()
    {
        window->requestTransportStop(true, true, -1.0);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QMutexLocker locker(&engineMutex);
                return !song().running;
            }(),
            10000);
    }

    // What a take found wrong: faults no late cycle explains, and faults of timing, which a
    // late cycle does (it moves what the engine plays, or what the peer hears, by a period).
    struct TakeFaults {
        QString fault;
        QString timing;
    };

    // Runs takes until one shows no fault. A timing fault in a take during which the server
    // ran late is taken again, up to five takes; when every take ran late the timing stays
    // unproven here, with a warning (tst_midiclockout shows it exactly, without a server).
    // Any other fault fails at once.
    void takeUntilClean(const std::function<TakeFaults()>& take)
    {
        for (int attempt = 1;; ++attempt) {
            const int lateBefore = peer->lateCycles.load();
            peer->forget();
            const TakeFaults faults = take();
            if (QTest::currentTestFailed())
                return;
            if (!faults.fault.isEmpty())
                QFAIL(qPrintable(faults.fault));
            if (faults.timing.isEmpty())
                return;
            if (peer->lateCycles.load() == lateBefore)
                QFAIL(qPrintable(faults.timing));
            if (attempt == 5) {
                qWarning("the JACK server ran late during every take: the timing is left unproven here (%s)",
                         qPrintable(faults.timing));
                return;
            }
            qWarning("the JACK server ran late during take %d: once more", attempt);
        }
    }

private Q_SLOTS:
    // The fixture's ports come first: the window's device poll counts them at its start
    // and opens no more unless a test adds some.
    void init()
    {
        peer = std::make_unique<JackMidiPeer>(fixtureName);
        QVERIFY2(peer->isOpen(), "the JACK server of the test run must be up");
        QCOMPARE(peer->addOutput("keys"), 0);
        QCOMPARE(peer->addOutput("pads"), 1);
        QCOMPARE(peer->addInput("synth"), 0);
        QCOMPARE(peer->addInput("drums"), 1);
        QVERIFY2(untilJackServerAnswers([&] { return midiInputId(peer->outputName(0)) >= 0; }),
                 "the program's MIDI client must reach the JACK server of the test run");
        fixture = std::make_unique<EngineTestWindow>();
        window = fixture->window.get();
    }

    void cleanup()
    {
        if (fixture)
            song().setModified(false);
        fixture.reset();
        peer.reset();
        const QMutexLocker locker(&engineMutex);
        midiInputDevices.clear();
        midiOutputDevices.clear();
        midiInMappings.clear();
        midiOutMappings.clear();
    }

    // Enabled devices are opened and connected, disabled ones listed closed; without a
    // device list every device gets a mapping under its own name, inputs on every
    // channel, outputs on channel 1.
    void enabledDevicesOpenAtStart()
    {
        window->disabledMidiInputs = {fixturePort("pads")};
        window->disabledMidiOutputs = {fixturePort("drums")};
        openMidiDevicesAtStart(window->disabledMidiInputs, window->disabledMidiOutputs);
        const MidiInputDevice* keys = recordNamed(midiInputDevices, fixturePort("keys"));
        const MidiInputDevice* pads = recordNamed(midiInputDevices, fixturePort("pads"));
        const MidiOutputDevice* synth = recordNamed(midiOutputDevices, fixturePort("synth"));
        const MidiOutputDevice* drums = recordNamed(midiOutputDevices, fixturePort("drums"));
        QVERIFY(keys && pads && synth && drums);
        QVERIFY(isOpenHandle(keys->handle));
        QVERIFY(isOpenHandle(synth->handle));
        QCOMPARE(pads->handle, uint64_t(0));
        QCOMPARE(drums->handle, uint64_t(0));
        const auto connections = [&](const char* port) { return peer->connections(fixturePort(port)); };
        QTRY_COMPARE(connections("keys"), 1);
        QTRY_COMPARE(connections("synth"), 1);
        QCOMPARE(connections("pads"), 0);
        QCOMPARE(connections("drums"), 0);
        const MidiDeviceMapping keysMapping = findMidiInMappingByName(fixturePort("keys"));
        QCOMPARE(keysMapping.deviceName, fixturePort("keys"));
        QCOMPARE(int(keysMapping.channel), 0xFFFF);
        QCOMPARE(keysMapping.inputHandle, keys->handle);
        QCOMPARE(findMidiInMappingByName(fixturePort("pads")).inputHandle, uint64_t(0));
        const MidiDeviceMapping synthMapping = findMidiOutMappingByName(fixturePort("synth"));
        QCOMPARE(int(synthMapping.channel), 1);
        QCOMPARE(synthMapping.outputHandle, synth->handle);
        QCOMPARE(findMidiOutMappingByName(fixturePort("drums")).outputHandle, uint64_t(0));
    }

    // A port that appears while the song is stopped is opened within a second, under the
    // next free mapped name; the inputs already open keep receiving. SysEx shows it: an
    // input holds one buffer, which midiInCallback gives back after each message, so a
    // message finds it only when the one before came through (else it is lost, and
    // counted).
    void aPluggedDeviceOpensWhileTheOthersKeepWorking()
    {
        midiInMappings = {mapping("Old Keys", fixturePort("Keys")), mapping("Other", fixturePort("Keys 1"))};
        openMidiDevicesAtStart({}, {});
        MidiInputDevice* keys = recordNamed(midiInputDevices, fixturePort("keys"));
        QVERIFY(keys && isOpenHandle(keys->handle));
        const uint64_t keysHandle = keys->handle;
        const uint64_t lostBefore = midiDriverStats().sysExBytesLost;
        const auto sysEx = [&](int port, char mark) {
            peer->play(port, bytes({0xF0, 0x7D, mark, 0xF7}));
            QTest::qWait(200);
        };
        sysEx(0, 1);
        sysEx(0, 2);
        QTest::qWait(1100); // the poll has counted the devices since the window began
        QElapsedTimer plugged;
        plugged.start();
        QCOMPARE(peer->addOutput("Keys"), 2);
        MidiInputDevice* newKeys = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                newKeys = recordNamed(midiInputDevices, fixturePort("Keys"));
                return newKeys && isOpenHandle(newKeys->handle);
            },
            5000));
        qInfo("the new port was opened %lld ms after it appeared", static_cast<long long>(plugged.elapsed()));
        QVERIFY2(plugged.elapsed() <= 1500, "a device plugged in is opened within a second of the poll");
        QCOMPARE(findMidiInMappingByName(fixturePort("Keys 2")).inputHandle, newKeys->handle);
        QCOMPARE(recordNamed(midiInputDevices, fixturePort("keys")), keys);
        QCOMPARE(keys->handle, keysHandle);
        sysEx(0, 3);
        sysEx(2, 4);
        sysEx(2, 5);
        // Once closed, no input thread writes the buffers any more: they may be read.
        closeMidiInputs();
        QCOMPARE(int(keys->sysExBuffer[2]), 3);
        QCOMPARE(int(newKeys->sysExBuffer[2]), 5);
        QCOMPARE(midiDriverStats().sysExBytesLost, lostBefore);
    }

    // The device rescan closes every device and opens the enabled ones again; virtual
    // devices are no system devices and stay as they are.
    void aRescanOpensEveryDeviceAgain()
    {
        midiInMappings = {mapping("Virtual MIDI", "Loop")};
        midiOutMappings = {mapping("Virtual MIDI", "Loop", 1)};
        openMidiDevicesAtStart({}, {});
        const uint64_t keysBefore = recordNamed(midiInputDevices, fixturePort("keys"))->handle;
        QCOMPARE(findMidiInHandleByName("Loop"), uint64_t(1));
        window->reopenMidiDevices(true);
        const MidiInputDevice* keys = recordNamed(midiInputDevices, fixturePort("keys"));
        QVERIFY(keys && isOpenHandle(keys->handle));
        QVERIFY(keys->handle != keysBefore);
        QCOMPARE(findMidiInMappingByName(fixturePort("keys")).inputHandle, keys->handle);
        QCOMPARE(findMidiInHandleByName("Loop"), uint64_t(1));
        QCOMPARE(findMidiOutHandleByName("Loop"), uint64_t(1));
        QVERIFY(findMidiInputDevice(1) && findMidiOutputDevice(1));
        QTRY_COMPARE(peer->connections(fixturePort("keys")), 1);
    }

    // Short messages leave byte for byte, their data bytes held in 0..127; long messages
    // as they are; sendMidiRawBytes by an output's mapped name.
    void messagesReachARealPeer()
    {
        MidiDumpPeer dump(QStringLiteral("CadenzioDump"));
        QVERIFY(dump.waitForPort(peer->jackClient()));
        openMidiDevicesAtStart({}, {});
        const uint64_t output = findMidiOutHandleByName(dump.portName().toStdString());
        QVERIFY(isOpenHandle(output));
        sendMidiShortMessage(output, 0x90, 3, 60, 100.7f);
        QVERIFY2(dump.waitForEvents(1),
                 qPrintable(QStringLiteral("nothing heard from output %1, connected %2 times, %3 messages lost")
                                .arg(output, 0, 16)
                                .arg(peer->connections(dump.portName().toStdString()))
                                .arg(midiDriverStats().outputEventsLost)));
        sendMidiShortMessage(output, 0xF8, 5, 1, 2.0f);
        QVERIFY(dump.waitForEvents(2));
        sendMidiShortMessage(output, 0x90, 0, 130, 300.0f);
        QVERIFY(dump.waitForEvents(3));
        QVERIFY(window->sendMidiRawBytes(dump.portName(), "F0 7F 7F 06 02 F7"));
        QVERIFY(dump.waitForEvents(4));
        QVERIFY(!window->sendMidiRawBytes("Nobody", "90 3C 64"));
        QCOMPARE(dump.events(), (QStringList{"93 3c 64", "f8", "90 7f 7f", "f0 7f 7f 06 02 f7"}));
    }

    // At 120 BPM the clock ticks every 1000 frames from the Start that leaves with the first
    // tick, in a run during which the server stalls twice for 118 ms (stopped, as a busy
    // machine stops it) and catches up. Measured over the whole run, without another take:
    // every tick heard stands for the song's next 24th of a beat, so that there are as many
    // as the beats the song played make and the Stop's song position is the sixteenth of
    // the last one; no tick comes within a quarter of its spacing of the one before (no
    // burst after a stall); a single Stop follows the last tick, then the song position;
    // and where no cycle ran late the ticks keep their grid to half a millisecond.
    void theClockFollowsTheSong()
    {
        useJackDriver();
        openMidiDevicesAtStart({}, {});
        QVERIFY(clockOutput("synth", false));
        const pid_t server = jackServerPid();
        QVERIFY2(server > 0, "the JACK server of the test run must be up");
        song().setTempo(120.0);
        song().nbMetronomeTickBeforeStartPlaying = 0;
        peer->forget();
        const auto ticksHeard = [&] { return eventsOf(peer->heard(), 0, 0xF8).size(); };
        play(0.0);
        for (size_t stall = 1; stall <= 2; ++stall) {
            QVERIFY2(QTest::qWaitFor([&] { return ticksHeard() >= 48 * stall; }, 30000), "the clock does not tick");
            stallJackServer(server, std::chrono::milliseconds(118));
        }
        QVERIFY2(QTest::qWaitFor([&] { return ticksHeard() >= 150; }, 30000), "the clock stopped after a stall");
        stop();
        QVERIFY2(QTest::qWaitFor([&] { return kindsInOrder(peer->heard(), 0).endsWith('p'); }, 5000),
                 "no song position after the Stop");
        double songTicks = 0.0;
        {
            const QMutexLocker locker(&engineMutex);
            songTicks = song().tick * 24.0;
        }
        const std::vector<JackMidiPeer::Event> heard = peer->heard();
        const std::vector<JackMidiPeer::Event> ticks = eventsOf(heard, 0, 0xF8);
        const QString lastEvents = lastEventsWithFrames(heard, 0, 8);
        // The clock stops at the request, the song at the end of the block after it.
        QVERIFY2(double(ticks.size()) <= std::ceil(songTicks) && double(ticks.size()) >= std::ceil(songTicks) - 1.0,
                 qPrintable(QStringLiteral("%1 ticks for %2 24ths of a beat played").arg(ticks.size()).arg(songTicks)));
        const QByteArray order = kindsInOrder(heard, 0);
        const qsizetype stopAt = order.indexOf('s');
        QVERIFY2(order.count('a') == 1 && order.indexOf('a') < order.indexOf('t'),
                 qPrintable(QString::fromLatin1(order.left(8))));
        QVERIFY2(
            order.count('s') == 1 && order.lastIndexOf('t') < stopAt && order.indexOf('p', stopAt) > stopAt,
            qPrintable(
                QStringLiteral("no single Stop after the last tick, then the song position: ...%1").arg(lastEvents)));
        const auto lastSixteenth = int((ticks.size() - 1) / 6);
        QCOMPARE(eventsOf(heard, 0, 0xF2).back().bytes, bytes({0xF2, lastSixteenth & 0x7F, lastSixteenth >> 7}));
        int closest = std::numeric_limits<int>::max();
        for (size_t k = 1; k < ticks.size(); ++k)
            closest = std::min(closest, int(ticks[k].frame - ticks[k - 1].frame));
        qInfo("%zu ticks for %.2f 24ths of a beat played; %zu late cycles; the closest ticks %d frames apart",
              ticks.size(), songTicks, peer->lateCycleFrames().size(), closest);
        QStringList bursts;
        for (size_t k = 1; k < ticks.size(); ++k) {
            if (int(ticks[k].frame - ticks[k - 1].frame) < framesPerTick / 4)
                bursts << QStringLiteral("tick %1 %2 frames after the one before")
                              .arg(k)
                              .arg(int(ticks[k].frame - ticks[k - 1].frame));
        }
        QVERIFY2(bursts.isEmpty(), qPrintable(bursts.join(QStringLiteral(", "))));
        const QString offGrid = ticksOffTheGridWhereOnTime(heard, ticks, peer->lateCycleFrames());
        QVERIFY2(offGrid.isEmpty(), qPrintable(offGrid));
    }

    // Away from the song's start an output gets Start or Continue as it asks; outputs
    // without clock get neither. Stop at bar 3 of 4/4 points at sixteenth 32; a locate
    // to bar 1 at 0.
    void startContinueAndTheSongPosition()
    {
        useJackDriver();
        openMidiDevicesAtStart({}, {});
        QVERIFY(clockOutput("synth", true));
        QVERIFY(clockOutput("drums", false));
        song().setTempo(120.0);
        song().nbMetronomeTickBeforeStartPlaying = 0;
        play(16.0);
        QVERIFY(QTest::qWaitFor([&] { return eventsOf(peer->heard(), 1, 0xF8).size() >= 2; }, 5000));
        stop();
        window->sendMidiStopAndSongPosition(3.0f, 4);
        window->setTick(0.0, false);
        QTest::qWait(100);
        const std::vector<JackMidiPeer::Event> heard = peer->heard();
        QCOMPARE(eventsOf(heard, 0, 0xFA).size(), size_t(1));
        QCOMPARE(eventsOf(heard, 0, 0xFB).size(), size_t(0));
        QCOMPARE(eventsOf(heard, 1, 0xFB).size(), size_t(1));
        QCOMPARE(eventsOf(heard, 1, 0xFA).size(), size_t(0));
        const std::vector<JackMidiPeer::Event> positions = eventsOf(heard, 0, 0xF2);
        QVERIFY(positions.size() >= 2);
        QCOMPARE(positions[positions.size() - 2].bytes, bytes({0xF2, 0x20, 0x00}));
        QCOMPARE(positions.back().bytes, bytes({0xF2, 0x00, 0x00}));
    }

    // A goto while playing moves the clock to the new position without a burst or a gap:
    // the ticks stay on their grid across the jump.
    void aJumpSendsNoBurst()
    {
        useJackDriver();
        openMidiDevicesAtStart({}, {});
        QVERIFY(clockOutput("synth", false));
        song().setTempo(480.0); // a bar in half a second: the goto comes round often
        song().nbMetronomeTickBeforeStartPlaying = 0;
        {
            const QMutexLocker locker(&engineMutex);
            EventMarker* marker = song().addMarker("Back", EventMarker::gotoMarker, 2.0, false);
            marker->setDestinationBar(1.0);
        }
        takeUntilClean([&]() -> TakeFaults {
            play(0.0);
            // A busy machine plays fewer cycles a second: the ticks are waited for, not the time.
            (void)QTest::qWaitFor([&] { return eventsOf(peer->heard(), 0, 0xF8).size() >= 150; }, 10000);
            stop();
            std::vector<JackMidiPeer::Event> ticks = eventsOf(peer->heard(), 0, 0xF8);
            if (ticks.size() < 150)
                return {QStringLiteral("too few ticks: %1").arg(ticks.size()), {}};
            QStringList off;
            for (size_t k = 1; k < ticks.size(); ++k) {
                const int spacing = int(ticks[k].frame - ticks[k - 1].frame);
                if (std::abs(spacing - framesPerTick / 4) > tickTolerance)
                    off << QStringLiteral("tick %1 came %2 frames after the last").arg(k).arg(spacing);
            }
            return {{}, off.join(QStringLiteral(", "))};
        });
    }

    // An output that wants clock while the song is stopped gets it at the song's tempo.
    void aStoppedClockRunsAtTheTempo()
    {
        useJackDriver();
        openMidiDevicesAtStart({}, {});
        QVERIFY(clockOutput("synth", false, true));
        QVERIFY(clockOutput("drums", false, false));
        song().setTempo(120.0);
        takeUntilClean([&]() -> TakeFaults {
            (void)QTest::qWaitFor([&] { return eventsOf(peer->heard(), 0, 0xF8).size() >= 32; }, 10000);
            const std::vector<JackMidiPeer::Event> heard = peer->heard();
            const std::vector<JackMidiPeer::Event> ticks = eventsOf(heard, 0, 0xF8);
            if (!eventsOf(heard, 1, 0xF8).empty())
                return {QStringLiteral("an output without clock while stopped got some"), {}};
            if (ticks.size() < 25)
                return {QStringLiteral("too few ticks: %1").arg(ticks.size()), {}};
            return {{}, ticksOffTheGrid(ticks)};
        });
    }
};

CADENZIO_TEST_MAIN(TestJackMidiDevices)
#include "tst_jack_mididevices.moc"
