#include "engine/asiodevicemanager.h"
#include "engine/asiodriverstate.h"
#include "engine/enginetestwindow.h"
#include "engine/fxchain.h"
#include "files/waveio.h"
#include "mainwindow/windowtarno2.h"
#include "model/audiobuffer.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"

#include "jackpeer.h"
#include "testmain.h"

#include <memory>
#include <optional>

namespace {

constexpr int period = 96;            // a 500 Hz sine at 48 kHz
constexpr int32_t loopFrames = 24000; // one bar at 480 BPM in 4/4
constexpr int32_t edge = 512;         // beyond the de-click ramps at a loop's ends

} // namespace

// The main job, live on the JACK dummy server that scripts/test starts: a peer plays a
// sine into the program's first input, a record loop of one bar takes it, the song
// stops, plays again, and the peer hears exactly the recorded sine, in one piece, after
// the round trip's latency; the loop's WAV file holds the same samples.
class TestJackLoopRecord : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestWindow> fixture;
    WindowTarno2* window = nullptr;

    Song& song() { return window->songInfo; }

    QByteArray channelName(int bufferIndex) const { return QByteArray(asioDriverState.channelInfos[bufferIndex].name); }

    // Runs the song from bar 1 (recording or not) until the play head is past bar 2.
    void runFirstBar(bool record)
    {
        {
            const QMutexLocker locker(&engineMutex);
            song().startTick = 0.0;
        }
        window->rewind(true, false);
        QVERIFY(window->startTransport(record));
        // The block writes both; the test reads them between blocks.
        const auto underLock = [](const auto& read) {
            const QMutexLocker locker(&engineMutex);
            return read();
        };
        QTRY_VERIFY_WITH_TIMEOUT(underLock([this] { return song().samplePosition > int64_t(loopFrames) + 4096; }),
                                 10000);
        window->requestTransportStop(true, true, -1.0);
        QTRY_VERIFY_WITH_TIMEOUT(underLock([this] { return !song().running; }), 10000);
    }

    // One take: the peer's sine recorded into the loop (checked exactly, also in the loop's
    // WAV file), then played back to the muted peer. False when the peer did not hear
    // the recorded sine once, in one piece.
    bool recordAndPlayBack(JackPeer& peer, Loop* loop)
    {
        peer.muted = false;
        runFirstBar(true);
        if (!loop->hasAudio) {
            QTest::qFail("the loop recorded nothing", __FILE__, __LINE__);
            return false;
        }
        const std::optional<int> phase = sinePhase(loop->bufs.channels[0], edge, loopFrames - edge, period);
        if (!phase)
            return false;
        for (int32_t k = 0; k < loopFrames; ++k) {
            if (loop->bufs.channels[1][k] != 0.0f) {
                QTest::qFail("the second input, fed nothing, left samples", __FILE__, __LINE__);
                return false;
            }
        }
        // The loop data writer's WAV holds the recorded samples as they are.
        AudioBuffer file;
        const bool read = loop->writeData(QString(), {}) && allocateStereoBuffer(file, loopFrames)
                          && WaveIO(file).loadWave(fixture->filePath("take.wav").toStdString()).ok();
        const bool sameAsLoop =
            read && std::equal(file.channels[0], file.channels[0] + loopFrames, loop->bufs.channels[0]);
        freeStereoBuffer(file);
        if (!sameAsLoop) {
            QTest::qFail("the loop's WAV file does not hold the recorded samples", __FILE__, __LINE__);
            return false;
        }
        // Played back with the peer silent: the sine comes out once, in one piece.
        peer.muted = true;
        QTest::qWait(100);
        peer.keepFrom = peer.recorded.load();
        runFirstBar(false);
        const int64_t full = peer.keepFrom + JackPeer::recordedFrames;
        if (!QTest::qWaitFor([&] { return peer.recorded.load() >= full; }, 10000)) {
            QTest::qFail("the peer stopped listening", __FILE__, __LINE__);
            return false;
        }
        const std::optional<SineStretch> heard = findSineStretch(peer.recording, period, loopFrames, edge, 8192);
        if (!heard || heard->phase != *phase)
            return false;
        qInfo("the loop was heard %lld samples after listening began", static_cast<long long>(heard->start));
        return true;
    }

private Q_SLOTS:
    void init()
    {
        fixture = std::make_unique<EngineTestWindow>();
        window = fixture->window.get();
        QVERIFY2(window->asioDeviceManager.selectDriver("JACK"), "the JACK server of the test run must be up");
        window->updateAllChainsAudioSetup(false);
    }

    void cleanup()
    {
        song().setModified(false);
        fixture.reset();
    }

    void aRecordedLoopPlaysTheInputBack()
    {
        FxChain* chain = addMonitoredChain(window);
        song().setTempo(480.0);
        song().nbMetronomeTickBeforeStartRecording = song().nbMetronomeTickBeforeStartPlaying = 0;
        Loop* loop =
            chain->track->addLoop("Take", "take", 1.0, 2.0, Loop::recordLoop, {.sort = true, .lockEngine = true});
        QCOMPARE(loop->totalBufferSize, loopFrames);
        JackPeer peer(0.0f);
        QVERIFY(peer.isOpen());
        peer.sinePeriod = period;
        QVERIFY(peer.connectTo(channelName(0).constData()));
        QVERIFY(peer.listenTo(channelName(2).constData()));
        QTRY_VERIFY_WITH_TIMEOUT(peer.recorded.load() > 4096, 20000);
        // A take during which the server or the engine ran late proves nothing: it is
        // taken again.
        retryLateRuns(peer.xruns, window->asioDeviceManager.engineLockMisses, 5,
                      "the recorded sine is not heard back once, in one piece",
                      [&] { return recordAndPlayBack(peer, loop); });
    }
};

CADENZIO_TEST_MAIN(TestJackLoopRecord)
#include "tst_jack_looprecord.moc"
