/*
 * Sends sound from a JACK peer through a song chain with one plug-in and back, then reads the
 * strip's meter. The strip builds its own chain, which is routed under the engine lock before the
 * plug-in is added and the peer is connected.
 */
#include "widgets/chainwidget.h"

#include "engine/enginetestwindow.h"
#include "engine/fxchain.h"
#include "engine/pluginfixtures.h"
#include "engine/pluginfx.h"
#include "model/enginelocks.h"
#include "jackpeer.h"
#include "testmain.h"

#include "app/stereometerwidget.h"
#include "widgets/pluginwidget.h"

#include <QMutexLocker>

#include <atomic>
#include <memory>

// A chain strip on the JACK dummy server that the test run starts.
class TestJackChainWidget : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The strip's chain with the gain test plug-in passes the signal through, and the
    // strip's meter shows it.
    void aStripPassesAudioAndItsMeterMoves()
    {
        EngineTestWindow fixture;
        WindowTarno2* window = fixture.window.get();
        QVERIFY2(window->asioDeviceManager.selectDriver("JACK"), "the JACK server of the test run must be up");
        window->updateAllChainsAudioSetup(false);
        addRecord(window->pluginCatalogue, "Test Gain", true, testBundle("CadenzioGain"), {}, {"Fx"});
        QWidget rack;
        // The constructor leaves the strip without a chain while no device runs, so the driver is
        // selected first. The strip is declared after its parent rack and therefore goes before
        // it.
        auto strip = std::make_unique<ChainWidget>(window, &rack, &window->pluginCatalogue, &window->songChains,
                                                   &window->songInfo, false, false);
        QVERIFY(strip->chain);
        {
            QMutexLocker locker(&engineMutex);
            FxChain* chain = strip->chain;
            chain->Input0 = "Input0";
            chain->Output0 = "Output0";
            chain->numInputs = chain->numOutputs = 2;
            chain->monitorModePause = FxChain::pauseAlwaysOn;
            window->rebindAudioPorts(false);
        }
        QVERIFY(strip->addPlugin("Test Gain", -1, true, false, false));
        QVERIFY(strip->chain->plugins[0]->isActive());
        JackPeer peer(0.5f);
        QVERIFY(peer.isOpen());
        QVERIFY(peer.connectTo(asioDriverState.channelInfos[0].name));
        // Outputs follow the inputs in channelInfos, so inputBufferCount is the index of the first
        // output.
        QVERIFY(peer.listenTo(asioDriverState.channelInfos[asioDriverState.inputBufferCount].name));
        QTRY_VERIFY_WITH_TIMEOUT(peer.heard.load() > 0.1f, 20000);
        // The rack is not shown, so the strip's own timer stands still and the tick is called by
        // hand.
        strip->updateMeterAndVolumeAndDraw();
        QVERIFY2(strip->meter->leftLevel > 0.1, qPrintable(QString::number(strip->meter->leftLevel)));
        strip.reset();
        QVERIFY(window->songChains.empty());
    }
};

CADENZIO_TEST_MAIN(TestJackChainWidget)
#include "tst_jack_chainwidget.moc"
