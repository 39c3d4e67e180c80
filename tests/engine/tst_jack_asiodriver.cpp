#include "engine/asiodevicemanager.h"
#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/engineblock.h"
#include "engine/enginetestwindow.h"
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"

#include "jackpeer.h"
#include "testmain.h"

#include <QProcess>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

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

    // Listens to a stretch of recordedFrames samples from now: whether its last 4096
    // samples are the signal the peer played some latency before (found by matching), at
    // an eighth.
    static bool heardAtAnEighth(JackPeer& peer)
    {
        const int64_t from = peer.recorded.load();
        peer.keepFrom = from;
        const int64_t end = from + JackPeer::recordedFrames;
        if (!QTest::qWaitFor([&] { return peer.recorded.load() >= end; }, 30000)) {
            QTest::qFail("the peer stopped listening", __FILE__, __LINE__);
            return false;
        }
        // recording[i] holds the sample the peer heard at from + i.
        const auto matches = [&](int64_t latency) {
            for (int64_t n = end - 4096; n < end; ++n) {
                if (peer.recording[size_t(n - from)] != knownSample(n - latency) * 0.125f)
                    return false;
            }
            return true;
        };
        for (int64_t candidate = 0; candidate < 2001; ++candidate) {
            if (matches(candidate))
                return true;
        }
        for (int64_t n = end - 6; n < end; ++n)
            qWarning("heard %g, played %g .. %g", double(peer.recording[size_t(n - from)]), double(knownSample(n)),
                     double(knownSample(n - 1)));
        return false;
    }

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
        QTRY_COMPARE_WITH_TIMEOUT(chain->level.load(), 0.25f, liveTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(peer.heard.load(), 0.25f, liveTimeoutMs);

        QMutexLocker locker(&engineMutex);
        const AsioTimeInfo& time = asioDriverState.timeInfo.timeInfo;
        QCOMPARE(time.flags, uint32_t(kSystemTimeValid | kSamplePositionValid | kSampleRateValid));
        QCOMPARE(time.sampleRate, 48000.0);
        QVERIFY(asioDriverState.samplePosition > 0.0);
        QCOMPARE(std::fmod(asioDriverState.samplePosition, 256.0), 0.0);
        QVERIFY(asioDriverState.systemTimeNs > 0.0);
    }

    // Input bus -> track -> output bus -> master bus, live: the known signal played into
    // the input port comes back from the output port at an eighth (three buses at half
    // gain), sample for sample, after the round trip's latency (found by matching).
    void aKnownSignalCrossesTheWholeGraph()
    {
        openJack();
        const auto add = [this](FxChain::Kind kind, const char* input, const char* output, float volume) {
            auto* chain = new FxChain(window);
            chain->chainType = kind;
            chain->Input0 = input;
            chain->Output0 = output;
            if (kind == FxChain::Kind::masterBus)
                chain->Output1 = "Output1"; // the master bus is stereo
            chain->numInputs = chain->numOutputs = 2;
            chain->monitorGain = 1.0f;
            chain->Volume = volume;
            chain->volumeSmoothed = {volume, volume};
            QMutexLocker locker(&engineMutex);
            window->songChains.push_back(chain);
            window->rebindAudioPorts(false);
        };
        // The output bus has a port of its own on the first output channel.
        devices->addPort(new AudioPortMapping("JACK", 0, "Bus", AudioPortMapping::output), true);
        add(FxChain::Kind::inputBus, "Input0", "", 0.5f);
        add(FxChain::Kind::standardChain, "Input0", "Bus", 1.0f);
        add(FxChain::Kind::outputBus, "", "Bus", 0.5f);
        add(FxChain::Kind::masterBus, "", "Output0", 0.5f);
        JackPeer peer(0.0f, true);
        QVERIFY(peer.isOpen());
        QVERIFY(peer.connectTo(channelName(0).constData()));
        QVERIFY(peer.listenTo(channelName(2).constData()));
        // A stretch heard while the server or the engine ran late proves nothing: another
        // one is heard.
        retryLateRuns(peer.xruns, devices->engineLockMisses, 5, "the output is not the input at an eighth at any latency",
                      [&] { return heardAtAnEighth(peer); });
    }

    void restartingWhileBlocksRun()
    {
        openJack();
        QTRY_VERIFY_WITH_TIMEOUT(blocksRun() > 2, liveTimeoutMs);
        for (int i = 0; i < 3; ++i)
            window->restartAsioDriver();
        QVERIFY(devices->isDriverLoaded());
        QCOMPARE(devices->currentDriverName, QString("JACK"));
        const int64_t before = blocksRun();
        QTRY_VERIFY_WITH_TIMEOUT(blocksRun() > before + 2, liveTimeoutMs);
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
