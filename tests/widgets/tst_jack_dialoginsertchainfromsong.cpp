/*
 * Drives the dialog through its widgets, without showing it, while a JACK peer plays into the
 * first input and listens to the first output. Selecting a chain puts it into the window's song
 * chains, and Cancel takes it out again. The song file must be in the folder before the dialog is
 * asked to select it.
 */
#include "widgets/dialoginsertchainfromsong.h"

#include "engine/enginetestwindow.h"
#include "engine/fxchain.h"
#include "jackpeer.h"
#include "testmain.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTreeWidget>

// Previewing a chain of another song on the JACK dummy server that the test run starts:
// the chain's input is heard at once, and no more after Cancel.
class TestJackDialogInsertChainFromSong : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aPreviewIsHeardUntilCancel()
    {
        EngineTestWindow fixture;
        WindowTarno2* window = fixture.window.get();
        QVERIFY2(window->asioDeviceManager.selectDriver("JACK"), "the JACK server of the test run must be up");
        window->updateAllChainsAudioSetup(false);
        const QString songs = QDir(window->dataFolder).filePath("Songs");
        QVERIFY(QDir().mkpath(songs));
        QVERIFY(QFile::copy(QStringLiteral(CADENZIO_TEST_DATA "/insertchains/Live.xml"), songs + "/Live.xml"));
        JackPeer peer(0.5f);
        QVERIFY(peer.isOpen());
        QVERIFY(peer.connectTo(asioDriverState.channelInfos[0].name));
        QVERIFY(peer.listenTo(asioDriverState.channelInfos[asioDriverState.inputBufferCount].name));

        DialogInsertChainFromSong dialog(window, songs, QDir(window->dataFolder));
        dialog.selectSong("Live.xml");
        // Live preview is switched on before a chain is selected, so the selection itself starts
        // the preview.
        dialog.findChild<QCheckBox*>("checkBoxLivePreview")->setChecked(true);
        QTreeWidget* chains = dialog.findChild<QTreeWidget*>("treeWidgetChains");
        QCOMPARE(chains->topLevelItemCount(), 1);
        chains->topLevelItem(0)->setSelected(true);
        QCOMPARE(window->songChains.size(), size_t(1));
        QTRY_VERIFY_WITH_TIMEOUT(peer.heard.load() > 0.1f, 20000);

        dialog.findChild<QPushButton*>("pushButtonCancel")->click();
        // click() runs its handlers before it returns, so the list is checked at once; the sound
        // is given up to 20 seconds to fade from the peer's reading.
        QVERIFY(window->songChains.empty());
        QTRY_COMPARE_WITH_TIMEOUT(peer.heard.load(), 0.0f, 20000);
    }
};

CADENZIO_TEST_MAIN(TestJackDialogInsertChainFromSong)
#include "tst_jack_dialoginsertchainfromsong.moc"
