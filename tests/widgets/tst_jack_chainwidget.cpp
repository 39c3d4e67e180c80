#include "widgets/chainwidget.h"

#include "engine/enginetestwindow.h"
#include "engine/fxchain.h"
#include "engine/pluginfixtures.h"
#include "engine/pluginfx.h"
#include "model/enginelocks.h"
#include "testmain.h"

#include "app/stereometerwidget.h"
#include "widgets/pluginwidget.h"

#include <QMutexLocker>

#include <jack/jack.h>

#include <atomic>
#include <memory>

namespace {

// Another JACK client: plays a constant level into the program and keeps the last sample
// it hears from it.
class LevelPeer {
public:
    explicit LevelPeer(float level)
        : level(level)
    {
        jack_status_t status{};
        client = jack_client_open("CadenzioStripPeer", JackNoStartServer, &status);
        if (!client)
            return;
        source = jack_port_register(client, "source", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        sink = jack_port_register(client, "sink", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client, processTrampoline, this);
        jack_activate(client);
    }
    ~LevelPeer()
    {
        if (client)
            jack_client_close(client);
    }

    bool isOpen() const { return client && source && sink; }
    bool connectTo(const char* input) { return jack_connect(client, jack_port_name(source), input) == 0; }
    bool listenTo(const char* output) { return jack_connect(client, output, jack_port_name(sink)) == 0; }

    std::atomic<float> heard{0.0f};

private:
    static int processTrampoline(jack_nframes_t frames, void* peer)
    {
        static_cast<LevelPeer*>(peer)->process(frames);
        return 0;
    }
    void process(jack_nframes_t frames)
    {
        auto* out = static_cast<float*>(jack_port_get_buffer(source, frames));
        const auto* in = static_cast<const float*>(jack_port_get_buffer(sink, frames));
        std::fill_n(out, frames, level);
        heard = in[frames - 1];
    }

    const float level;
    jack_client_t* client = nullptr;
    jack_port_t* source = nullptr;
    jack_port_t* sink = nullptr;
};

} // namespace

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
        LevelPeer peer(0.5f);
        QVERIFY(peer.isOpen());
        QVERIFY(peer.connectTo(asioDriverState.channelInfos[0].name));
        QVERIFY(peer.listenTo(asioDriverState.channelInfos[asioDriverState.inputBufferCount].name));
        QTRY_VERIFY_WITH_TIMEOUT(peer.heard.load() > 0.1f, 20000);
        strip->updateMeterAndVolumeAndDraw();
        QVERIFY2(strip->meter->leftLevel > 0.1, qPrintable(QString::number(strip->meter->leftLevel)));
        strip.reset();
        QVERIFY(window->songChains.empty());
    }
};

CADENZIO_TEST_MAIN(TestJackChainWidget)
#include "tst_jack_chainwidget.moc"
