/*
 * Checks the functions that record a block of audio into a loop and play a loop back into the
 * driver outputs. Constant levels make each expected sample readable as a sum: the comparisons
 * rest on output n holding n + 1, so outputs 1 and 2 mixed give 5. Recording writes from the
 * loop's readPosition on, playback adds to what the outputs already hold, and the tests set that
 * position by hand where a case needs it. The return value is the number of frames handled, which
 * is smaller than asked for where the loop or the take ends without going round.
 */
#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/loopcapture.h"
#include "engine/outputsourceselection.h"
#include "model/modelfixture.h"

#include "recorderfeedfixture.h"

#include "testmain.h"

namespace {

constexpr int block = driverOutputFrames;

// The left channel takes output 0 alone, level 1; the right one sums outputs 1 and 2, 2 + 3 = 5.
OutputSourceSelection outputsOneAndTwo()
{
    OutputSourceSelection sources;
    sources.physicalLeft = {0};
    sources.physicalRight = {1, 2};
    return sources;
}

// Playback into the driver outputs listed, in that order.
OutputSourceSelection playedInto(std::vector<int> channels)
{
    OutputSourceSelection targets;
    targets.resolvedChannels = std::move(channels);
    return targets;
}

} // namespace

class TestLoopCapture : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every test plays the engine block, which holds engineMutex while it captures and plays.
    void init() { engineMutex.lock(); }
    // Qt Test runs this after a failed check too, so each lock taken in init is paired with one
    // unlock.
    void cleanup() { engineMutex.unlock(); }

    void mixesDriverOutputsWithAFade()
    {
        ModelFixture fixture;
        DriverOutputs outputs;
        auto loop = captureTape(&fixture.song, 1000);
        // A known fill shows which peak entries the recording resets to -1 and which it leaves
        // alone.
        loop->peakCaches[0].assign(loop->peakCaches[0].size(), 0.5f);
        loop->readPosition = 100;
        QCOMPARE(mixInputsIntoBuffer(fixture.context, loop.get(), outputsOneAndTwo(), 0, 200, true, false), 200);
        // The ramp spans the 200 frames asked for, not the driver's block: frame i gets the gain
        // (i + 1) / 200, so the first holds 1/200 and the last, frame 299, the full level.
        QCOMPARE(loop->bufs.channels[0][100], 1.0f / 200.0f);
        QCOMPARE(loop->bufs.channels[1][299], 5.0f);
        QCOMPARE(loop->bufs.channels[0][300], 0.0f);
        QCOMPARE(loop->peakCaches[0][1], -1.0f);
        QCOMPARE(loop->peakCaches[0][5], 0.5f);
        loop->readPosition = 900;
        // From 900 only 100 frames fit, and this function does not go round. The last flag turns
        // the ramp downwards: the first frame keeps the full 5, the last gets 1/100 of it.
        QCOMPARE(mixInputsIntoBuffer(fixture.context, loop.get(), outputsOneAndTwo(), 0, 200, true, true), 100);
        QCOMPARE(loop->bufs.channels[1][900], 5.0f);
        QCOMPARE(loop->bufs.channels[1][999], 5.0f * 0.01f);
    }

    void recordBlockWrapsToTheStart()
    {
        ModelFixture fixture;
        DriverOutputs outputs;
        auto loop = captureTape(&fixture.song, 1000);
        loop->readPosition = 990;
        // Ten frames fill the buffer up to its end and the other 246 go to its start, so the head
        // lands on 990 + 256 - 1000 = 246, the first frame left untouched.
        QCOMPARE(recordBlock(fixture.context, loop.get(), outputsOneAndTwo(), false, false, true), block);
        QCOMPARE(loop->readPosition, 246);
        QCOMPARE(loop->bufs.channels[0][999], 1.0f);
        QCOMPARE(loop->bufs.channels[0][245], 1.0f);
        QCOMPARE(loop->bufs.channels[0][246], 0.0f);
        loop->readPosition = 990;
        // Without wrapping only the ten frames that fit are taken, and the head rests at 1000, one
        // past the last frame.
        QCOMPARE(recordBlock(fixture.context, loop.get(), outputsOneAndTwo(), false, false, false), 10);
        QCOMPARE(loop->readPosition, 1000);
    }

    void capturesTheOutputsOfNamedChains()
    {
        ModelFixture fixture;
        FxChain* chain = fixture.addChain("Keys");
        allocateStereoBuffer(chain->outputBuffers, block);
        std::fill_n(chain->outputBuffers.channels[0], block, 0.25f);
        std::fill_n(chain->outputBuffers.channels[1], block, 0.75f);
        AudioPortMapping left("Null", 0, "Output0", AudioPortMapping::output);
        // Only the left port is assigned. The chain's right buffer holds 0.75, yet the loop's
        // right channel must stay silent.
        chain->outputPort[0] = &left;
        OutputSourceSelection sources;
        sources.mode = OutputSourceSelection::trackOutputs;
        // "Missing" names no chain and must add nothing to the mix.
        sources.trackNames = {"Keys", "Missing"};
        auto loop = captureTape(&fixture.song, 1000);
        QCOMPARE(mixInputsIntoBuffer(fixture.context, loop.get(), sources, 0, 100, false, false), 100);
        QCOMPARE(loop->bufs.channels[0][50], 0.25f);
        QCOMPARE(loop->bufs.channels[1][50], 0.0f);
        // Locals are destroyed in reverse order, left before fixture, so the chain must not keep
        // the address of left.
        chain->outputPort[0] = nullptr;
    }

    void capturesNamedOutputPorts()
    {
        ModelFixture fixture;
        auto* port = new AudioPortMapping(fixture.context.asioDeviceManager.currentDriverName, 3, "Monitor",
                                          AudioPortMapping::output);
        port->allocateBuffer(block);
        std::fill_n(port->buffer, block, 0.5f);
        fixture.context.asioDeviceManager.ioMappedNamePtrList.push_back(port);
        OutputSourceSelection sources;
        sources.mode = OutputSourceSelection::mappedOutputs;
        // With no left source the left channel has to record silence, while "Nowhere" on the right
        // matches no port and leaves Monitor's 0.5 unchanged.
        sources.mappedLeft.clear();
        sources.mappedRight = {"Monitor", "Nowhere"};
        auto loop = captureTape(&fixture.song, 1000);
        QCOMPARE(mixInputsIntoBuffer(fixture.context, loop.get(), sources, 0, 100, false, false), 100);
        QCOMPARE(loop->bufs.channels[1][99], 0.5f);
        QCOMPARE(loop->bufs.channels[0][99], 0.0f);
    }

    // The loop's left channel goes to the first, third ... listed output, its right one to
    // the second, fourth ..., whatever the channels' numbers.
    void playsIntoTheTargetsWithFades()
    {
        ModelFixture fixture;
        DriverOutputs outputs;
        auto loop = captureTape(&fixture.song, 1000);
        std::fill_n(loop->bufs.channels[0], 1000, 1.0f);
        std::fill_n(loop->bufs.channels[1], 1000, 2.0f);
        // Output 3 held 4 and gets the left channel's 1, output 2 held 3 and gets the right one's
        // 2; the rising gain starts at 1/256 and is full at sample 255. Output 0 is not listed and
        // keeps its 1.
        QCOMPARE(playBlockToOutputs(loop.get(), playedInto({3, 2}), 1000, true, false, false, false), block);
        QCOMPARE(outputs.buffers[3][0], 4.0f + 1.0f / 256.0f);
        QCOMPARE(outputs.buffers[3][255], 4.0f + 1.0f);
        QCOMPARE(outputs.buffers[2][255], 3.0f + 2.0f);
        QCOMPARE(outputs.buffers[0][10], 1.0f);
        QCOMPARE(loop->readPosition, block);
    }

    // Unwrapped, the take ends at its recorded length: without cycling the head stays
    // there, with cycling the rest of the block comes from frame 0; wrapped, the take is
    // the whole buffer.
    void playbackEndsAtTheTakesEnd_data()
    {
        QTest::addColumn<int32_t>("head");
        QTest::addColumn<bool>("wrapped");
        QTest::addColumn<bool>("cycling");
        QTest::addColumn<int32_t>("played");
        QTest::addColumn<int32_t>("headAfter");
        QTest::addColumn<float>("lastSample"); // output 0's sample 255: 1 + what was played there
        // The take's length is 500 in a buffer of 1000. From 400 only 100 frames remain, so sample
        // 255 of the output is never reached and keeps its 1.
        QTest::newRow("stops at the length") << 400 << false << false << 100 << 500 << 1.0f;
        // 100 frames up to the length, then 156 from frame 0, which is where the head stops.
        QTest::newRow("cycles at the length") << 400 << false << true << block << 156 << 2.0f;
        QTest::newRow("wrapped take plays past the length") << 400 << true << false << block << 656 << 2.0f;
        // 900 + 256 - 1000 = 156: the wrapped take goes round at the buffer's size and not at 500,
        // even with cycling off.
        QTest::newRow("wrapped take rounds the buffer's end") << 900 << true << false << block << 156 << 2.0f;
        // 744 + 256 is exactly 1000; the head must already be back at 0 after this block and not
        // rest at the end.
        QTest::newRow("an end on the block's edge rounds at once") << 744 << true << false << block << 0 << 2.0f;
    }

    void playbackEndsAtTheTakesEnd()
    {
        QFETCH(int32_t, head);
        QFETCH(bool, wrapped);
        QFETCH(bool, cycling);
        QFETCH(int32_t, played);
        QFETCH(int32_t, headAfter);
        QFETCH(float, lastSample);
        ModelFixture fixture;
        DriverOutputs outputs;
        auto loop = captureTape(&fixture.song, 1000);
        std::fill_n(loop->bufs.channels[0], 1000, 1.0f);
        loop->readPosition = head;
        QCOMPARE(playBlockToOutputs(loop.get(), playedInto({0}), 500, false, false, wrapped, cycling), played);
        QCOMPARE(loop->readPosition, headAfter);
        QCOMPARE(outputs.buffers[0][255], lastSample);
    }

    void aFadeOutFallsOverThePlayedFrames()
    {
        ModelFixture fixture;
        DriverOutputs outputs;
        auto loop = captureTape(&fixture.song, 1000);
        std::fill_n(loop->bufs.channels[0], 1000, 1.0f);
        loop->readPosition = 400;
        // The ramp covers the 100 frames left in the take and not the whole block: its gain falls
        // from 1 at sample 0 to 1/100 at sample 99, and sample 100 is no longer touched.
        QCOMPARE(playBlockToOutputs(loop.get(), playedInto({0}), 500, false, true, false, false), 100);
        QCOMPARE(outputs.buffers[0][0], 2.0f);
        QCOMPARE(outputs.buffers[0][99], 1.0f + 0.01f);
        QCOMPARE(outputs.buffers[0][100], 1.0f);
    }

    // Chosen channels the driver lacks (an unbound port's -1, a channel beyond the driver's
    // four outputs though within the engine's buffers) are neither recorded nor played.
    void channelsTheDriverLacksAreLeftAlone()
    {
        ModelFixture fixture;
        DriverOutputs outputs;
        std::vector<float> beyond(block, 9.0f);
        driverOutputBuffers[5] = beyond.data();
        OutputSourceSelection sources;
        // Only output 0 counts, giving 1; had channel 5 been mixed in, its 9 would show. Both
        // right sources are lacking, so that side records silence.
        sources.physicalLeft = {-1, 5, 0};
        sources.physicalRight = {4, 5};
        auto loop = captureTape(&fixture.song, 1000);
        QCOMPARE(mixInputsIntoBuffer(fixture.context, loop.get(), sources, 0, 100, false, false), 100);
        QCOMPARE(loop->bufs.channels[0][50], 1.0f);
        QCOMPARE(loop->bufs.channels[1][50], 0.0f);
        loop->readPosition = 0;
        std::fill_n(loop->bufs.channels[1], 1000, 2.0f);
        // Output 1 is fourth in the list and so gets the right channel, 2 + 2; the buffer behind
        // channel 5 must keep its 9 throughout.
        QCOMPARE(playBlockToOutputs(loop.get(), playedInto({-1, 5, 2, 1}), 1000, false, false, false, false), block);
        QCOMPARE(beyond[0], 9.0f);
        QCOMPARE(beyond[255], 9.0f);
        QCOMPARE(outputs.buffers[1][255], 2.0f + 2.0f);
    }
};

CADENZIO_TEST_MAIN(TestLoopCapture)
#include "tst_loopcapture.moc"
