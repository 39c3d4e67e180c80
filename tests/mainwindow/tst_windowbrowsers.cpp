// The main window's playlists and browsers, chain monitoring sets and links, and its
// diagnostics with the regression self-test.
#include "engine/audioportmapping.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/customtabwidget.h"
#include "mainwindow/windowtarno2.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginelocks.h"
#include "model/enginemode.h"
#include "model/loop.h"
#include "model/track.h"

#include "briefhold.h"
#include "logdrain.h"
#include "testmain.h"

#include <QMutexLocker>
#include <QScopeGuard>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// A window that records the songs it is asked to open instead of opening them.
class RecordingWindow : public WindowTarno2 {
public:
    using WindowTarno2::WindowTarno2;
    // No block may call this class's functions once it goes.
    ~RecordingWindow() override { stopEngine(); }

    // Each call becomes one string, the path followed by the two flags as 1 or 0. An ordinary load
    // reads "./Songs/Opening.xml 1 1" and a forced one, which skips both checks,
    // "./Songs/Opening.xml 0 0". Returning true tells the caller that the song opened.
    bool openSongFile(const QString& path, bool checkForAutoSave, bool checkForUnsavedOldProject) override
    {
        opened.append(QStringLiteral("%1 %2 %3").arg(path).arg(checkForAutoSave).arg(checkForUnsavedOldProject));
        return true;
    }

    // Requests in the order they came, emptied by init() before each test.
    QStringList opened;
};

// Creates the missing folders and replaces a file that already exists. The content is on disk when
// the function returns, since the QFile closes on leaving the scope.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// With a parent the tree argument goes unused, because the item joins the tree its parent is in.
// Either way the tree takes ownership.
QTreeWidgetItem* addItem(QTreeWidget* tree, const QString& text, QTreeWidgetItem* parent = nullptr)
{
    auto* item = new QTreeWidgetItem(QStringList{text});
    if (parent)
        parent->addChild(item);
    else
        tree->addTopLevelItem(item);
    return item;
}

// Lines the message handler sees while an object of this class lives.
class InfoCapture {
public:
    // The object is registered before the handler is installed, so the first message already finds
    // it. Only one capture can live at a time, since there is a single current pointer.
    InfoCapture()
    {
        current() = this;
        previous = qInstallMessageHandler(&InfoCapture::handle);
    }
    ~InfoCapture()
    {
        // The reverse order of the constructor: the old handler is back before the pointer is
        // cleared.
        qInstallMessageHandler(previous);
        current() = nullptr;
    }
    QStringList lines;

private:
    // Qt's message handler is a plain function without a user argument, so the active object is
    // reached through this static pointer. It is returned by reference so that the constructor and
    // destructor can assign it.
    static InfoCapture*& current()
    {
        static InfoCapture* capture = nullptr;
        return capture;
    }
    // Messages are kept and not passed on to the previous handler, so they do not appear in the
    // test's output while a capture lives.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (current())
            current()->lines.append(message);
    }
    QtMessageHandler previous = nullptr;
};

} // namespace

// All tests share one window whose engine runs on the Null driver's thread, so lists and flags
// that its blocks read are changed under engineMutex. init() resets only the recorded songs and
// the running flag; a test that adds chains, ports or settings has to undo them itself, because
// later tests compare exact reports and indices.
class TestWindowBrowsers : public QObject {
    Q_OBJECT

private:
    // Declared before the window, so that the folder outlives it on destruction.
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<RecordingWindow> window;

    Ui::WindowTarno2& ui() const { return *window->ui; }

    // The chain is built and named before the lock is taken, so the engine never meets an
    // unfinished chain and the lock covers only the insertion. The test has to hand the chain to
    // deleteSongChain() later.
    FxChain* addSongChain(const QString& name)
    {
        auto* chain = new FxChain(window.get(), &window->pluginCatalogue);
        chain->Name = name;
        LockIf lock(engineMutex, true);
        window->songChains.push_back(chain);
        return chain;
    }

    // The chain leaves the list under the lock and is deleted after the inner block has released
    // it; by then no engine block can reach it through songChains.
    void deleteSongChain(FxChain* chain)
    {
        {
            LockIf lock(engineMutex, true);
            std::erase(window->songChains, chain);
        }
        delete chain;
    }

    // Gives the song tree a fixed shape: item 0 is "Opening.xml", item 1 the folder "Live" with
    // "Ballad.xml" in it, item 2 "Closing.xml". The playlist selection is cleared because a
    // selected playlist would become the song source instead of this tree.
    void fillSongBrowser()
    {
        QTreeWidget* songs = ui().songTreeWidget;
        songs->clear();
        addItem(songs, "Opening.xml");
        QTreeWidgetItem* live = addItem(songs, "Live");
        addItem(songs, "Ballad.xml", live);
        addItem(songs, "Closing.xml");
        ui().playListTreeWidget->clearSelection();
    }

private Q_SLOTS:
    void initTestCase()
    {
        folder = std::make_unique<QTemporaryDir>();
        // Written before the window is created, so that the driver choice is in place whenever the
        // window reads it.
        writeFile(folder->filePath("MyAsioList.xml"), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Cadenzio "
                                                      "type=\"AsioDriverList\" CurrentDriverName=\"Null\"/>\n");
        // QTemporaryDir::path() ends without a slash, so one is added for the window's folder
        // argument.
        window = std::make_unique<RecordingWindow>(qApp, folder->path() + "/");
        window->startEngine();
    }

    // Destroys the window, and with it stops the engine, while the application and the temporary
    // folder still exist.
    void cleanupTestCase() { window.reset(); }

    void init()
    {
        window->opened.clear();
        const QMutexLocker locker(&engineMutex); // the Null driver's blocks read it
        window->songInfo.running = false;
    }

    // --- Playlists and browsers ---

    void songPathsOfItems_data()
    {
        // The folders run from the outermost inwards, and an empty expected path means that the
        // item names no song to open.
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("path");
        QTest::newRow("top level") << QStringList{} << "Song.xml"
                                   << "./Songs/Song.xml";
        QTest::newRow("in a folder") << QStringList{"Live", "2024"} << "Song.xml"
                                     << "./Songs/Live/2024/Song.xml";
        // A missing extension is added. The row with "Song.XML" below shows that an existing one
        // is recognised in any case and kept as written.
        QTest::newRow("without extension") << QStringList{} << "Song"
                                           << "./Songs/Song.xml";
        QTest::newRow("playlist line") << QStringList{} << "Live/Song.xml"
                                       << "./Songs/Live/Song.xml";
        QTest::newRow("windows separators") << QStringList{} << "Live\\Song.XML"
                                            << "./Songs/Live/Song.XML";
        // Neither a path that climbs out of Songs nor an absolute one yields anything to open.
        QTest::newRow("leaves Songs") << QStringList{} << "../MyConf.xml"
                                      << "";
        QTest::newRow("absolute") << QStringList{} << "/etc/passwd.xml"
                                  << "";
    }

    void songPathsOfItems()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, text);
        QFETCH(QString, path);
        QTreeWidget tree;
        QTreeWidgetItem* parent = nullptr;
        // Each folder becomes the parent of the next, so {"Live", "2024"} builds Live, then 2024
        // inside it, and the song goes into 2024.
        for (const QString& name : folders)
            parent = addItem(&tree, name, parent);
        QTreeWidgetItem* item = addItem(&tree, text, parent);
        QCOMPARE(WindowTarno2::songPathOfItem(item), path);
        // A folder is no song. By the rule for missing extensions alone, "2024" would turn into
        // "./Songs/Live/2024.xml".
        if (parent)
            QCOMPARE(WindowTarno2::songPathOfItem(parent), QString());
    }

    void loadingWhilePlayingIsRefused()
    {
        fillSongBrowser();
        ui().songTreeWidget->topLevelItem(0)->setSelected(true);
        // Holds the lock only for the assignment, so that plLoadSelected() runs without it.
        const auto setRunning = [this](bool running) {
            const QMutexLocker locker(&engineMutex); // the engine reads it
            window->songInfo.running = running;
        };
        setRunning(true);
        window->plLoadSelected();
        QVERIFY(window->opened.isEmpty());
        setRunning(false);
        window->plLoadSelected();
        QCOMPARE(window->opened, QStringList{"./Songs/Opening.xml 1 1"});
        // The forced load passes 0 for both flags, so neither the autosave nor the unsaved project
        // is asked about.
        window->plLoadSelectedForce();
        QCOMPARE(window->opened.last(), QString("./Songs/Opening.xml 0 0"));
    }

    void songInASubFolderOpensFromTheBrowser()
    {
        fillSongBrowser();
        QTreeWidgetItem* live = ui().songTreeWidget->topLevelItem(1);
        // A double click on the folder opens nothing; the song inside it gets its path through its
        // parent.
        window->on_songTreeWidget_itemDoubleClicked(live, 0);
        QVERIFY(window->opened.isEmpty());
        window->on_songTreeWidget_itemDoubleClicked(live->child(0), 0);
        QCOMPARE(window->opened, QStringList{"./Songs/Live/Ballad.xml 1 1"});
    }

    void playlistSongsOpenFromThePlaylist()
    {
        fillSongBrowser();
        ui().playListTreeWidget->clear();
        // A selected playlist makes the list of its songs the source for stepping, in place of the
        // song browser.
        addItem(ui().playListTreeWidget, "Gig.txt")->setSelected(true);
        ui().onePlayListTree->clear();
        addItem(ui().onePlayListTree, "Live/Ballad.xml");
        addItem(ui().onePlayListTree, "Closing.xml");
        QCOMPARE(window->playlistSongSource(), ui().onePlayListTree);
        // Nothing is selected in the list yet, so the first step lands on its first line; the next
        // one moves on to "Closing.xml".
        window->plSelectNextAndLoad();
        QCOMPARE(window->opened, QStringList{"./Songs/Live/Ballad.xml 1 1"});
        window->plSelectNextAndForceLoad();
        QCOMPARE(window->opened.last(), QString("./Songs/Closing.xml 0 0"));
        // Pressing a song in the browser makes the browser the source again, although a playlist
        // was selected before.
        window->on_songTreeWidget_itemPressed(ui().songTreeWidget->topLevelItem(0), 0);
        QCOMPARE(window->playlistSongSource(), ui().songTreeWidget);
    }

    void steppingThroughTheSongSource()
    {
        fillSongBrowser();
        QTreeWidget* songs = ui().songTreeWidget;
        // With "Live" collapsed its song is not visited: the steps go from "Opening.xml" to the
        // folder itself and then to "Closing.xml".
        songs->collapseAll();
        window->plSelectNext();
        QCOMPARE(songs->selectedItems(), QList<QTreeWidgetItem*>{songs->topLevelItem(0)});
        QCOMPARE(ui().labelInformation->text(), QString("Opening.xml"));
        window->plSelectNext();
        window->plSelectNext();
        QCOMPARE(songs->selectedItems(), QList<QTreeWidgetItem*>{songs->topLevelItem(2)});
        // At the last item a further step stays where it is and does not wrap round to the top.
        window->plSelectNext();
        QCOMPARE(songs->selectedItems(), QList<QTreeWidgetItem*>{songs->topLevelItem(2)});
        // Goes back from "Closing.xml" to the folder "Live". A folder has no song path, so even
        // the forced load opens nothing, and one more step back reaches "Opening.xml".
        window->plSelectPreviousAndForceLoad();
        QCOMPARE(window->opened, QStringList{});
        window->plSelectPrevious();
        QCOMPARE(songs->selectedItems(), QList<QTreeWidgetItem*>{songs->topLevelItem(0)});
    }

    void copyTitlesWritesFolderPaths()
    {
        fillSongBrowser();
        ui().songTreeWidget->topLevelItem(0)->setSelected(true);
        ui().songTreeWidget->topLevelItem(1)->child(0)->setSelected(true);
        // Each title ends with a line break and carries its folder, which is the form
        // songPathOfItem() accepts as a playlist line.
        QCOMPARE(window->selectedSongTitles(), QString("Opening.xml\nLive/Ballad.xml\n"));
    }

    // The tab in front decides where the new chain goes: tab 2 leads to persistentChains, tab 1 to
    // songChains. The chain takes the plug-in's name, and a second "Gain" among the song chains
    // becomes "Gain2".
    void pluginDoubleClickCreatesAChainInTheShownRack()
    {
        QVERIFY(window->asioDeviceManager.isDriverLoaded());
        const size_t songCount = window->songChains.size();
        const size_t persistentCount = window->persistentChains.size();
        QTreeWidget plugins;
        QTreeWidgetItem* gain = addItem(&plugins, "Gain");
        ui().tabWidgetMain->setTabVisible(2, true);
        ui().tabWidgetMain->setCurrentIndex(2);
        window->on_pluginTreeWidget_itemDoubleClicked(gain, 0);
        QCOMPARE(window->persistentChains.size(), persistentCount + 1);
        QCOMPARE(window->songChains.size(), songCount);
        FxChain* persistent = window->persistentChains.back();
        QCOMPARE(persistent->Name, QString("Gain"));
        QCOMPARE(persistent->plugins.size(), size_t(1));
        QCOMPARE(persistent->plugins.front()->Name, QString("Gain"));
        ui().tabWidgetMain->setCurrentIndex(1);
        window->on_pluginTreeWidget_itemDoubleClicked(gain, 0);
        QCOMPARE(window->songChains.size(), songCount + 1);
        window->on_pluginTreeWidget_itemDoubleClicked(gain, 0);
        QCOMPARE(window->songChains.back()->Name, QString("Gain2"));
        // Two double clicks on tab 1 left two song chains, "Gain" and "Gain2".
        for (int i = 0; i < 2; ++i)
            deleteSongChain(window->songChains.back());
        {
            // The persistent chain is taken out the way deleteSongChain() does it: off the list
            // under the lock, deleted after it.
            LockIf lock(engineMutex, true);
            window->persistentChains.pop_back();
        }
        delete persistent;
    }

    void recentProjectMenu()
    {
        QMenu* menu = ui().menuOpenRecentProjects;
        window->recentProjects = QStringList{"Songs/A.xml", "Songs/B.xml"};
        // Rebuilds the menu from the list. The second update further down leaves exactly one
        // entry, so the old actions must have been removed and not just added to.
        window->updateRecentProjectMenu();
        QStringList texts;
        for (const QAction* action : menu->actions())
            texts.append(action->text());
        QCOMPARE(texts, (QStringList{"Songs/A.xml", "Songs/B.xml"}));
        // Triggers the second entry, to prove that each action opens its own path and not the
        // first or last one.
        menu->actions().at(1)->trigger();
        QCOMPARE(window->opened, QStringList{"Songs/B.xml 1 1"});
        // An empty list leaves the one disabled "No recent project" entry.
        window->recentProjects.clear();
        window->updateRecentProjectMenu();
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().at(0)->text(), QString("No recent project"));
        QVERIFY(!menu->actions().at(0)->isEnabled());
    }

    void browserTextInTheTreeSize()
    {
        window->treeWidgetItemFontSize = 13.0f;
        QTreeWidgetItem item;
        window->setBrowserItemText(&item, 0, "Song.xml");
        QCOMPARE(item.text(0), QString("Song.xml"));
        QCOMPARE(item.font(0).pointSize(), 13);
        // The window is shared, so the enlarged size does not stay for the tests that follow.
        window->treeWidgetItemFontSize = 8.0f;
    }

    // --- Chain monitoring sets and links ---

    void monitoringToggleCycle()
    {
        // Starting from both sets, the toggle goes to the persistent chains alone and then to the
        // song chains alone. Flags, radio buttons, information label and messages have to change
        // together at each step.
        window->monitorBothSongAndPersistentChains();
        QVERIFY(ui().bothChainsOn->isChecked());
        QCOMPARE(ui().labelInformation->text(), QString("All chains active"));
        window->toggleMonitorSongAndPersistentChains();
        QVERIFY(!window->songChainsActive);
        QVERIFY(window->persistentChainsActive);
        QVERIFY(ui().onlyPersistentChainsOn->isChecked());
        QCOMPARE(ui().labelInformation->text(), QString("Pers. chains active"));
        // The message appears in the editor of the set that is switched off. isHidden() reads the
        // label's own state, so the check does not depend on the window being on screen.
        QVERIFY(!ui().chainEditorMessageLabel->isHidden());
        QVERIFY(ui().persistentChainEditorMessageLabel->isHidden());
        window->toggleMonitorSongAndPersistentChains();
        QVERIFY(window->songChainsActive);
        QVERIFY(!window->persistentChainsActive);
        QVERIFY(ui().onlySongChainsOn->isChecked());
        QCOMPARE(ui().labelInformation->text(), QString("Song chains active"));
        QVERIFY(ui().chainEditorMessageLabel->isHidden());
        QVERIFY(!ui().persistentChainEditorMessageLabel->isHidden());
        // Persistent chains that are active only until play: the next toggle has to switch to the
        // song chains and also end this temporary state.
        window->persistentChainsUntilPlay = true;
        window->songChainsActive = false;
        window->persistentChainsActive = true;
        window->toggleMonitorSongAndPersistentChains();
        QVERIFY(window->songChainsActive);
        QVERIFY(!window->persistentChainsUntilPlay);
    }

    void noSetMonitoredShowsBothMessages()
    {
        window->songChainsActive = false;
        window->persistentChainsActive = false;
        window->updateChainsActiveLabel();
        QCOMPARE(ui().labelInformation->text(), QString());
        QVERIFY(!ui().chainEditorMessageLabel->isHidden());
        QVERIFY(!ui().persistentChainEditorMessageLabel->isHidden());
        // Leaves a monitored set behind, so that later tests do not start with both switched off.
        window->monitorSongChainsOnly();
    }

    void buttonsBecomeTheFlags()
    {
        // setChecked() emits no clicked(), and the flag for the input busses is read only after
        // the next button's click.
        ui().persistentInputBussesAlwaysActive->setChecked(true);
        ui().bothChainsOn->click();
        QVERIFY(window->songChainsActive);
        QVERIFY(window->persistentChainsActive);
        QVERIFY(window->persistentInputBussesAlwaysActive);
        ui().onlySongChainsOn->click();
        QVERIFY(!window->persistentChainsActive);
        // The box is checked, so this click unchecks it and the flag has to follow.
        ui().persistentInputBussesAlwaysActive->click();
        QVERIFY(!window->persistentInputBussesAlwaysActive);
    }

    void deletedChainLeavesEverySidechainList()
    {
        FxChain* source = addSongChain("Kick");
        FxChain* first = addSongChain("Bass");
        FxChain* second = addSongChain("Pad");
        for (FxChain* chain : {first, second}) {
            LockIf lock(engineMutex, true);
            PluginFx* plugin = chain->addPlugin("Compressor", false, true);
            // "Kick" stands in both lists, as a name and as a pointer, while "Snare" is a name
            // without a chain behind it. Deleting the chain "Kick" must remove its name and its
            // pointer and leave "Snare" alone.
            plugin->sidechainNames = {QStringLiteral("Kick"), QStringLiteral("Snare")};
            plugin->sidechainChains = {source};
        }
        // Without the clean-up that goes with this deletion, both plug-ins would keep a pointer to
        // freed memory for the engine to follow.
        deleteSongChain(source);
        for (FxChain* chain : {first, second}) {
            const PluginFx* plugin = chain->plugins.front();
            QCOMPARE(plugin->sidechainNames, std::vector<QString>{QStringLiteral("Snare")});
            QVERIFY(plugin->sidechainChains.empty());
        }
        deleteSongChain(first);
        deleteSongChain(second);
    }

    void relinkingFindsSourcesOnceByName()
    {
        FxChain* source = addSongChain("Kick");
        FxChain* target = addSongChain("Bass");
        PluginFx* plugin = nullptr;
        {
            LockIf lock(engineMutex, true);
            plugin = target->addPlugin("Compressor", false, true);
        }
        plugin->sidechainNames = {QStringLiteral("Kick"), QStringLiteral("Nobody")};
        window->relinkSidechainSources();
        // The second call must find the source already linked; a plain append would leave "Kick"
        // in the list twice. "Nobody" matches no chain and is passed over.
        window->relinkSidechainSources();
        QCOMPARE(plugin->sidechainChains, std::vector<FxChain*>{source});
        // The chain that points at the source goes first.
        deleteSongChain(target);
        deleteSongChain(source);
    }

    // Sixty-four chains at long blocks are relinked to their source: each one's four
    // channels are made before the hold that puts them in, so every hold stays short, and
    // each chain ends with four channels of the block's length.
    void relinkingManyChainsAtLongBlocksHoldsTheLockBriefly()
    {
        constexpr int32_t longFrames = 8192;
        const int32_t framesBefore = window->chainsBlockSize;
        window->chainsBlockSize = longFrames; // the Null driver's blocks of another size skip the chains
        FxChain* source = addSongChain("Kick");
        std::vector<FxChain*> fed;
        // A failing QVERIFY returns early, so the clean-up sits in a guard. It captures by
        // reference and therefore sees every chain added after this line. The fed chains go before
        // their source.
        const auto restore = qScopeGuard([&] {
            window->chainsBlockSize = framesBefore;
            for (FxChain* chain : fed)
                deleteSongChain(chain);
            deleteSongChain(source);
        });
        for (int i = 0; i < 64; ++i) {
            fed.push_back(addSongChain(QStringLiteral("Fed %1").arg(i)));
            // The plug-in is created and given its source name before the lock is taken; only the
            // insertion needs the engine to wait.
            auto* plugin = new PluginFx(window.get(), &window->pluginCatalogue, "Nowhere");
            plugin->sidechainNames = {source->Name};
            const QMutexLocker locker(&engineMutex);
            fed.back()->plugins.push_back(plugin);
        }
        {
            // The probe lives just for this block, so the holds needed to build the chains do not
            // count towards the longest one.
            const LockHoldProbe probe(engineMutex);
            window->relinkSidechainSources();
            QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        }
        for (const FxChain* chain : fed) {
            QCOMPARE(chain->plugins.front()->sidechainChains, std::vector<FxChain*>{source});
            // Checked on every chain, as short holds would also result from skipping some of the
            // work.
            QCOMPARE(chain->processBuffers.numChannels, 4);
            QCOMPARE(chain->processBuffers.numSamples, longFrames);
            QCOMPARE(chain->receiveBuffers.numSamples, longFrames);
        }
    }

    void trackIndexOfSongChainsOnly()
    {
        FxChain* first = addSongChain("One");
        FxChain* second = addSongChain("Two");
        FxChain persistent(window.get(), &window->pluginCatalogue);
        // The chain added last has the last index. It is worked out from the list's size, so the
        // test does not depend on how many chains were there before.
        QCOMPARE(window->getTrackIndex(second->track), int(window->songChains.size()) - 1);
        // A track whose chain is not among the song chains has no index, and neither has a null
        // track; both give -1.
        QCOMPARE(window->getTrackIndex(persistent.track), -1);
        QCOMPARE(window->getTrackIndex(nullptr), -1);
        window->selectChainInView(first);
        QCOMPARE(window->looperView->getSelectedChain(), first);
        // A chain that is not part of the song cannot be selected, and the earlier selection
        // stays.
        window->selectChainInView(&persistent);
        QCOMPARE(window->looperView->getSelectedChain(), first);
        // Unselecting a chain that is not the selected one changes nothing; only unselecting the
        // first one clears the selection.
        window->unselectChain(second);
        QCOMPARE(window->looperView->getSelectedChain(), first);
        window->unselectChain(first);
        QCOMPARE(window->looperView->getSelectedChain(), nullptr);
        deleteSongChain(second);
        deleteSongChain(first);
    }

    void portNamesFollowTheirPorts()
    {
        AudioPortMapping input("Null", 0, "Guitar", AudioPortMapping::input);
        FxChain* chain = addSongChain("Amp");
        // Only input 0 has a port, so its text is replaced by the port's name, while Input1 has no
        // port to follow and keeps its text.
        chain->inputPort[0] = &input;
        chain->Input0 = "Old name";
        chain->Input1 = "Unset stays";
        window->refreshPortNames();
        QCOMPARE(chain->Input0, QString("Guitar"));
        QCOMPARE(chain->Input1, QString("Unset stays"));
        // The port is a local of this test, so it is detached before the chain is deleted.
        chain->inputPort[0] = nullptr;
        deleteSongChain(chain);
    }

    // --- Diagnostics ---

    void cpuReportWithoutPlugins()
    {
        // The exact text holds only while no chain has an active plug-in, which relies on the
        // earlier tests having deleted theirs.
        QCOMPARE(window->cpuUsageReport(), QString("CPU Usage:\n    meanSum = 0.00 % maxSum = 0.00 %\n"));
    }

    void cpuReportLinePerActivePlugin()
    {
        FxChain* chain = addSongChain("Vocals");
        {
            LockIf lock(engineMutex, true);
            chain->addPlugin("Reverb", false, true);
        }
        const PluginFx* plugin = chain->plugins.front();
        const QString report = window->cpuUsageReport();
        // Whether the plug-in is active is not fixed here, so both outcomes are covered: an active
        // one gets a line made of chain name, colon and plug-in name, an inactive one is left out.
        if (plugin->isActive())
            QVERIFY(report.contains("    Vocals:Reverb cnt = 0 meanTime = 0.00 % maxTime = 0.00 %\n"));
        else
            QVERIFY(!report.contains("Vocals:Reverb"));
        deleteSongChain(chain);
    }

    void portDumpFormat()
    {
        auto* port = new AudioPortMapping("Null", 3, "Mic 1", AudioPortMapping::input);
        {
            const QMutexLocker locker(&engineMutex); // the Null driver's blocks walk the ports
            // Goes to the end of the list, so that pop_back() below removes exactly this port.
            // Both changes take the lock, while the printing between them runs without it.
            window->asioDeviceManager.ioMappedNamePtrList.push_back(port);
        }
        // Starts after the port is in place, so that the first captured line is the heading of the
        // dump.
        InfoCapture capture;
        window->printAllAudioInfo();
        {
            const QMutexLocker locker(&engineMutex);
            window->asioDeviceManager.ioMappedNamePtrList.pop_back();
        }
        // Only after the port has left the list, since the driver's blocks walk it.
        delete port;
        QCOMPARE(capture.lines.first(), QString("\n ***********  ioMappedNamePtrList"));
        // The line shows the port number 3, then the driver and the port name in brackets.
        QVERIFY(capture.lines.contains("    3 0 [Null][Mic 1]"));
    }

    // Goes through saveTestResults() four times with the same test name: the first run finds no
    // reference and creates one, the second matches it, the third still matches after a tempo
    // change, and the fourth fails on a moved loop end. The order matters, because each later run
    // compares with the reference from the first.
    void selfTestCreatesThenComparesItsReference()
    {
        setAudioEngineMode(AudioEngineMode::realTime);
        window->testName = "basic";
        window->projectFilePath = "Songs/Mine.xml";
        // A result left over from an earlier run, which saving must remove from the Tests folder.
        const QString stray = folder->filePath("TestResults/Tests/old.xml");
        writeFile(stray, "<old/>");
        // Set on purpose, so that the check below proves that a passing run clears it.
        window->testFailed = true;
        FxChain* drums = addSongChain("Drums");
        Loop* take =
            drums->track->addLoop("Take", "takeid01", 1.0, 2.0, Loop::recordLoop, {.sort = true, .lockEngine = true});
        // Takes away the lines logged so far; each later drain then holds only what the run just
        // before it wrote.
        drainLogLines(window.get());
        window->saveTestResults(false);
        QVERIFY(!window->testFailed);
        QVERIFY(!QFile::exists(stray));
        QVERIFY(QFile::exists(folder->filePath("TestResults/References/basic.xml")));
        QVERIFY(QFile::exists(folder->filePath("TestResults/Tests/basic.xml")));
        QStringList lines = drainLogLines(window.get());
        QVERIFY(lines.join('\n').contains("basic.xml does not exists. Will create a reference file!"));
        // Writing the result files must not make one of them the path of the user's project.
        QCOMPARE(window->projectFilePath, QString("Songs/Mine.xml"));

        window->saveTestResults(false);
        lines = drainLogLines(window.get());
        QVERIFY2(lines.join('\n').contains("tse: 0 mse: 0 - Test [basic] Succeeded!"), qPrintable(lines.join('\n')));
        QVERIFY(!window->testFailed);

        // The song's own settings are no difference; a record loop that ends elsewhere is one.
        window->songInfo.tempo = window->songInfo.tempo + 7.0;
        window->saveTestResults(false);
        lines = drainLogLines(window.get());
        QVERIFY2(lines.join('\n').contains("Test [basic] Succeeded!"), qPrintable(lines.join('\n')));
        // Puts the tempo back, so that the loop's end is the only change left for the last run.
        window->songInfo.tempo = window->songInfo.tempo - 7.0;
        {
            const QMutexLocker locker(&engineMutex);
            // Moves the end from 2.0 to 3.0 and keeps the start at 1.0, which makes one difference
            // and gives "nbError = 1".
            take->setStartEnd(1.0, 3.0, {});
        }
        window->saveTestResults(false);
        lines = drainLogLines(window.get());
        QVERIFY2(lines.join('\n').contains("Test [basic] Failed! nbError = 1"), qPrintable(lines.join('\n')));
        QVERIFY(window->testFailed);
        deleteSongChain(drums);
    }

    void selfTestOfflineUsesItsOwnReferences()
    {
        setAudioEngineMode(AudioEngineMode::offline);
        window->testName = "offline";
        window->saveTestResults(false);
        // Switched back before the checks, because a failing QVERIFY returns at once and would
        // leave the shared engine state offline for later tests.
        setAudioEngineMode(AudioEngineMode::realTime);
        QVERIFY(QFile::exists(folder->filePath("TestResults/ReferencesOffline/offline.xml")));
        QVERIFY(!QFile::exists(folder->filePath("TestResults/References/offline.xml")));
    }

    // A test name is one file name: one that climbs out of the results folders is refused
    // before anything is written or removed, and the test counts as failed.
    void selfTestRefusesATestNameThatLeavesItsFolder_data()
    {
        QTest::addColumn<QString>("name");
        // Two levels up from TestResults/Tests is the temporary folder itself, so this name would
        // end up as "escaped.xml" there. The absolute name points to the same place, and the test
        // looks there afterwards.
        QTest::newRow("parent") << "../../escaped";
        QTest::newRow("absolute") << folder->filePath("escaped");
        QTest::newRow("dots") << "..";
        QTest::newRow("empty") << "";
    }

    void selfTestRefusesATestNameThatLeavesItsFolder()
    {
        QFETCH(QString, name);
        setAudioEngineMode(AudioEngineMode::realTime);
        // An accepted name clears old files from this folder, as the stray file shows in
        // selfTestCreatesThenComparesItsReference(). This one has to survive, which proves that
        // the refusal comes before the removal.
        const QString kept = folder->filePath("TestResults/Tests/kept.xml");
        writeFile(kept, "<kept/>");
        window->testName = name;
        drainLogLines(window.get());
        window->saveTestResults(true);
        QVERIFY(window->testFailed);
        QVERIFY(QFile::exists(kept));
        // Looked for with and without the extension, in case the name were used as it stands.
        QVERIFY(!QFile::exists(folder->filePath("escaped.xml")));
        QVERIFY(!QFile::exists(folder->filePath("escaped")));
        const QString log = drainLogLines(window.get()).join('\n');
        // The refusal is also logged with the name as it was given, so even the empty name shows
        // up as a pair of quotes.
        QVERIFY2(
            log.contains(QString("The test name \"%1\" is not a plain file name; no test result was saved").arg(name)),
            qPrintable(log));
    }
};

CADENZIO_TEST_MAIN(TestWindowBrowsers)
#include "tst_windowbrowsers.moc"
