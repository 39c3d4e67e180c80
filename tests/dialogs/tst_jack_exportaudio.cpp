#include "dialogs/dialogexportaudio.h"
#include "engine/asiodriverstate.h"
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"

#include "../mainwindow/nulldriverwindow.h"
#include "../mainwindow/songsession.h"
#include "formfields.h"
#include "jackpeer.h"
#include "messageboxes.h"
#include "testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <memory>

// The export against the JACK dummy server of the test run: while it renders, the JACK
// callback runs no engine block and the program's outputs are silent; afterwards the
// engine plays into JACK again.
class TestJackExportAudio : public QObject {
    Q_OBJECT

private:
    static QByteArray channelName(int bufferIndex) { return QByteArray(asioDriverState.channelInfos[bufferIndex].name); }

private Q_SLOTS:
    void theOutputsAreSilentDuringTheRender()
    {
        QTemporaryDir folder;
        QVERIFY(makeDriverPortFile(folder.path(), "JACK"));
        auto window = std::make_unique<WindowTarno2>(qApp, folder.path());
        window->startEngine();
        QVERIFY2(window->asioDeviceManager.isDriverLoaded(), "the JACK server of the test run must be up");
        SongAnswers::install();
        // A chain that passes the peer's level from the first input to the first output.
        QVERIFY(addMonitoredSongChain(*window, "Voice"));
        JackPeer peer(0.25f);
        QVERIFY(peer.isOpen());
        const int firstOutput = asioDriverState.inputBufferCount;
        QVERIFY(peer.connectTo(channelName(0).constData()));
        QVERIFY(peer.listenTo(channelName(firstOutput).constData()));
        QTRY_COMPARE_WITH_TIMEOUT(peer.heard.load(), 0.25f, liveTimeoutMs);

        window->on_actionExport_Song_triggered();
        DialogExportAudio* dialog = window->exportAudioDialog;
        QVERIFY(dialog);
        field<QLineEdit>(*dialog, "lineEditStart")->setText("1");
        field<QLineEdit>(*dialog, "lineEditEnd")->setText("60"); // two minutes
        float heardDuringRender = -1.0f;
        int64_t cyclesHeard = 0;
        QTimer::singleShot(0, [&] {
            // Some JACK cycles go by while the render stands here.
            const int64_t from = peer.recorded.load();
            QElapsedTimer waited;
            waited.start();
            while (peer.recorded.load() < from + 8 * int64_t(asioDriverState.blockSize) && waited.elapsed() < 10000)
                QThread::msleep(2);
            cyclesHeard = peer.recorded.load() - from;
            heardDuringRender = peer.heard.load();
        });
        SongAnswers::files = {QDir(folder.path()).filePath("live.wav")};
        field<QPushButton>(*dialog, "pushButtonExportAudio")->click();
        QCOMPARE(takeMessageBoxes(), QStringList());
        QVERIFY2(cyclesHeard > 0, "no JACK cycle ran during the render");
        QCOMPARE(heardDuringRender, 0.0f);
        QVERIFY(dialog->lastExportComplete);
        // The driver runs the engine again, and the peer hears the chain again.
        const int64_t blocksAfter = window->asioDeviceManager.engineBlocksRun;
        QTRY_VERIFY_WITH_TIMEOUT(window->asioDeviceManager.engineBlocksRun > blocksAfter + 2, liveTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(peer.heard.load(), 0.25f, liveTimeoutMs);
        window->songInfo.setModified(false);
    }
};

CADENZIO_TEST_MAIN(TestJackExportAudio)
#include "tst_jack_exportaudio.moc"
