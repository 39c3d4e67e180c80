// The chain racks: where the chain strips and mixer strips go, the track banks that give
// the tracks their bank-relative numbers, and the bank button.
#include "mainwindow/windowtarno2.h"

#include "looperview/myqopenglwidget.h"
#include "mainwindow/chainracklayout.h"
#include "mainwindow/customtabwidget.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginelocks.h"
#include "widgets/chainwidget.h"
#include "widgets/consolewidget.h"
#include "widgets/fxconsole.h"

#include <QCursor>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>

namespace {

// The strips of the rack in order, up to the first chain that has none (a chain being
// built or torn down): the rack is laid out as far as it is whole.
std::vector<ChainWidget*> placedStrips(const std::vector<FxChain*>& rack)
{
    std::vector<ChainWidget*> strips;
    for (FxChain* chain : rack) {
        if (!chain || !chain->chainWidget)
            break;
        strips.push_back(chain->chainWidget);
    }
    return strips;
}

// Rows from left to right, top to bottom; a row is as tall as its tallest strip. Returns
// the rack's size.
QSize placeStripsInRows(const std::vector<ChainWidget*>& strips, int perRow)
{
    const int stripWidth = strips.front()->width();
    int y = 0;
    int rowHeight = 0;
    int largestX = 0;
    for (size_t i = 0; i < strips.size(); ++i) {
        const int x = stripWidth * int(i % size_t(perRow));
        if (x == 0 && i > 0) {
            y += rowHeight;
            rowHeight = 0;
        }
        strips[i]->move(x, y);
        rowHeight = std::max(rowHeight, strips[i]->height());
        largestX = std::max(largestX, x);
    }
    return {stripWidth + largestX, y + rowHeight};
}

} // namespace

void WindowTarno2::layoutChainRack(std::vector<FxChain*>& rack, int rows)
{
    const bool persistentRack = &rack == &persistentChains;
    int& storedRows = persistentRack ? lastNbRowsPersistentChains : pluginsNbRows;
    if (rows >= 1)
        storedRows = rows;
    const std::vector<ChainWidget*> strips = placedStrips(rack);
    if (strips.empty()) {
        if (!persistentRack && looperView)
            looperView->totalRowsHeight = 0.0f;
        return;
    }
    const QSize rackSize = placeStripsInRows(strips, stripsPerRow(int(strips.size()), storedRows));
    std::vector<FxChain::Kind> kinds;
    for (const ChainWidget* strip : strips)
        kinds.push_back(strip->chain->chainType);
    const RackPositions positions = assignRackPositions(kinds);
    for (size_t i = 0; i < strips.size(); ++i) {
        strips[i]->setChainNumber(positions.positions[i]);
        strips[i]->updatePowerButton();
    }
    renumberChainsInBank();
    layoutMixerStrips();
    QWidget* rackWidget = persistentRack ? ui->chainAeraPersistent : ui->chainAera;
    if (positions.used > 0 && rackWidget) {
        rackWidget->resize(rackSize);
        rackWidget->setMinimumSize(rackSize);
        if (!persistentRack)
            sizeMixerArea(positions.used);
    }
    if (looperView) {
        looperView->updateGridVisibility();
        looperView->relayoutTracks();
    }
    if (QScrollArea* scroll = persistentRack ? ui->chainAeraScrollPersistent : ui->chainAeraScroll)
        scroll->updateGeometry();
    updateChainsActiveLabel();
}

void WindowTarno2::layoutChainRack()
{
    // The engine's reorder asks inside its hold of engineMutex: laying widgets out there
    // would keep the block waiting, so the racks follow at the next tick of the timer.
    if (engineMutex.isHeldByCurrentThread()) {
        chainRackRelayoutRequested = true;
        return;
    }
    layoutChainRack(songChains, -1);
    layoutChainRack(persistentChains, -1);
}

// The mixer strips follow the song chains' rack positions from the left, a group gap
// being one strip wide; a strip whose plug-in list shows also makes room for the list.
void WindowTarno2::layoutMixerStrips()
{
    std::vector<ConsoleWidget*> strips;
    std::vector<int> positions;
    std::vector<int> widths;
    int gapWidth = 0;
    for (FxChain* chain : songChains) {
        ConsoleWidget* strip = chain->chainWidget ? chain->chainWidget->consoleWidget.data() : nullptr;
        if (!strip)
            continue;
        strips.push_back(strip);
        positions.push_back(chain->chainWidget->chainIndex);
        const bool listShown = strip->fxConsole && strip->fxListVisible;
        widths.push_back(strip->width() + (listShown ? strip->fxConsole->width() : 0));
        gapWidth = std::max(gapWidth, strip->width());
    }
    const std::vector<int> offsets = mixerStripOffsets(positions, widths, gapWidth);
    const QWidget* area = getConsoleAreaWidget();
    for (size_t i = 0; i < strips.size(); ++i) {
        if (offsets[i] < 0)
            continue;
        ConsoleWidget* strip = strips[i];
        strip->setGeometry(offsets[i], strip->y(), strip->width(), area ? area->height() : strip->height());
        strip->refreshFromChain(); // the plug-in list follows its strip
        if (strip->chainWidget)
            strip->chainWidget->update();
    }
    if (looperView)
        looperView->applyTextSizes();
    if (ui->tabWidgetMain)
        ui->tabWidgetMain->update();
}

// As wide as its strips with their shown plug-in lists and the group gaps, so that the
// mixer area scrolls as far as its last strip.
void WindowTarno2::sizeMixerArea(int positionsUsed)
{
    int stripWidth = 0;
    int listsWidth = 0;
    for (FxChain* chain : songChains) {
        const ConsoleWidget* strip = chain->chainWidget ? chain->chainWidget->consoleWidget.data() : nullptr;
        if (!strip)
            continue;
        stripWidth = std::max(stripWidth, strip->width());
        if (strip->fxConsole && strip->fxListVisible)
            listsWidth += strip->fxConsole->width();
    }
    QWidget* area = getConsoleAreaWidget();
    const int width = listsWidth + stripWidth * positionsUsed;
    area->setMinimumWidth(width);
    area->resize(std::max(width, area->width()), area->height());
}

void WindowTarno2::renumberChainsInBank()
{
    for (size_t i = 0; i < songChains.size(); ++i) {
        FxChain* chain = songChains[i];
        chain->chainNumber = bankRelativeChainNumber(int(i), nbOfTrackInBank, currentTrackBank);
        if (chain->chainWidget)
            chain->chainWidget->updateChainNumberButton();
    }
    if (looperView)
        looperView->repaintRequested = true;
}

void WindowTarno2::selectTrackBank(int bank)
{
    if (nbOfTrackInBank < 1)
        return;
    const int banks = std::max(
        1, trackBanksNeeded(int(songChains.size()), int(sectionMarkers.size()), nbOfTrackInBank, maxNbOfTrackBanks));
    currentTrackBank = (bank % banks + banks) % banks;
    updateTrackBankButton();
    renumberChainsInBank();
}

// Banks count from 0, typed numbers from 1; 0 typed steps on as no number does.
void WindowTarno2::on_pushButtonTrackBanks_clicked()
{
    nextTrackBank();
}

void WindowTarno2::nextTrackBank()
{
    int typed = 0;
    if (takeTypedNumber(typed) && typed != 0)
        selectTrackBank(typed - 1);
    else
        selectTrackBank(currentTrackBank + 1);
}

void WindowTarno2::previousTrackBank()
{
    int typed = 0;
    if (takeTypedNumber(typed) && typed != 0)
        selectTrackBank(typed - 1);
    else
        selectTrackBank(currentTrackBank - 1);
}

// Chains may have gone since the bank was chosen: a bank past the last one becomes the
// last, and the flag tells so.
void WindowTarno2::updateTrackBankButton()
{
    const int sections = int(sectionMarkers.size());
    const int banks = trackBanksNeeded(int(songChains.size()), sections, nbOfTrackInBank, maxNbOfTrackBanks);
    if (currentTrackBank >= banks) {
        currentTrackBank = banks - 1;
        trackBankAdjusted = true;
    }
    currentTrackBank = std::max(currentTrackBank, 0);
    QPushButton* button = ui->pushButtonTrackBanks;
    if (!button)
        return;
    const bool shown = nbOfTrackInBank >= 1 && (banks > 1 || sections > nbOfTrackInBank);
    button->setText(shown ? QStringLiteral("B-%1").arg(currentTrackBank + 1) : QString());
    button->setVisible(shown);
}

void WindowTarno2::on_pushButtonTrackBanks_customContextMenuRequested(const QPoint& position)
{
    QMenu menu;
    execLearnContextMenu(menu, 1042, QStringLiteral("Next Track Bank"), QCursor::pos());
}

// Numbers below the bank size count inside the current bank, as the jam track commands'.
void WindowTarno2::selectTrack(int track, bool lockLastImmediately)
{
    selectJamTrack(track, lockLastImmediately);
}
