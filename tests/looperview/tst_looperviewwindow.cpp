#include "engine/fxchain.h"
#include "files/waveio.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/nulldriverwindow.h"
#include "mainwindow/windowtarno2.h"
#include "model/audiobuffer.h"
#include "model/loop.h"
#include "model/track.h"
#include "widgets/chainwidget.h"

#include "testmain.h"

#include <QTemporaryDir>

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
        // A strip owns its chain and takes it out of the rack: strips go before the window.
        while (!window->songChains.empty() && window->songChains.back()->chainWidget)
            delete window->songChains.back()->chainWidget;
    }
};

CADENZIO_TEST_MAIN(TestLooperViewWindow)
#include "tst_looperviewwindow.moc"
