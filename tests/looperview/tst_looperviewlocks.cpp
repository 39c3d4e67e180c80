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

// The view, able to draw one frame on request: the window's own repaint loop leaves in its
// back buffer whichever frame it drew last.
class DrawnView : public MyQOpenGLWidget {
public:
    using MyQOpenGLWidget::MyQOpenGLWidget;

    void drawFrame()
    {
        makeCurrent();
        paintGL();
    }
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

    // The view copies what it reads of the markers in short holds of many markers each:
    // hovering the marker rows lays them out again on every pointer move (the names are
    // measured after the copy, not under the lock: 11 ms with 5 000 markers before), and
    // every frame draws them (one hold for all took 0.9-1.7 ms at 5 000). With 20 000
    // markers no hold is long, and the rows still stack markers whose names overlap.
    void copyingTheMarkersHoldsTheLockBriefly_data()
    {
        QTest::addColumn<bool>("drawing");
        QTest::newRow("laying out the marker rows") << false;
        QTest::newRow("drawing a frame") << true;
    }
    void copyingTheMarkersHoldsTheLockBriefly()
    {
        QFETCH(bool, drawing);
        BigSong song;
        Song& playing = song.context.songInfo;
        std::vector<EventMarker*> markers;
        for (int i = 0; i < 20000; ++i) {
            auto* marker =
                new EventMarker(&playing, QStringLiteral("Section %1").arg(i), EventMarker::stopMarker, 1.0 + i * 0.05);
            marker->showMarkerName = true;
            markers.push_back(marker);
        }
        playing.appendMarkers(markers);
        DrawnView view(nullptr, 1);
        view.song = &playing;
        view.chains = &song.context.songChains;
        view.resize(1600, 900);
        if (drawing) {
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            view.showFullSong();
        }
        LockHoldProbe probe(engineMutex);
        if (drawing)
            view.drawFrame();
        else
            view.layoutMarkerRows();
        QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        QVERIFY2(probe.holdCount() >= 20000 / 1024, qPrintable(QString::number(probe.holdCount())));
        if (!drawing) {
            QCOMPARE(markers[0]->rulerRow, 0);
            QVERIFY(markers[1]->rulerRow > 0);
        }
    }
};

CADENZIO_TEST_MAIN(TestLooperViewLocks)
#include "tst_looperviewlocks.moc"
