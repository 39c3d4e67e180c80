// What the refresh timer serves on the window itself: the CPU meter and the menu
// actions that follow the looper view's selection.
#include "mainwindow/windowtarno2.h"

#include "engine/asiodriverstate.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/windowtarno2form.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <cmath>

namespace {

const QString lostBlocksStyle = QStringLiteral("QLabel { color: white; background-color: rgb(200, 45, 45); "
                                               "font-weight: bold; }");

// The share of the block period spent in the block, in percent; 0 while no driver gives
// a block size and a rate (the quotient would be no number).
double blockLoadPercent(int64_t nanoseconds, int32_t blockSize, double sampleRate)
{
    if (blockSize <= 0 || !(sampleRate > 0.0))
        return 0.0;
    const double load = double(nanoseconds) * 100.0 * sampleRate / (double(blockSize) * 1e9);
    return std::isfinite(load) ? load : 0.0;
}

} // namespace

void WindowTarno2::updateCpuMeter()
{
    cpuLoad = float(blockLoadPercent(songInfo.blockTimeNs, asioDriverState.blockSize, asioDriverState.sampleRate));
    cpuMaxLoad =
        float(blockLoadPercent(songInfo.maxBlockTimeNs, asioDriverState.blockSize, asioDriverState.sampleRate));
    cpuLoadSmoothed = 0.1f * cpuLoadSmoothed + 0.9f * cpuLoad;
    ui->cpuProgressBar->setValue(int(cpuLoadSmoothed));
    if (cpuMaxLoad != shownCpuMaxLoad) {
        shownCpuMaxLoad = cpuMaxLoad;
        ui->cpuMaxProgressLabel->setText(QString::asprintf("%.0f %%", double(cpuMaxLoad)));
    }
    showLostBlocks();
}

// Nothing while no block was lost in the last minute; else their count in white on red,
// for the performer to see from a distance that the audio dropped out, until a minute
// without a loss has passed. An incident that ended goes to the log here too.
void WindowTarno2::showLostBlocks()
{
    reportLostBlocks();
    const int lost = lostBlockWatch.lastMinute();
    if (lost == lostBlocksShown)
        return;
    lostBlocksShown = lost;
    ui->labelLostBlocks->setText(lost > 0 ? tr("%1 lost").arg(std::min(lost, 9999)) : QString());
    ui->labelLostBlocks->setStyleSheet(lost > 0 ? lostBlocksStyle : QString());
}

void WindowTarno2::updateEditActions()
{
    const bool anySelected = !looperView->selectedLoops.empty() || looperView->hasSelectedMarkers;
    ui->actionPaste_copied_loops_and_markers_at_Playhead->setEnabled(looperView->hasCopiedLoopsOrMarkers);
    ui->actionCopy_selected_loops_and_markers->setEnabled(anySelected);
    ui->actionDelete->setEnabled(anySelected);
    ui->actionEdit_selected_marker_properties->setEnabled(looperView->hasSelectedMarkers);
}
