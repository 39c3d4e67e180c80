#include "midi/midiclockout.h"
#include "midi/mididevicelists.h"
#include "model/enginelocks.h"

#include "allocationcounter.h"
#include "testmain.h"

#include <QMutexLocker>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// What the clock sent: to which output, which message, stamped when.
struct Sent {
    uint64_t output = 0;
    uint32_t message = 0;
    uint64_t timeNs = 0;
};

// Kept in room made beforehand: sending allocates nothing.
std::vector<Sent> sent;

MMRESULT recordSend(HMIDIOUT output, uint32_t message, uint64_t timeNs)
{
    if (sent.size() < sent.capacity())
        sent.push_back({output, message, timeNs});
    return MMSYSERR_NOERROR;
}

constexpr uint64_t plain = 0x10001;    // clock and song position
constexpr uint64_t starting = 0x10003; // clock, Start instead of Continue, also while stopped
constexpr double rate = 48000.0;
constexpr int32_t frames = 256;
constexpr double bps120 = 120.0 / 60.0 / rate; // beats per sample at 120 BPM

void addOutput(uint64_t handle, bool clock, bool startInstead, bool songPosition, bool evenIfStopped)
{
    auto output = std::make_unique<MidiOutputDevice>();
    output->handle = handle;
    output->deviceName = "Out";
    output->sendMidiClock = clock;
    output->sendStartInsteadOfContinue = startInstead;
    output->sendSongPositionPointer = songPosition;
    output->sendEvenIfSongIsStopped = evenIfStopped;
    midiOutputDevices.push_back(std::move(output));
}

// Block n of a song that runs from beat 0, its time counted from 1 s on.
MidiClockBlock block(int n, bool playing = true, double firstBeat = 0.0)
{
    MidiClockBlock block;
    block.beatAtStart = firstBeat + n * frames * bps120;
    block.beatsPerSample = bps120;
    block.frames = frames;
    block.sampleRate = rate;
    block.startNs = 1000000000 + uint64_t(std::llround(n * frames / rate * 1e9));
    block.playing = playing;
    return block;
}

// The times of the messages of one kind sent to one output, in ns after 1 s. They may lie
// off the exact times by the rounding of nanoseconds (checked within 100 ns), never by
// a frame (20833 ns).
std::vector<double> timesOf(uint64_t output, uint32_t message)
{
    std::vector<double> times;
    for (const Sent& entry : sent) {
        if (entry.output == output && entry.message == message)
            times.push_back(double(entry.timeNs) - 1e9);
    }
    return times;
}

} // namespace

// The clock and transport messages, stamped from the audio blocks' times: exact, without a
// server (the JACK test shows them on the wire).
class TestMidiClockOut : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<MidiClockOut> fresh;
    MidiClockOut& clock() { return *fresh; }

private Q_SLOTS:
    void init()
    {
        sent.clear();
        sent.reserve(8192);
        fresh = std::make_unique<MidiClockOut>(recordSend);
        addOutput(plain, true, false, true, false);
        addOutput(0x10002, false, false, true, true); // no clock at all
        addOutput(starting, true, true, false, true);
        addOutput(5, true, true, true, true); // virtual
        addOutput(0, true, true, true, true); // closed
        clock().start();
        engineMutex.lock();
    }
    void cleanup()
    {
        engineMutex.unlock();
        clock().stop();
        midiOutputDevices.clear();
    }

    // At 120 BPM a tick is due every 1000 frames: each is stamped at its frame's time
    // within its block, 24 to the beat, after a Start at the same time as the first.
    void ticksLeaveAtTheirFrames()
    {
        QVERIFY(clock().anyClockOutput());
        clock().sendStart(block(0).startNs);
        for (int n = 0; n < 200; ++n)
            clock().runBlock(block(n));
        QCOMPARE(timesOf(plain, 0xFA), std::vector<double>{0.0});
        QCOMPARE(timesOf(starting, 0xFA), std::vector<double>{0.0});
        const std::vector<double> ticks = timesOf(plain, 0xF8);
        QCOMPARE(ticks.size(), size_t(200 * frames / 1000 + 1));
        for (size_t k = 0; k < ticks.size(); ++k)
            QVERIFY2(std::abs(ticks[k] - double(k) * 1000.0 / rate * 1e9) <= 100.0, qPrintable(QString::number(k)));
        QCOMPARE(timesOf(starting, 0xF8).size(), ticks.size());
        for (const Sent& entry : sent)
            QVERIFY(entry.output == plain || entry.output == starting);
    }

    // The audio thread runs the clock: it allocates nothing, playing or stopped.
    void theClockAllocatesNothing()
    {
        allocations = 0;
        countAllocations = true;
        clock().sendStart(block(0).startNs);
        for (int n = 0; n < 100; ++n)
            clock().runBlock(block(n, n < 50));
        clock().resyncToPosition(2.0);
        clock().stopAndSendSongPosition(2.0, 4);
        countAllocations = false;
        QCOMPARE(allocations.load(), 0L);
        QVERIFY(sent.size() > 20);
    }

    // Away from the start each output gets Start or Continue as it asks.
    void startOrContinue()
    {
        clock().sendStartOrContinue(block(0).startNs);
        QCOMPARE(timesOf(plain, 0xFB).size(), size_t(1));
        QCOMPARE(timesOf(plain, 0xFA).size(), size_t(0));
        QCOMPARE(timesOf(starting, 0xFA).size(), size_t(1));
        QCOMPARE(timesOf(starting, 0xFB).size(), size_t(0));
    }

    // Stop leaves after the last tick, then the song position pointer of that tick (not of
    // the bar the stop names) to the outputs that want it; no tick follows until the next
    // start, though the block still plays. A stop while the clock stands sends the bar's.
    void stopAfterTheLastTick()
    {
        clock().sendStart(block(0).startNs);
        for (int n = 0; n < 100; ++n)
            clock().runBlock(block(n));
        clock().stopAndSendSongPosition(3.0, 4);
        const size_t ticks = timesOf(plain, 0xF8).size();
        QCOMPARE(ticks, size_t(26)); // 25600 frames: ticks 0 to 25, the last in sixteenth 4
        clock().runBlock(block(100));
        QCOMPARE(timesOf(plain, 0xF8).size(), ticks);
        const std::vector<double> stops = timesOf(plain, 0xFC);
        QCOMPARE(stops.size(), size_t(1));
        QVERIFY(stops[0] >= timesOf(plain, 0xF8).back());
        QCOMPARE(timesOf(plain, 0x0004F2).size(), size_t(1));
        QCOMPARE(timesOf(starting, 0x0004F2).size(), size_t(0));
        QCOMPARE(timesOf(plain, 0x0004F2)[0], stops[0]);
        clock().stopAndSendSongPosition(3.0, 4);
        QCOMPARE(timesOf(plain, 0x0020F2).size(), size_t(1));
        // A stop with a negative signature sends nothing.
        sent.clear();
        clock().stopAndSendSongPosition(2.0, -1);
        QVERIFY(sent.empty());
    }

    // A run of 2010 blocks at 120 BPM in which the audio stalls for 118 ms every 200 blocks
    // (its time stamps jump on; the song waits) and, as a server does that catches up, the
    // 23 blocks after each stall come stamped within 2 ms; or in which the song moves on
    // by those 23 blocks without the clock. The ticks are those of the beats the blocks
    // played, none closer to the one before than half their spacing (1000 frames), and
    // the Stop's song position is the sixteenth of the last one.
    void theClockFollowsTheSongThroughStalls_data()
    {
        QTest::addColumn<bool>("catchUp");
        QTest::addColumn<bool>("songMovesOn");
        QTest::newRow("stalls") << false << false;
        QTest::newRow("stalls, then blocks stamped close together") << true << false;
        QTest::newRow("the song moves on without the clock") << false << true;
    }
    void theClockFollowsTheSongThroughStalls()
    {
        QFETCH(bool, catchUp);
        QFETCH(bool, songMovesOn);
        constexpr int blocks = 2010;
        constexpr int stallEvery = 200;
        constexpr int stallBlocks = 23; // 118 ms
        const double blockNs = frames / rate * 1e9;
        clock().sendStart(1000000000);
        double beat = 0.0;
        double timeNs = 1e9;
        int ticksOfPlayedBeats = 0;
        for (int n = 0; n < blocks; ++n) {
            const int sinceStall = n >= stallEvery ? n % stallEvery : stallEvery;
            const double stallNs = stallBlocks * blockNs;
            if (!catchUp && sinceStall == 0)
                timeNs += stallNs;
            // A server that catches up runs the blocks of the stall late, 2 ms for all.
            double stampNs = timeNs;
            if (catchUp && sinceStall < stallBlocks)
                stampNs += stallNs - sinceStall * blockNs + sinceStall * 2e6 / stallBlocks;
            if (songMovesOn && sinceStall == 0)
                beat += stallBlocks * frames * bps120;
            MidiClockBlock played = block(0, true, beat);
            played.startNs = uint64_t(stampNs);
            clock().runBlock(played);
            // Tick k of the song lies in this block when beat <= k / 24 < its end.
            for (int k = int(std::ceil(beat * 24.0)); k < (beat + frames * bps120) * 24.0; ++k)
                ++ticksOfPlayedBeats;
            beat += frames * bps120;
            timeNs += blockNs;
        }
        clock().stopAndSendSongPosition(beat / 4.0 + 1.0, 4);
        const std::vector<double> ticks = timesOf(plain, 0xF8);
        QCOMPARE(int(ticks.size()), ticksOfPlayedBeats);
        const double spacingNs = 1000.0 / rate * 1e9;
        for (size_t k = 1; k < ticks.size(); ++k)
            QVERIFY2(ticks[k] - ticks[k - 1] >= spacingNs / 2.0 - 100.0,
                     qPrintable(QStringLiteral("tick %1 came %2 us after the one before")
                                    .arg(k)
                                    .arg((ticks[k] - ticks[k - 1]) / 1000.0)));
        const int lastTick = int(std::ceil(beat * 24.0)) - 1;
        const auto pointer = uint32_t(0xF2 | (lastTick / 6) << 8);
        QCOMPARE(timesOf(plain, pointer).size(), size_t(1));
    }

    // After a jump the tick at the new place counts as sent: the spacing goes on. A goto
    // at beat 2 back to beat 1 lies in block 187; the play head lands on beat 1 plus the
    // samples of that block after the goto.
    void aJumpSendsNoBurst()
    {
        clock().locate(1.0, 4);
        clock().sendStart(block(0).startNs);
        for (int n = 0; n <= 187; ++n)
            clock().runBlock(block(n));
        const double landing = 1.0 + (188 * frames * bps120 - 2.0);
        clock().resyncToPosition(landing);
        for (int n = 188; n < 400; ++n)
            clock().runBlock(block(n, true, landing - 188 * frames * bps120));
        const std::vector<double> ticks = timesOf(plain, 0xF8);
        QCOMPARE(ticks.size(), size_t(400 * frames / 1000 + 1));
        for (size_t k = 0; k < ticks.size(); ++k)
            QVERIFY2(std::abs(ticks[k] - double(k) * 1000.0 / rate * 1e9) <= 100.0,
                     qPrintable(QStringLiteral("tick %1 at %2 ns").arg(k).arg(ticks[k])));
    }

    // A start far from where the clock was put picks up at the play head, not with every
    // tick it missed.
    void aLateClockDoesNotBurst()
    {
        clock().locate(1.0, 4);
        clock().sendStart(block(0).startNs);
        clock().runBlock(block(0, true, 16.0));
        const std::vector<double> ticks = timesOf(plain, 0xF8);
        QCOMPARE(ticks.size(), size_t(1));
    }

    // While stopped, only the outputs that ask for it get clock, at the song's tempo.
    void aStoppedClockRunsAtTheTempo()
    {
        for (int n = 0; n < 200; ++n)
            clock().runBlock(block(n, false));
        QVERIFY(timesOf(plain, 0xF8).empty());
        const std::vector<double> ticks = timesOf(starting, 0xF8);
        QCOMPARE(ticks.size(), size_t(200 * frames / 1000 + 1));
        for (size_t k = 1; k < ticks.size(); ++k)
            QVERIFY(std::abs(ticks[k] - ticks[0] - double(k) * 1000.0 / rate * 1e9) <= 100.0);
    }
};

CADENZIO_TEST_MAIN(TestMidiClockOut)
#include "tst_midiclockout.moc"
