/*
 * Runs the helpers that fill, filter and select tree items against real QTreeWidgets and real
 * files. A temporary home folder is filled once with songs and shared by the tests, so a test that
 * changed those files would disturb the others. The member list remembered is handed to each fill
 * and carries selected paths from one fill to the next; it is emptied before every test. Most
 * checks compare item texts, the returned number and the count that the fill writes.
 */
#include "app/treehelpers.h"
#include "mainwindow/customtreewidgetitem.h"
#include "mainwindow/windowtarno2.h"

#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// Creates the parent folders first, as opening a QFile does not. A failed QVERIFY2 returns from
// this helper only: the test is marked as failed, but its caller runs on. The content reaches the
// disk when the QFile is destroyed at the end.
void makeFile(const QString& path, const QByteArray& content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

QStringList topTexts(const QTreeWidget& tree)
{
    QStringList texts;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        texts.append(tree.topLevelItem(i)->text(0));
    return texts;
}

QStringList selectedPaths(QTreeWidget& tree)
{
    QStringList paths;
    selectedTreeItemPaths(&tree, paths);
    return paths;
}

// Searches all levels and gives the first hit, or nullptr. The tests use the result without a
// check, so the text they ask for must exist and should be unique in the tree.
QTreeWidgetItem* findItem(QTreeWidget& tree, const QString& text)
{
    const QList<QTreeWidgetItem*> found = tree.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

class TestTreeHelpers : public QObject {
    Q_OBJECT

private:
    QTemporaryDir home;
    QStringList remembered;

    // Songs/A.xml, B.xml, A/ (A.xml's side folder), NewSongAutoSave/, Live/c.xml, Empty/c.txt
    QString songsFolder() const { return home.filePath("Songs"); }

    // Fixes the arguments that the song tests share. The returned number covers the files found
    // before the search is applied, while count holds those left after it: a search for "live"
    // returns 3 and sets count to 1.
    int fillSongs(QTreeWidget& tree, int& count, const QString& search, bool keepSelection = false,
                  const QStringList& excluded = {}, bool sortByDate = false)
    {
        return fillFileTree(home.path(), count, &tree, "./Songs", {"Songs"}, search, keepSelection, remembered,
                            sortByDate, excluded, "*.xml", true);
    }

private Q_SLOTS:
    void initTestCase()
    {
        makeFile(home.filePath("Songs/A.xml"));
        makeFile(home.filePath("Songs/B.xml"));
        makeFile(home.filePath("Songs/A/take.xml"));
        makeFile(home.filePath("Songs/NewSongAutoSave/take.xml"));
        makeFile(home.filePath("Songs/Live/c.xml"));
        makeFile(home.filePath("Songs/Empty/c.txt"));
    }
    void init() { remembered.clear(); }

    void itemPaths()
    {
        QTreeWidget tree;
        auto* gigs = new QTreeWidgetItem(&tree, {"Gigs"});
        auto* song = new QTreeWidgetItem(gigs, {"Live.xml"});
        auto* chain = new QTreeWidgetItem(song, {"Bass"});
        // The full path starts with a slash and joins the texts from the root down.
        QCOMPARE(treeItemFullPath(chain), QString("/Gigs/Live.xml/Bass"));
        QCOMPARE(treeItemFullPath(nullptr), QString());
        // The path ends at the ancestor whose text has the given suffix, so the chain below the
        // song gives the song's path. With no such item, as for the folder two lines on, the
        // result ends in a slash.
        QCOMPARE(treeItemPath(chain, ".xml"), QString("Gigs/Live.xml"));
        QCOMPARE(treeItemPath(song, ".xml"), QString("Gigs/Live.xml"));
        QCOMPARE(treeItemPath(gigs, ".xml"), QString("Gigs/"));
    }

    void selectionByPathMatchesEitherEnd()
    {
        QTreeWidget tree;
        auto* a = new QTreeWidgetItem(&tree, {"a.xml"});
        auto* folder = new QTreeWidgetItem(&tree, {"Folder"});
        auto* b = new QTreeWidgetItem(folder, {"B.XML"});
        // The wanted path may be longer than the item's own: "/Songs/a.xml" ends with "/a.xml".
        // Case is ignored as well, as the next call shows.
        QCOMPARE(selectTreeItemsByPath(a, "/Songs/a.xml"), a);
        QVERIFY(a->isSelected());
        QCOMPARE(selectTreeItemsByPath(folder, "/folder/b.xml"), b);
        QVERIFY(b->isSelected());
        QVERIFY(!folder->isSelected());
        QCOMPARE(selectTreeItemsByPath(folder, "/Other"), static_cast<QTreeWidgetItem*>(nullptr));
        // The second call added to the selection and did not replace the first item.
        QCOMPARE(selectedPaths(tree).size(), 2);
    }

    // A vendor group of the plug-in browser: Acme (Gain, Flute), Beta (Tuba).
    void searchPrunesWhatDoesNotMatch_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("matches");
        QTest::addColumn<QStringList>("kept");
        // A match keeps everything beneath it and is counted once, so the four keys and leaves add
        // nothing to the 1.
        QTest::newRow("the group itself") << "VEND" << 1 << QStringList{"Acme", "Gain", "Flute", "Beta", "Tuba"};
        QTest::newRow("a key keeps its children") << "acme" << 1 << QStringList{"Acme", "Gain", "Flute"};
        // Flute and Tuba match. Acme and Beta do not, but stay as the way to their leaves,
        // uncounted; Gain goes.
        QTest::newRow("leaves in two keys") << "U" << 2 << QStringList{"Acme", "Flute", "Beta", "Tuba"};
        QTest::newRow("nothing") << "xyz" << 0 << QStringList{};
    }
    void searchPrunesWhatDoesNotMatch()
    {
        QFETCH(QString, search);
        QFETCH(int, matches);
        QFETCH(QStringList, kept);
        QTreeWidget tree;
        auto* group = new QTreeWidgetItem(&tree, {"Vendor"});
        auto* acme = new QTreeWidgetItem(group, {"Acme"});
        new QTreeWidgetItem(acme, {"Gain"});
        new QTreeWidgetItem(acme, {"Flute"});
        auto* beta = new QTreeWidgetItem(group, {"Beta"});
        new QTreeWidgetItem(beta, {"Tuba"});
        QCOMPARE(filterTreeItem(group, search), matches);
        QStringList left;
        // The iterator visits a parent before its children, so each expected list names a key
        // first and then its leaves.
        for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
            if (*it != group)
                left.append((*it)->text(0));
        }
        QCOMPARE(left, kept);
        // The group itself is never removed, even when nothing in it matches.
        QCOMPARE(tree.topLevelItemCount(), 1);
    }

    void songFolderTree()
    {
        QTreeWidget tree;
        // Starts at a value no fill can produce, so a count left unwritten would show.
        int count = -1;
        // Six files exist but three count: A.xml, B.xml and Live/c.xml. The side folder of A.xml,
        // the autosave folder and the folder without an .xml file do not appear.
        QCOMPARE(fillSongs(tree, count, QString()), 3);
        QCOMPARE(count, 3);
        QStringList top = topTexts(tree);
        // Sorted here so that the check does not depend on the order in which the fill adds files
        // and folders.
        top.sort();
        QCOMPARE(top, (QStringList{"A.xml", "B.xml", "Live"}));
        QCOMPARE(findItem(tree, "Live")->child(0)->text(0), QString("c.xml"));
        QVERIFY(findItem(tree, "Live")->isExpanded());
        QCOMPARE(tree.headerItem()->text(0), QString("Songs"));
        QCOMPARE(tree.selectionMode(), QAbstractItemView::SingleSelection);
        // "./Songs" counted from home; the process's current folder stays where it was.
        QVERIFY(QDir::currentPath() != QDir(home.path()).canonicalPath());
    }

    void aFolderMatchingTheSearchShowsAllItsFiles()
    {
        QTreeWidget tree;
        int count = -1;
        // The name c.xml does not contain "live"; it is shown because its folder matches.
        QCOMPARE(fillSongs(tree, count, "live"), 3);
        QCOMPARE(count, 1);
        QCOMPARE(topTexts(tree), QStringList{"Live"});
        QCOMPARE(fillSongs(tree, count, "b.X"), 3);
        QCOMPARE(topTexts(tree), QStringList{"B.xml"});
    }

    void excludedFolders()
    {
        QTreeWidget tree;
        int count = -1;
        // An excluded folder is not counted at all, so the returned number falls to 2, whereas a
        // search leaves that number at 3.
        QCOMPARE(fillSongs(tree, count, QString(), false, {"Live"}), 2);
        QCOMPARE(count, 2);
        QCOMPARE(fillFileTree(home.path(), count, &tree, "./Songs", {}, QString(), false, remembered, false, {"Songs"},
                              "*.xml", true),
                 0);
    }

    void newestFirst()
    {
        QTemporaryDir folder;
        const QDateTime now = QDateTime::currentDateTime();
        const QStringList names{"old.xml", "newest.xml", "middle.xml"};
        // Ages in seconds. Times are set by hand because files made in quick succession could get
        // nearly equal ones, and the order of creation differs from the expected order.
        const QList<int> ages{300, 10, 100};
        for (int i = 0; i < names.size(); ++i) {
            makeFile(folder.filePath(names[i]));
            QFile file(folder.filePath(names[i]));
            // QFile can set a file time only while the file is open.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(now.addSecs(-ages[i]), QFileDevice::FileModificationTime));
        }
        QTreeWidget tree;
        int count = 0;
        fillFileTree(folder.path(), count, &tree, folder.path(), {}, QString(), false, remembered, true, {}, "*.xml",
                     false);
        QCOMPARE(topTexts(tree), (QStringList{"newest.xml", "middle.xml", "old.xml"}));
    }

    void folderDepthStopsAt16()
    {
        QTemporaryDir folder;
        QString path = folder.path();
        for (int level = 0; level < 20; ++level) {
            path += QString("/d%1").arg(level);
            makeFile(path + "/f.xml");
        }
        QTreeWidget tree;
        int count = 0;
        // Of 20 nested folders with one file each, d0 to d15 are read, which gives 16 files.
        QCOMPARE(fillFileTree(folder.path(), count, &tree, folder.path(), {}, QString(), false, remembered, false, {},
                              "*.xml", true),
                 16);
        QCOMPARE(count, 16);
        int levels = 0;
        // Walks down through the last child, which relies on subfolders being placed after files.
        // In the deepest folder the last child is f.xml, which adds nothing; it has no children,
        // so child(-1) returns nullptr and ends the loop.
        for (QTreeWidgetItem* item = tree.topLevelItem(0); item; item = item->child(item->childCount() - 1))
            levels += item->text(0).startsWith('d') ? 1 : 0;
        QCOMPARE(levels, 16);
    }

    void theSelectionSurvivesARefill()
    {
        QTreeWidget tree;
        int count = 0;
        fillSongs(tree, count, QString(), true);
        findItem(tree, "c.xml")->setSelected(true);
        // Before the refill the selected path is stored in remembered, and afterwards the new item
        // with that path is selected. The old item pointers are no longer valid by then, hence the
        // fresh findItem.
        fillSongs(tree, count, "c", true);
        QCOMPARE(remembered, QStringList{"/Live/c.xml"});
        QVERIFY(findItem(tree, "c.xml")->isSelected());
        // Nothing selected now: the remembered paths are used as they are.
        tree.clearSelection();
        remembered = QStringList{"/Songs/B.xml"};
        // The remembered "/Songs/B.xml" finds the item "/B.xml" because the longer path ends with
        // the shorter one. The list itself must stay as it was.
        fillSongs(tree, count, QString(), true);
        QCOMPARE(selectedPaths(tree), QStringList{"/B.xml"});
        QCOMPARE(remembered, QStringList{"/Songs/B.xml"});
        // Without keepSelection nothing comes back.
        fillSongs(tree, count, QString(), false);
        QVERIFY(tree.selectedItems().isEmpty());
    }

    void theScrollPositionSurvivesARefill()
    {
        QTreeWidget tree;
        tree.resize(200, 120);
        // The tree has to be visible and too low for 200 rows, otherwise the scroll bar has no
        // range and could not be set to 50.
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        QStringList names;
        for (int i = 0; i < 200; ++i)
            names.append(QString("chain %1").arg(i));
        int count = 0;
        QCOMPARE(fillSongChainTree(&tree, names, {"Chains"}, QString(), false, remembered, count), 200);
        QCOMPARE(count, 200);
        tree.verticalScrollBar()->setValue(50);
        fillSongChainTree(&tree, names, {"Chains"}, QString(), false, remembered, count);
        QCOMPARE(tree.verticalScrollBar()->value(), 50);
        QCOMPARE(fillSongChainTree(&tree, names, {"Chains"}, "chain 42", false, remembered, count), 200);
        QCOMPARE(count, 1);
    }

    void playlists()
    {
        // The line "notes" is dropped for lack of the .xml ending, while ".XML" is accepted. The
        // remaining lines keep the order of the file.
        makeFile(home.filePath("Playlists/set.txt"), "song1.xml\nnotes\n./Songs/Live.XML\nother.xml\n");
        QTreeWidget tree;
        const QString before = QDir::currentPath();
        QCOMPARE(fillPlaylistTree(home.path(), &tree, "./Playlists", "set.txt", {"Set"}, QString(), false, remembered),
                 0);
        QCOMPARE(topTexts(tree), (QStringList{"song1.xml", "./Songs/Live.XML", "other.xml"}));
        QCOMPARE(QDir::currentPath(), before);
        fillPlaylistTree(home.path(), &tree, "./Playlists", "set.txt", {"Set"}, "live", false, remembered);
        QCOMPARE(topTexts(tree), QStringList{"./Songs/Live.XML"});
        // An unreadable playlist leaves the tree as it was.
        fillPlaylistTree(home.path(), &tree, "./Playlists", "missing.txt", {"Set"}, QString(), false, remembered);
        QCOMPARE(topTexts(tree), QStringList{"./Songs/Live.XML"});
        QCOMPARE(QDir::currentPath(), before);
    }

    void noTreeNoWork()
    {
        // Starts at 5 to show that count is reset to 0 even without a tree.
        int count = 5;
        QCOMPARE(fillFileTree(home.path(), count, nullptr, "./Songs", {}, QString(), false, remembered, false, {},
                              "*.xml", true),
                 0);
        QCOMPARE(count, 0);
        QCOMPARE(fillSongChainTree(nullptr, {"a"}, {}, QString(), false, remembered, count), 0);
        QCOMPARE(fillPlaylistTree(home.path(), nullptr, "x", "y", {}, QString(), false, remembered), 0);
        // Has no result to compare; it is enough that the call returns.
        selectedTreeItemPaths(nullptr, remembered);
    }

    void itemsTakeTheConfiguredFontSize()
    {
        WindowTarno2 window(qApp, home.path() + "/");
        window.startEngine();
        window.treeWidgetItemFontSize = 13.7f;
        CustomTreeWidgetItem item({"x"});
        // The size is cut to a whole number, so 13.7 gives 13 and not 14.
        QCOMPARE(item.font(0).pointSize(), 13);
        QCOMPARE(item.type(), 0);
    }
};

CADENZIO_TEST_MAIN(TestTreeHelpers)
#include "tst_treehelpers.moc"
