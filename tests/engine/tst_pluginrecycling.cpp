/*
 * Checks what happens to a plug-in instance when it leaves its effect chain: parked for reuse,
 * deleted, or left alive without an owner. Removing a plug-in from the chain, or destroying the
 * chain, releases the instance. The window's recycle setting, the excluded names and whether the
 * instance may be deleted then decide where it goes. A later addPlugin can take a parked instance
 * out again and set it up anew. The pool, the live count and the excluded names are globals, so
 * each test starts from reset values and has to end with an empty pool.
 */
#include "engine/audioclient.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "engine/pluginrecycling.h"

#include "model/enginemode.h"
#include "pluginfixtures.h"
#include "testmain.h"

#include <memory>

class TestPluginRecycling : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init and cleanup around each test function and each data row, so no row sees
    // the chain of another.
    void init()
    {
        // The chain is built on the session's context and catalogue, so the session has to exist
        // first and go last.
        session = std::make_unique<PluginSession>();
        chain = std::make_unique<FxChain>(session->context(), &session->catalogue());
        livePluginCount = 0;
        noRecyclePluginNames.clear();
    }
    void cleanup()
    {
        // Destroying the chain releases the plug-ins still in it, which may park them. That has to
        // happen while the session, whose end empties the pool, is still there.
        chain.reset();
        session.reset();
        QVERIFY(pluginRecyclingPool.empty()); // the main window deletes what is parked at exit
    }

    // A name matches when it contains a listed one in the same letter case, so "My Moss Equalizer
    // 2" matches and "moss equalizer" does not.
    void blacklist_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("blacklisted");
        QTest::newRow("exact") << "Moss Equalizer" << true;
        QTest::newRow("contained") << "My Moss Equalizer 2" << true;
        QTest::newRow("other case") << "moss equalizer" << false;
        QTest::newRow("other") << "Test Gain" << false;
    }
    void blacklist()
    {
        QFETCH(QString, name);
        QFETCH(bool, blacklisted);
        QCOMPARE(isBlacklistedPlugin(name), blacklisted);
    }

    // Instances of listed names (contained, case-sensitive) and of listed factory vendors
    // are never deleted; instances without module always may be.
    void safeToDelete_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("ordinary") << "Test Gain" << true;
        QTest::newRow("name contains bx_") << "bx_Test" << false;
        // The name itself is harmless here; the module's factory vendor, "Cadenzio Tests after
        // PreSonus", decides.
        QTest::newRow("vendor contains PreSonus") << "Test Empty State" << false;
        QTest::newRow("without module") << "Nowhere" << true;
    }
    void safeToDelete()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        // Built directly and not through a chain, the instance is never released or parked, so the
        // test deletes it itself, even in the rows that expect false.
        auto* plugin = new PluginFx(session->context(), &session->catalogue(), name);
        QCOMPARE(plugin->isSafeToDelete(), safe);
        delete plugin;
    }

    void parksRemovedInstancesAndHandsThemOutAgain()
    {
        // The first flag allows a parked instance to be used. The pool is still empty, so this one
        // is new and not marked as recycled.
        PluginFx* gain = chain->addPlugin("Test Gain", true, true);
        QCOMPARE(livePluginCount, 1);
        QVERIFY(!gain->recycled);
        QVERIFY(chain->removePlugin(gain));
        QCOMPARE(pluginRecyclingPool, std::vector<PluginFx*>{gain});
        // Parked instances do not count as live: the count goes from 1 to 0 here and back to 1 on
        // reuse.
        QCOMPARE(livePluginCount, 0);
        QVERIFY(!gain->Active);

        // the driver changed meanwhile
        asioDriverState.blockSize = 512;
        asioDriverState.sampleRate = 44100.0;
        // Reuse must take over the driver's present values, or the plug-in would go on processing
        // with the block size and rate it was parked with.
        PluginFx* again = chain->addPlugin("Test Gain", true, true);
        QCOMPARE(again, gain);
        QVERIFY(again->recycled);
        QVERIFY(again->Active);
        QVERIFY(pluginRecyclingPool.empty());
        QCOMPARE(livePluginCount, 1);
        QCOMPARE(probeOf(*again)->lastSetup.maxSamplesPerBlock, 512);
        QCOMPARE(probeOf(*again)->lastSetup.sampleRate, 44100.0);
        QCOMPARE(again->chain, chain.get());
    }

    void firstParkedIsFirstTaken()
    {
        PluginFx* first = chain->addPlugin("Test Gain", true, true);
        PluginFx* second = chain->addPlugin("Test Gain", true, true);
        chain->removePlugin(first);
        chain->removePlugin(second);
        QCOMPARE(pluginRecyclingPool, (std::vector<PluginFx*>{first, second}));
        QCOMPARE(chain->addPlugin("Test Gain", true, true), first);
        // The second instance is still parked and so keeps its memory; a new one cannot have the
        // same address, which makes comparing pointers enough.
        QVERIFY(chain->addPlugin("Test Gain", false, true) != second); // recycling not allowed: a new one
        QCOMPARE(pluginRecyclingPool, std::vector<PluginFx*>{second});
    }

    void withoutRecyclingRemovedInstancesAreDeleted()
    {
        session->window->useRecycleBin = false;
        PluginFx* gain = chain->addPlugin("Test Gain", true, true);
        chain->addPlugin("Test Gain", true, true);
        QVERIFY(isBundleLoaded("CadenzioGain"));
        chain->removePlugin(gain);
        QVERIFY(pluginRecyclingPool.empty());
        QCOMPARE(livePluginCount, 1);
        // The first instance has left the list, so front() is the one that remains and the last to
        // hold the bundle.
        chain->removePlugin(chain->plugins.front());
        QCOMPARE(livePluginCount, 0);
        QVERIFY(!isBundleLoaded("CadenzioGain")); // both instances are gone
        QVERIFY(!chain->addPlugin("Test Gain", true, true)->recycled);
    }

    // An instance that must not be deleted is parked with recycling on, and left alive
    // without owner with it off.
    void keptAliveInstancesAreParkedOrLeft()
    {
        PluginFx* parked = chain->addPlugin("bx_Test", true, true);
        chain->removePlugin(parked);
        QCOMPARE(pluginRecyclingPool, std::vector<PluginFx*>{parked});

        session->window->useRecycleBin = false;
        PluginFx* left = chain->addPlugin("bx_Test", true, true);
        chain->removePlugin(left);
        // With recycling off the pool stays as it was: the earlier instance is neither dropped nor
        // joined by the new one.
        QCOMPARE(pluginRecyclingPool, std::vector<PluginFx*>{parked});
        QVERIFY(chain->plugins.empty());
        QCOMPARE(left->Name, QString("bx_Test")); // still there
        QVERIFY(!left->Active);
        QCOMPARE(keptAlivePlugins(), std::vector<PluginFx*>{left});
        // Deleting the instance also takes it off the kept-alive list, so the list holds no
        // dangling pointer.
        delete left; // the program would keep it until the end
        QVERIFY(keptAlivePlugins().empty());
    }

    void namesExcludedFromRecycling()
    {
        // An empty name is ignored both ways: here it adds no entry, and below it removes none.
        disablePluginRecycling("");
        QVERIFY(noRecyclePluginNames.isEmpty());
        disablePluginRecycling("Test Gain");
        QVERIFY(isPluginRecyclingDisabled("Test Gain"));
        PluginFx* gain = chain->addPlugin("Test Gain", true, true);
        // Recycling is on in the window, yet the excluded name gets the instance deleted. From
        // here on the pointer is dangling.
        chain->removePlugin(gain);
        QVERIFY(pluginRecyclingPool.empty());
        QVERIFY(!isBundleLoaded("CadenzioGain"));
        enablePluginRecycling("");
        QVERIFY(isPluginRecyclingDisabled("Test Gain"));
        enablePluginRecycling("Test Gain");
        chain->removePlugin(chain->addPlugin("Test Gain", true, true));
        QCOMPARE(pluginRecyclingPool.size(), size_t(1));
    }

    // Parked in the offline engine mode, an instance is primed with silence in real time.
    void primesParkedInstancesInOfflineMode()
    {
        setAudioEngineMode(AudioEngineMode::offline);
        PluginFx* tone = chain->addPlugin("Test Tone", true, true);
        tone->audioClient->setOffline(true);
        // Parking switches the client back from offline and runs 16 process calls on it.
        chain->removePlugin(tone);
        QVERIFY(!tone->audioClient->offline);
        QCOMPARE(probeOf(*tone)->processCalls, 16);
        setAudioEngineMode(AudioEngineMode::realTime);
        // This takes the same instance from the pool and parks it again, so the old pointer stays
        // valid. Its count staying at 16 shows that parking in real-time mode primes nothing.
        chain->removePlugin(chain->addPlugin("Test Tone", true, true));
        QCOMPARE(probeOf(*tone)->processCalls, 16);
    }

    void destroyingAParkedInstanceLeavesThePool()
    {
        PluginFx* gain = chain->addPlugin("Test Gain", true, true);
        chain->removePlugin(gain);
        pluginRecyclingPool.push_back(gain); // parked twice by mistake
        // The destructor has to remove every entry for the instance. Removing just the first would
        // leave a pointer to freed memory for a later addPlugin to hand out.
        delete gain;
        QVERIFY(pluginRecyclingPool.empty());
    }

    void chainReleasesItsPluginsWhenDestroyed()
    {
        PluginFx* gain = chain->addPlugin("Test Gain", true, true);
        chain->addPlugin("Nowhere", true, true); // a slot without module: deleted
        // The slot without a module counts as live too, so the chain's destructor has to bring the
        // count down by two.
        QCOMPARE(livePluginCount, 2);
        chain.reset();
        QCOMPARE(pluginRecyclingPool, std::vector<PluginFx*>{gain});
        QCOMPARE(livePluginCount, 0);
    }

    void countNeverDropsBelowZero()
    {
        auto* orphan = new PluginFx(session->context(), &session->catalogue(), "Nowhere");
        // The count is already 0 and must not become -1. Releasing also gives up the instance, so
        // the test does not delete it.
        releaseFromChain(orphan);
        QCOMPARE(livePluginCount, 0);
    }

    void chainKnowsInstrumentsAndItsLastActivePlugin()
    {
        PluginFx* gain = chain->addPlugin("Test Gain", true, true);
        QVERIFY(!chain->isInstrument);
        QCOMPARE(chain->lastActivePlugin, gain);
        PluginFx* tone = chain->addPlugin("Test Tone", true, true);
        QVERIFY(chain->isInstrument);
        QCOMPARE(chain->lastActivePlugin, tone);
        chain->addPlugin("Other Name", true, true); // active, but without audio client
        QCOMPARE(chain->lastActivePlugin, tone);
        tone->setActive(false);
        // Going back from the end, the search passes "Other Name", which has no audio client, and
        // the inactive tone, and stops at the gain.
        chain->updateLastActivePlugin();
        QCOMPARE(chain->lastActivePlugin, gain);

        PluginRecord* record = session->catalogue().findByName("Test Tone", 0);
        // The user's categories take precedence over the plug-in's own: "Drums" makes the tone no
        // instrument, while "my instrument" counts although the word is only part of the text. The
        // chain stores its flag, so it has to be updated after each edit of the record.
        record->userSubCategories = "Drums";
        chain->updateInstrumentFlag();
        QVERIFY(!chain->isInstrument);
        record->userSubCategories = "my instrument";
        chain->updateInstrumentFlag();
        QVERIFY(chain->isInstrument);
        chain->removePlugin(tone);
        QVERIFY(!chain->isInstrument);
        // The tone is parked and not deleted, so its pointer may still be passed; being in no
        // chain, it is refused, just as null is.
        QVERIFY(!chain->removePlugin(tone));
        QVERIFY(!chain->removePlugin(nullptr));
    }

private:
    // Declared before the chain so that, members being destroyed in reverse order, it outlives the
    // chain even without cleanup.
    std::unique_ptr<PluginSession> session;
    std::unique_ptr<FxChain> chain;
};

CADENZIO_TEST_MAIN(TestPluginRecycling)
#include "tst_pluginrecycling.moc"
