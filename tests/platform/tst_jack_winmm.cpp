#include "platform/clock.h"
#include "platform/jack/jackclock.h"
#include "platform/winmm/mmsystem.h"

#include "allocationcounter.h"
#include "jackmidipeer.h"
#include "lateruns.h"
#include "mididumppeer.h"
#include "midiportdevices.h"
#include "testmain.h"

#include <QMutex>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// The thread that runs the MIDI client's process cycles, told by its start, which also
// counts every allocation it makes from then on.
std::atomic<std::thread::id> processThread{};

void markProcessThread()
{
    processThread = std::this_thread::get_id();
    countAllocations = true;
}

// These tests run no engine: only the server's late cycles make a take worth repeating.
const std::atomic<int> noEngine{0};

// What an input callback was given, and where.
struct Delivery {
    std::thread::id thread;
    HMIDIIN handle = 0;
    uint32_t message = 0;
    uintptr_t param1 = 0;
    uintptr_t param2 = 0;
    QByteArray sysEx; // a returned buffer's recorded bytes
    uint32_t senderWord = 0; // midiSenderWord() in the callback
};

QMutex deliveriesMutex;
std::vector<Delivery> deliveries;
std::atomic<int> slowCallbackMs{0};
std::atomic<bool> callbackDone{false};

void recordingCallback(HMIDIIN handle, uint32_t message, uintptr_t, uintptr_t param1, uintptr_t param2)
{
    Delivery delivery{std::this_thread::get_id(), handle, message, param1, param2, {}, midiSenderWord()};
    if (message == MIM_LONGDATA) {
        const auto* header = reinterpret_cast<const MIDIHDR*>(param1);
        delivery.sysEx = QByteArray(header->lpData, int(header->dwBytesRecorded));
    }
    {
        QMutexLocker locker(&deliveriesMutex);
        deliveries.push_back(delivery);
    }
    if (const int ms = slowCallbackMs.exchange(0)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        callbackDone = true;
    }
}

std::vector<Delivery> delivered()
{
    QMutexLocker locker(&deliveriesMutex);
    return deliveries;
}

void forgetDeliveries()
{
    QMutexLocker locker(&deliveriesMutex);
    deliveries.clear();
}

bool waitForDeliveries(size_t count)
{
    return QTest::qWaitFor([&] { return delivered().size() >= count; }, 5000);
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int value : values)
        result.append(char(value));
    return result;
}

// What a test opened, closed after it whatever happened: a handle left open would take
// the next test's events, its device port being registered again under its name.
std::vector<HMIDIIN> openedInputs;
std::vector<HMIDIOUT> openedOutputs;

HMIDIIN openStartedInput(const std::string& name)
{
    const HMIDIIN handle = openStartedMidiInput(name, recordingCallback, 7);
    openedInputs.push_back(handle);
    return handle;
}

HMIDIOUT openOutput(const std::string& name)
{
    const HMIDIOUT handle = openMidiOutput(name);
    openedOutputs.push_back(handle);
    return handle;
}

// A JACK client that, every fourth cycle, sends a numbered message stamped with its
// cycle's start (as the audio driver gives a block's time) plus 5 ms, and remembers the
// frame that cycle began at.
class CycleStamper {
public:
    explicit CycleStamper(HMIDIOUT output)
        : output(output)
    {
        client = jack_client_open("CadenzioStamper", JackNoStartServer, nullptr);
        if (!client)
            return;
        jack_set_process_callback(client, processTrampoline, this);
        jack_activate(client);
    }
    ~CycleStamper() { stop(); }

    bool isOpen() const { return client != nullptr; }
    void stop()
    {
        if (client)
            jack_client_close(client);
        client = nullptr;
    }
    jack_nframes_t cycleOf(uint8_t number) const { return frames[number].load(); }
    // Stamps the server's clock put at or past the start it gives the next cycle: on a busy
    // machine its estimate of a cycle's length shrinks, and a time there belongs to either.
    int stampsAtTheNextCycle() const { return stampsAtNextCycle.load(); }

private:
    static int processTrampoline(jack_nframes_t, void* stamper)
    {
        static_cast<CycleStamper*>(stamper)->process();
        return 0;
    }
    void process()
    {
        if (cycle++ % 4 != 0 || number >= 100)
            return;
        jack_nframes_t frame = 0;
        jack_time_t current = 0;
        jack_time_t next = 0;
        float period = 0.0f;
        jack_get_cycle_times(client, &frame, &current, &next, &period);
        const auto start = uint64_t(int64_t(current) * 1000 + jackClockOffsetNs());
        frames[number] = frame;
        constexpr int64_t stampUsecs = 5000;
        constexpr int64_t readApartUsecs = 100; // as the client allows between its two clock reads
        if (int64_t(next) - int64_t(current) <= stampUsecs + readApartUsecs)
            ++stampsAtNextCycle;
        midiOutShortMsgAt(output, 0xF2 | uint32_t(number) << 8, start + uint64_t(stampUsecs) * 1000);
        ++number;
    }

    jack_client_t* client = nullptr;
    const HMIDIOUT output;
    int cycle = 0;
    uint8_t number = 0;
    std::array<std::atomic<jack_nframes_t>, 128> frames{};
    std::atomic<int> stampsAtNextCycle{0};
};

} // namespace

// The MIDI devices on the JACK dummy server that scripts/test starts: a fixture client
// owns the devices' ports, jack_midi_dump listens as a real peer.
class TestJackWinmm : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<JackMidiPeer> peer;

private Q_SLOTS:
    void initTestCase()
    {
        // Before the first MIDI call, which makes the client and its process thread.
        setMidiDriverThreadInit(markProcessThread);
        QVERIFY2(JackMidiPeer("CadenzioWinmmProbe").isOpen(), "the JACK server of the test run must be up");
    }

    void init()
    {
        peer = std::make_unique<JackMidiPeer>("MidiFixture");
        QVERIFY(peer->isOpen());
        QVERIFY(peer->addOutput("keys") >= 0);
        QVERIFY(peer->addInput("synth") >= 0);
        forgetDeliveries();
    }

    void cleanup()
    {
        for (HMIDIIN input : openedInputs)
            closeMidiInput(input);
        for (HMIDIOUT output : openedOutputs)
            midiOutClose(output);
        openedInputs.clear();
        openedOutputs.clear();
        peer.reset();
    }

    // An input device is another client's MIDI output port, an output device another
    // client's MIDI input port, each by its full name; our own ports are never devices.
    void devicesAreOtherClientsPorts()
    {
        QVERIFY(midiInputId("MidiFixture:keys") >= 0);
        QVERIFY(midiOutputId("MidiFixture:synth") >= 0);
        QCOMPARE(midiInputId("MidiFixture:synth"), -1);
        QCOMPARE(midiOutputId("MidiFixture:keys"), -1);
        const uint32_t inputsBefore = midiInGetNumDevs();
        const uint32_t outputsBefore = midiOutGetNumDevs();
        const HMIDIIN input = openStartedInput("MidiFixture:keys");
        const HMIDIOUT output = openOutput("MidiFixture:synth");
        QVERIFY(input >= 0x10000);
        QVERIFY(output >= 0x10000);
        QCOMPARE(midiInGetNumDevs(), inputsBefore);
        QCOMPARE(midiOutGetNumDevs(), outputsBefore);
        closeMidiInput(input);
        QCOMPARE(midiOutClose(output), MMSYSERR_NOERROR);
    }

    // Short messages reach the callback on the MIDI input thread (neither the test's nor
    // the server's real-time thread), each time stamped in ms since the input started.
    void shortMessagesReachTheCallback()
    {
        const HMIDIIN input = openStartedInput("MidiFixture:keys");
        QVERIFY(input != 0);
        QTRY_COMPARE(peer->connections("MidiFixture:keys"), 1);
        const int lateBefore = peer->lateCycles.load();
        peer->play(0, bytes({0x93, 0x3C, 0x64}), 10);
        QVERIFY(waitForDeliveries(1));
        QTest::qWait(480);
        // Running status and several messages in one event, a two-byte message, a
        // real-time byte.
        peer->play(0, bytes({0x90, 0x3E, 0x65, 0x40, 0x00}), 100);
        peer->play(0, bytes({0xC5, 0x07}), 101);
        peer->play(0, bytes({0xF8}), 102);
        QVERIFY(waitForDeliveries(5));
        const std::vector<Delivery> got = delivered();
        QCOMPARE(got.size(), size_t(5));
        const std::vector<uintptr_t> messages = {0x643C93, 0x653E90, 0x004090, 0x07C5, 0xF8};
        for (size_t i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].message, uint32_t(MIM_DATA));
            QCOMPARE(got[i].handle, input);
            QCOMPARE(got[i].param1, messages[i]);
            QVERIFY(got[i].thread != std::this_thread::get_id());
            QVERIFY(got[i].thread != processThread.load());
        }
        // The stamps keep the distance between the frames the peer played them at.
        const std::vector<jack_nframes_t> frames = peer->played();
        QCOMPARE(frames.size(), size_t(4));
        const double playedMs = double(frames[1] - frames[0]) / 48.0;
        const QString apart =
            QStringLiteral("%1 ms stamped apart, %2 ms played apart").arg(got[1].param2 - got[0].param2).arg(playedMs);
        // A late cycle moves what the clients read as its frame, and on a busy machine the
        // dummy server's frames drift from the clock its clients read them by without a
        // late cycle counted: then the distance says nothing. The stamps' exactness is
        // shown without a server (tst_midiclockout); here a distance off is reported.
        if (std::abs(double(got[1].param2 - got[0].param2) - playedMs) > 1.5)
            qWarning("the stamps' distance is off (%s late cycles counted): %s",
                     peer->lateCycles.load() != lateBefore ? "with" : "no", qPrintable(apart));
        QCOMPARE(got[2].param2, got[1].param2);
        closeMidiInput(input);
    }

    // A device cannot carry the sender's word, but a client that passes on what it is sent
    // (a thru) brings it back as its input: what a client's ports bring in shortly after a
    // send with a word carries that word. Before such a send, and from another client, the
    // input carries none.
    void whatAClientBringsBackCarriesTheWordItWasSent()
    {
        JackMidiPeer other("OtherFixture");
        QVERIFY(other.isOpen());
        QVERIFY(other.addOutput("pad") >= 0);
        const HMIDIIN input = openStartedInput("MidiFixture:keys");
        const HMIDIIN otherInput = openStartedInput("OtherFixture:pad");
        const HMIDIOUT output = openOutput("MidiFixture:synth");
        QVERIFY(input != 0 && otherInput != 0 && output != 0);
        QTRY_COMPARE(peer->connections("MidiFixture:keys"), 1);
        QTRY_COMPARE(peer->connections("MidiFixture:synth"), 1);
        QTRY_COMPARE(other.connections("OtherFixture:pad"), 1);
        const auto wordsOf = [](HMIDIIN handle) {
            std::vector<uint32_t> words;
            for (const Delivery& delivery : delivered()) {
                if (delivery.handle == handle)
                    words.push_back(delivery.senderWord);
            }
            return words;
        };

        peer->play(0, bytes({0x90, 0x3C, 0x64}));
        QVERIFY(waitForDeliveries(1));
        QCOMPARE(wordsOf(input), std::vector<uint32_t>{0});
        forgetDeliveries();

        const uint32_t own = setMidiSenderWord(5);
        QCOMPARE(midiOutShortMsg(output, 0x643C90), MMSYSERR_NOERROR);
        setMidiSenderWord(own);
        QTRY_VERIFY(!peer->heard().empty());
        peer->play(0, bytes({0x80, 0x3C, 0x00}));
        other.play(0, bytes({0x90, 0x3D, 0x64}));
        QVERIFY(waitForDeliveries(2));
        QCOMPARE(wordsOf(input), std::vector<uint32_t>{5});
        QCOMPARE(wordsOf(otherInput), std::vector<uint32_t>{0});
        QCOMPARE(midiSenderWord(), own);
    }

    // System Exclusive data fills the queued buffers in turn; what finds no buffer is lost
    // and counted; a reset gives the queued buffers back, empty, on the calling thread.
    void sysExFillsTheQueuedBuffers()
    {
        const HMIDIIN input = openStartedInput("MidiFixture:keys");
        QVERIFY(input != 0);
        QTRY_COMPARE(peer->connections("MidiFixture:keys"), 1);
        // The driver may hold them until the cleanup's reset, past this function.
        static char first[24] = {};
        static char second[24] = {};
        static MIDIHDR headers[2];
        headers[0] = headers[1] = MIDIHDR();
        headers[0].lpData = first;
        headers[1].lpData = second;
        for (MIDIHDR& header : headers) {
            header.dwBufferLength = 24;
            QCOMPARE(midiInAddBuffer(input, &header, sizeof header), uint32_t(MIDIERR_UNPREPARED));
        }
        QByteArray message = bytes({0xF0, 0x7D});
        for (int i = 0; i < 27; ++i)
            message.append(char(i));
        message.append(char(0xF7));
        QCOMPARE(message.size(), 30);
        std::vector<Delivery> got;
        const bool heard =
            retryLateRuns(peer->lateCycles, noEngine, 3, "the System Exclusive messages were not heard", [&] {
                // What an earlier attempt left queued comes back first.
                midiInReset(input);
                midiInStart(input);
                forgetDeliveries();
                for (MIDIHDR& header : headers) {
                    header.dwFlags = 0;
                    if (midiInPrepareHeader(input, &header, sizeof header) != MMSYSERR_NOERROR
                        || midiInAddBuffer(input, &header, sizeof header) != MMSYSERR_NOERROR) {
                        QTest::qFail("a prepared buffer was refused", __FILE__, __LINE__);
                        return false;
                    }
                }
                const uint64_t lostBefore = midiDriverStats().sysExBytesLost;
                peer->play(0, message);
                if (!waitForDeliveries(2))
                    return false;
                got = delivered();
                // Nothing is queued now: the next message is lost, and counted.
                peer->play(0, bytes({0xF0, 0x01, 0x02, 0xF7}));
                return QTest::qWaitFor([&] { return midiDriverStats().sysExBytesLost == lostBefore + 4; }, 5000);
            });
        if (!heard)
            return;
        QCOMPARE(got[0].message, uint32_t(MIM_LONGDATA));
        QCOMPARE(got[0].param1, reinterpret_cast<uintptr_t>(&headers[0]));
        QCOMPARE(got[0].sysEx, message.left(24));
        QCOMPARE(got[1].param1, reinterpret_cast<uintptr_t>(&headers[1]));
        QCOMPARE(got[1].sysEx, message.mid(24));
        QCOMPARE(headers[1].dwFlags, uint32_t(MHDR_DONE | MHDR_PREPARED));
        // A queued buffer keeps the input from closing until a reset returns it.
        headers[0].dwFlags = MHDR_PREPARED;
        QCOMPARE(midiInAddBuffer(input, &headers[0], sizeof headers[0]), MMSYSERR_NOERROR);
        QCOMPARE(midiInUnprepareHeader(input, &headers[0], sizeof headers[0]), uint32_t(MIDIERR_STILLPLAYING));
        QCOMPARE(midiInClose(input), uint32_t(MIDIERR_STILLPLAYING));
        forgetDeliveries();
        QCOMPARE(midiInReset(input), MMSYSERR_NOERROR);
        got = delivered();
        QCOMPARE(got.size(), size_t(1));
        QCOMPARE(got[0].thread, std::this_thread::get_id());
        QCOMPARE(got[0].sysEx, QByteArray());
        QCOMPARE(headers[0].dwFlags & MHDR_INQUEUE, 0u);
        QCOMPARE(midiInClose(input), MMSYSERR_NOERROR);
    }

    // jack_midi_dump hears short and long messages byte for byte, sent from any thread.
    void messagesGoOutByteExact()
    {
        char sysEx[] = {char(0xF0), 0x7E, 0x7F, 0x09, 0x01, char(0xF7)};
        MIDIHDR header;
        header.lpData = sysEx;
        header.dwBufferLength = sizeof sysEx;
        int take = 0;
        QStringList heard;
        // Each take has a listener of its own, so nothing a late take sent counts in the next.
        retryLateRuns(peer->lateCycles, noEngine, 3, "jack_midi_dump did not hear the three messages", [&] {
            MidiDumpPeer dump(QStringLiteral("CadenzioDump%1").arg(++take));
            if (!dump.waitForPort(peer->jackClient())) {
                QTest::qFail("jack_midi_dump did not start", __FILE__, __LINE__);
                return false;
            }
            const HMIDIOUT output = openOutput(dump.portName().toStdString());
            header.dwFlags = 0;
            const auto refused = [](const char* what) {
                QTest::qFail(what, __FILE__, __LINE__);
                return false;
            };
            // A call answered wrongly fails the test; a message not heard may be the machine's.
            const auto sendAll = [&] {
                if (output == 0)
                    return refused("the dump's port did not open");
                if (midiOutShortMsg(output, 0x643C93) != MMSYSERR_NOERROR)
                    return refused("a short message was refused");
                if (!dump.waitForEvents(1))
                    return false;
                std::thread other([&] { midiOutShortMsg(output, 0xF8); });
                other.join();
                if (!dump.waitForEvents(2))
                    return false;
                if (midiOutLongMsg(output, &header, sizeof header) != uint32_t(MIDIERR_UNPREPARED))
                    return refused("an unprepared long message was taken");
                if (midiOutPrepareHeader(output, &header, sizeof header) != MMSYSERR_NOERROR
                    || midiOutLongMsg(output, &header, sizeof header) != MMSYSERR_NOERROR
                    || midiOutUnprepareHeader(output, &header, sizeof header) != MMSYSERR_NOERROR)
                    return refused("a prepared long message was refused");
                return dump.waitForEvents(3);
            };
            const bool sent = sendAll();
            heard = dump.events();
            midiOutClose(output);
            return sent;
        });
        if (QTest::currentTestFailed() || heard.size() < 3)
            return;
        QCOMPARE(heard, (QStringList{"93 3c 64", "f8", "f0 7e 7f 09 01 f7"}));
    }

    // A message sent the moment an output opens arrives, as it does on a device opened by
    // the system's MIDI layer, though the new connection is not yet in the server's graph
    // when the open returns; and closing the output does not leave its last message to be
    // heard again. Each round opens from a client out of the server's cycles, the widest
    // gap; every round's note must be heard once.
    void eachMessageArrivesOnceWhileOutputsOpenAndClose()
    {
        constexpr int rounds = 12;
        for (int round = 0; round < rounds; ++round) {
            const HMIDIOUT output = openMidiOutput("MidiFixture:synth");
            QVERIFY(output != 0);
            QCOMPARE(midiOutShortMsg(output, 0x400090u | uint32_t(round) << 8), MMSYSERR_NOERROR);
            QVERIFY2(QTest::qWaitFor([&] { return peer->heard().size() > size_t(round); }, 2000),
                     qPrintable(QStringLiteral("the note of round %1 was not heard").arg(round)));
            QCOMPARE(midiOutClose(output), MMSYSERR_NOERROR);
        }
        QTest::qWait(50);
        const std::vector<JackMidiPeer::Event> heard = peer->heard();
        QStringList described; // "note@frame" of every event, for the failure message
        for (const JackMidiPeer::Event& event : heard)
            described
                << QStringLiteral("%1@%2").arg(event.bytes.size() > 1 ? int(event.bytes[1]) : -1).arg(event.frame);
        const auto inOrder = [&] {
            for (int round = 0; round < rounds; ++round) {
                if (heard[size_t(round)].bytes != bytes({0x90, round, 0x40}))
                    return false;
            }
            return true;
        };
        QVERIFY2(heard.size() == size_t(rounds) && inOrder(), qPrintable(described.join(QLatin1Char(' '))));
    }

    // Messages stamped with times 1 ms apart leave 48 frames apart (at 48 kHz), one period
    // after their time.
    void timedMessagesKeepTheirSpacing()
    {
        const HMIDIOUT output = openOutput("MidiFixture:synth");
        QVERIFY(output != 0);
        QTRY_COMPARE(peer->connections("MidiFixture:synth"), 1);
        QString spacingFault;
        const bool heardAll =
            retryLateRuns(peer->lateCycles, noEngine, 3, "the 20 timed ticks did not keep their spacing", [&] {
                peer->forget();
                const auto start = uint64_t(queryPerformanceCounter()) + 20000000;
                for (int i = 0; i < 20; ++i) {
                    if (midiOutShortMsgAt(output, 0xF8, start + uint64_t(i) * 1000000) != MMSYSERR_NOERROR) {
                        QTest::qFail("a timed tick was refused", __FILE__, __LINE__);
                        return false;
                    }
                }
                if (!QTest::qWaitFor([&] { return peer->heard().size() >= 20; }, 5000)) {
                    spacingFault = QStringLiteral("%1 of 20 ticks heard").arg(peer->heard().size());
                    return false;
                }
                const std::vector<JackMidiPeer::Event> heard = peer->heard();
                for (size_t i = 1; i < heard.size(); ++i) {
                    const int spacing = int(heard[i].frame - heard[i - 1].frame);
                    if (std::abs(spacing - 48) > 1) {
                        spacingFault = QStringLiteral("tick %1 came %2 frames after the last").arg(i).arg(spacing);
                        return false;
                    }
                }
                return true;
            });
        if (!heardAll) {
            qWarning("last take: %s", qPrintable(spacingFault));
            return;
        }
        QCOMPARE(midiOutClose(output), MMSYSERR_NOERROR);
    }

    // A message stamped, in another client's process cycle, with that cycle's start plus
    // 5 ms leaves 240 frames into the cycle one period later, however late the cycles
    // come: the way the audio blocks stamp the MIDI clock.
    void cycleStampsKeepTheirFrames()
    {
        const HMIDIOUT output = openOutput("MidiFixture:synth");
        QVERIFY(output != 0);
        const jack_nframes_t period = jack_get_buffer_size(peer->jackClient());
        // A late cycle moves what the peer hears by a period, and a stamp the server's clock
        // puts into the next cycle lands at that cycle's start: such a take is taken again.
        for (int attempt = 1;; ++attempt) {
            peer->forget();
            const int lateBefore = peer->lateCycles.load();
            CycleStamper stamper(output);
            QVERIFY(stamper.isOpen());
            QVERIFY(QTest::qWaitFor([&] { return peer->heard().size() >= 20; }, 5000));
            stamper.stop();
            QStringList off;
            for (const JackMidiPeer::Event& event : peer->heard()) {
                const jack_nframes_t stamped = stamper.cycleOf(uint8_t(event.bytes[1]));
                const int error = int(event.frame - stamped) - int(period) - 240;
                if (std::abs(error) > 1)
                    off << QString::number(error);
            }
            if (off.isEmpty())
                return;
            const QString fault = QStringLiteral("frames off: %1").arg(off.join(", "));
            if (peer->lateCycles.load() == lateBefore && stamper.stampsAtTheNextCycle() == 0)
                QFAIL(qPrintable(fault));
            if (attempt == 5) {
                qWarning("the JACK server's cycles came late or short during every take: %s", qPrintable(fault));
                return;
            }
        }
    }

    // A closed handle stays invalid, also once its port is used again by another open,
    // and nothing it would have sent goes out.
    void aClosedHandleIsStale()
    {
        const HMIDIOUT output = openOutput("MidiFixture:synth");
        const HMIDIIN input = openStartedInput("MidiFixture:keys");
        QVERIFY(output != 0 && input != 0);
        QCOMPARE(midiOutClose(output), MMSYSERR_NOERROR);
        closeMidiInput(input);
        const HMIDIOUT again = openOutput("MidiFixture:synth");
        const HMIDIIN inputAgain = openStartedInput("MidiFixture:keys");
        QVERIFY(again != output && inputAgain != input);
        QCOMPARE(midiOutShortMsg(output, 0x7F4090), uint32_t(MMSYSERR_INVALHANDLE));
        QCOMPARE(midiOutClose(output), uint32_t(MMSYSERR_INVALHANDLE));
        QCOMPARE(midiInStart(input), uint32_t(MMSYSERR_INVALHANDLE));
        QCOMPARE(midiInClose(input), uint32_t(MMSYSERR_INVALHANDLE));
        QTRY_COMPARE(peer->connections("MidiFixture:synth"), 1);
        QCOMPARE(midiOutShortMsg(again, 0x7F4190), MMSYSERR_NOERROR);
        QVERIFY(QTest::qWaitFor([&] { return !peer->heard().empty(); }, 5000));
        QTest::qWait(50);
        const std::vector<JackMidiPeer::Event> heard = peer->heard();
        QCOMPARE(heard.size(), size_t(1));
        QCOMPARE(heard[0].bytes, bytes({0x90, 0x41, 0x7F}));
        QCOMPARE(midiOutClose(again), MMSYSERR_NOERROR);
        closeMidiInput(inputAgain);
    }

    // Stopping or closing an input waits for its callback to end; a callback may close
    // its own input without waiting for itself.
    void stoppingWaitsForTheCallback()
    {
        const HMIDIIN input = openStartedInput("MidiFixture:keys");
        QVERIFY(input != 0);
        QTRY_COMPARE(peer->connections("MidiFixture:keys"), 1);
        callbackDone = false;
        slowCallbackMs = 300;
        peer->play(0, bytes({0x90, 0x3C, 0x64}));
        QVERIFY(waitForDeliveries(1));
        QCOMPARE(midiInStop(input), MMSYSERR_NOERROR);
        QVERIFY(callbackDone);
        forgetDeliveries();
        peer->play(0, bytes({0x90, 0x3D, 0x64}));
        QTest::qWait(100);
        QVERIFY2(delivered().empty(), "a stopped input delivers nothing");
        QCOMPARE(midiInClose(input), MMSYSERR_NOERROR);
    }

    // A device port that goes away and comes back under its name is connected again; its
    // handle never closed.
    void aDeviceThatComesBackIsConnectedAgain()
    {
        const HMIDIIN input = openStartedInput("MidiFixture:keys");
        QVERIFY(input != 0);
        peer->removeOutput(0);
        midiInGetNumDevs();
        QCOMPARE(peer->addOutput("keys"), 0);
        QVERIFY(QTest::qWaitFor(
            [&] {
                midiInGetNumDevs();
                return peer->connections("MidiFixture:keys") > 0;
            },
            5000));
        peer->play(0, bytes({0x99, 0x24, 0x70}));
        QVERIFY(waitForDeliveries(1));
        QCOMPARE(delivered()[0].handle, input);
        QCOMPARE(delivered()[0].param1, uintptr_t(0x702499));
        closeMidiInput(input);
    }

    // Without an open device the client sleeps through the server's cycles (each would
    // wake a thread of the idle program for nothing); opening one wakes it, closing the
    // last one puts it back to sleep.
    void theClientRunsCyclesOnlyWhileADeviceIsOpen()
    {
        const auto cyclesWithin = [](int ms) {
            const uint64_t before = midiDriverStats().cycles;
            QTest::qWait(ms);
            return midiDriverStats().cycles - before;
        };
        midiInGetNumDevs();
        QCOMPARE(cyclesWithin(200), uint64_t(0));
        const HMIDIOUT output = openOutput("MidiFixture:synth");
        QVERIFY(output != 0);
        QVERIFY(QTest::qWaitFor([&] { return cyclesWithin(50) > 0; }, 5000));
        QCOMPARE(midiOutClose(output), MMSYSERR_NOERROR);
        QCOMPARE(cyclesWithin(200), uint64_t(0));
    }

    // The process cycle allocates nothing, whatever passes through it: inputs, short,
    // timed and long messages; nor does sending them.
    void theProcessCycleAllocatesNothing()
    {
        const HMIDIIN input = openStartedInput("MidiFixture:keys");
        const HMIDIOUT output = openOutput("MidiFixture:synth");
        QVERIFY(input != 0 && output != 0);
        char sysEx[200] = {char(0xF0)};
        sysEx[199] = char(0xF7);
        MIDIHDR header;
        header.lpData = sysEx;
        header.dwBufferLength = sizeof sysEx;
        midiOutPrepareHeader(output, &header, sizeof header);
        // The sends are counted too: the audio thread makes them.
        long sendAllocations = 0;
        const auto traffic = [&] {
            for (int round = 0; round < 20; ++round) {
                peer->play(0, bytes({0x90, 0x3C, 0x64}), 5);
                peer->play(0, bytes({0xF0, 0x01, 0xF7}), 6);
                const long before = allocations.load();
                countAllocations = true;
                midiOutShortMsg(output, 0x643C90);
                midiOutShortMsgAt(output, 0xF8, uint64_t(queryPerformanceCounter()) + 3000000);
                midiOutLongMsg(output, &header, sizeof header);
                countAllocations = false;
                sendAllocations += allocations.load() - before;
                QTest::qWait(10);
            }
            QTest::qWait(100);
        };
        traffic(); // the first cycles may touch what libjack sets up lazily
        QVERIFY(processThread.load() != std::thread::id());
        const long before = allocations.load();
        const uint64_t cyclesBefore = midiDriverStats().cycles;
        traffic();
        QVERIFY(midiDriverStats().cycles > cyclesBefore + 20);
        QCOMPARE(allocations.load() - before - sendAllocations, 0L);
        QCOMPARE(sendAllocations, 0L);
        QVERIFY(peer->heard().size() >= 80);
        midiOutClose(output);
        closeMidiInput(input);
    }
};

CADENZIO_TEST_MAIN(TestJackWinmm)
#include "tst_jack_winmm.moc"
