#include "engine/asiodriverstate.h"

#include "songsession.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Waits, serving events, until the engine has run count more blocks; false after 30 s
// (a busy machine may give the server little time, a stopped engine never gets there).
bool engineRunsBlocks(WindowTarno2& window, int64_t count)
{
    const int64_t target = window.asioDeviceManager.engineBlocksRun + count;
    QElapsedTimer timer;
    timer.start();
    while (window.asioDeviceManager.engineBlocksRun < target) {
        if (timer.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    return true;
}

} // namespace

// Songs opened and closed while the JACK dummy server drives the engine: the engine keeps
// running its blocks (a busy lock plays silence, counted), nothing crashes, and the song
// processing flag is always back on, also after a damaged document.
class TestJackSongOpen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void openingWhileTheEngineRuns()
    {
        QTemporaryDir folder;
        QFile ports(folder.filePath("MyAsioList.xml"));
        QVERIFY(ports.open(QIODevice::WriteOnly));
        ports.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                    "<Cadenzio type=\"AsioDriverList\" CurrentDriverName=\"JACK\"/>\n");
        ports.close();
        SongAnswers::install();
        auto window = std::make_unique<WindowTarno2>(qApp, folder.path());
        window->startEngine();
        WindowTarno2& w = *window;
        QVERIFY(w.asioDeviceManager.isDriverLoaded());
        addRecord(w.pluginCatalogue, "Test Gain", true, testBundle("CadenzioGain"), {}, {"Fx"});
        buildRichSong(w);
        const QString song = folder.filePath("Live.xml");
        QVERIFY(w.saveSong(song, true, true, false));
        const QString damaged = folder.filePath("Damaged.xml");
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<Cadenzio version=\"3.10.2\" type=\"Project\"><ProjectInfo numChains=\"2\"><ChainInfo Na");
        file.close();

        QVERIFY(engineRunsBlocks(w, 10));
        const int missesBefore = w.asioDeviceManager.engineLockMisses;
        for (int round = 0; round < 3; ++round) {
            QVERIFY(w.newSong(true));
            QVERIFY(w.openSong(song, false, false));
            QCOMPARE(int(w.songChains.size()), 2);
            QVERIFY(w.songProcessingEnabled);
            QVERIFY(engineRunsBlocks(w, 5));
            QVERIFY(!w.openSong(damaged, false, false));
            QVERIFY(w.songProcessingEnabled);
            QCOMPARE(int(w.songChains.size()), 2);
            QVERIFY(engineRunsBlocks(w, 5));
        }
        qInfo("blocks that found the engine busy while songs opened: %d",
              w.asioDeviceManager.engineLockMisses - missesBefore);
        QVERIFY(w.asioDeviceManager.isDriverLoaded());
        w.songInfo.setModified(false);
    }
};

CADENZIO_TEST_MAIN(TestJackSongOpen)
#include "tst_jack_songopen.moc"
