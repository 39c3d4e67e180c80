#include "platform/winmm/midibytes.h"
#include "platform/winmm/midisendqueue.h"
#include "platform/winmm/mmsystem.h"

#include "testmain.h"

#include <QElapsedTimer>

#include <atomic>
#include <thread>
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
        QTest::newRow("virtual id") << uint64_t(5);
        QTest::newRow("last virtual id") << uint64_t(1023);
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
};

CADENZIO_TEST_MAIN(TestWinmm)
#include "tst_winmm.moc"
