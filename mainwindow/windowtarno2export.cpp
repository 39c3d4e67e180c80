// Exporting tracks into the "Export" folder of the song, and opening the song's audio
// export. GUI thread.
#include "mainwindow/windowtarno2.h"

#include "app/custommessagebox.h"
#include "app/filehelpers.h"
#include "dialogs/dialogexportaudio.h"
#include "engine/asiodriverstate.h"
#include "engine/fxchain.h"
#include "model/track.h"

#include <QDir>

namespace {

// The song file's path without its extension, then "/Export": the "Export" folder inside
// the folder of the song's side files.
QString exportFolderOf(const QString& songPath)
{
    const int dot = int(songPath.lastIndexOf(QLatin1Char('.')));
    const int slash = int(songPath.lastIndexOf(QLatin1Char('/')));
    const QString base = dot > slash ? songPath.left(dot) : songPath;
    return base + QStringLiteral("/Export");
}

bool exportOneTrack(Track& track, const QString& folder, bool quantized)
{
    return quantized ? track.exportMidiQuantized(folder) : track.exportRawData(folder);
}

} // namespace

// Exports need a stopped song that has a file; the folder is made when missing. Empty
// when the export may not run (the user has been told).
QString WindowTarno2::prepareTrackExportFolder()
{
    if (songInfo.running || songInfo.paused) {
        showNonModalWarningBox(this, tr("Warning"), tr("Song must be stopped to export tracks"));
        return QString();
    }
    if (projectFilePath.isEmpty()) {
        showNonModalWarningBox(this, tr("Warning"), tr("Song must be saved at least once to export track!"));
        return QString();
    }
    const QString folder = exportFolderOf(inDataFolder(projectFilePath));
    QDir().mkpath(folder);
    return folder;
}

void WindowTarno2::exportTrack(Track* track, bool quantized)
{
    if (!track)
        return;
    const QString folder = prepareTrackExportFolder();
    if (folder.isEmpty())
        return;
    if (exportOneTrack(*track, folder, quantized))
        songMessage(this, tr("Exportation complete"), tr("Tracks have been exported to ") + folder);
    else
        showNonModalWarningBox(this, tr("Warning"), tr("Unable to save track to ") + folder);
}

void WindowTarno2::exportAllTracks(bool quantized)
{
    const QString folder = prepareTrackExportFolder();
    if (folder.isEmpty())
        return;
    int exported = 0;
    for (FxChain* chain : songChains) {
        if (!chain->track)
            continue;
        if (exportOneTrack(*chain->track, folder, quantized)) {
            ++exported;
            continue;
        }
        const QMessageBox::StandardButton answer = songQuestion(
            this, tr("Warning"), tr("Unable to save track ") + chain->Name + tr("! Continue with other tracks?"),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            break;
    }
    if (exported > 0)
        songMessage(this, tr("Exportation complete"), tr("Tracks have been exported to ") + folder);
}

void WindowTarno2::on_actionExport_all_midi_tracks_quantized_and_humanized_triggered()
{
    exportAllTracks(true);
}

void WindowTarno2::on_actionExport_all_tracks_raw_data_triggered()
{
    exportAllTracks(false);
}

// Offered only while a driver is open: the export renders at its rate and block size.
void WindowTarno2::on_actionExport_Song_triggered()
{
    if (!driverOutputBuffers[0])
        return;
    if (!exportAudioDialog)
        exportAudioDialog = new DialogExportAudio(this);
    exportAudioDialog->raise();
    exportAudioDialog->show();
}

void WindowTarno2::resetExportRange()
{
    if (!exportAudioDialog)
        return;
    exportAudioDialog->resetRange();
    exportAudioDialog->refresh();
}
