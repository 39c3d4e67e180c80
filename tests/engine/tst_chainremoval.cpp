#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "model/enginelocks.h"

#include "enginegraphfixture.h"
#include "testmain.h"

#include <memory>

namespace {

constexpr int32_t frames = 64;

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

    PluginFx* sidechainPlugin(FxChain* chain, FxChain* source)
    {
        const QMutexLocker locker(&engineMutex);
        PluginFx* plugin = chain->addPlugin("Test Gain", false, true);
        plugin->sidechainChains = {source};
        plugin->sidechainNames = {source->Name};
        chain->allocateBuffers(frames, 4);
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
};

CADENZIO_TEST_MAIN(TestChainRemoval)
#include "tst_chainremoval.moc"
