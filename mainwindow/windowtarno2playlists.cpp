// Playlists: the playlist tree's gestures, the one-playlist view, new playlists and
// editing them in the desktop's text editor, and the songs a playlist shows for the
// playlist commands and scripts. GUI thread.
#include "mainwindow/windowtarno2.h"

#include "app/custommessagebox.h"
#include "app/fileaccess.h"
#include "app/messagelog.h"
#include "app/modalloops.h"
#include "app/treehelpers.h"
#include "app/windowstacking.h"
#include "files/playlistfile.h"
#include "mainwindow/windowtarno2form.h"
#include "platform/desktopservices.h"

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>

namespace {

// The browser splitter's panes in the one-playlist view: plug-ins, chains, songs, the one
// playlist, its button, the playlists.
const QString onePlaylistViewSizes = QStringLiteral("0, 0, 0, 200, 50, 100");

// The text of the one selected item; empty unless exactly one is selected.
QString singleSelectedText(const QTreeWidget* tree)
{
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    return selected.size() == 1 ? selected.first()->text(0) : QString();
}

// Runs a menu of the entries at the mouse; the chosen entry's text, empty for none.
QString chooseFromMenu(const QStringList& entries)
{
    QMenu menu;
    for (const QString& entry : entries)
        menu.addAction(entry);
    const QAction* chosen = runModalMenu(menu, QCursor::pos());
    return chosen ? chosen->text() : QString();
}

void warnModally(QWidget* parent, const QString& text)
{
    CustomMessageBox box(QStringLiteral("Warning"), text, parent);
    box.setIcon(QMessageBox::Warning);
    box.setStandardButtons(QMessageBox::Ok);
    runModal(box);
}

} // namespace

// --- The songs of the shown playlist ---

int WindowTarno2::getNbOfSongsInPlaylist()
{
    return ui->onePlayListTree ? ui->onePlayListTree->topLevelItemCount() : 0;
}

QString WindowTarno2::getSongFromPlaylist(int index)
{
    if (!ui->onePlayListTree || index < 0 || index >= ui->onePlayListTree->topLevelItemCount())
        return QString();
    return ui->onePlayListTree->topLevelItem(index)->text(0);
}

QString WindowTarno2::playlistsFolder() const
{
    return QDir(dataFolder).filePath(QStringLiteral("Playlists"));
}

void WindowTarno2::fillOnePlaylistTree(const QString& playlistName)
{
    fillPlaylistTree(dataFolder, ui->onePlayListTree, QStringLiteral("Playlists"), playlistName, {playlistName},
                     browserSearchText(), true, onePlayListTreePaths);
}

// The playlist tree is filled once without the search so that the selected playlist is
// found even when the search hides it, then again with it.
void WindowTarno2::onPlaylistSelectionChanged()
{
    if (!ui->playListTreeWidget)
        return;
    fillPlaylistBrowser(false);
    if (const QString name = singleSelectedText(ui->playListTreeWidget); !name.isEmpty())
        fillOnePlaylistTree(name);
    fillPlaylistBrowser(true);
}

// --- The playlist tree ---

void WindowTarno2::on_playListTreeWidget_itemSelectionChanged()
{
    if (const QString name = singleSelectedText(ui->playListTreeWidget); !name.isEmpty())
        fillOnePlaylistTree(name);
}

void WindowTarno2::on_playListTreeWidget_itemPressed(QTreeWidgetItem* item, int column)
{
    ui->songTreeWidget->clearSelection();
}

void WindowTarno2::on_playListTreeWidget_doubleClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const QString name = index.data(Qt::DisplayRole).toString();
    if (name.isEmpty())
        return;
    if (!isOnePlaylistViewShown())
        enterOnePlaylistView();
    fillOnePlaylistTree(name);
}

void WindowTarno2::on_playListTreeWidget_customContextMenuRequested(const QPoint& pos)
{
    const QString create = tr("Create Playlist...");
    const QString edit = tr("Edit Playlist...");
    const QString chosen = chooseFromMenu({create, edit});
    if (chosen == create) {
        createPlaylist(this);
    } else if (chosen == edit) {
        const QList<QTreeWidgetItem*> selected = ui->playListTreeWidget->selectedItems();
        if (!selected.isEmpty())
            openPlaylistInEditor(QDir(playlistsFolder()).filePath(selected.first()->text(0)));
    }
}

// --- The one-playlist view ---

bool WindowTarno2::isOnePlaylistViewShown() const
{
    return !ui->onePlayListTree->isHidden();
}

void WindowTarno2::enterOnePlaylistView()
{
    treeBrowserVSplitterSizes = splitterSizesToString(ui->treeBrowserVSplitter);
    ui->pluginTreeWidget->hide();
    ui->chainTreeWidget->hide();
    selectedTreeItemPaths(ui->songTreeWidget, onePlayListTreePaths);
    ui->songTreeWidget->hide();
    ui->onePlayListTree->show();
    ui->hidePlayListButton->show();
    ui->onePlayListTree->clearSelection();
    applySplitterSizes(ui->treeBrowserVSplitter, onePlaylistViewSizes, nullptr, 0);
}

// The song last chosen in the playlist becomes the song tree's selection.
void WindowTarno2::on_hidePlayListButton_clicked()
{
    ui->onePlayListTree->hide();
    ui->hidePlayListButton->hide();
    ui->pluginTreeWidget->show();
    ui->chainTreeWidget->show();
    ui->songTreeWidget->show();
    playListTreePaths.clear();
    ui->playListTreeWidget->clearSelection();
    selectedTreeItemPaths(ui->onePlayListTree, onePlayListTreePaths);
    if (!onePlayListTreePaths.isEmpty())
        ui->songTreeWidget->clearSelection();
    fillSongBrowser(true);
    applySplitterSizes(ui->treeBrowserVSplitter, treeBrowserVSplitterSizes, nullptr, 0);
}

void WindowTarno2::on_onePlayListTree_itemSelectionChanged()
{
    if (const QString line = singleSelectedText(ui->onePlayListTree); !line.isEmpty())
        setStatusText(line);
}

void WindowTarno2::on_onePlayListTree_itemDoubleClicked(QTreeWidgetItem* item, int column)
{
    if (item && item->childCount() == 0)
        openSongFromTreeWidget(ui->onePlayListTree, item->text(0));
}

void WindowTarno2::on_onePlayListTree_customContextMenuRequested(const QPoint& pos)
{
    const QString save = tr("Save snapshot (for all song in playlist)");
    const QString saveAs = tr("Save snapshot (for all song in playlist) as...");
    const QString chosen = chooseFromMenu({save, saveAs});
    if (chosen == save || chosen == saveAs)
        saveSnapshotForPlaylist(chosen == saveAs);
}

// --- New playlists ---

QString WindowTarno2::askNewPlaylistPath(QWidget* parent)
{
    QDir(dataFolder).mkpath(QStringLiteral("Playlists"));
    for (;;) {
        bool answered = false;
        suspendAlwaysOnTop();
        const QString answer = QInputDialog::getText(parent, tr("New playlist"), tr("Please enter a playlist name"),
                                                     QLineEdit::Normal, QStringLiteral("newPlaylist"), &answered);
        restoreAlwaysOnTop();
        if (!answered)
            return QString();
        const QString fileName = playlistFileName(answer);
        if (fileName.isEmpty()) {
            warnModally(parent, QStringLiteral("A playlist name holds no \"/\" or \"\\\" and does not begin with "
                                               "\".\", provide a new name"));
            continue;
        }
        const QString path = QDir(playlistsFolder()).filePath(fileName);
        if (QFileInfo::exists(path)) {
            warnModally(parent, QStringLiteral("File already exists, provide a new name"));
            continue;
        }
        return path;
    }
}

// The first line is the selected song's own text: a song in a subfolder of the Songs
// folder needs its folder added by hand in the editor.
void WindowTarno2::createPlaylist(QWidget* parent)
{
    const QString path = askNewPlaylistPath(parent);
    if (path.isEmpty())
        return;
    const QList<QTreeWidgetItem*> songs = ui->songTreeWidget->selectedItems();
    const QString firstLine = songs.isEmpty() ? QString() : songs.first()->text(0);
    LoggedSaveFile file(path, QStringLiteral("Cannot write playlist \"%1\": ").arg(path));
    if (!file.open() || !file.commit(file.file.write((firstLine + QLatin1Char('\n')).toUtf8()) > 0)) {
        showNonModalWarningBox(this, QStringLiteral("Warning"), QStringLiteral("Can not open ") + path);
        return;
    }
    openPlaylistInEditor(path);
}

void WindowTarno2::openPlaylistInEditor(const QString& path)
{
    if (!localFileOpener(path))
        logMessage(QStringLiteral("No program of the desktop could open \"%1\"").arg(path), true);
}
