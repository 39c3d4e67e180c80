#include "engine/asiodevicemanager.h"
#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/engineblock.h"
#include "engine/enginetestwindow.h"
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"

#include "testmain.h"

#include <QProcess>

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// Another JACK client: plays a constant level into the program and listens to what the
// program plays.
class JackPeer {
public:
    explicit JackPeer(float level)
        : level(level)
    {
        jack_status_t status{};
        client = jack_client_open("CadenzioTestPeer", JackNoStartServer, &status);
        if (!client)
            return;
        source = jack_port_register(client, "source", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        sink = jack_port_register(client, "sink", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client, processTrampoline, this);
        jack_activate(client);
    }
    ~JackPeer()
    {
        if (client)
            jack_client_close(client);
    }

    bool isOpen() const { return client && source && sink; }
    bool connectTo(const char* programInput) { return jack_connect(client, jack_port_name(source), programInput) == 0; }
    bool listenTo(const char* programOutput) { return jack_connect(client, programOutput, jack_port_name(sink)) == 0; }

    std::atomic<float> heard{0.0f}; // the last sample that reached the sink

private:
    static int processTrampoline(jack_nframes_t frames, void* peer)
    {
        static_cast<JackPeer*>(peer)->process(frames);
        return 0;
    }

    void process(jack_nframes_t frames)
    {
        auto* out = static_cast<float*>(jack_port_get_buffer(source, frames));
        std::fill(out, out + frames, level);
        heard = static_cast<const float*>(jack_port_get_buffer(sink, frames))[frames - 1];
    }

    const float level;
    jack_client_t* client = nullptr;
    jack_port_t* source = nullptr;
    jack_port_t* sink = nullptr;
};

QStringList jackPorts()
{
    QProcess lsp;
    lsp.start("jack_lsp", {});
    lsp.waitForFinished(10000);
    return QString::fromUtf8(lsp.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

// Against the server that scripts/test starts (JACK_DEFAULT_SERVER, dummy, 48 kHz, 256).
class TestJackAsioDriver : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestWindow> fixture;
    WindowTarno2* window = nullptr;
    AsioDeviceManager* devices = nullptr;

    void openJack()
    {
        QVERIFY2(devices->selectDriver("JACK"), "the JACK server of the test run must be up");
        window->updateAllChainsAudioSetup(false);
    }

    QByteArray channelName(int bufferIndex) const { return QByteArray(asioDriverState.channelInfos[bufferIndex].name); }

    int64_t blocksRun() const { return devices->engineBlocksRun; }

private Q_SLOTS:
    void init()
    {
        fixture = std::make_unique<EngineTestWindow>();
        window = fixture->window.get();
        devices = &window->asioDeviceManager;
    }

    void cleanup() { fixture.reset(); }

    void theListOffersJackAndNull() { QCOMPARE(installedDriverNames(), QStringList({"JACK", "Null"})); }

    // The dummy server has two capture and two playback ports.
    void openingReportsTheServersFormat()
    {
        openJack();
        const AsioDriverState& state = asioDriverState;
        QCOMPARE(state.inputChannels, 2);
        QCOMPARE(state.outputChannels, 2);
        QCOMPARE(state.blockSize, 256);
        QCOMPARE(state.sampleRate, 48000.0);
        QCOMPARE(state.inputBufferCount, 2);
        QCOMPARE(state.outputBufferCount, 2);
        QCOMPARE(state.channelInfos[0].type, int32_t(ASIOSTFloat32LSB));
        QVERIFY(channelName(0).endsWith(":in_1"));
        QVERIFY(channelName(3).endsWith(":out_2"));
        QCOMPARE(devices->ioMappedNamePtrList.size(), size_t(4));
        QCOMPARE(devices->ioMappedNamePtrList[0]->mappedName, QString("Input0"));
    }

    void jackSeesTheProgramsPorts()
    {
        openJack();
        const QStringList ports = jackPorts();
        for (int i = 0; i < 4; ++i)
            QVERIFY2(ports.contains(QString::fromUtf8(channelName(i))), qPrintable(ports.join(", ")));
    }

    // A peer's signal reaches a chain through the input port, and what the chain plays at
    // half level reaches the peer; each block carries a valid time info.
    void audioFlowsBothWays()
    {
        openJack();
        auto* chain = new FxChain(window);
        chain->Input0 = "Input0";
        chain->Output0 = "Output0";
        chain->numInputs = chain->numOutputs = 2;
        chain->monitorGain = 1.0f;
        chain->Volume = 0.5f;
        chain->volumeSmoothed = {0.5f, 0.5f};
        {
            QMutexLocker locker(&engineMutex);
            window->songChains.push_back(chain);
            window->rebindAudioPorts(false);
        }
        QVERIFY(chain->inputPort[0]);
        JackPeer peer(0.5f);
        QVERIFY(peer.isOpen());
        QVERIFY(peer.connectTo(channelName(0).constData()));
        QVERIFY(peer.listenTo(channelName(2).constData()));
        QTRY_COMPARE(chain->level.load(), 0.25f);
        QTRY_COMPARE(peer.heard.load(), 0.25f);

        QMutexLocker locker(&engineMutex);
        const AsioTimeInfo& time = asioDriverState.timeInfo.timeInfo;
        QCOMPARE(time.flags, uint32_t(kSystemTimeValid | kSamplePositionValid | kSampleRateValid));
        QCOMPARE(time.sampleRate, 48000.0);
        QVERIFY(asioDriverState.samplePosition > 0.0);
        QCOMPARE(std::fmod(asioDriverState.samplePosition, 256.0), 0.0);
        QVERIFY(asioDriverState.systemTimeNs > 0.0);
    }

    void restartingWhileBlocksRun()
    {
        openJack();
        QTRY_VERIFY(blocksRun() > 2);
        for (int i = 0; i < 3; ++i)
            window->restartAsioDriver();
        QVERIFY(devices->isDriverLoaded());
        QCOMPARE(devices->currentDriverName, QString("JACK"));
        const int64_t before = blocksRun();
        QTRY_VERIFY(blocksRun() > before + 2);
    }

    void stoppingLeavesNoPortsBehind()
    {
        openJack();
        const QString firstPort = QString::fromUtf8(channelName(0));
        QVERIFY(devices->stopDriver());
        QVERIFY(!jackPorts().contains(firstPort));
    }
};

CADENZIO_TEST_MAIN(TestJackAsioDriver)
#include "tst_jack_asiodriver.moc"
