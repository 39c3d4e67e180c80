#include "engine/fxchain.h"
#include "files/waveio.h"
#include "looperview/myqopenglwidget.h"
#include "lyrics/chordsviewer.h"
#include "mainwindow/nulldriverwindow.h"
#include "mainwindow/windowtarno2.h"
#include "mainwindow/windowtarno2form.h"
#include "model/audiobuffer.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/track.h"
#include "widgets/chainwidget.h"

#include "briefhold.h"
#include "sheetlines.h"
#include "testmain.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The looper view inside a main window (on the Null driver): what it asks of the window.
class TestLooperViewWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An audio file dropped below the tracks goes onto a new track "New".
    void dropBelowTheTracksMakesATrack()
    {
        QTemporaryDir folder;
        std::unique_ptr<WindowTarno2> window = makeNullDriverWindow(folder.path());
        QVERIFY(window);
        const size_t chainsBefore = window->songChains.size();
        AudioBuffer buffer;
        QVERIFY(allocateStereoBuffer(buffer, 4800));
        const QString path = folder.filePath("tone.wav");
        QVERIFY(WaveIO(buffer).saveWave32BitFloat(path.toStdString(), 48000, 32));
        freeStereoBuffer(buffer);
        QVERIFY(window->looperView->insertWavFileLoop(-1, 2.0f, path));
        QCOMPARE(window->songChains.size(), chainsBefore + 1);
        const FxChain* added = window->songChains.back();
        QCOMPARE(added->Name, QStringLiteral("New"));
        QVERIFY(added->track);
        QCOMPARE(added->track->loops.size(), size_t(1));
        QCOMPARE(float(added->track->loops.front()->loopStart), 2.0f);
        deleteStrips(*window);
    }

    // A minute of dropped audio is decoded and fitted into its loop aside: no hold of
    // engineMutex is long, and the loop holds every sample of the file.
    void aLongDroppedFileFillsItsLoopAside()
    {
        QTemporaryDir folder;
        std::unique_ptr<WindowTarno2> window = makeNullDriverWindow(folder.path());
        QVERIFY(window);
        constexpr int32_t frames = 48000 * 60;
        AudioBuffer buffer;
        QVERIFY(allocateStereoBuffer(buffer, frames));
        for (int32_t i = 0; i < frames; ++i) {
            buffer.channels[0][i] = float(i);
            buffer.channels[1][i] = -float(i);
        }
        const QString path = folder.filePath("minute.wav");
        QVERIFY(WaveIO(buffer).saveWave32BitFloat(path.toStdString(), 48000, 32));
        freeStereoBuffer(buffer);
        {
            LockHoldProbe probe(engineMutex);
            QVERIFY(window->looperView->insertWavFileLoop(-1, 1.0f, path));
            QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        }
        const Loop* loop = window->songChains.back()->track->loops.front();
        QCOMPARE(loop->loopEnd, 31.0); // 30 bars of two seconds at 120 BPM
        QCOMPARE(loop->bufs.numSamples, frames);
        int32_t differing = 0;
        for (int32_t i = 0; i < frames; ++i)
            differing += loop->bufs.channels[0][i] != float(i) || loop->bufs.channels[1][i] != -float(i);
        QCOMPARE(differing, 0);
        QVERIFY(loop->hasAudio);
        deleteStrips(*window);
    }

    // Hovering a selected loop names the chord of the sheet under the pointer, transposed
    // as the loop plays it; an unselected loop names none.
    void hoverNamesTheChordUnderThePointer_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<double>("bar");
        QTest::addColumn<QString>("text");
        QTest::newRow("selected, first half") << true << 2.25 << "D";
        QTest::newRow("selected, second half") << true << 2.75 << "Bm";
        QTest::newRow("not selected") << false << 2.75 << "";
    }
    void hoverNamesTheChordUnderThePointer()
    {
        QFETCH(bool, selected);
        QFETCH(double, bar);
        QTemporaryDir folder;
        std::unique_ptr<WindowTarno2> window = makeNullDriverWindow(folder.path());
        QVERIFY(window);
        window->resize(1200, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        MyQOpenGLWidget* view = window->looperView;
        // Two seconds are one bar at 120 BPM: the loop spans bars 2 to 3.
        AudioBuffer buffer;
        QVERIFY(allocateStereoBuffer(buffer, 96000));
        const QString path = folder.filePath("tone.wav");
        QVERIFY(WaveIO(buffer).saveWave32BitFloat(path.toStdString(), 48000, 32));
        freeStereoBuffer(buffer);
        QVERIFY(view->insertWavFileLoop(-1, 2.0f, path));
        FxChain* chain = window->songChains.back();
        Loop* loop = chain->track->loops.front();
        QCOMPARE(loop->loopEnd, 3.0);
        loop->selected = selected;
        loop->midiNoteTranspose = 2;
        setSheetLine(*window->chordsViewer, 0, LineChords, 1.0, 9.0,
                     {sheetToken("C", 1.0f), sheetToken("Am", 2.5f, 0.0f, 2)});
        view->relayoutTracks();
        const auto rows = view->trackRows();
        const auto row = std::find_if(rows.begin(), rows.end(), [chain](const auto& r) { return r.chain == chain; });
        QVERIFY(row != rows.end());
        QCOMPARE(view->displayOffsetX(), 0.0);
        const double x = view->headerWidth + view->margin + (bar - 1.0) * view->pixelsPerBar();
        window->ui->labelInformation2->setText(QStringLiteral("before"));
        const QPointF at(x, row->top + row->height / 2.0);
        QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        view->event(&move);
        QCOMPARE(view->hoveredLoop, loop);
        QTEST(window->ui->labelInformation2->text(), "text");
        deleteStrips(*window);
    }

private:
    // A strip owns its chain and takes it out of the rack: strips go before the window.
    static void deleteStrips(WindowTarno2& window)
    {
        while (!window.songChains.empty() && window.songChains.back()->chainWidget)
            delete window.songChains.back()->chainWidget;
    }
};

CADENZIO_TEST_MAIN(TestLooperViewWindow)
#include "tst_looperviewwindow.moc"
