// The racks' context menu, the dialog launchers of the menus and the meter reset. GUI
// thread.
#include "mainwindow/windowtarno2.h"

#include "app/modalloops.h"
#include "app/programversion.h"
#include "engine/asiodriverstate.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "looperview/myqopenglwidget.h"
#include "lyrics/chordsviewer.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginelocks.h"
#include "dialogs/dialoganalyseplugincpuusage.h"
#include "dialogs/songinfodialog.h"
#include "onboarding/dialogabout.h"
#include "onboarding/dialogcheckversion.h"
#include "onboarding/dialoghelp.h"

#include <QAction>
#include <QMenu>
#include <QMutexLocker>
#include <QPushButton>
#include <QScrollArea>
#include <QThread>

namespace {

// How long the console waits, once the engine measures, before it shows its figures.
constexpr unsigned long firstFiguresWaitMs = 250;

} // namespace

// --- The racks' context menu ---

WindowTarno2::RackZone WindowTarno2::rackZoneAt(const QPoint& pos) const
{
    // childAt gives the deepest widget under the point, often a button or strip inside a rack, so
    // the walk climbs through the parents until it meets one of the three areas. A point over bare
    // window has no child, the loop does not run and the zone is None.
    for (QWidget* widget = childAt(pos); widget; widget = widget->parentWidget()) {
        if (widget == ui->chainAera)
            return RackZone::SongRack;
        if (widget == ui->chainAeraPersistent)
            return RackZone::PersistentRack;
        if (widget == ui->consoleAera)
            return RackZone::Mixer;
    }
    return RackZone::None;
}

// The entries are plain texts because the chosen text itself is handed on to runRackMenuEntry. For
// the persistent rack this gives "Add new chain", "Load chain from file..." and the three reorder
// entries.
QStringList WindowTarno2::rackMenuEntries(RackZone zone) const
{
    // An empty list tells the caller to open no menu.
    if (zone == RackZone::None)
        return {};
    const bool persistent = zone == RackZone::PersistentRack;
    QStringList entries{tr("Add new chain")};
    if (!persistent)
        entries << tr("Load chain(s) from song...");
    entries << tr("Load chain from file...");
    if (!persistent)
        entries << tr("Load shared chain from file...");
    if (!persistent && trackSharingIsEnabled)
        entries << tr("Load a shared track...");
    if (zone != RackZone::Mixer)
        entries << reorderEntries();
    return entries;
}

// The order matters: runRackMenuEntry takes an entry's position plus one as the number of rows. It
// also compares texts, so the menu and the lookup must both take them from here.
QStringList WindowTarno2::reorderEntries()
{
    return {tr("Reorder (1 row)"), tr("Reorder (2 rows)"), tr("Reorder (3 rows)")};
}

// Whatever the entry, a choice over the song's side changes the song.
void WindowTarno2::runRackMenuEntry(const QString& entry, RackZone zone)
{
    // The mixer counts as the song's side here: a choice made over it marks the song modified and
    // addresses the song's chains.
    const bool persistent = zone == RackZone::PersistentRack;
    if (!persistent)
        songInfo.setModified(true);
    // indexOf gives -1 for a text that is no reorder entry, which makes rows 0 and sends the entry
    // to showChainMenu. "Reorder (2 rows)" is at index 1, so rows is 2.
    if (const int rows = int(reorderEntries().indexOf(entry)) + 1; rows > 0)
        layoutChainRack(persistent ? persistentChains : songChains, rows);
    else
        showChainMenu(entry, persistent);
}

void WindowTarno2::on_WindowTarno2_customContextMenuRequested(const QPoint& pos)
{
    // The zone is settled before the menu opens and kept for the choice, so the entry runs against
    // the rack that was clicked, wherever the mouse is by then.
    const RackZone zone = rackZoneAt(pos);
    const QStringList entries = rackMenuEntries(zone);
    if (entries.isEmpty())
        return;
    QMenu menu;
    for (const QString& entry : entries)
        menu.addAction(entry);
    // A null result means that the menu was closed without a choice.
    if (QAction* chosen = runModalMenu(menu, mapToGlobal(pos)))
        runRackMenuEntry(chosen->text(), zone);
}

void WindowTarno2::on_consoleAera_customContextMenuRequested(const QPoint& pos)
{
    // The position arrives relative to consoleAera, while rackZoneAt looks it up in window
    // coordinates, hence the way through global ones.
    on_WindowTarno2_customContextMenuRequested(mapFromGlobal(ui->consoleAera->mapToGlobal(pos)));
}

// --- Dialog launchers ---

void WindowTarno2::on_actionAbout_triggered()
{
    DialogAbout dialog(this);
    dialog.setReleaseText(currentVersionText());
    runModal(dialog);
}

void WindowTarno2::on_actionHelp_triggered()
{
    DialogHelp dialog(this);
    runModal(dialog);
}

void WindowTarno2::on_actionCheck_for_new_version_triggered()
{
    DialogCheckVersion dialog(this);
    dialog.setCheckAtStartupChecked(checkForNewerVersionAtStartup);
    runModal(dialog);
    // Read back once the dialog has closed, however it was closed; the dialog is on the stack and
    // gone after this method.
    checkForNewerVersionAtStartup = dialog.isCheckAtStartupChecked();
}

void WindowTarno2::on_actionShow_Lyrics_and_chords_Editor_triggered()
{
    if (!chordsViewer)
        return;
    // A minimized window is not hidden for Qt, so it is tested first and brought back with
    // showNormal. A viewer that is already open goes straight to activateWindow, which raises it
    // to the user's attention.
    if (chordsViewer->isMinimized())
        chordsViewer->showNormal();
    else if (chordsViewer->isHidden())
        chordsViewer->show();
    chordsViewer->activateWindow();
}

void WindowTarno2::on_pushButtonChords_clicked()
{
    on_actionShow_Lyrics_and_chords_Editor_triggered();
}

void WindowTarno2::on_stopScriptPushButton_clicked()
{
    stopAllScripts();
    ui->stopScriptPushButton->hide();
}

void WindowTarno2::on_actionShow_Live_Recorder_triggered()
{
    showLiveAudioRecorder(0, 0, 0, 0, 0);
}

void WindowTarno2::on_actionShow_Tutorial_triggered()
{
    showWelcomeAndTutorialDialog();
}

// The dialog is made once and kept; later openings fill it from the song again.
void WindowTarno2::on_actionSet_tempo_triggered()
{
    if (!songInfoDialog) {
        // The dialog gets the address of the window's own songInfo, so it works on the live song
        // and must not outlive it. Being non-modal, it can stay open beside the window.
        songInfoDialog = new SongInfoDialog(&songInfo, this);
        songInfoDialog->setModal(false);
    } else {
        songInfoDialog->fillFromSong();
    }
    songInfoDialog->show();
}

void WindowTarno2::on_metronomeButton_clicked()
{
    on_actionSet_tempo_triggered();
}

void WindowTarno2::on_actionShow_Plugin_CPU_Usage_console_triggered()
{
    showPluginCpuUsageConsole();
}

// The engine measures from now on; a quarter of a second gives the console figures of a
// few dozen blocks to show at once.
void WindowTarno2::showPluginCpuUsageConsole()
{
    // Set before the wait, or the wait would gather no figures. The sleep blocks the GUI thread,
    // so the window neither repaints nor reacts for these 250 ms, on later openings too.
    cpuAnalysisEnabled = true;
    QThread::msleep(firstFiguresWaitMs);
    if (!pluginCpuUsageDialog)
        pluginCpuUsageDialog = new DialogAnalysePluginCpuUsage();
    pluginCpuUsageDialog->show();
}

void WindowTarno2::on_actionRename_triggered()
{
    // Renaming needs exactly one selected loop; with none or several the action does nothing.
    if (looperView->selectedLoops.size() == 1)
        looperView->renameLoop(looperView->selectedLoops.front(), nullptr);
}

void WindowTarno2::on_actionSelect_all_loops_2_triggered()
{
    looperView->selectAll(true, false);
}

void WindowTarno2::on_actionSelect_all_markers_2_triggered()
{
    looperView->selectAll(false, true);
}

void WindowTarno2::on_actionSelect_all_loops_and_markers_triggered()
{
    looperView->selectAll(true, true);
}

// The welcome and tutorial dialogs empty the song this way; the markers stay.
bool WindowTarno2::deleteAllSongLoops()
{
    looperView->deleteLoopsAndMarkersPressed(true, false, false);
    return true;
}

// --- Meters ---

void WindowTarno2::on_actionReset_all_meter_max_values_triggered()
{
    if (asioDriverState.sampleRate > 0.0)
        resetAllMeterMaxima();
}

// The block raises the same peaks and statistics.
void WindowTarno2::resetAllMeterMaxima()
{
    // Held to the end of the method, so the peaks, plugin statistics and song totals are cleared
    // as one step for whoever else takes this mutex. Keep slow work out of this scope.
    const QMutexLocker locker(&engineMutex);
    for (const std::vector<FxChain*>* rack : {&songChains, &persistentChains}) {
        for (FxChain* chain : *rack) {
            chain->peakLevel = 0.0f;
            for (PluginFx* plugin : chain->plugins)
                plugin->resetProcessTimeStats();
        }
    }
    songInfo.maxBlockTimeNs = 0;
    cpuMaxLoad = 0.0f;
}

void WindowTarno2::on_cpuMaxProgressLabel_customContextMenuRequested(const QPoint& pos)
{
    songInfo.maxBlockTimeNs = 0;
}
