#include "dialogs/dialogrecorder.h"
#include "engine/asiodriverstate.h"
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/song.h"

#include "engine/enginetestwindow.h"
#include "jackpeer.h"
#include "testmain.h"

#include <QMutexLocker>

#include <memory>
#include <optional>

namespace {

constexpr int period = 96;          // a 500 Hz sine at 48 kHz
constexpr float rightLevel = 0.25f; // the other side: a constant level
constexpr int32_t edge = 1024;      // beyond the ramps of a run's first and last blocks
constexpr int32_t takeFrames = 24000;

} // namespace

// The live recorder on the JACK dummy server that scripts/test starts: two peers play a
// stereo signal (a sine on the left, a constant level on the right) through a monitored
// chain; the recorder takes it from each kind of output source exactly, and plays it
// back into the outputs, where the left peer hears the recorded sine once, in one piece.
class TestJackDialogRecorder : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestWindow> fixture;
    WindowTarno2* window = nullptr;
    DialogRecorder* recorder = nullptr;

    QByteArray channelName(int bufferIndex) const { return QByteArray(asioDriverState.channelInfos[bufferIndex].name); }
    int outputBuffer(int channel) const { return asioDriverState.inputBufferCount + channel; }

    // The sine into the first input, the constant level into the second, once both run.
    void playInto(JackPeer& left, JackPeer& right)
    {
        QVERIFY(left.isOpen() && right.isOpen());
        left.sinePeriod = period;
        QVERIFY(left.connectTo(channelName(0).constData()));
        QVERIFY(right.connectTo(channelName(1).constData()));
        QTRY_VERIFY_WITH_TIMEOUT(left.recorded.load() > 4096 && right.recorded.load() > 4096, liveTimeoutMs);
    }

    // A take of about takeFrames frames; false when it does not hold the stereo signal.
    bool recordTake()
    {
        if (!recorder->executeCommand("record", 0.0f) || !recorder->recording) {
            QTest::qFail("the recording did not start", __FILE__, __LINE__);
            return false;
        }
        if (!QTest::qWaitFor([&] { return recorder->recordPosition.load() >= takeFrames; }, liveTimeoutMs)) {
            QTest::qFail("the recording did not advance", __FILE__, __LINE__);
            return false;
        }
        recorder->executeCommand("stop", 0.0f);
        if (!QTest::qWaitFor([&] { return !recorder->recording.load(); }, liveTimeoutMs)) {
            QTest::qFail("the recording did not end", __FILE__, __LINE__);
            return false;
        }
        const Loop* take = recorder->takeBuffer();
        const int32_t length = recorder->recordedLength;
        if (!sinePhase(take->bufs.channels[0], edge, length - edge, period))
            return false;
        for (int32_t k = edge; k < length - edge; ++k) {
            if (take->bufs.channels[1][k] != rightLevel)
                return false;
        }
        return true;
    }

private Q_SLOTS:
    void init()
    {
        fixture = std::make_unique<EngineTestWindow>();
        window = fixture->window.get();
        QVERIFY2(window->asioDeviceManager.selectDriver("JACK"), "the JACK server of the test run must be up");
        window->updateAllChainsAudioSetup(false);
        window->songInfo.setTempo(120.0);
        addMonitoredChain(window);
        window->showLiveAudioRecorder(0, 0, 0, 0, 0);
        recorder = window->findChild<DialogRecorder*>();
        QVERIFY(recorder);
        recorder->setDuration(0.02); // 1.2 s
    }

    void cleanup()
    {
        recorder = nullptr;
        window->songInfo.setModified(false);
        fixture.reset();
    }

    void recordsTheStereoSignalFromEachOutputSource_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("physical outputs") << 0 << QStringList{"0", "1"};
        QTest::newRow("tracks") << 1 << QStringList{"Voice"};
        QTest::newRow("mapped outputs") << 2 << QStringList{"Output0", "Output1"};
    }

    void recordsTheStereoSignalFromEachOutputSource()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, arguments);
        QVERIFY(recorder->selectOutputs(mode, arguments));
        JackPeer left(0.0f);
        JackPeer right(rightLevel);
        playInto(left, right);
        if (QTest::currentTestFailed())
            return;
        retryLateRuns(left.xruns, window->asioDeviceManager.engineLockMisses, 5,
                      "the take does not hold the stereo signal", [&] { return recordTake(); });
    }

    // The take played back into the outputs it was recorded from: with both peers silent,
    // the left one hears the recorded sine once, in one piece.
    void playsTheTakeBackIntoTheChosenOutputs()
    {
        QVERIFY(recorder->selectOutputs(0, {"0", "1"}));
        JackPeer left(0.0f);
        JackPeer right(rightLevel);
        QVERIFY(left.listenTo(channelName(outputBuffer(0)).constData()));
        playInto(left, right);
        if (QTest::currentTestFailed())
            return;
        retryLateRuns(left.xruns, window->asioDeviceManager.engineLockMisses, 5,
                      "the recorded sine is not heard back once, in one piece", [&] {
                          left.muted = false;
                          right.muted = false;
                          if (!recordTake())
                              return false;
                          left.muted = true;
                          right.muted = true;
                          QTest::qWait(100);
                          left.keepFrom = left.recorded.load();
                          recorder->executeCommand("play", 0.0f);
                          if (!QTest::qWaitFor([&] { return !recorder->playing.load(); }, liveTimeoutMs))
                              return false;
                          const int64_t full = left.keepFrom + JackPeer::recordedFrames;
                          if (!QTest::qWaitFor([&] { return left.recorded.load() >= full; }, liveTimeoutMs))
                              return false;
                          const Loop* take = recorder->takeBuffer();
                          const int32_t length = recorder->recordedLength;
                          const std::optional<int> phase =
                              sinePhase(take->bufs.channels[0], edge, length - edge, period);
                          const std::optional<SineStretch> heard =
                              findSineStretch(left.recording, period, length, edge, 4096);
                          return phase && heard && heard->phase == *phase;
                      });
    }
};

CADENZIO_TEST_MAIN(TestJackDialogRecorder)
#include "tst_jack_dialogrecorder.moc"
