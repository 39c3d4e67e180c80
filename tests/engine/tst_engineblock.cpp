/*
 * Runs single audio blocks through a test driver and checks what each leaves in the driver's
 * buffers, the converted inputs, the song's transport counters and the message log. A test wires
 * chains between named ports, fills an input half, calls runBlock and compares, and blocksRun
 * tells a block that was mixed from one that was turned away. The driver state and the converted
 * inputs are globals, so a new context and driver are built before each test and torn down after
 * it. Faults met inside a block reach the log only through a later reportEngineFaults.
 */
#include "app/messagelog.h"
#include "engine/asiodevicemanager.h"
#include "engine/asiodriverstate.h"
#include "engine/audioclient.h"
#include "engine/audioportmapping.h"
#include "engine/engineblock.h"
#include "engine/fxchain.h"
#include "engine/sampleconversion.h"
#include "model/enginelocks.h"

#include "deliberatehold.h"
#include "enginegraphfixture.h"
#include "testmain.h"

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

namespace {

// Samples per channel in one block. The gain test makes the first 32 samples loud and the rest
// quiet, so 32 or fewer would leave it no quiet samples to measure.
constexpr int32_t frames = 64;

using Kind = FxChain::Kind;

// The QByteArray constructor copies the bytes, so the result does not change if the driver buffer
// is written again.
QByteArray bytesOf(const uint8_t* data, int count)
{
    return QByteArray(reinterpret_cast<const char*>(data), count);
}

} // namespace

// Channels are numbered in two ways here: input(n) and output(n) count within their direction,
// while half(n, ...) and channelInfos[n] count the inputs first. With two inputs, output 0 is
// therefore index 2 and output 1 is index 3.
class TestEngineBlock : public QObject {
    Q_OBJECT

private:
    // Declared before the driver, which is built on a reference to it: members are destroyed in
    // reverse order, so the driver goes first even without cleanup.
    std::unique_ptr<EngineTestContext> context;
    std::unique_ptr<TestDriver> driver;

    void makeDriver(ASIOSampleType type = ASIOSTFloat32LSB, int inputs = 2, int outputs = 2)
    {
        // Assignment alone would build the new driver first and destroy the old one afterwards, so
        // the old teardown would run over the global state the new one had just set up.
        driver.reset();
        driver = std::make_unique<TestDriver>(*context, inputs, outputs, frames, type);
    }

    // A chain from one input to one output at a gain: both its sides hear the input.
    FxChain* through(const QString& input, const QString& output, float gain = 1.0f)
    {
        FxChain* chain = addChain(*context, Kind::standardChain, input, "", output, "");
        chain->Volume = gain;
        // The smoothed pair starts at the target gain too, so the exact gain can be expected from
        // the first samples of the first block, with no approach to it from another value.
        chain->volumeSmoothed = {gain, gain};
        return chain;
    }

    // Counts only blocks that got as far as the mix. A block that merely silenced the outputs, or
    // returned at once, leaves it unchanged, which the samples alone would not show.
    int64_t blocksRun() const { return context->asioDeviceManager.engineBlocksRun; }

private Q_SLOTS:
    void init()
    {
        context = std::make_unique<EngineTestContext>();
        makeDriver();
        // Drops whatever building the context and driver logged, so that a test comparing the
        // whole log sees only its own messages.
        messageLog().takeAll();
    }

    void cleanup()
    {
        // The driver refers to the context, so it has to be gone before the context is.
        driver.reset();
        context.reset();
    }

    // Runs the second half of the double buffer, so that mixing up the halves shows: half 0 of
    // input 1 holds -0.5 and half 1 holds 0.75, and only the latter may reach the converted input
    // and the output.
    void aBlockConvertsTheUsedInputsAndClipsTheOutputs()
    {
        through("In1", "Out0", 2.0f);
        driver->fillInput(0, 0.25f, 1); // no chain listens to input 0
        driver->fillInput(1, 0.75f, 1);
        driver->fillInput(1, -0.5f, 0); // the other half is not this block's
        std::fill_n(driver->output(0, 1), frames, 0.3f);
        std::fill_n(driver->output(1, 1), frames, 0.3f);
        // A marker in the converted buffer of the unused input. Had the block converted that
        // channel, the marker would have become the driver's 0.25.
        driverInputBuffers[0][0] = 0.125f;
        driver->runBlock(1);
        QCOMPARE(blocksRun(), int64_t(1));
        QCOMPARE(driverInputBuffers[1][frames - 1], 0.75f);
        QCOMPARE(driverInputBuffers[0][0], 0.125f); // left as it was
        QCOMPARE(driver->output(0, 1)[0], 1.0f);    // 1.5 clipped
        QCOMPARE(driver->output(1, 1)[0], 0.0f);    // cleared: nothing plays there
        // The half that was not handed to this block stays silent.
        QCOMPARE(driver->output(0, 0)[0], 0.0f);
    }

    void negativeSamplesClipAtFullScale()
    {
        // At a gain of 2, the -0.9 becomes -1.8 and has to stop at -1.0, the counterpart of the
        // clip at the positive end.
        through("In1", "Out0", 2.0f);
        driver->fillInput(1, -0.9f);
        driver->runBlock(0);
        QCOMPARE(driver->output(0)[7], -1.0f);
    }

    // A chain may name any channel; the block converts only those the driver has buffers
    // for, and sums only ports of the engine's outputs, whatever a port's channel became.
    void channelsWithoutDriverBuffersAreNeverIndexed_data()
    {
        QTest::addColumn<int>("channel");
        // The driver has channels 0 and 1, so 2 is the first index beyond its buffers.
        QTest::newRow("past the driver") << 2;
        QTest::newRow("past the engine") << 40;
        QTest::newRow("unmapped") << -1;
        QTest::newRow("negative") << -9;
    }

    void channelsWithoutDriverBuffersAreNeverIndexed()
    {
        QFETCH(int, channel);
        FxChain* chain = through("In0", "Out0");
        // The numbers change only after the chain was connected, so the chain still holds valid
        // ports whose channels no longer match a driver buffer.
        chain->inputPort[0]->channel = channel;
        chain->outputPort[0]->channel = channel; // its buffer stays
        // Both inputs carry a signal, so falling back to either real channel would make an output
        // non-zero.
        driver->fillInput(1, 0.5f);
        driver->fillInput(0, 0.5f);
        driver->runBlock(0);
        QCOMPARE(blocksRun(), int64_t(1));
        QCOMPARE(driver->output(0)[0], 0.0f);
        QCOMPARE(driver->output(1)[0], 0.0f);
    }

    // A block whose size differs from chainsBlockSize, here 64 against 128, is left before the
    // outputs are cleared. The 0.3 therefore survives, unlike in the paused cases, where the
    // outputs are written with zeros.
    void blocksOfAnotherSizeAreLeftAlone()
    {
        context->chainsBlockSize = 128;
        std::fill_n(driver->output(0), frames, 0.3f);
        driver->runBlock(0);
        QCOMPARE(blocksRun(), int64_t(0));
        QCOMPARE(driver->output(0)[0], 0.3f);
    }

    void aPausedEngineOnlySilencesTheOutputs_data()
    {
        QTest::addColumn<bool>("restarting");
        QTest::addColumn<bool>("songOpen");
        QTest::addColumn<int>("numerator");
        // Each row breaks one of the three conditions and leaves the other two fit for playing, so
        // each condition has to stop the block by itself.
        QTest::newRow("driver restarting") << true << true << 4;
        QTest::newRow("no song open") << false << false << 4;
        QTest::newRow("no time signature") << false << true << 0;
    }

    void aPausedEngineOnlySilencesTheOutputs()
    {
        QFETCH(bool, restarting);
        QFETCH(bool, songOpen);
        QFETCH(int, numerator);
        context->driverRestarting = restarting;
        context->songProcessingEnabled = songOpen;
        context->songInfo.numerator = numerator;
        std::fill_n(driver->output(1), frames, 0.3f);
        driver->runBlock(0);
        QCOMPARE(blocksRun(), int64_t(0));
        QCOMPARE(driver->output(1)[frames - 1], 0.0f);
    }

    // Without a song, persistent chains run only when the preferences let them.
    void persistentChainsWithoutASong_data()
    {
        QTest::addColumn<bool>("activeWhenLoading");
        QTest::addColumn<int64_t>("blocks");
        QTest::newRow("option on") << true << int64_t(1);
        QTest::newRow("option off") << false << int64_t(0);
    }

    void persistentChainsWithoutASong()
    {
        QFETCH(bool, activeWhenLoading);
        QFETCH(int64_t, blocks);
        auto* persistent = new FxChain(context.get());
        // With songProcessingEnabled off, the block would stop as in the paused test. A chain in
        // this list together with the option makes it run all the same, and the list without the
        // option does not.
        context->persistentChains.push_back(persistent);
        context->songProcessingEnabled = false;
        context->persistentChainsActiveWhenLoadingSong = activeWhenLoading;
        driver->runBlock(0);
        QCOMPARE(blocksRun(), blocks);
    }

    // A driver whose second output takes a type the engine cannot write: the first block
    // reports it (once, from the GUI side); every block stops after clearing the outputs
    // before it, takes no lock and moves nothing.
    void anUnsupportedOutputTypeStopsEveryBlock()
    {
        asioDriverState.channelInfos[2].type = ASIOSTInt16LSB;
        asioDriverState.channelInfos[3].type = ASIOSTFloat64LSB;
        // The fill writes floats although the channel now takes 16-bit samples. It only has to
        // make the bytes non-zero, and reading a zero float back later proves that the first four
        // bytes were cleared.
        std::fill_n(driver->output(0), frames, 0.3f);
        std::fill_n(driver->output(1), frames, 0.3f);
        // With the song running, a position still at 0 shows that the block stopped early and not
        // that the song stood still.
        context->songInfo.running = true;
        driver->runBlock(0);
        driver->runBlock(0);
        QCOMPARE(blocksRun(), int64_t(0));
        QCOMPARE(driver->output(0)[0], 0.0f);
        QCOMPARE(driver->output(1)[0], 0.3f);
        QCOMPARE(context->songInfo.samplePosition, int64_t(0));
        QVERIFY(messageLog().takeAll().isEmpty()); // the block itself says nothing
        // The block only notes the fault, and this call turns it into a message. The code 720 is
        // the one unsupportedSampleTypeCode gives for output 1's double type.
        context->reportEngineFaults();
        const QStringList log = messageLog().takeAll();
        QCOMPARE(log.size(), 1);
        QVERIFY(log.first().startsWith("ASIO error! Data format not supported!"));
        QVERIFY(log.first().endsWith("Error code: 720"));
        // The same fault is met again, but it has already been told, so the log stays empty.
        driver->runBlock(0);
        context->reportEngineFaults();
        QVERIFY(messageLog().takeAll().isEmpty());
    }

    // Another thread holds engineMutex: the block plays silence at once and counts it.
    void aBusyEngineLockGivesASilentBlock()
    {
        std::fill_n(driver->output(0), frames, 0.3f);
        std::atomic<bool> held{false};
        std::atomic<bool> release{false};
        std::thread holder([&] {
            // The two flags fix the order of events: the block starts only once the lock is held,
            // and the lock is let go only after the block has returned. A block that waited for
            // the lock would hang here, because release is set after runBlock.
            const DeliberateEngineHold hold;
            held = true;
            while (!release)
                std::this_thread::yield();
        });
        while (!held)
            std::this_thread::yield();
        driver->runBlock(0);
        release = true;
        // Joining first makes sure the lock is free, so that the next block can be expected to
        // run.
        holder.join();
        QCOMPARE(blocksRun(), int64_t(0));
        QCOMPARE(context->asioDeviceManager.engineLockMisses.load(), 1);
        QCOMPARE(driver->output(0)[0], 0.0f);
        driver->runBlock(0);
        QCOMPARE(blocksRun(), int64_t(1));
    }

    void portBuffersStartEveryBlockSilent()
    {
        AudioPortMapping* port = driver->port("Out1", AudioPortMapping::output);
        QVERIFY(port->buffer);
        std::fill_n(port->buffer, frames, 0.5f);
        // Lowered along with the samples, so that finding it raised afterwards is the block's work
        // and not left over from before. No chain plays into this port, so nothing else would
        // overwrite the 0.5.
        port->cleared = false;
        driver->runBlock(0);
        QCOMPARE(port->buffer[frames - 1], 0.0f);
        QVERIFY(port->cleared);
    }

    void theTimeInfoIsKeptWithItsValuesJoined()
    {
        ASIOTime time{};
        time.timeInfo.flags = kSamplePositionValid;
        // The high word comes first: 1 × 4294967296 + 5 gives the 4294967301 expected below. A
        // join that lost the high word would give 5.
        time.timeInfo.samplePosition = {1, 5};
        time.timeInfo.systemTime = {0, 77};
        time.timeCode.flags = kTcValid;
        time.timeCode.timeCodeSamples = {0, 9};
        bufferSwitchTimeInfo(&time, 0, ASIOTrue);
        QCOMPARE(asioDriverState.samplePosition, 4294967301.0);
        QCOMPARE(asioDriverState.systemTimeNs, 0.0); // not marked valid
        QCOMPARE(asioDriverState.timeCodeSamples, 9.0);
        // The structure is kept whole, so the raw system time is there even though its joined
        // value was not taken over for want of the valid flag.
        QCOMPARE(asioDriverState.timeInfo.timeInfo.systemTime.lo, uint32_t(77));
    }

    // One sample of an input channel in the driver's type, as the chains hear it.
    void inputsAreConvertedByTheirOwnType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<float>("expected");
        // The bytes stand in memory order. For the little-endian types the last byte is the
        // highest: 00 c0 is 0xC000, or -16384, and divided by 32768 that is -0.5. In the same way
        // 00 00 e0 is -2097152 of 8388608, or -0.25.
        QTest::newRow("16-bit") << int(ASIOSTInt16LSB) << QByteArray::fromHex("00c0") << -0.5f;
        QTest::newRow("16-bit full scale") << int(ASIOSTInt16LSB) << QByteArray::fromHex("0080") << -1.0f;
        QTest::newRow("24-bit") << int(ASIOSTInt24LSB) << QByteArray::fromHex("000040") << 0.5f;
        QTest::newRow("24-bit negative") << int(ASIOSTInt24LSB) << QByteArray::fromHex("0000e0") << -0.25f;
        QTest::newRow("32-bit") << int(ASIOSTInt32LSB) << QByteArray::fromHex("000000c0") << -0.5f;
        QTest::newRow("32-bit big-endian") << int(ASIOSTInt32MSB) << QByteArray::fromHex("40000000") << 0.5f;
        QTest::newRow("float") << int(ASIOSTFloat32LSB) << QByteArray::fromHex("0000803e") << 0.25f;
    }

    void inputsAreConvertedByTheirOwnType()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, bytes);
        QFETCH(float, expected);
        asioDriverState.channelInfos[0].type = type; // input 0 only; input 1 stays float
        through("In0", "Out0");
        through("In1", "Out1");
        // The offset is one sample of the type under test, for 24 bits bytes 3 to 5. A conversion
        // stepping by the wrong size would miss the value or smear it into sample 0, which has to
        // stay 0.
        std::memcpy(driver->half(0, 0) + bytes.size(), bytes.constData(), size_t(bytes.size())); // the second sample
        driver->fillInput(1, 0.125f);
        driver->runBlock(0);
        QCOMPARE(driverInputBuffers[0][1], expected);
        QCOMPARE(driverInputBuffers[0][0], 0.0f);
        QCOMPARE(driverInputBuffers[1][1], 0.125f);
        QCOMPARE(driver->output(0)[1], expected);
    }

    // One mixed sample into an output channel of the driver's type: each output converts
    // by its own type, whatever the others take.
    void outputsAreConvertedByTheirOwnType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<float>("sample");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("24-bit half") << int(ASIOSTInt24LSB) << 0.5f << QByteArray::fromHex("000040");
        QTest::newRow("24-bit above full scale") << int(ASIOSTInt24LSB) << 1.5f << QByteArray::fromHex("ffff7f");
        // Negative full scale is 0x800000, one step further from zero than the positive end at
        // 0x7FFFFF, so the two limits are not mirror images.
        QTest::newRow("24-bit below full scale") << int(ASIOSTInt24LSB) << -1.5f << QByteArray::fromHex("000080");
        QTest::newRow("16-bit -1") << int(ASIOSTInt16LSB) << -1.0f << QByteArray::fromHex("0080");
        // 0.99999 × 32768 is about 32767.67. Rounded up it would no longer fit 16 bits and would
        // wrap to the negative end, so the result has to stay at 0x7FFF.
        QTest::newRow("16-bit 0.99999") << int(ASIOSTInt16LSB) << 0.99999f << QByteArray::fromHex("ff7f");
        QTest::newRow("32-bit") << int(ASIOSTInt32LSB) << -0.5f << QByteArray::fromHex("000000c0");
        // 1.0 scaled by 2147483648 is one more than a 32-bit integer can hold, so full scale has
        // to land on 0x7FFFFFFF.
        QTest::newRow("32-bit full scale") << int(ASIOSTInt32LSB) << 1.0f << QByteArray::fromHex("ffffff7f");
        QTest::newRow("32-bit big-endian") << int(ASIOSTInt32MSB) << 0.5f << QByteArray::fromHex("40000000");
        QTest::newRow("float clipped") << int(ASIOSTFloat32LSB) << 1.5f << QByteArray::fromHex("0000803f");
    }

    void outputsAreConvertedByTheirOwnType()
    {
        QFETCH(int, type);
        QFETCH(float, sample);
        QFETCH(QByteArray, expected);
        asioDriverState.channelInfos[2].type = type; // output 0; output 1 stays float
        through("In0", "Out0");
        through("In0", "Out1", 0.5f);
        driver->fillInput(0, sample);
        driver->runBlock(0);
        // Reads the fourth sample, for 24 bits bytes 9 to 11, so a wrong step between samples
        // shows. Both sides are turned into hex to make a failure readable.
        QCOMPARE(bytesOf(driver->half(2, 0) + expected.size() * 3, int(expected.size())).toHex(), expected.toHex());
        // The gain comes before the clip, and each output clips for itself: an input of 1.5 is cut
        // to full scale on output 0 but arrives here as 0.75.
        QCOMPARE(driver->output(1)[3], std::clamp(sample * 0.5f, -1.0f, 1.0f));
    }

    void sampleTypesTheEngineCannotWrite_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("handling");
        const int unsupported = int(SampleTypeHandling::unsupported);
        const int ignored = int(SampleTypeHandling::ignored);
        QTest::newRow("16-bit big-endian") << int(ASIOSTInt16MSB) << 743 << unsupported;
        QTest::newRow("24-bit big-endian") << int(ASIOSTInt24MSB) << 751 << unsupported;
        QTest::newRow("float big-endian") << int(ASIOSTFloat32MSB) << 764 << unsupported;
        QTest::newRow("double big-endian") << int(ASIOSTFloat64MSB) << 772 << unsupported;
        QTest::newRow("32-bit big-endian 18") << int(ASIOSTInt32MSB18) << 786 << unsupported;
        QTest::newRow("double") << int(ASIOSTFloat64LSB) << 720 << unsupported;
        QTest::newRow("32-bit 24") << int(ASIOSTInt32LSB24) << 734 << unsupported;
        // The numbers 6 and 28 name no sample format. They are told apart from a known but
        // unwritable format by the code 0 and the handling ignored.
        QTest::newRow("no type 6") << 6 << 0 << ignored;
        QTest::newRow("no type 28") << 28 << 0 << ignored;
    }

    void sampleTypesTheEngineCannotWrite()
    {
        QFETCH(int, type);
        QFETCH(int, code);
        QFETCH(int, handling);
        QCOMPARE(unsupportedSampleTypeCode(type), code);
        QCOMPARE(int(sampleTypeHandling(type)), handling);
    }

    // A sample that is not a number plays as silence and is counted, then told once. The
    // output meter passes over a NaN but hears an infinity.
    void nonFiniteSamplesPlayAsSilence()
    {
        through("In0", "Out0");
        driver->fillInput(0, 0.25f);
        driver->input(0)[5] = std::numeric_limits<float>::quiet_NaN();
        driver->input(0)[6] = std::numeric_limits<float>::infinity();
        driver->runBlock(0);
        QCOMPARE(driver->output(0)[4], 0.25f);
        QCOMPARE(driver->output(0)[5], 0.0f);
        QCOMPARE(driver->output(0)[6], 0.0f);
        // The peak is infinite although sample 6 played as 0.0, so the meter hears the mix before
        // the bad samples are replaced.
        QCOMPARE(context->songInfo.outputPeaks[0], double(std::numeric_limits<float>::infinity()));
        context->reportEngineFaults();
        QCOMPARE(messageLog().takeAll(),
                 QStringList{"ERROR: 2 output samples were not a number or infinite; they were played as silence"});
        context->reportEngineFaults();
        QVERIFY(messageLog().takeAll().isEmpty());
        // Only the infinity is replaced, and sample 5 is still a NaN. A peak of 0.5 thus shows
        // three things: the NaN is passed over, the sign is dropped, and the infinite peak of the
        // last block is not carried on.
        driver->input(0)[6] = -0.5f;
        driver->runBlock(0);
        QCOMPARE(context->songInfo.outputPeaks[0], 0.5);
    }

    // The output gain moves toward the main volume only on samples near silence, 7 % of
    // the way each time, until it is within 0.002.
    void outputGainFollowsTheMainVolumeNearSilence()
    {
        through("In0", "Out0");
        Song& song = context->songInfo;
        song.mainVolume = 0.0;
        float* in = driver->input(0);
        for (int i = 0; i < frames; ++i)
            in[i] = i < 32 ? 1.0f : 0.001f;
        driver->runBlock(0);
        QCOMPARE(driver->output(0)[31], 1.0f); // loud: the gain has not moved
        double gain = 1.0;
        for (int i = 32; i < frames; ++i) {
            // The gain moves before it is applied, so sample 32 already plays at 0.93, sample 33
            // at 0.8649, and after the 32 quiet samples about 0.098 is left.
            gain += (0.0 - gain) * 0.07;
            QCOMPARE(driver->output(0)[i], float(0.001 * gain));
        }
        QCOMPARE(song.outputGains[0], gain);
        QCOMPARE(song.outputPeaks[0], 1.0);
        for (int block = 0; block < 20; ++block)
            driver->runBlock(0);
        // The gain passes 0.002 on the 86th quiet sample, at about 0.00195, and stops there.
        // Twenty blocks bring 640 more quiet samples, so a gain that kept moving would be far
        // below 0.0018.
        QVERIFY(song.outputGains[0] <= 0.002 && song.outputGains[0] > 0.0018); // it rests within the threshold
        const double rested = song.outputGains[0];
        driver->runBlock(0);
        QCOMPARE(song.outputGains[0], rested);
        QCOMPARE(song.outputPeaks[1], 0.0);
    }

    // The song moves on by the block while it runs; the count-in moves only its own counters.
    void theTransportAdvancesByBlocks_data()
    {
        QTest::addColumn<bool>("countIn");
        QTest::newRow("playing") << false;
        QTest::newRow("counting in") << true;
    }

    void theTransportAdvancesByBlocks()
    {
        QFETCH(bool, countIn);
        Song& song = context->songInfo;
        song.running = true;
        song.nbMetronomeTickBeforeStartPlaying = countIn ? 8 : 0;
        for (int i = 0; i < 3; ++i)
            driver->runBlock(0);
        // Three blocks are 192 samples. Each row expects that distance in one set of counters and
        // zeros in the other, so counting in cannot leak into the song's position.
        QCOMPARE(song.samplePosition, int64_t(countIn ? 0 : 3 * frames));
        QCOMPARE(song.tick, countIn ? 0.0 : 3 * song.beatsPerBlock);
        QCOMPARE(song.countInSamples, countIn ? 3 * frames : 0);
        QCOMPARE(song.countInTick, countIn ? 3 * frames * song.beatsPerSample : 0.0);
        QCOMPARE(song.afterStartSamples, countIn ? 0 : 3 * frames);
    }

    // A stop asked for while the song plays: the block still moves on, then stops the
    // song where it was asked to.
    void aStopRequestIsCarriedOutAtTheEndOfTheNextBlock()
    {
        Song& song = context->songInfo;
        song.running = song.recording = true;
        driver->runBlock(0);
        // The request only leaves a note for the engine, so the song is still running right after
        // it. The next block plays to its end, carries the request out and clears it, which keeps
        // a later block from stopping the song again.
        context->requestTransportStop(true, true, 2.0);
        QVERIFY(song.running);
        driver->runBlock(0);
        QVERIFY(!song.running && !song.recording && !song.paused);
        QVERIFY(song.pausedWhileRecording);
        QVERIFY(!song.stopRequested && !song.stopKind);
        QCOMPARE(song.tick, 2.0);
        QCOMPARE(song.startTick, 2.0);
        driver->runBlock(0);
        QCOMPARE(song.tick, 2.0);
    }

    void aPauseRequestLeavesTheSongPaused()
    {
        Song& song = context->songInfo;
        song.running = true;
        driver->runBlock(0);
        context->requestTransportStop(true, false, -1.0);
        driver->runBlock(0);
        QVERIFY(!song.running && song.paused);
        // The block that carries out the pause still moves the song on, so two blocks, or 128
        // samples, have been played. With -1.0 as the tick the song stays where it got to, unlike
        // after the stop to 2.0.
        QCOMPARE(song.samplePosition, int64_t(2 * frames));
    }

    // A panic from note 127 ends three notes on every channel per block: 43 blocks.
    void theMidiPanicTakesFortyThreeBlocks()
    {
        FxChain* chain = addChain(*context, Kind::standardChain, "", "", "Out0", "Out1", &context->catalogue);
        PluginFx* tone = chain->addPlugin("Test Tone", false, true);
        TestPlugins::ProbeRecord* probe = probeOf(*tone);
        context->songInfo.midiPanicCounter = 127;
        for (int block = 0; block < 43; ++block) {
            // Set back before each block so that the count and the event indexes cover that block
            // alone.
            probe->eventCount = 0;
            driver->runBlock(0);
            const int top = 127 - 3 * block;
            // Full blocks end three notes on 16 channels, or 48 events. In the last one top is 127
            // - 126 = 1, so only notes 1 and 0 remain and 32 events are expected.
            const int notes = std::min(3, top + 1);
            QCOMPARE(probe->eventCount, notes * 16);
            QCOMPARE(probe->events[0].type, uint16_t(VST3::Event::kNoteOffEvent));
            QCOMPARE(probe->events[0].noteOff.pitch, int16_t(top));
            QCOMPARE(probe->events[notes * 16 - 1].noteOff.pitch, int16_t(top - notes + 1));
            QCOMPARE(probe->events[notes * 16 - 1].noteOff.channel, int16_t(15));
        }
        // The counter drops by three each time even when fewer notes are left: 127 - 43 × 3 = -2.
        // Below zero the panic is over, so the next block sends nothing.
        QCOMPARE(context->songInfo.midiPanicCounter, -2);
        probe->eventCount = 0;
        driver->runBlock(0);
        QCOMPARE(probe->eventCount, 0);
        QCOMPARE(tone->audioClient->droppedEventCount(), 0u);
    }
};

CADENZIO_TEST_MAIN(TestEngineBlock)
#include "tst_engineblock.moc"
