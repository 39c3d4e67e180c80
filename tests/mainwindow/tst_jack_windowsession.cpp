#include "engine/asiodriverstate.h"
#include "mainwindow/windowtarno2.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginelocks.h"

#include "jackpeer.h"
#include "nulldriverwindow.h"
#include "songsession.h"
#include "testmain.h"

#include <QMutexLocker>

#include <QAction>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace {

constexpr int period = 96;            // a 500 Hz sine at 48 kHz
constexpr int32_t loopFrames = 24000; // one bar at 480 BPM in 4/4
constexpr int32_t edge = 512;         // beyond the de-click ramps at a loop's ends

} // namespace

// A musician's session, live on the JACK dummy server that scripts/test starts, driven
// through the window's buttons and menu actions: a peer plays a sine into the program's
// first input; Record with a record loop in place, Stop, back to the start, Play: the peer
// hears the recorded sine; Save, New, Open the song, Play: the same sine again.
class TestJackWindowSession : public QObject {
    Q_OBJECT

private:
    QByteArray channelName(int bufferIndex) const { return QByteArray(asioDriverState.channelInfos[bufferIndex].name); }

    // Stop, then wait until the block has carried it out (read between blocks).
    static void stopAndWait(WindowTarno2& w)
    {
        w.ui->stopButton->click();
        const bool stopped = QTest::qWaitFor(
            [&] {
                const QMutexLocker locker(&engineMutex);
                return !w.songInfo.running;
            },
            10000);
        if (!stopped)
            QTest::qFail("the song did not stop", __FILE__, __LINE__);
    }

    // Plays the song from its start with the peer silent, for one bar and a half.
    static std::optional<SineStretch> playFromTheStart(WindowTarno2& w, JackPeer& peer)
    {
        peer.muted = true;
        QTest::qWait(100);
        peer.keepFrom = peer.recorded.load();
        w.ui->playPauseButton->click();
        const int64_t full = peer.keepFrom + JackPeer::recordedFrames;
        const bool heard = QTest::qWaitFor([&] { return peer.recorded.load() >= full; }, 10000);
        stopAndWait(w);
        if (!heard)
            return std::nullopt;
        return findSineStretch(peer.recording, period, loopFrames, edge, 8192);
    }

    // The whole session once, in a window of its own; false when the peer did not hear
    // the sine both times.
    bool session(JackPeer& peer, WindowTarno2& w, const QString& folder)
    {
        if (!w.asioDeviceManager.isDriverLoaded()) {
            QTest::qFail("the JACK server of the test run must be up", __FILE__, __LINE__);
            return false;
        }
        FxChain* chain = addMonitoredSongChain(w, "Voice");
        w.applyTempoAndSignature(480.0, 4, 4, false, true);
        w.songInfo.nbMetronomeTickBeforeStartRecording = w.songInfo.nbMetronomeTickBeforeStartPlaying = 0;
        chain->track->addLoop("Take", "take", 1.0, 2.0, Loop::recordLoop, {.sort = true, .lockEngine = true});
        if (!peer.connectTo(channelName(0).constData()) || !peer.listenTo(channelName(2).constData())) {
            QTest::qFail("the peer cannot reach the program's ports", __FILE__, __LINE__);
            return false;
        }

        peer.muted = false;
        w.ui->recordButton->click();
        const bool recorded = QTest::qWaitFor(
            [&] {
                const QMutexLocker locker(&engineMutex); // the block writes it
                return w.songInfo.samplePosition > int64_t(loopFrames) + 4096;
            },
            10000);
        stopAndWait(w);
        if (!recorded) {
            QTest::qFail("the take was not recorded", __FILE__, __LINE__);
            return false;
        }
        w.ui->rewindAllButton->click();
        const std::optional<SineStretch> first = playFromTheStart(w, peer);
        if (!first)
            return false;

        const QString path = folder + "/Take.xml";
        SongAnswers::files << path;
        w.ui->actionSave->trigger();
        w.ui->actionNew->trigger();
        if (!QFile::exists(path) || !w.songChains.empty()) {
            QTest::qFail("the song was not saved, or New kept its chains", __FILE__, __LINE__);
            return false;
        }
        SongAnswers::files << path;
        w.ui->actionOpen->trigger();
        if (w.songChains.size() != 1) {
            QTest::qFail("the saved song did not open", __FILE__, __LINE__);
            return false;
        }
        const std::optional<SineStretch> again = playFromTheStart(w, peer);
        if (!again)
            return false;
        if (again->phase != first->phase) {
            QTest::qFail("the reopened song plays other samples", __FILE__, __LINE__);
            return false;
        }
        w.songInfo.setModified(false);
        return true;
    }

private Q_SLOTS:
    void recordPlaySaveOpenPlay()
    {
        JackPeer peer(0.0f);
        QVERIFY(peer.isOpen());
        peer.sinePeriod = period;
        // A session during which the server or the engine ran late (a slow machine, a
        // sanitizer build) proves nothing: it is run again, each time in a new window.
        std::unique_ptr<QTemporaryDir> folder;
        std::unique_ptr<WindowTarno2> window;
        std::atomic<int> misses{0};
        const auto newWindow = [&] {
            window.reset();
            folder = std::make_unique<QTemporaryDir>();
            QVERIFY(makeDriverPortFile(folder->path(), "JACK"));
            SongAnswers::install();
            window = std::make_unique<WindowTarno2>(qApp, folder->path());
            window->startEngine();
        };
        retryLateRuns(peer.xruns, misses, 5, "the recorded sine is not heard back once, in one piece", [&] {
            newWindow();
            if (QTest::currentTestFailed())
                return false;
            const auto countMisses = qScopeGuard([&] { misses += window->asioDeviceManager.engineLockMisses; });
            return session(peer, *window, folder->path());
        });
    }
};

CADENZIO_TEST_MAIN(TestJackWindowSession)
#include "tst_jack_windowsession.moc"
