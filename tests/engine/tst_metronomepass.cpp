// The metronome in the engine block: the record chain sounds while the song records, the
// play chain while it only plays, and the merged outputs reach the metronome's outputs at
// a gain that follows its volume by one step a block.
#include "engine/pluginfx.h"

#include "enginegraphfixture.h"
#include "testmain.h"

#include <cmath>
#include <memory>

namespace {

constexpr int32_t frames = 64;
constexpr float mergedGainStep = 0.02f;

} // namespace

class TestMetronomePass : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestContext> context;
    std::unique_ptr<TestDriver> driver;
    PluginFx* playClick = nullptr;
    PluginFx* recordClick = nullptr;

    // A metronome chain on outputs 2 and 3 with a plug-in whose processing is counted.
    PluginFx* addMetronome(const char* name)
    {
        auto* chain = new FxChain(context.get(), &context->catalogue);
        chain->Name = name;
        chain->chainType = FxChain::Kind::metronomeChain;
        chain->Output0 = "Out2";
        chain->Output1 = "Out3";
        chain->numOutputs = 2;
        PluginFx* plugin = chain->addPlugin("Test Gain", false, true);
        chain->setActive(true, true);
        QMutexLocker locker(&engineMutex);
        context->metronomeChains.push_back(chain);
        return plugin;
    }

    int processed(const PluginFx* plugin) const { return probeOf(*plugin)->processCalls; }

private Q_SLOTS:
    void init()
    {
        context = std::make_unique<EngineTestContext>();
        driver = std::make_unique<TestDriver>(*context, 2, 4, frames);
        context->songInfo.setTempo(120.0);
        context->asioDeviceManager.addPort(new AudioPortMapping("Test", 0, "Merged", AudioPortMapping::output), true);
        addChain(*context, FxChain::Kind::standardChain, "In0", "In1", "Merged", "");
        playClick = addMetronome(FxChain::metronomePlayName);
        recordClick = addMetronome(FxChain::metronomeRecordName);
        QMutexLocker locker(&engineMutex);
        context->rebindAudioPorts(false);
        Song& song = context->songInfo;
        song.running = true;
        song.recordMetronomeAlwaysOn = song.playMetronomeAlwaysOn = true;
    }

    void cleanup()
    {
        driver.reset();
        context.reset();
    }

    // Recording, the record chain's clicks sound and the play chain rests; playing, the
    // other way round.
    void theRecordChainSoundsWhileRecording_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::newRow("recording") << true;
        QTest::newRow("playing") << false;
    }
    void theRecordChainSoundsWhileRecording()
    {
        QFETCH(bool, recording);
        context->songInfo.recording = recording;
        const int playBefore = processed(playClick);
        const int recordBefore = processed(recordClick);
        for (int block = 0; block < 4; ++block)
            driver->runBlock();
        QCOMPARE(processed(recordClick) - recordBefore, recording ? 4 : 0);
        QCOMPARE(processed(playClick) - playBefore, recording ? 0 : 4);
    }

    // The merged port plays on both metronome outputs at the merged gain, which moves
    // towards the merged volume by one step a block and settles on it.
    void theMergedGainRampsToItsVolume()
    {
        {
            QMutexLocker locker(&engineMutex);
            context->songInfo.metronomeMergedOutput = {driver->port("Merged", AudioPortMapping::output)};
            context->songInfo.metronomeMergedGain = 1.0f;
            context->songInfo.metronomeMergedAudioVolume = 0.5f;
        }
        driver->fillInput(0, 0.5f);
        float expected = 1.0f;
        for (int block = 0; block < 30; ++block) {
            driver->runBlock();
            expected = std::max(0.5f, expected - mergedGainStep);
            const float merged = driver->output(0)[frames - 1];
            QVERIFY(merged > 0.0f);
            QVERIFY2(std::fabs(driver->output(2)[frames - 1] - merged * expected) < 1e-5f,
                     qPrintable(QStringLiteral("block %1: %2 for %3").arg(block).arg(driver->output(2)[frames - 1]).arg(merged * expected)));
            QCOMPARE(driver->output(3)[frames - 1], driver->output(2)[frames - 1]);
        }
        QCOMPARE(context->songInfo.metronomeMergedGain, 0.5f);
    }
};

CADENZIO_TEST_MAIN(TestMetronomePass)
#include "tst_metronomepass.moc"
