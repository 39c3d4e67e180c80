#include "platform/winmm/midibytes.h"
#include "platform/winmm/midipassage.h"
#include "platform/winmm/midisendqueue.h"
#include "platform/winmm/mmsystem.h"

#include "testmain.h"
#include "virtualmidideliveries.h"

#include <QElapsedTimer>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The bytes of a test message: its producer, its number and its length woven in, so that
// a message cut short, mixed with another or out of order shows.
std::vector<uint8_t> messageBytes(int producer, int number, uint32_t length)
{
    std::vector<uint8_t> bytes(length);
    for (uint32_t i = 0; i < length; ++i)
        bytes[i] = uint8_t(producer * 31 + number * 7 + int(i));
    return bytes;
}

uint32_t lengthOf(int number)
{
    static constexpr uint32_t lengths[] = {1, 3, 47, 48, 49, 96, 200, 3};
    return lengths[size_t(number) % std::size(lengths)];
}

// What the callback of the virtual devices heard, one entry per call: the device, the
// short message or the System Exclusive bytes, and the thread it ran on.
struct Heard {
    uint64_t device = 0;
    uint32_t message = 0;
    uint32_t shortMessage = 0;
    std::vector<uint8_t> sysEx;
    std::thread::id thread;
};
std::mutex heardMutex;
std::vector<Heard> heard;
// Devices the callback sends on to what it hears from device k: forwardTo[k], 0 for none.
std::atomic<uint64_t> forwardTo[16];

void hearVirtualDevice(HMIDIIN device, uint32_t message, uintptr_t, uintptr_t param1, uintptr_t)
{
    Heard entry{device, message, 0, {}, std::this_thread::get_id()};
    if (message == MIM_DATA) {
        entry.shortMessage = uint32_t(param1);
    } else {
        const auto* header = reinterpret_cast<const MIDIHDR*>(param1);
        entry.sysEx.assign(header->lpData, header->lpData + header->dwBytesRecorded);
    }
    {
        const std::lock_guard lock(heardMutex);
        heard.push_back(entry);
    }
    if (message == MIM_DATA && device < std::size(forwardTo)) {
        if (const uint64_t next = forwardTo[device].load())
            midiOutShortMsg(next, uint32_t(param1));
    }
}

std::vector<Heard> takeHeard()
{
    const std::lock_guard lock(heardMutex);
    return std::exchange(heard, {});
}

} // namespace

// The send queue behind the MIDI outputs, and the MIDI calls without a JACK server (every
// test but the JACK ones runs without one).
class TestWinmm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void messagesComeOutWholeAndInOrder()
    {
        MidiSendQueue queue(64);
        for (int number = 0; number < 8; ++number) {
            const std::vector<uint8_t> bytes = messageBytes(0, number, lengthOf(number));
            QVERIFY(queue.push({uint64_t(number), uint64_t(number) * 10, uint32_t(bytes.size())}, bytes.data()));
        }
        for (int number = 0; number < 8; ++number) {
            QCOMPARE(queue.frontLength(), lengthOf(number));
            std::vector<uint8_t> bytes(queue.frontLength());
            MidiSendQueue::Message message;
            QVERIFY(queue.pop(message, bytes.data()));
            QCOMPARE(message.handle, uint64_t(number));
            QCOMPARE(message.timeNs, uint64_t(number) * 10);
            QCOMPARE(bytes, messageBytes(0, number, lengthOf(number)));
        }
        QCOMPARE(queue.frontLength(), 0u);
        QVERIFY(!queue.drop());
    }

    // A full queue refuses a message instead of waiting, and takes it once the consumer
    // made room; a message larger than the whole queue never fits.
    void aFullQueueRefuses()
    {
        MidiSendQueue queue(4);
        const std::vector<uint8_t> two = messageBytes(1, 1, MidiSendQueue::cellBytes * 2);
        QVERIFY(queue.push({1, 0, uint32_t(two.size())}, two.data()));
        QVERIFY(queue.push({2, 0, uint32_t(two.size())}, two.data()));
        QVERIFY(!queue.push({3, 0, 1}, two.data()));
        QVERIFY(queue.drop());
        QVERIFY(queue.push({3, 0, 1}, two.data()));
        QVERIFY(!queue.push({4, 0, MidiSendQueue::cellBytes * 4 + 1}, two.data()));
        QVERIFY(!queue.push({5, 0, 0}, two.data()));
    }

    // Several threads at once, the consumer taking messages meanwhile: every message
    // arrives whole, none interleaved, each producer's in its order.
    void manyProducersAtOnce()
    {
        constexpr int producers = 4;
        constexpr int perProducer = 20000;
        MidiSendQueue queue(256);
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p) {
            threads.emplace_back([&, p] {
                while (!go) {
                }
                for (int number = 0; number < perProducer; ++number) {
                    const std::vector<uint8_t> bytes = messageBytes(p, number, lengthOf(number));
                    while (!queue.push({uint64_t(p), uint64_t(number), uint32_t(bytes.size())}, bytes.data()))
                        std::this_thread::yield();
                }
            });
        }
        go = true;
        std::vector<int> next(producers, 0);
        int received = 0;
        bool whole = true;
        std::vector<uint8_t> bytes(1024);
        while (received < producers * perProducer) {
            if (queue.frontLength() == 0)
                continue;
            MidiSendQueue::Message message;
            queue.pop(message, bytes.data());
            const int p = int(message.handle);
            const int number = int(message.timeNs);
            bytes.resize(message.length);
            whole = whole && number == next[size_t(p)] && bytes == messageBytes(p, number, lengthOf(number));
            bytes.resize(1024);
            ++next[size_t(p)];
            ++received;
        }
        for (std::thread& thread : threads)
            thread.join();
        QVERIFY(whole);
        QCOMPARE(queue.frontLength(), 0u);
    }

    void messageLengths_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("length");
        QTest::newRow("note on") << 0x93 << 3;
        QTest::newRow("program change") << 0xC5 << 2;
        QTest::newRow("channel pressure") << 0xD0 << 2;
        QTest::newRow("pitch bend") << 0xEF << 3;
        QTest::newRow("quarter frame") << 0xF1 << 2;
        QTest::newRow("song position") << 0xF2 << 3;
        QTest::newRow("song select") << 0xF3 << 2;
        QTest::newRow("tune request") << 0xF6 << 1;
        QTest::newRow("clock") << 0xF8 << 1;
        QTest::newRow("system exclusive") << 0xF0 << 0;
        QTest::newRow("end of exclusive") << 0xF7 << 0;
        QTest::newRow("data byte") << 0x3C << 0;
    }
    void messageLengths()
    {
        QFETCH(int, status);
        QFETCH(int, length);
        QCOMPARE(midiMessageLength(uint8_t(status)), length);
    }

    // An event's bytes as the messages the input callback gets: short messages packed, a
    // System Exclusive message as its bytes ("F0..F7" in the list).
    void eventsSplitIntoMessages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("running status") << QByteArray::fromHex("903C40407F") << QStringList{"403c90", "7f4090"};
        QTest::newRow("System Exclusive between")
            << QByteArray::fromHex("C005F07E01F7B00740") << QStringList{"5c0", "f07e01f7", "4007b0"};
        QTest::newRow("System Exclusive without its end") << QByteArray::fromHex("F07E01") << QStringList{"f07e01"};
        QTest::newRow("a stray end of exclusive before a note")
            << QByteArray::fromHex("F7903C40") << QStringList{"403c90"};
        QTest::newRow("stray data bytes") << QByteArray::fromHex("3C40F8") << QStringList{"f8"};
    }
    void eventsSplitIntoMessages()
    {
        QFETCH(QByteArray, bytes);
        QStringList split;
        forEachMidiMessage(
            reinterpret_cast<const uint8_t*>(bytes.constData()), uint32_t(bytes.size()),
            [&](uint32_t message) { split.append(QString::number(message, 16)); },
            [&](const uint8_t* sysEx, uint32_t length) {
                split.append(
                    QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(sysEx), int(length)).toHex()));
            });
        QFETCH(QStringList, messages);
        QCOMPARE(split, messages);
    }

    // No server answers: no device exists and nothing can be opened, quickly, however
    // often the device poll asks.
    void withoutAServerThereAreNoDevices()
    {
        QElapsedTimer timer;
        timer.start();
        for (int poll = 0; poll < 20; ++poll) {
            QCOMPARE(midiInGetNumDevs(), 0u);
            QCOMPARE(midiOutGetNumDevs(), 0u);
        }
        QVERIFY2(timer.elapsed() < 2000, "asking without a server must not wait for one");
        MIDIINCAPS caps;
        QCOMPARE(midiInGetDevCaps(0, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
        HMIDIIN input = 0;
        QCOMPARE(midiInOpen(&input, 0, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
        HMIDIOUT output = 0;
        QCOMPARE(midiOutOpen(&output, 0, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    }

    void handlesNoOpenMadeAreRefused_data()
    {
        QTest::addColumn<uint64_t>("handle");
        QTest::newRow("none") << uint64_t(0);
        QTest::newRow("first real id, never opened") << (uint64_t(1) << 32 | 0x10001);
        QTest::newRow("beyond the ports") << (uint64_t(1) << 32 | 0x7FFFFFFF);
    }
    void handlesNoOpenMadeAreRefused()
    {
        QFETCH(uint64_t, handle);
        QCOMPARE(midiOutShortMsg(handle, 0x643C90), MMSYSERR_INVALHANDLE);
        QCOMPARE(midiOutShortMsgAt(handle, 0xF8, 1), MMSYSERR_INVALHANDLE);
        char data[3] = {};
        MIDIHDR header;
        header.lpData = data;
        header.dwBufferLength = 3;
        QCOMPARE(midiOutPrepareHeader(handle, &header, sizeof header), MMSYSERR_INVALHANDLE);
        QCOMPARE(midiOutLongMsg(handle, &header, sizeof header), MMSYSERR_INVALHANDLE);
        QCOMPARE(midiOutClose(handle), MMSYSERR_INVALHANDLE);
        QCOMPARE(midiInStart(handle), MMSYSERR_INVALHANDLE);
        QCOMPARE(midiInPrepareHeader(handle, &header, sizeof header), MMSYSERR_INVALHANDLE);
        QCOMPARE(midiInAddBuffer(handle, &header, sizeof header), MMSYSERR_INVALHANDLE);
        QCOMPARE(midiInReset(handle), MMSYSERR_INVALHANDLE);
        QCOMPARE(midiInClose(handle), MMSYSERR_INVALHANDLE);
        QCOMPARE(header.dwFlags, 0u);
    }

    // What is sent to a virtual device, short messages and a long one of several messages
    // with running status and System Exclusive data, comes back to the callback as a
    // device's event would, from the MIDI input thread; the input calls know no virtual ids.
    void virtualDevicesGiveBackWhatIsSentOnTheInputThread()
    {
        setVirtualMidiInCallback(&hearVirtualDevice, 0);
        takeHeard();
        QCOMPARE(midiOutShortMsg(3, 0x643C90), MMSYSERR_NOERROR);
        QCOMPARE(midiOutShortMsgAt(1023, 0xF8, 1), MMSYSERR_NOERROR);
        char bytes[] = {char(0x90), 0x3E, 0x40, 0x40, 0x00, char(0xF0), 0x7E, 0x01, char(0xF7), char(0xC2), 0x05};
        MIDIHDR header;
        header.lpData = bytes;
        header.dwBufferLength = sizeof bytes;
        QCOMPARE(midiOutPrepareHeader(5, &header, sizeof header), MMSYSERR_NOERROR);
        QCOMPARE(midiOutLongMsg(5, &header, sizeof header), MMSYSERR_NOERROR);
        QVERIFY(virtualMidiDeliveriesEnded());
        const std::vector<Heard> all = takeHeard();
        QCOMPARE(all.size(), size_t(6));
        const uint32_t expected[][3] = {{3, MIM_DATA, 0x643C90}, {1023, MIM_DATA, 0xF8}, {5, MIM_DATA, 0x403E90},
                                        {5, MIM_DATA, 0x004090}, {5, MIM_LONGDATA, 0},   {5, MIM_DATA, 0x05C2}};
        for (size_t i = 0; i < all.size(); ++i) {
            QCOMPARE(all[i].device, uint64_t(expected[i][0]));
            QCOMPARE(all[i].message, expected[i][1]);
            QCOMPARE(all[i].shortMessage, expected[i][2]);
            QVERIFY(all[i].thread != std::this_thread::get_id());
        }
        QCOMPARE(all[4].sysEx, (std::vector<uint8_t>{0xF0, 0x7E, 0x01, 0xF7}));
        QCOMPARE(midiInStart(3), MMSYSERR_INVALHANDLE);
        QCOMPARE(midiInClose(3), MMSYSERR_INVALHANDLE);
        QCOMPARE(midiOutClose(3), MMSYSERR_INVALHANDLE);
    }

    // The callback sends on what it hears, around a ring of devices (a device to itself
    // the smallest): every device hears the event once, and the send that would close
    // the ring is dropped and counted, whatever thread sent first. A long chain of devices
    // ends after the devices an event may pass.
    void aLoopOfVirtualDevicesEnds_data()
    {
        QTest::addColumn<std::vector<uint64_t>>("route"); // route[k] forwards to route[k + 1]
        QTest::addColumn<bool>("ring");                   // and the last to the first
        QTest::addColumn<int>("heardCount");
        QTest::newRow("a device to itself") << std::vector<uint64_t>{1} << true << 1;
        QTest::newRow("two devices") << std::vector<uint64_t>{1, 2} << true << 2;
        QTest::newRow("five devices") << std::vector<uint64_t>{3, 1, 4, 5, 2} << true << 5;
        QTest::newRow("a chain longer than the passage")
            << std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9} << false << MidiPassage::maxDevices;
    }
    void aLoopOfVirtualDevicesEnds()
    {
        QFETCH(std::vector<uint64_t>, route);
        QFETCH(bool, ring);
        QFETCH(int, heardCount);
        setVirtualMidiInCallback(&hearVirtualDevice, 0);
        for (size_t k = 0; k < route.size() && route[k] < std::size(forwardTo); ++k)
            forwardTo[route[k]] = k + 1 < route.size() ? route[k + 1] : ring ? route[0] : 0;
        takeHeard();
        const uint64_t cutBefore = midiDriverStats().virtualEventsCut;
        std::thread([&] { midiOutShortMsg(route[0], 0x643C90); }).join();
        QVERIFY(virtualMidiDeliveriesEnded());
        for (std::atomic<uint64_t>& next : forwardTo)
            next = 0;
        const std::vector<Heard> all = takeHeard();
        QCOMPARE(int(all.size()), heardCount);
        for (int k = 0; k < heardCount; ++k) {
            QCOMPARE(all[size_t(k)].device, route[size_t(k)]);
            QCOMPARE(all[size_t(k)].shortMessage, 0x643C90u);
        }
        QCOMPARE(midiDriverStats().virtualEventsCut, cutBefore + 1);
    }
};

CADENZIO_TEST_MAIN(TestWinmm)
#include "tst_winmm.moc"
