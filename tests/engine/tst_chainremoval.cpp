#include "engine/chaindeletion.h"
#include "engine/fxchain.h"
#include "engine/pluginadding.h"
#include "engine/pluginfx.h"
#include "model/enginelocks.h"

#include "briefhold.h"
#include "enginegraphfixture.h"
#include "testmain.h"

#include <memory>

namespace {

constexpr int32_t frames = 64;
// Blocks this long make each chain's buffers a quarter of a megabyte.
constexpr int32_t longFrames = 8192;

using Kind = FxChain::Kind;

} // namespace

// What other chains keep of a chain that is deleted.
class TestChainRemoval : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestContext> context;
    std::unique_ptr<TestDriver> driver;

    // Takes the chain out of its list, then deletes it, as its strip does.
    void deleteChain(std::vector<FxChain*>& list, FxChain* chain)
    {
        {
            const QMutexLocker locker(&engineMutex);
            std::erase(list, chain);
        }
        delete chain;
    }

    // The plug-in and the chain's four channels are made before the hold that puts them in.
    PluginFx* sidechainPlugin(FxChain* chain, FxChain* source)
    {
        PluginFx* plugin = makeChainPlugin(*chain, "Test Gain", false);
        FxChain::BlockBuffers buffers(driver->frames, 4);
        const QMutexLocker locker(&engineMutex);
        adoptChainPlugin(*chain, plugin, true);
        plugin->sidechainChains = {source};
        plugin->sidechainNames = {source->Name};
        chain->exchangeBlockBuffers(buffers);
        return plugin;
    }

private Q_SLOTS:
    void init()
    {
        context = std::make_unique<EngineTestContext>();
        driver = std::make_unique<TestDriver>(*context, 2, 2, frames);
    }

    void cleanup()
    {
        driver.reset();
        context.reset();
    }

    // Every plug-in of every chain list forgets a deleted sidechain source, by pointer
    // and by name (a driver restart would link it again from its name), and a chain left
    // without sources goes back to two channels.
    void aDeletedChainLeavesEverySidechain()
    {
        FxChain* source = addChain(*context, Kind::standardChain, "In0", "", "Out0", "", &context->catalogue);
        source->Name = "Source";
        FxChain* other = addChain(*context, Kind::standardChain, "In1", "", "Out1", "", &context->catalogue);
        other->Name = "Other";
        FxChain* songChain = addChain(*context, Kind::standardChain, "", "", "Out0", "", &context->catalogue);
        auto* persistentChain = new FxChain(context.get(), &context->catalogue);
        {
            const QMutexLocker locker(&engineMutex);
            context->persistentChains.push_back(persistentChain);
        }
        PluginFx* onSong = sidechainPlugin(songChain, source);
        PluginFx* onPersistent = sidechainPlugin(persistentChain, source);
        PluginFx* keeps = sidechainPlugin(songChain, other);
        deleteChain(context->songChains, source);
        for (const PluginFx* plugin : {onSong, onPersistent}) {
            QVERIFY(plugin->sidechainChains.empty());
            QVERIFY(plugin->sidechainNames.empty());
        }
        QCOMPARE(keeps->sidechainChains, std::vector<FxChain*>{other});
        QCOMPARE(songChain->processBuffers.numChannels, 4); // another plug-in still takes a sidechain
        QCOMPARE(persistentChain->processBuffers.numChannels, 2);
        deleteChain(context->songChains, other);
        QCOMPARE(songChain->processBuffers.numChannels, 2);
        driver->runBlock(); // the block runs over the chains as they are now
    }

    void aSourceFeedingManyChainsGoesInAShortHold_data()
    {
        QTest::addColumn<bool>("withItsList");
        QTest::newRow("deleted alone") << false;
        QTest::newRow("deleted with its list") << true;
    }

    // Sixty-four chains at long blocks lose their only sidechain source: each one's
    // buffers for two channels are made before the hold that lets go of the source, so
    // the hold stays short, and every chain ends with two channels of the block's length.
    void aSourceFeedingManyChainsGoesInAShortHold()
    {
        QFETCH(bool, withItsList);
        driver.reset();
        driver = std::make_unique<TestDriver>(*context, 0, 0, longFrames); // no ports: their buffers are not the point
        auto* source = new FxChain(context.get(), &context->catalogue);
        source->Name = "Source";
        std::vector<FxChain*> fed;
        for (int i = 0; i < 64; ++i)
            fed.push_back(new FxChain(context.get(), &context->catalogue));
        {
            const QMutexLocker locker(&engineMutex);
            (withItsList ? context->persistentChains : context->songChains).push_back(source);
            context->songChains.insert(context->songChains.end(), fed.begin(), fed.end());
        }
        for (FxChain* chain : fed)
            sidechainPlugin(chain, source);
        {
            const LockHoldProbe probe(engineMutex);
            if (withItsList)
                deleteChainsOf(*context, context->persistentChains);
            else
                deleteChain(context->songChains, source);
            QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        }
        for (const FxChain* chain : fed) {
            QVERIFY(chain->plugins.front()->sidechainChains.empty());
            QCOMPARE(chain->processBuffers.numChannels, 2);
            QCOMPARE(chain->processBuffers.numSamples, longFrames);
            QCOMPARE(chain->outputBuffers.numSamples, longFrames);
        }
        driver->runBlock();
    }
};

CADENZIO_TEST_MAIN(TestChainRemoval)
#include "tst_chainremoval.moc"
