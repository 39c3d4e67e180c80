#include "app/treehelpers.h"

#include "files/playlistfile.h"
#include "mainwindow/customtreewidgetitem.h"

#include <QDir>
#include <QScrollBar>
#include <QTreeWidget>

#include <optional>

namespace {

constexpr int maxFolderDepth = 16;
// Folders whose names occur in it are the side folders of the new-song autosave.
const QString newSongAutoSavePath = QStringLiteral("./Songs/NewSongAutoSave.cdzbackup");
constexpr int shortestAutoSaveName = 11;

bool pathsMatch(const QString& fullPath, const QString& path)
{
    return path.endsWith(fullPath, Qt::CaseInsensitive) || fullPath.endsWith(path, Qt::CaseInsensitive);
}

bool containsText(const QString& text, const QString& search)
{
    return search.isEmpty() || text.contains(search, Qt::CaseInsensitive);
}

// The protocol of every fill: remember the scroll position and the selection, rebuild,
// then restore both.
class TreeRefill {
public:
    TreeRefill(QTreeWidget* tree, bool keepSelection, QStringList& remembered)
        : tree(tree)
        , scrollPosition(tree->verticalScrollBar() ? tree->verticalScrollBar()->value() : 0)
    {
        if (!keepSelection)
            return;
        if (!tree->selectedItems().isEmpty())
            selectedTreeItemPaths(tree, remembered);
        pathsToRestore = remembered;
    }

    void prepare(const QStringList& headers) { prepareBrowserTree(tree, headers); }

    void finish(const QList<QTreeWidgetItem*>& items, bool expand)
    {
        tree->insertTopLevelItems(0, items);
        if (expand)
            tree->expandAll();
        tree->doItemsLayout(); // the scroll range must know the new items
        if (tree->verticalScrollBar())
            tree->verticalScrollBar()->setValue(scrollPosition);
        QTreeWidgetItem* first = nullptr;
        for (const QString& path : std::as_const(pathsToRestore)) {
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                QTreeWidgetItem* match = selectTreeItemsByPath(tree->topLevelItem(i), path);
                if (!first)
                    first = match;
            }
        }
        if (first)
            tree->scrollToItem(first, QAbstractItemView::PositionAtCenter);
    }

private:
    QTreeWidget* tree;
    int scrollPosition;
    QStringList pathsToRestore;
};

bool isSongSideFolder(const QString& name, const QStringList& fileNames, const QString& filter)
{
    return fileNames.contains(name + QString(filter).remove(QLatin1Char('*')));
}

bool isAutoSaveFolder(const QString& name)
{
    return name.size() >= shortestAutoSaveName && newSongAutoSavePath.contains(name);
}

} // namespace

void prepareBrowserTree(QTreeWidget* tree, const QStringList& headers)
{
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setDragEnabled(true);
    tree->viewport()->setAcceptDrops(false);
    tree->setDropIndicatorShown(true);
    tree->clear();
    tree->setColumnCount(1);
    tree->setHeaderLabels(headers);
}

int filterTreeItem(QTreeWidgetItem* item, const QString& text)
{
    if (item->text(0).contains(text, Qt::CaseInsensitive))
        return 1;
    int matches = 0;
    for (int i = item->childCount() - 1; i >= 0; --i) {
        const int childMatches = filterTreeItem(item->child(i), text);
        if (childMatches == 0)
            delete item->takeChild(i);
        matches += childMatches;
    }
    return matches;
}

QString treeItemFullPath(const QTreeWidgetItem* item)
{
    QString path;
    for (; item; item = item->parent())
        path.prepend(QLatin1Char('/') + item->text(0));
    return path;
}

QString treeItemPath(const QTreeWidgetItem* item, const QString& fileMarker)
{
    const QTreeWidgetItem* fileItem = item;
    while (fileItem && !fileItem->text(0).contains(fileMarker))
        fileItem = fileItem->parent();
    // Without a file item the path is a folder's, ending in "/".
    QString path = fileItem ? fileItem->text(0) : QString();
    for (const QTreeWidgetItem* folder = fileItem ? fileItem->parent() : item; folder; folder = folder->parent())
        path.prepend(folder->text(0) + QLatin1Char('/'));
    return path;
}

QTreeWidgetItem* selectTreeItemsByPath(QTreeWidgetItem* item, const QString& path)
{
    QTreeWidgetItem* first = nullptr;
    if (pathsMatch(treeItemFullPath(item), path)) {
        item->setSelected(true);
        first = item;
    }
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* match = selectTreeItemsByPath(item->child(i), path);
        if (!first)
            first = match;
    }
    return first;
}

void selectedTreeItemPaths(QTreeWidget* tree, QStringList& paths)
{
    if (!tree)
        return;
    paths.clear();
    for (const QTreeWidgetItem* item : tree->selectedItems())
        paths.append(treeItemFullPath(item));
}

int fillFileTree(const QString& home, int& fileCount, QTreeWidget* tree, const QString& folder,
                 const QStringList& headers, const QString& search, bool keepSelection, QStringList& remembered,
                 bool sortByDate, const QStringList& excluded, const QString& filter, bool recurse, int depth,
                 QTreeWidgetItem* parent, bool includeAll)
{
    fileCount = 0;
    if (folder.isEmpty() || excluded.contains(QDir(folder).dirName()) || depth > maxFolderDepth || !tree)
        return 0;
    std::optional<TreeRefill> refill;
    if (!parent) {
        refill.emplace(tree, keepSelection, remembered);
        refill->prepare(headers);
    }
    const QDir dir(QDir(home).filePath(folder));
    // Without the date order, files and folders come by name: the folder listing's own
    // order on Linux is no order at all.
    const QDir::SortFlags order = sortByDate ? QDir::Time : QDir::Name | QDir::IgnoreCase;
    const QStringList fileNames = dir.entryList({filter}, QDir::Files, order);
    const QStringList folderNames = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, order);

    QList<QTreeWidgetItem*> items;
    for (const QString& name : fileNames) {
        if (includeAll || containsText(name, search)) {
            items.append(new CustomTreeWidgetItem({name}));
            ++fileCount;
        }
    }
    int listed = int(fileNames.size());
    for (const QString& name : recurse ? folderNames : QStringList()) {
        if (isAutoSaveFolder(name) || isSongSideFolder(name, fileNames, filter))
            continue;
        auto* folderItem = new CustomTreeWidgetItem({name});
        int folderFiles = 0;
        listed += fillFileTree(home, folderFiles, tree, dir.filePath(name), headers, search, keepSelection, remembered,
                               sortByDate, excluded, filter, recurse, depth + 1, folderItem,
                               includeAll || name.contains(search, Qt::CaseInsensitive));
        if (folderFiles > 0) {
            items.append(folderItem);
            fileCount += folderFiles;
        } else {
            delete folderItem;
        }
    }
    if (parent)
        parent->addChildren(items);
    else
        refill->finish(items, true);
    return listed;
}

int fillPlaylistTree(const QString& home, QTreeWidget* tree, const QString& subFolder, const QString& playlistFile,
                     const QStringList& headers, const QString& search, bool keepSelection, QStringList& remembered)
{
    if (!tree)
        return 0;
    TreeRefill refill(tree, keepSelection, remembered);
    const FileReadResult<QStringList> songs =
        readPlaylistSongs(QDir(QDir(home).filePath(subFolder)).filePath(playlistFile), search);
    if (!songs.ok())
        return 0;
    refill.prepare(headers);
    QList<QTreeWidgetItem*> items;
    for (const QString& line : songs.data)
        items.append(new CustomTreeWidgetItem({line}));
    refill.finish(items, true);
    return 0;
}

int fillSongChainTree(QTreeWidget* tree, const QStringList& names, const QStringList& headers, const QString& search,
                      bool keepSelection, QStringList& remembered, int& itemCount)
{
    itemCount = 0;
    if (!tree)
        return 0;
    TreeRefill refill(tree, keepSelection, remembered);
    refill.prepare(headers);
    QList<QTreeWidgetItem*> items;
    for (const QString& name : names) {
        if (containsText(name, search))
            items.append(new CustomTreeWidgetItem({name}));
    }
    itemCount = int(items.size());
    refill.finish(items, false);
    return int(names.size());
}
