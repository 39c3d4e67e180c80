#include "engine/asiodevicemanager.h"
#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/engineblock.h"
#include "engine/enginetestwindow.h"
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"

#include "allocationcounter.h"
#include "testmain.h"

#include <array>
#include <atomic>
#include <memory>
#include <thread>

namespace {

constexpr int32_t frames = 64;
constexpr int32_t inputs = 2;
constexpr int32_t outputs = 2;

// The driver's side of the double buffer, as a driver would hand it over.
struct DriverBuffers {
    std::array<std::array<std::array<float, frames>, 2>, inputs + outputs> halves{};

    float* input(int channel, int half) { return halves[size_t(channel)][size_t(half)].data(); }
    float* output(int channel, int half) { return halves[size_t(inputs + channel)][size_t(half)].data(); }
};

std::atomic<int> stagesRun{0};

// Sends input 1, doubled, to output 0 (so loud samples clip) and input 0 to output 1.
void crossAndDouble(int32_t blockSize)
{
    for (int32_t i = 0; i < blockSize; ++i) {
        driverOutputBuffers[0][i] = 2.0f * driverInputBuffers[1][i];
        driverOutputBuffers[1][i] = driverInputBuffers[0][i];
    }
    ++stagesRun;
}

} // namespace

class TestEngineBlock : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestWindow> fixture;
    WindowTarno2* window = nullptr;
    DriverBuffers driver;
    FxChain* chain = nullptr;

    ASIOTime* runBlock(int index)
    {
        ASIOTime time{};
        return bufferSwitchTimeInfo(&time, index, ASIOTrue);
    }

    void fill(float* buffer, float value) { std::fill(buffer, buffer + frames, value); }

    void listenOn(int side, int channel)
    {
        auto* port =
            new AudioPortMapping("Test", channel, QStringLiteral("In%1").arg(channel), AudioPortMapping::input);
        window->asioDeviceManager.addPort(port, true);
        chain->inputPort[side] = port;
    }

private Q_SLOTS:
    void initTestCase() { withoutJackServer(); }

    // A driver state by hand: two inputs and two outputs of 32-bit float, 64 frames.
    void init()
    {
        fixture = std::make_unique<EngineTestWindow>();
        window = fixture->window.get();
        AsioDriverState& state = asioDriverState;
        state.blockSize = frames;
        state.sampleRate = 48000.0;
        state.inputChannels = state.inputBufferCount = inputs;
        state.outputChannels = state.outputBufferCount = outputs;
        driver = DriverBuffers{};
        for (int i = 0; i < inputs + outputs; ++i) {
            const bool isInput = i < inputs;
            const int channel = isInput ? i : i - inputs;
            state.bufferInfos[i] = {
                isInput, channel, {driver.halves[size_t(i)][0].data(), driver.halves[size_t(i)][1].data()}};
            state.channelInfos[i] = {channel, isInput, ASIOTrue, 0, ASIOSTFloat32LSB, {}};
        }
        window->asioDeviceManager.currentDriverName = "Test";
        window->asioDeviceManager.allocateEngineBuffers(frames);
        for (float* buffer : driverInputBuffers)
            fill(buffer, 0.0f); // unused inputs keep what they hold: start from silence
        window->updateAllChainsAudioSetup(false);
        chain = new FxChain;
        window->songChains.push_back(chain);
        stagesRun = 0;
        setEngineStages(crossAndDouble);
    }

    void cleanup() { fixture.reset(); }

    void aBlockConvertsTheUsedInputsAndClipsTheOutputs()
    {
        listenOn(0, 1);
        fill(driver.input(0, 1), 0.25f); // no chain listens to input 0
        fill(driver.input(1, 1), 0.75f);
        fill(driver.input(1, 0), -0.5f); // the other half is not this block's
        fill(driver.output(0, 1), 0.3f);
        fill(driver.output(1, 1), 0.3f);
        driverInputBuffers[0][0] = 0.125f;
        QVERIFY(!runBlock(1));
        QCOMPARE(stagesRun.load(), 1);
        QCOMPARE(driverInputBuffers[1][frames - 1], 0.75f);
        QCOMPARE(driverInputBuffers[0][0], 0.125f); // left as it was
        QCOMPARE(driver.output(0, 1)[0], 1.0f);     // 1.5 clipped
        QCOMPARE(driver.output(1, 1)[0], 0.125f);
        QCOMPARE(driver.output(1, 1)[1], 0.0f);
        QCOMPARE(driver.output(0, 0)[0], 0.0f);
    }

    void negativeSamplesClipAtFullScale()
    {
        listenOn(1, 1);
        fill(driver.input(1, 0), -0.9f);
        runBlock(0);
        QCOMPARE(driver.output(0, 0)[7], -1.0f);
    }

    // A chain may name any channel; the block converts only those the driver has buffers for.
    void channelsWithoutDriverBuffersAreNeverIndexed_data()
    {
        QTest::addColumn<int>("channel");
        QTest::newRow("past the driver") << 2;
        QTest::newRow("past the engine") << 40;
        QTest::newRow("unmapped") << -1;
        QTest::newRow("negative") << -9;
    }

    void channelsWithoutDriverBuffersAreNeverIndexed()
    {
        QFETCH(int, channel);
        listenOn(0, channel);
        fill(driver.input(1, 0), 0.5f);
        QVERIFY(!runBlock(0));
        QCOMPARE(stagesRun.load(), 1);
        QCOMPARE(driver.output(0, 0)[0], 0.0f);
    }

    void blocksOfAnotherSizeAreLeftAlone()
    {
        window->chainsBlockSize = 128;
        fill(driver.output(0, 0), 0.3f);
        runBlock(0);
        QCOMPARE(stagesRun.load(), 0);
        QCOMPARE(driver.output(0, 0)[0], 0.3f);
    }

    void aPausedEngineOnlySilencesTheOutputs_data()
    {
        QTest::addColumn<bool>("restarting");
        QTest::addColumn<bool>("processing");
        QTest::newRow("driver restarting") << true << true;
        QTest::newRow("song processing off") << false << false;
    }

    void aPausedEngineOnlySilencesTheOutputs()
    {
        QFETCH(bool, restarting);
        QFETCH(bool, processing);
        window->driverRestarting = restarting;
        window->songProcessingEnabled = processing;
        fill(driver.output(1, 0), 0.3f);
        runBlock(0);
        QCOMPARE(stagesRun.load(), 0);
        QCOMPARE(driver.output(1, 0)[frames - 1], 0.0f);
    }

    void anOutputInAnotherFormatEndsTheBlockUntouched()
    {
        asioDriverState.channelInfos[inputs + 1].type = ASIOSTInt16LSB;
        fill(driver.output(0, 0), 0.3f);
        runBlock(0);
        QCOMPARE(stagesRun.load(), 0);
        QCOMPARE(driver.output(0, 0)[0], 0.3f);
    }

    // Another thread holds engineMutex: the block plays silence at once and counts it.
    void aBusyEngineLockGivesASilentBlock()
    {
        fill(driver.output(0, 0), 0.3f);
        std::atomic<bool> held{false};
        std::atomic<bool> release{false};
        std::thread holder([&] {
            QMutexLocker locker(&engineMutex);
            held = true;
            while (!release)
                std::this_thread::yield();
        });
        while (!held)
            std::this_thread::yield();
        runBlock(0);
        release = true;
        holder.join();
        QCOMPARE(stagesRun.load(), 0);
        QCOMPARE(window->asioDeviceManager.engineLockMisses.load(), 1);
        QCOMPARE(driver.output(0, 0)[0], 0.0f);
        runBlock(0);
        QCOMPARE(stagesRun.load(), 1);
    }

    void portBuffersStartEveryBlockSilent()
    {
        auto* port = new AudioPortMapping("Test", 0, "Out", AudioPortMapping::output);
        window->asioDeviceManager.addPort(port, true);
        QVERIFY(port->buffer);
        fill(port->buffer, 0.5f);
        port->cleared = false;
        runBlock(0);
        QCOMPARE(port->buffer[frames - 1], 0.0f);
        QVERIFY(port->cleared);
    }

    void theTimeInfoIsKeptWithItsValuesJoined()
    {
        ASIOTime time{};
        time.timeInfo.flags = kSamplePositionValid;
        time.timeInfo.samplePosition = {1, 5};
        time.timeInfo.systemTime = {0, 77};
        time.timeCode.flags = kTcValid;
        time.timeCode.timeCodeSamples = {0, 9};
        bufferSwitchTimeInfo(&time, 0, ASIOTrue);
        QCOMPARE(asioDriverState.samplePosition, 4294967301.0);
        QCOMPARE(asioDriverState.systemTimeNs, 0.0); // not marked valid
        QCOMPARE(asioDriverState.timeCodeSamples, 9.0);
        QCOMPARE(asioDriverState.timeInfo.timeInfo.systemTime.lo, uint32_t(77));
    }

    void blocksAllocateNothing()
    {
        listenOn(0, 0);
        listenOn(1, 1);
        runBlock(0);
        countAllocations = true;
        int* volatile probe = new int(1); // the count works (volatile: an optimizer may not drop it)
        delete probe;
        QCOMPARE(allocations.exchange(0), 1L);
        for (int i = 0; i < 1000; ++i)
            runBlock(i & 1);
        countAllocations = false;
        QCOMPARE(allocations.load(), 0L);
        QCOMPARE(stagesRun.load(), 1001);
    }
};

CADENZIO_TEST_MAIN(TestEngineBlock)
#include "tst_engineblock.moc"
