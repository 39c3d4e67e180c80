// What the chain strips ask of the main window: the current rack, solo, the looper view's
// chain selection, the drag indicator and the strips' closing.
#include "mainwindow/windowtarno2.h"

#include "app/myqrubberband.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/customtabwidget.h"
#include "mainwindow/windowtarno2form.h"
#include "model/song.h"
#include "widgets/chainwidget.h"
#include "widgets/pluginwidget.h"

#include <QLabel>

#include <algorithm>

namespace {

constexpr int persistentChainsTab = 2;

} // namespace

std::vector<FxChain*>& WindowTarno2::getChainsOfCurrentTab()
{
    if (ui->tabWidgetMain && ui->tabWidgetMain->currentIndex() == persistentChainsTab)
        return persistentChains;
    return songChains;
}

// The activity before the first solo is kept, so that taking the last solo away gives
// every chain back what it had.
void WindowTarno2::applySolo(bool songRackOnly)
{
    std::vector<FxChain*>& chains = songRackOnly ? songChains : getChainsOfCurrentTab();
    const auto soloed =
        int32_t(std::count_if(chains.begin(), chains.end(), [](const FxChain* c) { return !c->notSolo; }));
    for (FxChain* chain : chains) {
        if (soloed == 1 && previousSoloCount == 0)
            chain->activeStateBeforeSolo = chain->isActive();
        if (chain->notSolo && soloed > 0)
            chain->setActive(false, true);
        else
            chain->setActive(soloed > 0 || chain->activeStateBeforeSolo, true);
    }
    previousSoloCount = soloed;
    for (FxChain* chain : chains) {
        if (!chain->chainWidget)
            break;
        chain->chainWidget->refreshRequested = true;
    }
}

void WindowTarno2::selectChainInView(FxChain* chain)
{
    if (chain && looperView && std::find(songChains.begin(), songChains.end(), chain) != songChains.end())
        looperView->selectChain(chain);
}

void WindowTarno2::unselectChain(FxChain* chain)
{
    if (looperView && (!chain || looperView->getSelectedChain() == chain))
        looperView->selectChain(nullptr);
}

void WindowTarno2::computeDefaultChainHeight()
{
    if (looperView)
        looperView->computeDefaultChainHeight();
}

void WindowTarno2::setStatusText(const QString& text)
{
    if (ui->labelInformation)
        ui->labelInformation->setText(text);
}

// The band stays hidden until the drag moves over the window.
void WindowTarno2::setDragIndicator(const QString& text, const QRect& rect, const QPoint& position)
{
    dragIndicatorText = text;
    dragIndicatorRect = QRect(position, rect.size());
    if (!dragIndicatorBand)
        return;
    dragIndicatorBand->setText(text);
    dragIndicatorBand->setGeometry(dragIndicatorRect);
}

void WindowTarno2::startDragIndicator(PluginWidget* slot, const QPoint& position)
{
    if (!slot)
        return;
    draggedPlugin = slot->plugin;
    pluginDragActive = true;
    chainDragActive = false;
    setDragIndicator(slot->plugin ? slot->plugin->Name : QString(), slot->geometry(), position);
}

void WindowTarno2::stopDragIndicator()
{
    dragIndicatorText.clear();
    pluginDragActive = false;
    chainDragActive = false;
    if (dragIndicatorBand)
        dragIndicatorBand->setText(QString());
}

// The looper view forgets the closing chain and lays its rows out without it at once.
void WindowTarno2::onChainWindowClosed(FxChain* chain)
{
    unselectChain(chain);
    if (looperView)
        looperView->relayoutTracks(chain);
    if (std::find(songChains.begin(), songChains.end(), chain) != songChains.end())
        songInfo.setModified(true);
    requestViewRepaint();
}

void WindowTarno2::removeTrackFromUndoList(Track* track)
{
    if (track)
        songInfo.undoList.removeTrack(track);
}

QWidget* WindowTarno2::getChainRackWidget() const
{
    return ui->chainAera;
}

QWidget* WindowTarno2::getConsoleAreaWidget() const
{
    return ui->consoleWidget;
}
