// The main window's song, playlist and plug-in browser gestures: loading the selected
// song, stepping through a playlist, the song browser's menu, a chain from a plug-in, the
// plug-in names, the recent projects and the welcome launcher. GUI thread.
#include "mainwindow/windowtarno2.h"

#include "app/custommessagebox.h"
#include "app/myqrubberband.h"
#include "app/treehelpers.h"
#include "engine/fxchain.h"
#include "mainwindow/customtabwidget.h"
#include "mainwindow/windowtarno2form.h"
#include "onboarding/dialogwelcome.h"
#include "widgets/chainwidget.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>

namespace {

const QString songsFolder = QStringLiteral("./Songs");
const QString songExtension = QStringLiteral(".xml");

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
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!relative.endsWith(songExtension, Qt::CaseInsensitive))
        relative += songExtension;
    const QString cleaned = QDir::cleanPath(relative);
    if (cleaned.startsWith(QLatin1String("../")) || cleaned == QLatin1String("..") || QDir::isAbsolutePath(cleaned))
        return QString();
    return songsFolder + QLatin1Char('/') + cleaned;
}

void WindowTarno2::plLoadSelectedForceOrNot(bool checkForAutoSave, bool checkForUnsavedOldProject)
{
    QDir::setCurrent(dataFolder);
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
    QDir::setCurrent(dataFolder);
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
    const QAction* chosen = menu.exec(QCursor::pos());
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
    if (!persistent)
        songInfo.modified = true;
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
    pluginCatalogue.collectDistinct(0, pluginNameList);
    pluginNameList.sort();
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
