// The browser trees of the main window: the plug-in tree's groups and search, the file
// trees' order, hidden folders, search and remembered selection, and the trees as drag
// sources.
#include "engine/pluginfixtures.h"
#include "mainwindow/windowtarno2.h"
#include "mainwindow/windowtarno2form.h"

#include "nulldriverwindow.h"
#include "testfiles.h"
#include "testmain.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// "Text[child,child[grandchild]]": a subtree in one line, children in tree order.
QString outline(const QTreeWidgetItem* item)
{
    // Recursion ends at items without children, which give only their text: Live with one song
    // becomes Live[Ballad.xml]. An emptied group therefore reads the same as a leaf, as Category
    // does in some of the search rows.
    QStringList children;
    for (int i = 0; i < item->childCount(); ++i)
        children.append(outline(item->child(i)));
    return children.isEmpty() ? item->text(0) : item->text(0) + "[" + children.join(",") + "]";
}

QStringList outlines(const QTreeWidget* tree)
{
    QStringList items;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        items.append(outline(tree->topLevelItem(i)));
    return items;
}

// Items without children count as expanded, so a heading that a search has emptied passes. The
// recursion enters only children that have children themselves, and the first collapsed one below
// ends it with false.
bool allExpanded(const QTreeWidgetItem* item)
{
    for (int i = 0; i < item->childCount(); ++i) {
        if (item->child(i)->childCount() > 0 && !allExpanded(item->child(i)))
            return false;
    }
    return item->childCount() == 0 || item->isExpanded();
}

// The text must match whole and in its letter case, at any depth. Where several items match, such
// as Echo under more than one group, the first found is returned; none gives null, which callers
// must check or rule out.
QTreeWidgetItem* findItem(const QTreeWidget* tree, const QString& text)
{
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Creates missing parent folders, writes the file and then moves its modification time ageSeconds
// into the past. A failed QVERIFY returns from this helper alone, so the calling function goes on
// with the test marked as failed.
void makeFile(const QString& path, int ageSeconds = 0)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFile(path, "<Cadenzio/>\n");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Set after the writing, which would itself renew the time. setFileTime needs an open file,
    // and ReadWrite opens it without cutting its content. An age of 200 means 200 seconds before
    // now.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
}

} // namespace

class TestBrowsers : public QObject {
    Q_OBJECT

private:
    // Declared before the window so that it is destroyed after it: the temporary folder is removed
    // from disk only once the window is gone.
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<WindowTarno2> window;

    Ui::WindowTarno2& ui() const { return *window->ui; }
    QString dataPath(const QString& name) const { return folder->filePath(name); }

    QTreeWidget* treeNamed(const QString& name) const { return window->findChild<QTreeWidget*>(name); }

private Q_SLOTS:
    void initTestCase()
    {
        // Folder, files, catalogue and window are made once and shared by all the tests, so a test
        // that changes them beyond what init() resets has to undo it itself.
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        // Chains and songs of the fixture: ages in seconds decide the newest-first order.
        makeFile(dataPath("FxChains/bass.xml"), 200);
        makeFile(dataPath("FxChains/Zap.xml"), 300);
        makeFile(dataPath("FxChains/choir.xml"), 100);
        makeFile(dataPath("FxChains/Drums/kit.xml"), 50);
        writeFile(dataPath("FxChains/readme.txt"), "not a chain");
        // Holds nothing that counts as a chain, so the tree must leave out the folder as well as
        // the text file in it.
        QDir().mkpath(dataPath("FxChains/NoChains"));
        writeFile(dataPath("FxChains/NoChains/notes.txt"), "nothing to list");
        makeFile(dataPath("Songs/Gig.xml"), 150);
        // This folder bears the name of the song beside it, Gig.xml, which makes it that song's
        // side folder. Neither its file nor the autosaved take is in the expected count of three
        // songs.
        makeFile(dataPath("Songs/Gig/Snapshot#1.xml"), 10);
        makeFile(dataPath("Songs/NewSongAutoSave/take.xml"), 10);
        makeFile(dataPath("Songs/Live/Ballad.xml"), 100);
        makeFile(dataPath("Songs/encore.xml"), 200);
        makeFile(dataPath("Playlists/Summer.txt"), 100);
        makeFile(dataPath("Playlists/autumn.txt"), 200);
        window = makeNullDriverWindow(folder->path() + "/");
        QVERIFY(window);
        PluginCatalogue& catalogue = window->pluginCatalogue;
        catalogue.clearRecords();
        addRecord(catalogue, "Gain", true, {}, "Acme", {"Fx", "Dynamics"});
        addRecord(catalogue, "Tone", true, {}, "Beta", {"Instrument", "Synth"});
        // The last argument holds the user's categories separated by a bar: Echo is expected under
        // Delay and Fx, while the class's own list would put it under Fx alone.
        addRecord(catalogue, "Echo", true, {}, "Acme", {"Fx"}, "Delay|Fx");
        addRecord(catalogue, "Ghost", false, {}, "Gamma", {"Fx"});
        window->refreshBrowsers();
    }

    void cleanupTestCase() { window.reset(); }

    void init()
    {
        // Emptying the field and the box would otherwise refill the trees through their signals.
        // With those blocked, the one refresh at the end does it, in name order and without a
        // search.
        const QSignalBlocker blockSearch(ui().lineEditSearchFilter);
        const QSignalBlocker blockOrder(ui().checkBoxLastModifiedFirst);
        ui().lineEditSearchFilter->clear();
        ui().checkBoxLastModifiedFirst->setChecked(false);
        window->refreshBrowsers();
    }

    // Inactive plug-ins stay out; user categories replace the class's; each group's
    // plug-ins come sorted.
    void pluginTreeGroups()
    {
        QTreeWidget* tree = ui().pluginTreeWidget;
        QCOMPARE(tree->headerItem()->text(0), QString("Plugins"));
        QCOMPARE(outlines(tree),
                 (QStringList{"Category[Delay[Echo],Dynamics[Gain],Fx[Echo,Gain],Instrument[Tone],Synth[Tone]]",
                              "Name[Echo,Gain,Tone]", "Vendor[Acme[Echo,Gain],Beta[Tone]]"}));
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            QVERIFY(!tree->topLevelItem(i)->isExpanded());
    }

    void pluginSearch_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("tree");
        // The heading Vendor matches, so its whole subtree stays. Category and Name lose their
        // plug-ins but remain as empty headings, unlike the file trees, which show nothing when
        // nothing matches.
        QTest::newRow("part of the word Vendor")
            << "end" << QStringList{"Category", "Name", "Vendor[Acme[Echo,Gain],Beta[Tone]]"};
        QTest::newRow("a plug-in in every group")
            << "gAIN" << QStringList{"Category[Dynamics[Gain],Fx[Gain]]", "Name[Gain]", "Vendor[Acme[Gain]]"};
        QTest::newRow("a vendor keeps its plug-ins")
            << "acme" << QStringList{"Category", "Name", "Vendor[Acme[Echo,Gain]]"};
        QTest::newRow("a category keeps its plug-ins")
            << "synth" << QStringList{"Category[Synth[Tone]]", "Name", "Vendor"};
        QTest::newRow("an inactive plug-in is not found") << "ghost" << QStringList{"Category", "Name", "Vendor"};
    }
    void pluginSearch()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, tree);
        // The text change refills the tree before setText returns, so the outline can be compared
        // at once without waiting for events.
        ui().lineEditSearchFilter->setText(search);
        QCOMPARE(outlines(ui().pluginTreeWidget), tree);
        for (int i = 0; i < ui().pluginTreeWidget->topLevelItemCount(); ++i)
            QVERIFY(allExpanded(ui().pluginTreeWidget->topLevelItem(i)));
    }

    // The order box and the search refill the trees from the plug-in lists already taken:
    // a plug-in of a new vendor and category that the catalogue learned since shows only
    // after a refresh.
    void refillingKeepsThePluginLists()
    {
        addRecord(window->pluginCatalogue, "Flanger", true, {}, "Delta", {"Modulation"});
        ui().checkBoxLastModifiedFirst->setChecked(true);
        QVERIFY(!findItem(ui().pluginTreeWidget, "Flanger"));
        // Flanger and its vendor Delta both contain an a, so the search itself cannot be what
        // hides the plug-in. It stays in force through the refresh below, after which Flanger is
        // found.
        ui().lineEditSearchFilter->setText("a");
        QVERIFY(!findItem(ui().pluginTreeWidget, "Flanger"));
        window->refreshBrowsers();
        QVERIFY(findItem(ui().pluginTreeWidget, "Flanger"));
        // The list holds plain pointers, so the record is deleted before its slot is removed. Left
        // there, Flanger would appear in the trees of later tests, which share the window.
        delete window->pluginCatalogue.records.back();
        window->pluginCatalogue.records.pop_back();
    }

    void fileTreeOrder_data()
    {
        QTest::addColumn<QString>("treeName");
        QTest::addColumn<bool>("newestFirst");
        QTest::addColumn<QStringList>("tree");
        QTest::newRow("chains by name") << "chainTreeWidget" << false
                                        << QStringList{"bass.xml", "choir.xml", "Zap.xml", "Drums[kit.xml]"};
        // Ages are 100 seconds for choir, 200 for bass and 300 for Zap. The kit is the newest at
        // 50, yet its folder still comes after the files.
        QTest::newRow("chains newest first")
            << "chainTreeWidget" << true << QStringList{"choir.xml", "bass.xml", "Zap.xml", "Drums[kit.xml]"};
        QTest::newRow("songs by name") << "songTreeWidget" << false
                                       << QStringList{"encore.xml", "Gig.xml", "Live[Ballad.xml]"};
        QTest::newRow("songs newest first")
            << "songTreeWidget" << true << QStringList{"Gig.xml", "encore.xml", "Live[Ballad.xml]"};
        QTest::newRow("playlists by name") << "playListTreeWidget" << false << QStringList{"autumn.txt", "Summer.txt"};
        QTest::newRow("playlists newest first")
            << "playListTreeWidget" << true << QStringList{"Summer.txt", "autumn.txt"};
    }
    // Names ignore letter case; files come before folders; the song's side folder, the
    // autosave folder of unsaved songs and a folder without chains are not shown.
    void fileTreeOrder()
    {
        QFETCH(QString, treeName);
        QFETCH(bool, newestFirst);
        QFETCH(QStringList, tree);
        ui().checkBoxLastModifiedFirst->setChecked(newestFirst);
        QCOMPARE(outlines(treeNamed(treeName)), tree);
        QCOMPARE(window->nbChainFiles, 4);
        QCOMPARE(window->nbSongs, 3);
        // The fixture makes no such folder, so it must have come from making the window or
        // refreshing its trees.
        QVERIFY(QFileInfo(dataPath("Tracks")).isDir());
    }

    void fileTreeHeaders()
    {
        QCOMPARE(ui().chainTreeWidget->headerItem()->text(0), QString("FX Chains"));
        QCOMPARE(ui().songTreeWidget->headerItem()->text(0), QString("Songs"));
        QCOMPARE(ui().playListTreeWidget->headerItem()->text(0), QString("Playlists"));
        QCOMPARE(ui().songTreeWidget->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(ui().chainTreeWidget->selectionMode(), QAbstractItemView::SingleSelection);
    }

    void fileTreeSearch_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("chains");
        QTest::addColumn<QStringList>("songs");
        QTest::addColumn<QStringList>("playlists");
        QTest::newRow("a file") << "BALL" << QStringList{} << QStringList{"Live[Ballad.xml]"} << QStringList{};
        // The name kit.xml does not contain the searched text; the match of its folder Drums is
        // enough to keep it. In the row above it is the other way round: Live stays only because
        // Ballad.xml matches.
        QTest::newRow("a folder shows all its files")
            << "drum" << QStringList{"Drums[kit.xml]"} << QStringList{} << QStringList{};
        QTest::newRow("in every tree") << "um" << QStringList{"Drums[kit.xml]"} << QStringList{}
                                       << QStringList{"autumn.txt", "Summer.txt"};
    }
    void fileTreeSearch()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, chains);
        QFETCH(QStringList, songs);
        QFETCH(QStringList, playlists);
        ui().lineEditSearchFilter->setText(search);
        QCOMPARE(outlines(ui().chainTreeWidget), chains);
        QCOMPARE(outlines(ui().songTreeWidget), songs);
        QCOMPARE(outlines(ui().playListTreeWidget), playlists);
        // The files found are counted whatever the search shows.
        QCOMPARE(window->nbChainFiles, 4);
        QCOMPARE(window->nbSongs, 3);
    }

    // The song and the playlist chosen before a refresh are chosen after it.
    void selectionSurvivesARefresh()
    {
        findItem(ui().songTreeWidget, "Ballad.xml")->setSelected(true);
        findItem(ui().playListTreeWidget, "Summer.txt")->setSelected(true);
        window->refreshBrowsers();
        QCOMPARE(ui().songTreeWidget->selectedItems().size(), 1);
        QCOMPARE(ui().songTreeWidget->selectedItems().first()->text(0), QString("Ballad.xml"));
        QCOMPARE(ui().songTreeWidget->selectedItems().first()->parent()->text(0), QString("Live"));
        QCOMPARE(ui().playListTreeWidget->selectedItems().size(), 1);
        QCOMPARE(ui().playListTreeWidget->selectedItems().first()->text(0), QString("Summer.txt"));
        // A search that hides the song and the next that shows it again keep it chosen.
        ui().lineEditSearchFilter->setText("encore");
        ui().lineEditSearchFilter->setText("");
        QCOMPARE(ui().songTreeWidget->selectedItems().size(), 1);
        QCOMPARE(ui().songTreeWidget->selectedItems().first()->text(0), QString("Ballad.xml"));
        ui().songTreeWidget->clearSelection();
        ui().playListTreeWidget->clearSelection();
        // init() does not touch these lists, so they are emptied here along with the selection to
        // keep the choice from reaching the following tests.
        window->onePlayListTreePaths.clear();
        window->playListTreePaths.clear();
    }

    // The text size buttons refill the trees in the new size.
    void fontButtonsRefillTheTrees()
    {
        const int before = int(window->treeWidgetItemFontSize);
        ui().pushButtonBiggerFont->click();
        QCOMPARE(ui().pluginTreeWidget->topLevelItem(0)->font(0).pointSize(), before + 1);
        QCOMPARE(ui().songTreeWidget->topLevelItem(0)->font(0).pointSize(), before + 1);
        QCOMPARE(ui().playListTreeWidget->topLevelItem(0)->font(0).pointSize(), before + 1);
        // Brings the size back by the same step, which also leaves the shared window as it was
        // found.
        ui().pushButtonSmallerFont->click();
        QCOMPARE(ui().chainTreeWidget->topLevelItem(0)->font(0).pointSize(), before);
    }

    void treesAreDragSources_data()
    {
        QTest::addColumn<QString>("treeName");
        QTest::addColumn<QString>("itemText");
        // Apart from autumn.txt the items lie below a group or folder, so dragging is checked for
        // nested items and not just for top-level ones.
        QTest::newRow("plug-ins") << "pluginTreeWidget"
                                  << "Tone";
        QTest::newRow("chains") << "chainTreeWidget"
                                << "kit.xml";
        QTest::newRow("songs") << "songTreeWidget"
                               << "Ballad.xml";
        QTest::newRow("playlists") << "playListTreeWidget"
                                   << "autumn.txt";
    }
    // What the window's drop reads: Qt's item list whose first item is the dragged text.
    void treesAreDragSources()
    {
        QFETCH(QString, treeName);
        QFETCH(QString, itemText);
        QTreeWidget* tree = treeNamed(treeName);
        QVERIFY(tree->dragEnabled());
        QVERIFY(!tree->viewport()->acceptDrops());
        QTreeWidgetItem* item = findItem(tree, itemText);
        QVERIFY(item);
        const QModelIndex index = tree->indexFromItem(item);
        std::unique_ptr<QMimeData> data(tree->model()->mimeData({index}));
        QVERIFY(data->hasFormat("application/x-qabstractitemmodeldatalist"));
        QStandardItemModel decoded;
        // A standard item model decodes the data with Qt's own reader, so the test need not know
        // the byte layout. Dropped at row 0 and column 0, the dragged item becomes the first one.
        QVERIFY(decoded.dropMimeData(data.get(), Qt::CopyAction, 0, 0, QModelIndex()));
        QCOMPARE(decoded.item(0, 0)->text(), itemText);
    }
};

CADENZIO_TEST_MAIN(TestBrowsers)
#include "tst_browsers.moc"
