// The main window's browser trees and their gestures: filling the plug-in, chain, song and
// playlist trees with the search and the order of files, loading the selected song,
// stepping through a playlist, the song browser's menu, a chain from a plug-in, the
// welcome launcher. GUI thread.
#include "mainwindow/windowtarno2.h"

#include "app/custommessagebox.h"
#include "app/modalloops.h"
#include "app/myqrubberband.h"
#include "app/treehelpers.h"
#include "engine/fxchain.h"
#include "files/playlistfile.h"
#include "mainwindow/customtabwidget.h"
#include "mainwindow/customtreewidgetitem.h"
#include "mainwindow/windowtarno2form.h"
#include "onboarding/dialogwelcome.h"
#include "widgets/chainwidget.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>

namespace {

const QString songExtension = QStringLiteral(".xml");
const QString documentFilter = QStringLiteral("*.xml");
// Group kinds of the plug-in tree, as the catalogue's look-ups number them.
constexpr int byName = 0;
constexpr int byVendor = 1;
constexpr int byCategory = 2;

// A folder of the browsers, made when missing (quietly: the tree then stays empty).
QDir browserFolder(const QString& root, const QString& name)
{
    QDir(root).mkpath(name);
    return QDir(QDir(root).filePath(name));
}

// The item below (above) the first selected one, or the first (last) top-level item
// when nothing is selected; null at the end of the tree.
QTreeWidgetItem* steppedItem(QTreeWidget* tree, bool next)
{
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    if (selected.isEmpty()) {
        const int count = tree->topLevelItemCount();
        return count == 0 ? nullptr : tree->topLevelItem(next ? 0 : count - 1);
    }
    return next ? tree->itemBelow(selected.first()) : tree->itemAbove(selected.first());
}

} // namespace

// --- The song source and its paths ---

QTreeWidget* WindowTarno2::playlistSongSource() const
{
    if (ui->onePlayListTree && !ui->playListTreeWidget->selectedItems().isEmpty())
        return ui->onePlayListTree;
    return ui->songTreeWidget;
}

// Song-browser items are files inside folders; playlist lines are paths below the Songs
// folder. A path leaving the Songs folder is refused.
QString WindowTarno2::songPathOfItem(const QTreeWidgetItem* item)
{
    if (!item || item->childCount() > 0)
        return QString();
    QString relative = item->text(0).trimmed();
    for (const QTreeWidgetItem* folder = item->parent(); folder; folder = folder->parent())
        relative.prepend(folder->text(0) + QLatin1Char('/'));
    if (!relative.endsWith(songExtension, Qt::CaseInsensitive))
        relative += songExtension;
    return songPathInSongsFolder(relative);
}

void WindowTarno2::plLoadSelectedForceOrNot(bool checkForAutoSave, bool checkForUnsavedOldProject)
{
    if (songInfo.running)
        return;
    const QList<QTreeWidgetItem*> selected = playlistSongSource()->selectedItems();
    if (selected.isEmpty())
        return;
    const QString path = songPathOfItem(selected.first());
    if (!path.isEmpty())
        openSongFile(path, checkForAutoSave, checkForUnsavedOldProject);
}

void WindowTarno2::plLoadSelected()
{
    plLoadSelectedForceOrNot(true, true);
}

void WindowTarno2::plLoadSelectedForce()
{
    plLoadSelectedForceOrNot(false, false);
}

void WindowTarno2::stepPlaylistSelection(bool next)
{
    QTreeWidget* tree = playlistSongSource();
    QTreeWidgetItem* item = steppedItem(tree, next);
    if (!item)
        return;
    tree->clearSelection();
    item->setSelected(true);
    tree->scrollToItem(item);
    setStatusText(item->text(0));
}

void WindowTarno2::plSelectNext()
{
    stepPlaylistSelection(true);
}

void WindowTarno2::plSelectPrevious()
{
    stepPlaylistSelection(false);
}

void WindowTarno2::plSelectNextAndLoad()
{
    plSelectNext();
    plLoadSelectedForceOrNot(true, true);
}

void WindowTarno2::plSelectPreviousAndLoad()
{
    plSelectPrevious();
    plLoadSelectedForceOrNot(true, true);
}

void WindowTarno2::plSelectNextAndForceLoad()
{
    plSelectNext();
    plLoadSelectedForceOrNot(false, false);
}

void WindowTarno2::plSelectPreviousAndForceLoad()
{
    plSelectPrevious();
    plLoadSelectedForceOrNot(false, false);
}

// --- The song browser ---

void WindowTarno2::on_songTreeWidget_itemDoubleClicked(QTreeWidgetItem* item, int column)
{
    const QString path = songPathOfItem(item);
    if (!path.isEmpty())
        openSongFile(path, true, true);
}

void WindowTarno2::on_songTreeWidget_itemPressed(QTreeWidgetItem* item, int column)
{
    ui->playListTreeWidget->clearSelection();
}

QString WindowTarno2::selectedSongTitles() const
{
    QString titles;
    for (const QTreeWidgetItem* item : ui->songTreeWidget->selectedItems())
        titles += (item->parent() ? treeItemPath(item, songExtension) : item->text(0)) + QLatin1Char('\n');
    return titles;
}

// Loading chains opens the insert dialog with the first selected song chosen.
void WindowTarno2::on_songTreeWidget_customContextMenuRequested(const QPoint& pos)
{
    QMenu menu;
    QAction* loadChains = menu.addAction(tr("Load chain(s) from song..."));
    QAction* copyTitles = menu.addAction(tr("Copy song title(s) in clipboard"));
    const QAction* chosen = runModalMenu(menu, QCursor::pos());
    if (chosen == copyTitles) {
        QGuiApplication::clipboard()->setText(selectedSongTitles());
    } else if (chosen == loadChains) {
        const QList<QTreeWidgetItem*> selected = ui->songTreeWidget->selectedItems();
        showInsertChainFromSongDialog(selected.isEmpty() ? QString() : selected.first()->text(0));
    }
}

// --- The plug-in browser ---

// A chain named after the plug-in (with a number when the rack has that name already),
// in the rack the main tab shows.
FxChain* WindowTarno2::createChainWithPlugin(const QString& pluginName)
{
    if (!asioDeviceManager.isDriverLoaded()) {
        showNonModalWarningBox(this, tr("Asio driver selection"),
                               tr("No ASIO driver selected, please select one in Files/Preferences/Audio! \n"
                                  "Suggestion : use name mapping for each input and output (right section)!"));
        return nullptr;
    }
    const bool persistent = ui->tabWidgetMain->currentIndex() == 2;
    std::vector<FxChain*>& rack = persistent ? persistentChains : songChains;
    QString name = pluginName;
    for (int n = 2; !isNameUnique(rack, QString(), name); ++n)
        name = pluginName + QString::number(n);
    ChainWidget* strip = addChainStrip(rack, name);
    if (!strip)
        return nullptr;
    strip->addPlugin(pluginName, -1, true, false, useRecycleBin);
    layoutChainRack(rack, persistent ? lastNbRowsPersistentChains : pluginsNbRows);
    return strip->chain;
}

void WindowTarno2::on_pluginTreeWidget_itemDoubleClicked(QTreeWidgetItem* item, int column)
{
    if (item && item->childCount() == 0)
        createChainWithPlugin(item->text(column));
}

void WindowTarno2::on_pluginTreeWidget_itemPressed(QTreeWidgetItem* item, int column)
{
    const QString name = item->text(column);
    if (!pluginCatalogue.findByName(name, 0))
        return;
    const QFontMetrics metrics(item->font(column));
    const QSize size(2 * metrics.horizontalAdvance(name), metrics.height() + 10);
    dragIndicatorText = name;
    dragIndicatorRect = QRect(mapFromGlobal(QCursor::pos()), size);
    dragIndicatorBand->setText(name);
    dragIndicatorBand->setGeometry(dragIndicatorRect);
}

void WindowTarno2::refreshPluginNames()
{
    pluginNameList.clear();
    pluginCatalogue.collectDistinct(byName, pluginNameList);
}

// --- The welcome dialog, browser texts ---

void WindowTarno2::showWelcomeAndTutorialDialog()
{
    for (const QDialog* dialog : findChildren<QDialog*>()) {
        if (dialog->inherits("DialogTutorial") && dialog->isVisible()) {
            showNonModalMessageBox(this, tr("Tutorial In Progress"),
                                   tr("A tutorial is currently running! You must complete or cancel it before "
                                      "accessing the tutorial launcher."));
            return;
        }
    }
    if (!welcomeDialog)
        welcomeDialog = new DialogWelcome(this);
    welcomeDialog->show();
}

void WindowTarno2::setBrowserItemText(QTreeWidgetItem* item, int column, const QString& text)
{
    QFont font = item->font(column);
    font.setPointSize(int(treeWidgetItemFontSize));
    item->setFont(column, font);
    item->setText(column, text);
}

// --- Filling the trees ---

void WindowTarno2::refreshBrowsers()
{
    pluginVendorList.clear();
    pluginCategoryList.clear();
    pluginCatalogue.collectDistinct(byVendor, pluginVendorList);
    pluginCatalogue.collectDistinct(byCategory, pluginCategoryList);
    refreshPluginNames();
    refillBrowsers();
}

void WindowTarno2::refillBrowsers()
{
    if (isOnePlaylistViewShown()) {
        onPlaylistSelectionChanged();
        return;
    }
    fillPluginBrowser();
    fillChainBrowser();
    fillSongBrowser(true);
    fillPlaylistBrowser(true);
}

QString WindowTarno2::browserSearchText() const
{
    return ui->lineEditSearchFilter->text();
}

bool WindowTarno2::isLastModifiedFirst() const
{
    return ui->checkBoxLastModifiedFirst->isChecked();
}

void WindowTarno2::on_checkBoxLastModifiedFirst_stateChanged(int state)
{
    refillBrowsers();
}

void WindowTarno2::on_lineEditSearchFilter_textChanged(const QString& text)
{
    refillBrowsers();
}

void WindowTarno2::on_lineEditSearchFilter_returnPressed()
{
    refillBrowsers();
}

// Collapsed without a search; a search opens every group so that the matches show.
void WindowTarno2::fillPluginBrowser()
{
    QTreeWidget* tree = ui->pluginTreeWidget;
    if (!tree)
        return;
    const QString search = browserSearchText();
    prepareBrowserTree(tree, {QStringLiteral("Plugins")});
    tree->addTopLevelItems({pluginGroupItem(QStringLiteral("Category"), byCategory, pluginCategoryList, search),
                            pluginGroupItem(QStringLiteral("Name"), byName, pluginNameList, search),
                            pluginGroupItem(QStringLiteral("Vendor"), byVendor, pluginVendorList, search)});
    if (!search.isEmpty())
        tree->expandAll();
}

QTreeWidgetItem* WindowTarno2::pluginGroupItem(const QString& title, int groupKind, const QStringList& keys,
                                               const QString& search)
{
    auto* group = new CustomTreeWidgetItem({title});
    addPluginTreeItems(groupKind, group, keys);
    if (!search.isEmpty())
        filterTreeItem(group, search);
    return group;
}

// A plug-in thus shows once under "Name", under its vendor and under each of its categories.
void WindowTarno2::addPluginTreeItems(int groupKind, QTreeWidgetItem* parent, const QStringList& keys)
{
    for (const QString& key : keys) {
        auto* item = new CustomTreeWidgetItem({key});
        parent->addChild(item);
        if (groupKind == byName)
            continue;
        QStringList names;
        pluginCatalogue.collectNamesBy(groupKind, key, names);
        addPluginTreeItems(byName, item, names);
    }
}

// "Tracks" is not listed: it is made here for the track files that shared chains save.
// The counts of files found (nbChainFiles, nbSongs) leave the search aside.
void WindowTarno2::fillChainBrowser()
{
    if (!chainBrowserDir) {
        QDir(dataFolder).mkpath(QStringLiteral("Tracks"));
        chainBrowserDir = browserFolder(dataFolder, QStringLiteral("FxChains"));
    }
    int shown = 0;
    nbChainFiles = fillFileTree(dataFolder, shown, ui->chainTreeWidget, chainBrowserDir->path(),
                                {QStringLiteral("FX Chains")}, browserSearchText(), false, chainTreePaths,
                                isLastModifiedFirst(), {}, documentFilter, true);
}

void WindowTarno2::fillSongBrowser(bool keepSelection)
{
    if (!songBrowserDir)
        songBrowserDir = browserFolder(dataFolder, QStringLiteral("Songs"));
    int shown = 0;
    nbSongs = fillFileTree(dataFolder, shown, ui->songTreeWidget, songBrowserDir->path(), {QStringLiteral("Songs")},
                           browserSearchText(), keepSelection, onePlayListTreePaths,
                           isLastModifiedFirst(), {}, documentFilter, true);
    ui->songTreeWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void WindowTarno2::fillPlaylistBrowser(bool applySearchFilter)
{
    if (!playlistBrowserDir)
        playlistBrowserDir = browserFolder(dataFolder, QStringLiteral("Playlists"));
    int shown = 0;
    nbPlaylists =
        fillFileTree(dataFolder, shown, ui->playListTreeWidget, playlistBrowserDir->path(),
                     {QStringLiteral("Playlists")}, applySearchFilter ? browserSearchText() : QString(), true,
                     playListTreePaths, isLastModifiedFirst(), {}, QStringLiteral("*.txt"), false);
}
