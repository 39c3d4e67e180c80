#include "briefhold.h"
#include "looperview/bigsongs.h"
#include "looperview/myqopenglwidget.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/song.h"

#include "testmain.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A thread that takes and releases engineMutex over and over, as the audio block takes it
// every block, and keeps the longest it had to wait: while nothing else holds the lock
// long, that is how long the holders hold it.
class EngineLockProbe {
public:
    EngineLockProbe()
        : thread([this] { run(); })
    {
    }
    ~EngineLockProbe()
    {
        stopped = true;
        thread.join();
    }
    EngineLockProbe(const EngineLockProbe&) = delete;
    EngineLockProbe& operator=(const EngineLockProbe&) = delete;

    double longestWaitMs() const { return double(longestNs.load()) / 1e6; }

private:
    void run()
    {
        while (!stopped) {
            const auto before = std::chrono::steady_clock::now();
            engineMutex.lock();
            const auto after = std::chrono::steady_clock::now();
            engineMutex.unlock();
            const int64_t waited = std::chrono::duration_cast<std::chrono::nanoseconds>(after - before).count();
            longestNs = std::max(longestNs.load(), waited);
            std::this_thread::yield();
        }
    }

    std::atomic<bool> stopped{false};
    std::atomic<int64_t> longestNs{0};
    std::thread thread;
};

} // namespace

// The looper view's holds of engineMutex with the big song of the looper view's benchmark
// (and four automation curves of 20 000 points) playing.
class TestLooperViewLocks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The frame clock reads the song's change counts and the transport under the lock, a
    // few instructions whatever the song's size (it used to walk every loop, marker and
    // curve point there, 3 ms and more a tick). Measured over a second of ticks while the
    // song plays; a machine that preempted the probe at a bad moment gets two more runs.
    void frameClockHoldsTheLockBriefly()
    {
        BigSong song;
        song.fill();
        song.fillAutomation();
        MyQOpenGLWidget view(nullptr, 1);
        view.song = &song.context.songInfo;
        view.chains = &song.context.songChains;
        view.resize(1600, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.showFullSong();
        Song& playing = song.context.songInfo;
        playing.running = true;
        const int64_t period = int64_t(view.framePeriodMs() * 1e6);
        double best = 1e9;
        for (int run = 0; run < 3 && best > 0.5; ++run) {
            EngineLockProbe probe;
            int64_t now = 0;
            for (int tick = 0; tick < 60; ++tick, now += period) {
                {
                    const QMutexLocker block(&engineMutex);
                    playing.tick += playing.currentTempo / 60.0 * double(period) / 1e9;
                    playing.noteChange(); // as a block that changes what the view shows
                }
                view.frameTick(now);
            }
            best = std::min(best, probe.longestWaitMs());
        }
        QVERIFY2(best <= 0.5, qPrintable(QStringLiteral("engineMutex waited for %1 ms").arg(best)));
    }

    // Hovering the marker rows lays them out again on every pointer move: the names are
    // measured after the markers were copied, not under the lock (11 ms with 5 000
    // markers before); the rows still stack markers whose names overlap.
    void layingOutMarkerRowsHoldsTheLockBriefly()
    {
        BigSong song;
        Song& playing = song.context.songInfo;
        std::vector<EventMarker*> markers;
        for (int i = 0; i < 5000; ++i) {
            EventMarker* marker =
                playing.addMarker(QStringLiteral("Section %1").arg(i), EventMarker::stopMarker, 1.0 + i * 0.05, true);
            marker->showMarkerName = true;
            markers.push_back(marker);
        }
        MyQOpenGLWidget view(nullptr, 1);
        view.song = &playing;
        view.chains = &song.context.songChains;
        view.resize(1600, 900);
        LockHoldProbe probe(engineMutex);
        view.layoutMarkerRows();
        QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        QCOMPARE(markers[0]->rulerRow, 0);
        QVERIFY(markers[1]->rulerRow > 0);
    }
};

CADENZIO_TEST_MAIN(TestLooperViewLocks)
#include "tst_looperviewlocks.moc"
