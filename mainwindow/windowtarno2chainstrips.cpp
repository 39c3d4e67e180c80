// What the chain strips ask of the main window: the current rack, solo, the looper view's
// chain selection, the drag indicator and the strips' closing; and the strips of the
// racks' chains, made and deleted with them.
#include "mainwindow/windowtarno2.h"

#include "app/messagelog.h"
#include "app/myqrubberband.h"
#include "engine/chaindeletion.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "engine/sharedfields.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/chainracklayout.h"
#include "mainwindow/customtabwidget.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginelocks.h"
#include "model/song.h"
#include "widgets/chainwidget.h"
#include "widgets/consolewidget.h"
#include "widgets/fxconsole.h"
#include "widgets/pluginwidget.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QMutexLocker>

#include <algorithm>
#include <utility>

namespace {

// A full rack's refusal was told since the last chain was added: an interface's timer may
// ask every millisecond. GUI thread.
bool fullRackTold = false;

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

void WindowTarno2::closeChainWindow(FxChain* chain, bool relayoutView, bool deleteDirectly)
{
    if (!chain || !chain->chainWidget)
        return;
    if (deleteDirectly)
        chain->chainWidget->closeWindow();
    else
        chain->chainWidget->on_pushButtonCloseWindow_clicked();
    layoutChainRack(songChains, -1);
    if (relayoutView && looperView)
        looperView->relayoutTracks();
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

QWidget* WindowTarno2::rackWidgetOf(const std::vector<FxChain*>& rack) const
{
    return &rack == &persistentChains ? ui->chainAeraPersistent : getChainRackWidget();
}

ChainWidget* WindowTarno2::addChainStrip(std::vector<FxChain*>& rack, const QString& name)
{
    if (rack.size() >= size_t(maximumChainsPerRack)) {
        if (!std::exchange(fullRackTold, true))
            logMessage(QStringLiteral("Track \"%1\" not added: a rack holds %2 tracks at most")
                           .arg(name)
                           .arg(maximumChainsPerRack),
                       true);
        return nullptr;
    }
    fullRackTold = false;
    auto* strip =
        new ChainWidget(this, rackWidgetOf(rack), &pluginCatalogue, &rack, &songInfo, true, &rack == &persistentChains);
    if (!strip->chain) {
        delete strip;
        return nullptr;
    }
    strip->setChainName(name);
    return strip;
}

void WindowTarno2::attachMissingStrips(std::vector<FxChain*>& rack)
{
    QWidget* rackWidget = rackWidgetOf(rack);
    if (!rackWidget)
        return;
    for (FxChain* chain : rack) {
        if (chain->chainWidget)
            continue;
        auto* strip =
            new ChainWidget(this, rackWidget, &pluginCatalogue, &rack, &songInfo, chain, &rack == &persistentChains);
        if (!strip->chain)
            delete strip;
    }
}

void WindowTarno2::serveStripMidiAssignments()
{
    for (const std::vector<FxChain*>* rack : {&songChains, &persistentChains}) {
        for (FxChain* chain : std::vector<FxChain*>(*rack)) {
            if (chain && chain->chainWidget)
                chain->chainWidget->updatePluginMidiAssigned();
        }
    }
}

// Each strip takes its chain out of the rack under short holds of the locks and deletes it
// after them; the chains without a strip go the same way (deleteChainsOf). No hold spans
// more than one chain.
void WindowTarno2::deleteRackChains(std::vector<FxChain*>& rack)
{
    while (!rack.empty() && rack.front()->chainWidget)
        rack.front()->chainWidget->deleteStrip(true);
    deleteChainsOf(*this, rack);
}

PluginWidget* WindowTarno2::addPluginLike(ChainWidget& strip, PluginFx& source, int position, bool withSettings)
{
    PluginWidget* slot = strip.addPlugin(source.Name, position, pluginRuns(source), false, false);
    if (!slot || !slot->plugin || !withSettings)
        return slot;
    {
        const QMutexLocker locker(&engineMutex);
        slot->plugin->copyFrom(&source);
    }
    slot->updateStateButtons();
    if (slot->twin)
        slot->twin->updateStateButtons();
    return slot;
}

// The dragged plug-in may have left its chain meanwhile: it is used only while a rack
// still holds it.
void WindowTarno2::finishPluginDrag(ChainWidget* target, int index, bool copy)
{
    PluginFx* dragged = pluginDragActive ? draggedPlugin : nullptr;
    stopDragIndicator();
    draggedPlugin = nullptr;
    if (!target || !target->chain || !dragged)
        return;
    const auto racks = chainLists();
    const bool held = std::any_of(racks.begin(), racks.end(), [dragged](const std::vector<FxChain*>* rack) {
        return std::any_of(rack->begin(), rack->end(), [dragged](const FxChain* chain) {
            return std::find(chain->plugins.begin(), chain->plugins.end(), dragged) != chain->plugins.end();
        });
    });
    if (!held)
        return;
    if (dragged->chain == target->chain && !copy)
        target->movePluginWidget(dragged, index);
    else
        addPluginLike(*target, *dragged, index, copy);
}

// A release over a mixer strip's plug-in list counts that list's slots; over the rest of
// either strip, the chain strip's.
void WindowTarno2::finishPluginDragAtCursor()
{
    finishPluginDragAt(QCursor::pos(), QApplication::keyboardModifiers());
}

// Moving or copying a plug-in loads one: without a running driver the user is told and
// the drag just ends.
void WindowTarno2::finishPluginDragAt(const QPoint& cursor, Qt::KeyboardModifiers modifiers)
{
    ChainWidget* target = nullptr;
    int index = 0;
    for (QWidget* widget = QApplication::widgetAt(cursor); widget && !target; widget = widget->parentWidget()) {
        if (auto* strip = qobject_cast<ChainWidget*>(widget)) {
            target = strip;
            index = strip->pluginIndexAt(strip->mapFromGlobal(cursor).y());
        } else if (auto* list = qobject_cast<FxConsole*>(widget); list && list->chainWidget) {
            target = list->chainWidget;
            index = countPluginSlotsAbove(list->pluginArea(), list->pluginArea()->mapFromGlobal(cursor).y());
        } else if (auto* mixerStrip = qobject_cast<ConsoleWidget*>(widget); mixerStrip && mixerStrip->chainWidget) {
            target = mixerStrip->chainWidget;
            index = target->pluginIndexAt(target->mapFromGlobal(cursor).y());
        }
    }
    if (target && !audioDeviceRunsOrTell(this))
        target = nullptr;
    finishPluginDrag(target, index, modifiers & Qt::ShiftModifier);
}

void WindowTarno2::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragIndicatorBand)
        dragIndicatorBand->hide();
    if (pluginDragActive)
        finishPluginDragAt(event->globalPosition().toPoint(), event->modifiers());
    QMainWindow::mouseReleaseEvent(event);
}
