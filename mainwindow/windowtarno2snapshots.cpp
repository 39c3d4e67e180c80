// Snapshots: the takes of a performance kept in a named folder inside the song folder,
// saved from the song in memory or, for a playlist, copied from the songs' files, and
// loaded back into the loops' data. GUI thread.
#include "mainwindow/windowtarno2.h"

#include "app/custommessagebox.h"
#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "app/windowstacking.h"
#include "engine/fxchain.h"
#include "files/playlistfile.h"
#include "mainwindow/songloadguards.h"
#include "mainwindow/windowtarno2form.h"
#include "model/loop.h"
#include "model/loopdatapaths.h"
#include "model/snapshotfiles.h"
#include "model/track.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QThread>
#include <QTreeWidget>

#include <optional>

namespace {

bool promptForSnapshotName(QWidget* parent, QString& name)
{
    bool accepted = false;
    suspendAlwaysOnTop();
    const QString text =
        QInputDialog::getText(parent, QStringLiteral("Snapshot name"), QStringLiteral("Enter a name for the snapshot:"),
                              QLineEdit::Normal, name, &accepted);
    restoreAlwaysOnTop();
    if (accepted)
        name = text;
    return accepted;
}

QString chooseSnapshotFolder(QWidget* parent, const QString& caption, const QString& start)
{
    suspendAlwaysOnTop();
    const QString folder = QFileDialog::getExistingDirectory(
        parent, caption, start, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    restoreAlwaysOnTop();
    return folder;
}

// The song's own file, however the two paths name it ("./Songs/Live.xml", absolute).
bool isSameFile(const QString& first, const QString& second)
{
    return !second.isEmpty() && QDir::cleanPath(inDataFolder(first)) == QDir::cleanPath(inDataFolder(second));
}

// A song saved between two performances in the same second gets the same default name;
// the playlist's in-memory snapshot waits for the next second rather than overwrite.
constexpr int nextDefaultNameWaitMs = 1100;

} // namespace

WindowTarno2::SnapshotNamePrompt WindowTarno2::snapshotNamePrompt = &promptForSnapshotName;
WindowTarno2::SnapshotFolderChooser WindowTarno2::snapshotFolderChooser = &chooseSnapshotFolder;

bool WindowTarno2::songWasSaved(const QString& text, bool quiet)
{
    if (!projectFilePath.isEmpty())
        return true;
    if (!quiet)
        showNonModalWarningBox(this, QStringLiteral("Song not saved"), text);
    return false;
}

QString WindowTarno2::getNameForSnapshot(bool best, bool askForName, const QString& snapshotName)
{
    QString name = snapshotName;
    if (name.isEmpty())
        name = best ? bestTakeSnapshotName
                    : defaultSnapshotName(snapshotClock ? snapshotClock() : QDateTime::currentDateTime());
    if (askForName && !snapshotNamePrompt(this, name))
        return {};
    return name;
}

void WindowTarno2::saveSnapshot(const SnapshotRequest& request)
{
    if (!songWasSaved(QStringLiteral("Song must have been saved before creating a snapshot"), request.dontShowMessage))
        return;
    const QString name = getNameForSnapshot(request.best, request.askForName, request.snapshotName);
    if (name.isEmpty() || !acceptSnapshotName(name))
        return;
    QDir(dataFolder).mkpath(QStringLiteral("Songs"));
    const QString songFolder = makeSongFolder();
    const QString snapshotFolder = songFolder + QLatin1Char('/') + name;
    if (QFileInfo::exists(snapshotFolder)) {
        const QString question =
            QStringLiteral("A Snapshot named \"%1\" already exists! Do you want to overwrite it?").arg(name);
        if (songQuestion(this, QStringLiteral("Snapshot exists"), question, QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return;
    }
    bool written = false;
    {
        const WaitCursor waitCursor;
        written = !songFolder.isEmpty() && QDir().mkpath(snapshotFolder) && writeSnapshotFiles(snapshotFolder, name);
    }
    const QString what = request.best ? QStringLiteral("Best Take") : QStringLiteral("Snapshot");
    if (!written) {
        logMessage(
            QStringLiteral("The snapshot \"%1\" could not be written completely into %2").arg(name, snapshotFolder),
            true);
        ui->labelInformation->setText(what + QStringLiteral(" not saved (see the Error console)"));
        return;
    }
    if (request.best)
        makeBestTakeCopies();
    ui->labelInformation->setText(what + QStringLiteral(" saved"));
}

// Each loop's writer copies the loop's content under engineMutex a slice at a time and
// writes without it, so the engine keeps playing while the files are written.
bool WindowTarno2::writeSnapshotFiles(const QString& snapshotFolder, const QString& name)
{
    bool written =
        saveSong(snapshotFolder + QLatin1Char('/') + snapshotDocumentName(projectFilePath), false, false, false);
    for (Loop* loop : allSongLoops())
        written = loop->writeData(name, {.addToTempoFiles = true}) && written;
    return written;
}

void WindowTarno2::loadLoopFrom(Loop* loop, const QString& subfolder)
{
    // Play loops have no data files of their own: they would only report a failure.
    if (loop->isPlayLoop())
        return;
    // Read and decoded aside: the loop's content is exchanged under the locks.
    loop->track->loadLoopData(songInfo.songFilename, loop, subfolder, {.lockEngine = true, .reportErrors = true});
}

void WindowTarno2::loadLoopsFrom(const QString& subfolder, bool selectedOnly)
{
    for (Loop* loop : allSongLoops()) {
        if (!selectedOnly || loop->selected)
            loadLoopFrom(loop, subfolder);
    }
}

void WindowTarno2::loadSnapshot(bool selectedOnly)
{
    if (!songWasSaved(QStringLiteral("Song must have been saved before loading a snapshot"), false))
        return;
    const QString folder = inDataFolder(withoutExtension(projectFilePath));
    const QString chosen =
        snapshotFolderChooser(this, QStringLiteral("Load snapshot"), folder + QStringLiteral("/SS*"));
    if (chosen.isEmpty())
        return;
    // Only the chosen folder's name counts: the data always come from the song folder.
    const QString name = QFileInfo(QDir::cleanPath(chosen)).fileName();
    if (!acceptSnapshotName(name))
        return;
    const WaitCursor waitCursor;
    loadLoopsFrom(name, selectedOnly);
    ui->labelInformation->setText(QStringLiteral("Snapshot loaded"));
}

bool WindowTarno2::makeSnapshotFromSongFiles(const QString& songFilename, const QString& snapshotName)
{
    return acceptSnapshotName(snapshotName) && copySongFilesToSnapshot(songFilename, snapshotName);
}

void WindowTarno2::saveSnapshotForPlaylist(bool askForName)
{
    QTreeWidget* tree = ui->onePlayListTree;
    if (!tree || tree->topLevelItemCount() == 0)
        return;
    const QString name = getNameForSnapshot(false, askForName, QString());
    if (name.isEmpty()) {
        logMessage(QStringLiteral("Snapshot name is empty!"), true);
        return;
    }
    if (!acceptSnapshotName(name))
        return;
    bool failed = false;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QString file = songPathInSongsFolder(tree->topLevelItem(i)->text(0));
        const bool made = !file.isEmpty() && makeSnapshotFromSongFiles(file, name);
        failed = failed || !made;
        if (file.isEmpty() || !isSameFile(file, projectFilePath) || !songInfo.modified)
            continue;
        // The files hold the song as last saved; what was played since gets its own snapshot.
        if (getNameForSnapshot(false, false, QString()) == name)
            QThread::msleep(nextDefaultNameWaitMs);
        saveSnapshot({});
    }
    if (failed)
        showNonModalWarningBox(this, QStringLiteral("Not able to create all snaphots"),
                               QStringLiteral("At least one snaphot was not created properly! See the Error console "
                                              "for explanation"));
}

void WindowTarno2::on_actionSave_Snapshot_Audio_and_Midi_data_triggered()
{
    saveSnapshot({});
}

void WindowTarno2::on_actionSave_Snapshot_Audio_and_Midi_data_as_triggered()
{
    saveSnapshot({.askForName = true});
}

void WindowTarno2::on_actionLoad_Snapshot_triggered()
{
    loadSnapshot(false);
}

void WindowTarno2::on_actionLoad_Snapshot_Audio_and_Midi_data_triggered()
{
    loadSnapshot(false);
}

void WindowTarno2::on_actionLoad_Snapshot_for_selected_loops_triggered()
{
    loadSnapshot(true);
}
