#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/capturesourceselection.h"
#include "engine/loopcapture.h"
#include "model/modelfixture.h"

#include "testmain.h"

namespace {

constexpr int block = 256;

// Driver outputs 0 to 3 of one block, those of a driver with four outputs: output c
// holds c + 1 in every sample.
struct DriverOutputs {
    DriverOutputs()
    {
        for (size_t c = 0; c < buffers.size(); ++c) {
            buffers[c].assign(block, float(c + 1));
            driverOutputBuffers[c] = buffers[c].data();
        }
        asioDriverState.outputBufferCount = int32_t(buffers.size());
    }
    ~DriverOutputs()
    {
        std::fill(std::begin(driverOutputBuffers), std::end(driverOutputBuffers), nullptr);
        asioDriverState.outputBufferCount = 0;
    }
    std::array<std::vector<float>, 4> buffers;
};

// A capture tape of frames samples, silent.
std::unique_ptr<Loop> tape(Song* song, int32_t frames)
{
    auto loop = std::make_unique<Loop>(song, nullptr);
    loop->loopType = Loop::recordLoop;
    allocateStereoBuffer(loop->bufs, frames);
    loop->totalBufferSize = frames;
    loop->resizePeakCaches();
    return loop;
}

CaptureSourceSelection outputsOneAndTwo()
{
    CaptureSourceSelection sources;
    sources.leftOutputs = {0};
    sources.rightOutputs = {1, 2};
    return sources;
}

} // namespace

class TestLoopCapture : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every test plays the engine block, which holds engineMutex while it captures and plays.
    void init() { engineMutex.lock(); }
    void cleanup() { engineMutex.unlock(); }

    void mixesDriverOutputsWithAFade()
    {
        ModelFixture fixture;
        DriverOutputs outputs;
        auto loop = tape(&fixture.song, 1000);
        loop->peakCaches[0].assign(loop->peakCaches[0].size(), 0.5f);
        loop->readPosition = 100;
        QCOMPARE(mixInputsIntoBuffer(fixture.context, loop.get(), outputsOneAndTwo(), 0, 200, true, false), 200);
        QCOMPARE(loop->bufs.channels[0][100], 1.0f / 200.0f);
        QCOMPARE(loop->bufs.channels[1][299], 5.0f);
        QCOMPARE(loop->bufs.channels[0][300], 0.0f);
        QCOMPARE(loop->peakCaches[0][1], -1.0f);
        QCOMPARE(loop->peakCaches[0][5], 0.5f);
        loop->readPosition = 900;
        QCOMPARE(mixInputsIntoBuffer(fixture.context, loop.get(), outputsOneAndTwo(), 0, 200, true, true), 100);
        QCOMPARE(loop->bufs.channels[1][900], 5.0f);
        QCOMPARE(loop->bufs.channels[1][999], 5.0f * 0.01f);
    }

    void recordBlockWrapsToTheStart()
    {
        ModelFixture fixture;
        DriverOutputs outputs;
        auto loop = tape(&fixture.song, 1000);
        loop->readPosition = 990;
        QCOMPARE(recordBlock(fixture.context, loop.get(), outputsOneAndTwo(), false, false, true), block);
        QCOMPARE(loop->readPosition, 246);
        QCOMPARE(loop->bufs.channels[0][999], 1.0f);
        QCOMPARE(loop->bufs.channels[0][245], 1.0f);
        QCOMPARE(loop->bufs.channels[0][246], 0.0f);
        loop->readPosition = 990;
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
        chain->outputPort[0] = &left;
        CaptureSourceSelection sources;
        sources.sourceKind = CaptureSourceSelection::chainsByName;
        sources.chainNames = {"Keys", "Missing"};
        auto loop = tape(&fixture.song, 1000);
        QCOMPARE(mixInputsIntoBuffer(fixture.context, loop.get(), sources, 0, 100, false, false), 100);
        QCOMPARE(loop->bufs.channels[0][50], 0.25f);
        QCOMPARE(loop->bufs.channels[1][50], 0.0f);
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
        CaptureSourceSelection sources;
        sources.sourceKind = CaptureSourceSelection::outputPorts;
        sources.rightPorts = {"Monitor", "Nowhere"};
        auto loop = tape(&fixture.song, 1000);
        QCOMPARE(mixInputsIntoBuffer(fixture.context, loop.get(), sources, 0, 100, false, false), 100);
        QCOMPARE(loop->bufs.channels[1][99], 0.5f);
        QCOMPARE(loop->bufs.channels[0][99], 0.0f);
    }

    void playsIntoTheTargetsWithFades()
    {
        ModelFixture fixture;
        DriverOutputs outputs;
        auto loop = tape(&fixture.song, 1000);
        std::fill_n(loop->bufs.channels[0], 1000, 1.0f);
        std::fill_n(loop->bufs.channels[1], 1000, 2.0f);
        QCOMPARE(playBlockToOutputs(loop.get(), {2, 3}, 1000, true, false, false, false), block);
        QCOMPARE(outputs.buffers[2][0], 3.0f + 1.0f / 256.0f);
        QCOMPARE(outputs.buffers[3][255], 4.0f + 2.0f);
        QCOMPARE(outputs.buffers[0][10], 1.0f);
        QCOMPARE(loop->readPosition, block);
    }

    void playbackStopsAtTheLimitOrCycles()
    {
        ModelFixture fixture;
        DriverOutputs outputs;
        auto loop = tape(&fixture.song, 1000);
        std::fill_n(loop->bufs.channels[0], 1000, 1.0f);
        loop->readPosition = 400;
        QCOMPARE(playBlockToOutputs(loop.get(), {0}, 500, false, true, false, false), 100);
        QCOMPARE(outputs.buffers[0][0], 2.0f);
        QCOMPARE(outputs.buffers[0][99], 1.0f + 0.01f);
        QCOMPARE(outputs.buffers[0][100], 1.0f);
        loop->readPosition = 900;
        QCOMPARE(playBlockToOutputs(loop.get(), {0}, 500, false, false, true, false), block);
        QCOMPARE(loop->readPosition, 156);
        QCOMPARE(outputs.buffers[0][255], 2.0f);
    }

    // Chosen channels the driver lacks (an unbound port's -1, a channel beyond the driver's
    // four outputs though within the engine's buffers) are neither recorded nor played.
    void channelsTheDriverLacksAreLeftAlone()
    {
        ModelFixture fixture;
        DriverOutputs outputs;
        std::vector<float> beyond(block, 9.0f);
        driverOutputBuffers[5] = beyond.data();
        CaptureSourceSelection sources;
        sources.leftOutputs = {-1, 5, 0};
        sources.rightOutputs = {4, 5};
        auto loop = tape(&fixture.song, 1000);
        QCOMPARE(mixInputsIntoBuffer(fixture.context, loop.get(), sources, 0, 100, false, false), 100);
        QCOMPARE(loop->bufs.channels[0][50], 1.0f);
        QCOMPARE(loop->bufs.channels[1][50], 0.0f);
        loop->readPosition = 0;
        std::fill_n(loop->bufs.channels[1], 1000, 2.0f);
        QCOMPARE(playBlockToOutputs(loop.get(), {-1, 5, 1}, 1000, false, false, false, false), block);
        QCOMPARE(beyond[0], 9.0f);
        QCOMPARE(beyond[255], 9.0f);
        QCOMPARE(outputs.buffers[1][255], 2.0f + 2.0f);
    }
};

CADENZIO_TEST_MAIN(TestLoopCapture)
#include "tst_loopcapture.moc"
