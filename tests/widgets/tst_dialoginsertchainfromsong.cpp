#include "widgets/dialoginsertchainfromsong.h"

#include "engine/enginetestwindow.h"
#include "engine/fxchain.h"
#include "files/waveio.h"
#include "messageboxes.h"
#include "model/audiobuffer.h"
#include "model/loop.h"
#include "model/track.h"
#include "briefhold.h"
#include "testfiles.h"
#include "testmain.h"

#include "widgets/chainwidget.h"
#include "widgets/consolewidget.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>

namespace {

QStringList itemTexts(const QTreeWidget* tree)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

QStringList chainNames(const std::vector<FxChain*>& chains)
{
    QStringList names;
    for (const FxChain* chain : chains)
        names << chain->Name;
    return names;
}

} // namespace

// Chains inserted from another song (a fixture of three chains: "Keys" sends to "Bass",
// "Bass" has a loop with its data, "Drums"), into a song that has a "Bass" of its own.
class TestDialogInsertChainFromSong : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestWindow> fixture;
    WindowTarno2* window = nullptr;
    std::unique_ptr<DialogInsertChainFromSong> dialog;

    QTreeWidget* chainTree() { return dialog->findChild<QTreeWidget*>("treeWidgetChains"); }
    QCheckBox* checkBox(const char* name) { return dialog->findChild<QCheckBox*>(name); }
    QPushButton* button(const char* name) { return dialog->findChild<QPushButton*>(name); }

    // Selects the chain items of these names, in this order.
    void selectChains(const QStringList& names)
    {
        QTreeWidget* tree = chainTree();
        tree->clearSelection();
        for (const QString& name : names) {
            const QList<QTreeWidgetItem*> found = tree->findItems(name, Qt::MatchExactly);
            QVERIFY(!found.isEmpty());
            found.first()->setSelected(true);
        }
    }

    void openDialog()
    {
        const QString data = window->dataFolder;
        dialog = std::make_unique<DialogInsertChainFromSong>(window, data + "/Songs", QDir(data));
        dialog->selectSong("Other.xml");
    }

private Q_SLOTS:
    void initTestCase() { withoutJackServer(); }
    void init()
    {
        fixture = std::make_unique<EngineTestWindow>();
        window = fixture->window.get();
        QVERIFY(window->asioDeviceManager.selectDriver("Null"));
        window->updateAllChainsAudioSetup(false);
        const QString songs = QDir(window->dataFolder).filePath("Songs");
        QVERIFY(QDir().mkpath(songs + "/Other/Records"));
        QVERIFY(QFile::copy(QStringLiteral(CADENZIO_TEST_DATA "/insertchains/Other.xml"), songs + "/Other.xml"));
        writeFile(songs + "/Notes.txt", "not a song");
        AudioBuffer riff;
        allocateStereoBuffer(riff, 100);
        std::fill_n(riff.channels[0], 100, 0.5f);
        std::fill_n(riff.channels[1], 100, -0.25f);
        const bool saved =
            WaveIO(riff).saveWave32BitFloat((songs + "/Other/Records/riff1.wav").toStdString(), 48000, 32);
        freeStereoBuffer(riff);
        QVERIFY(saved);
        auto* own = new ChainWidget(window, window->getChainRackWidget(), &window->pluginCatalogue, &window->songChains,
                                    &window->songInfo, false, false);
        QVERIFY(own->chain);
        own->setChainName("Bass");
    }
    void cleanup()
    {
        dialog.reset();
        while (!window->songChains.empty())
            delete window->songChains.front()->chainWidget;
        fixture.reset();
        takeMessageBoxes();
    }

    // The songs of the folder are listed; the chosen song's chains in sorted order; the
    // insert button waits for a chain.
    void listsTheSongsAndTheirChains()
    {
        openDialog();
        QCOMPARE(dialog->windowTitle(), QString("Add Chain(s) From Song"));
        QCOMPARE(itemTexts(dialog->findChild<QTreeWidget*>("treeWidgetSongs")), QStringList({"Other.xml"}));
        QVERIFY(dialog->selectedSongFile().endsWith("/Songs/Other.xml"));
        QCOMPARE(itemTexts(chainTree()), QStringList({"Bass", "Drums", "Keys"}));
        QCOMPARE(chainTree()->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(dialog->findChild<QTreeWidget*>("treeWidgetSongs")->headerItem()->text(0), QString("Songs"));
        QCOMPARE(chainTree()->headerItem()->text(0), QString("Chains"));
        QVERIFY(!button("pushButtonInsertChain")->isEnabled());
        QCOMPARE(checkBox("checkBoxIncludeLoops")->text(), QString("Include Loops"));
    }

    // Without Live Preview a selection only enables the insert button and names it.
    void withoutPreviewTheSelectionOnlyEnablesInsert()
    {
        openDialog();
        selectChains({"Drums"});
        QVERIFY(button("pushButtonInsertChain")->isEnabled());
        QCOMPARE(button("pushButtonInsertChain")->text(), QString("Insert Chain"));
        selectChains({"Drums", "Keys"});
        QCOMPARE(button("pushButtonInsertChain")->text(), QString("Insert Chains"));
        QCOMPARE(chainNames(window->songChains), QStringList({"Bass"}));
        chainTree()->clearSelection();
        QVERIFY(!button("pushButtonInsertChain")->isEnabled());
    }

    // With Live Preview the selected chains are real chains of the song, monitoring their
    // inputs always and showing their plug-in lists; a new selection replaces them all.
    void livePreviewInsertsTheSelection()
    {
        openDialog();
        checkBox("checkBoxLivePreview")->setChecked(true);
        selectChains({"Drums", "Bass"});
        QCOMPARE(window->songChains.size(), size_t(3));
        FxChain* drums = window->findChainByName("Drums");
        QVERIFY(drums);
        QCOMPARE(drums->monitorModePlayRec, int(FxChain::monitorAlwaysOn));
        QCOMPARE(drums->monitorModePause, int(FxChain::pauseAlwaysOn));
        QVERIFY(drums->chainWidget->consoleWidget->fxListVisible);
        FxChain* copy = window->findChainByName("Bass 2");
        QVERIFY2(copy, qPrintable(chainNames(window->songChains).join(", ")));
        QCOMPARE(copy->monitorModePause, int(FxChain::pauseAlwaysOn));
        QVERIFY(copy->outputPort[0]); // bound: the preview is heard
        selectChains({"Drums", "Bass", "Keys"});
        QCOMPARE(chainNames(window->songChains), QStringList({"Bass", "Drums", "Bass 2", "Keys"}));
        checkBox("checkBoxLivePreview")->setChecked(false);
        QCOMPARE(chainNames(window->songChains), QStringList({"Bass"}));
        QVERIFY(button("pushButtonInsertChain")->isEnabled());
    }

    // Solo solos every preview and silences the song's own chains; Cancel unchecks it
    // before the previews go, and the song's chains sound again.
    void soloAndCancel()
    {
        openDialog();
        FxChain* own = window->songChains.front();
        checkBox("checkBoxLivePreview")->setChecked(true);
        selectChains({"Drums"});
        checkBox("checkBoxSolo")->setChecked(true);
        FxChain* drums = window->findChainByName("Drums");
        QVERIFY(!drums->notSolo);
        QVERIFY(drums->isActive());
        QVERIFY(!own->isActive());
        button("pushButtonCancel")->click();
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(!checkBox("checkBoxSolo")->isChecked());
        QCOMPARE(chainNames(window->songChains), QStringList({"Bass"}));
        QVERIFY(own->isActive());
    }

    // Closing the window takes the previews away too.
    void closingRemovesThePreviews()
    {
        openDialog();
        dialog->show();
        checkBox("checkBoxLivePreview")->setChecked(true);
        selectChains({"Keys", "Drums"});
        QCOMPARE(window->songChains.size(), size_t(3));
        dialog->close();
        QCOMPARE(chainNames(window->songChains), QStringList({"Bass"}));
    }

    // Insert keeps the chains (inserted once, previews or not); the send of "Keys" goes to
    // the copy of "Bass", which took another name, not to the song's own "Bass". Loops come
    // with their data from beside the other song only when asked for.
    void insertKeepsTheChains_data()
    {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("includeLoops");
        QTest::newRow("loops") << false << true;
        QTest::newRow("no loops") << false << false;
        QTest::newRow("after a preview") << true << true;
    }
    void insertKeepsTheChains()
    {
        QFETCH(bool, preview);
        QFETCH(bool, includeLoops);
        openDialog();
        checkBox("checkBoxLivePreview")->setChecked(preview);
        checkBox("checkBoxIncludeLoops")->setChecked(includeLoops);
        selectChains({"Keys", "Bass"});
        button("pushButtonInsertChain")->click();
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(chainNames(window->songChains), QStringList({"Bass", "Keys", "Bass 2"}));
        FxChain* keys = window->findChainByName("Keys");
        FxChain* copy = window->findChainByName("Bass 2");
        QCOMPARE(keys->sends.size(), size_t(1));
        QCOMPARE(keys->sends[0].target, copy);
        QCOMPARE(keys->sends[0].gain, 0.5f);
        QVERIFY(window->songChains.front()->inputChains.empty());
        // The copy keeps its own monitoring: only previews monitor always.
        QCOMPARE(copy->monitorModePause, int(FxChain::pauseAlwaysOff));
        QCOMPARE(copy->track->loops.size(), size_t(includeLoops ? 1 : 0));
        if (includeLoops) {
            const Loop* riff = copy->track->loops.front();
            QCOMPARE(riff->loopName, QString("Riff"));
            QCOMPARE(riff->bufs.channels[0][10], 0.5f);
            QCOMPARE(riff->bufs.channels[1][99], -0.25f);
            QVERIFY(copy->track->documentPath.isEmpty()); // saved with this song from now on
        }
        dialog.reset();
        QCOMPARE(window->songChains.size(), size_t(3));
    }

    // The names of a long rack's sends are resolved to their chains aside: the hold that
    // puts the sends in stays short, each chain sends to the chain it named with its gain,
    // and a name no chain of the rack has stays named.
    void theSendsOfALongRackAreResolvedInShortHolds()
    {
        constexpr int count = 500;
        std::vector<std::unique_ptr<FxChain>> owned;
        std::vector<FxChain*> rack;
        for (int i = 0; i < count; ++i) {
            owned.push_back(std::make_unique<FxChain>(window));
            FxChain* chain = owned.back().get();
            chain->Name = QStringLiteral("Chain %1").arg(i);
            const QString target = i + 1 < count ? QStringLiteral("Chain %1").arg(i + 1) : QStringLiteral("Elsewhere");
            chain->namedSends.push_back({target, float(i) / count});
            rack.push_back(chain);
        }
        {
            LockHoldProbe probe(engineMutex);
            window->resolveNamedChainSends(rack);
            QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        }
        for (size_t i = 0; i + 1 < rack.size(); ++i) {
            QCOMPARE(rack[i]->sends.size(), size_t(1));
            QCOMPARE(rack[i]->sends[0].target, rack[i + 1]);
            QCOMPARE(rack[i]->sends[0].gain, float(i) / count);
            QVERIFY(rack[i]->namedSends.empty());
        }
        QVERIFY(rack.back()->sends.empty());
        QCOMPARE(rack.back()->namedSends.size(), size_t(1));
        QCOMPARE(rack.back()->namedSends[0].name, QString("Elsewhere"));
        for (std::unique_ptr<FxChain>& chain : owned)
            chain.reset(); // each before the chain it sends to
    }

    // The Tracks menu's entry opens the dialog on the song list, not modal; closing it
    // deletes it.
    void theMenuEntryOpensTheDialog()
    {
        auto* action = window->findChild<QAction*>("actionLoad_chain_from_a_song");
        QVERIFY(action);
        action->trigger();
        QPointer<DialogInsertChainFromSong> opened = window->findChild<DialogInsertChainFromSong*>();
        QVERIFY(opened);
        QVERIFY(opened->isVisible());
        QVERIFY(!opened->isModal());
        QCOMPARE(itemTexts(opened->findChild<QTreeWidget*>("treeWidgetSongs")), QStringList({"Other.xml"}));
        QVERIFY(opened->selectedSongFile().isEmpty());
        opened->close();
        QTRY_VERIFY_WITH_TIMEOUT(!opened, slowMachineTimeoutMs);
    }

    // Choosing another song (or none) clears the previews of the one left.
    void anotherSongClearsThePreviews()
    {
        openDialog();
        checkBox("checkBoxLivePreview")->setChecked(true);
        selectChains({"Drums"});
        QCOMPARE(window->songChains.size(), size_t(2));
        dialog->findChild<QTreeWidget*>("treeWidgetSongs")->clearSelection();
        QCOMPARE(chainNames(window->songChains), QStringList({"Bass"}));
        QVERIFY(dialog->selectedSongFile().isEmpty());
        QCOMPARE(itemTexts(chainTree()), QStringList({"Bass", "Drums", "Keys"}));
    }
};

CADENZIO_TEST_MAIN(TestDialogInsertChainFromSong)
#include "tst_dialoginsertchainfromsong.moc"
