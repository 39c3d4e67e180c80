#include "engine/asiodevicemanager.h"
#include "engine/enginetestwindow.h"
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"
#include "platform/asio/nullasiodriver.h"

#include "filledloops.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QThread>

#include <memory>

namespace {

// 30 bars at 120 BPM in 4/4 and 48000 Hz: a minute of stereo audio.
constexpr double longLoopBars = 30.0;
constexpr int32_t samplesPerBar = 96000;

// Left = offset + index, right = -(offset + index): every sample tells where it came from.
void fillRamp(Loop* loop, float offset)
{
    for (int32_t i = 0; i < loop->bufs.numSamples; ++i) {
        loop->bufs.channels[0][i] = offset + float(i);
        loop->bufs.channels[1][i] = -(offset + float(i));
    }
    loop->hasAudio = true;
}

// The first sample where the loop's channels differ from the ramp, or -1.
int32_t firstRampMismatch(const Loop* loop, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (loop->bufs.channels[0][i] != float(i) || loop->bufs.channels[1][i] != -float(i))
            return i;
    }
    return -1;
}

} // namespace

// Long loop edits while the "Null" driver runs the engine's blocks on its own thread:
// the buffers are built beside the loop and swapped in, so the blocks keep the engine
// lock (at most one block finds it busy), and the result holds exactly the old samples.
class TestLoopEditsLive : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestWindow> fixture;
    WindowTarno2* window = nullptr;
    Track* track = nullptr;

    int64_t blocksRun() const { return window->asioDeviceManager.engineBlocksRun; }
    int misses() const { return window->asioDeviceManager.engineLockMisses; }

    // Waits, serving events, until the engine has run count more blocks; false after the
    // generous deadline.
    bool engineRunsBlocks(int64_t count)
    {
        const int64_t target = blocksRun() + count;
        QElapsedTimer timer;
        timer.start();
        while (blocksRun() < target) {
            if (timer.elapsed() > slowMachineTimeoutMs)
                return false;
            QCoreApplication::processEvents();
            QThread::msleep(2);
        }
        return true;
    }

    // At most one block finds the engine lock busy while an edit runs: an edit that built
    // its buffers under the lock would keep the engine waiting on every try. On a busy
    // machine the GUI thread may also lose the processor during its short swap, so a try
    // that kept the engine waiting is repeated in a fresh window, three times in all. edit
    // sets up and edits, saying how many blocks missed the lock meanwhile.
    template <typename Edit>
    void expectTheEngineKeepsRunning(Edit edit)
    {
        int missed = 0;
        for (int run = 1; run <= 3; ++run) {
            if (run > 1) {
                cleanup();
                init();
            }
            edit(missed);
            if (QTest::currentTestFailed() || missed <= 1)
                return;
            qWarning("%d blocks found the engine lock busy in try %d of 3", missed, run);
        }
        QFAIL(qPrintable(QStringLiteral("%1 blocks found the engine lock busy").arg(missed)));
    }

    Loop* addLongLoop(const QString& name, double start, float offset)
    {
        return addFilledLoop(track, name, name, start, start + longLoopBars,
                             [offset](Loop* loop) { fillRamp(loop, offset); });
    }

private Q_SLOTS:
    void initTestCase() { withoutJackServer(); }

    void init()
    {
        fixture = std::make_unique<EngineTestWindow>();
        window = fixture->window.get();
        setNullDriverFormat({});
        QVERIFY(window->asioDeviceManager.selectDriver("Null"));
        window->updateAllChainsAudioSetup(false);
        auto* chain = new FxChain(window);
        chain->Name = "Keys";
        {
            QMutexLocker locker(&engineMutex);
            window->songChains.push_back(chain);
        }
        track = chain->track;
        QVERIFY(track);
        window->songInfo.setTempo(120.0);
        QVERIFY(engineRunsBlocks(10));
    }

    void cleanup()
    {
        window->songInfo.setModified(false);
        fixture.reset();
    }

    void mergingLongLoopsKeepsTheEngineRunning()
    {
        Loop* first = nullptr;
        expectTheEngineKeepsRunning([&](int& missed) {
            first = addLongLoop("First", 1.0, 0.0f);
            Loop* second = addLongLoop("Second", 1.0 + longLoopBars, float(longLoopBars * samplesPerBar));
            QVERIFY(engineRunsBlocks(5));
            const int missesBefore = misses();
            QVERIFY(track->mergeLoops(first, second, true));
            QVERIFY(engineRunsBlocks(5));
            missed = misses() - missesBefore;
        });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(track->loops.size(), size_t(1));
        QCOMPARE(first->loopEnd, 1.0 + 2.0 * longLoopBars);
        const int32_t joined = int32_t(2.0 * longLoopBars) * samplesPerBar;
        QCOMPARE(first->bufs.numSamples, joined);
        QCOMPARE(first->totalBufferSize, joined);
        QCOMPARE(firstRampMismatch(first, joined), -1);
        QCOMPARE(first->peakCaches[0].size(), size_t(joined / Loop::peakStride));
    }

    void resizingALongLoopKeepsTheEngineRunning_data()
    {
        QTest::addColumn<double>("bars");
        QTest::newRow("longer") << 2.0 * longLoopBars;
        QTest::newRow("shorter") << longLoopBars / 3.0;
    }

    void resizingALongLoopKeepsTheEngineRunning()
    {
        QFETCH(double, bars);
        Loop* loop = nullptr;
        expectTheEngineKeepsRunning([&](int& missed) {
            loop = addLongLoop("Long", 1.0, 0.0f);
            {
                QMutexLocker locker(&loopBufferMutex);
                loop->peakCaches[0].assign(loop->peakCaches[0].size(), 0.5f);
            }
            QVERIFY(engineRunsBlocks(5));
            const int missesBefore = misses();
            loop->setStartEnd(1.0, 1.0 + bars, {.resize = true, .lockEngine = true, .continuity = true});
            QVERIFY(engineRunsBlocks(5));
            missed = misses() - missesBefore;
        });
        if (QTest::currentTestFailed())
            return;
        const int32_t frames = int32_t(bars * samplesPerBar);
        const int32_t kept = std::min(frames, int32_t(longLoopBars) * samplesPerBar);
        QCOMPARE(loop->bufs.numSamples, frames);
        QCOMPARE(loop->totalBufferSize, frames);
        QCOMPARE(firstRampMismatch(loop, kept), -1);
        for (int32_t i = kept; i < frames; ++i) {
            if (loop->bufs.channels[0][i] != 0.0f || loop->bufs.channels[1][i] != 0.0f)
                QFAIL(qPrintable(QStringLiteral("sample %1 of the grown part is not silent").arg(i)));
        }
        // A shorter cache keeps what was known of its front; a longer one starts stale.
        const size_t entries = size_t((frames + Loop::peakStride - 1) / Loop::peakStride);
        QCOMPARE(loop->peakCaches[0].size(), entries);
        QCOMPARE(loop->peakCaches[1].size(), entries);
        QCOMPARE(loop->peakCaches[0].front(), frames == kept ? 0.5f : -1.0f);
    }
};

CADENZIO_TEST_MAIN(TestLoopEditsLive)
#include "tst_loopeditslive.moc"
