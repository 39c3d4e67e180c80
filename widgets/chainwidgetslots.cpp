// The chain strip's plug-in slots: adding, moving and removing plug-ins with their slots,
// and the drags that reach a strip.
#include "widgets/chainwidget.h"

#include "ui_chainwidget.h"

#include "app/modalloops.h"
#include "engine/fxchain.h"
#include "engine/pluginadding.h"
#include "engine/pluginfx.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"
#include "widgets/pluginwidget.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QStandardItemModel>

#include <algorithm>

// The format Qt's item models give to data dragged out of their views.
const QString browserItemFormat = QStringLiteral("application/x-qabstractitemmodeldatalist");

// The dragged rows are decoded by dropping them into a temporary model, which spares reading Qt's
// stream by hand. Only the first item's text is used; a foreign format or an empty drag gives an
// empty string.
QString browserItemText(const QMimeData* data)
{
    if (!data->hasFormat(browserItemFormat))
        return {};
    QStandardItemModel model;
    model.dropMimeData(data, Qt::CopyAction, 0, 0, QModelIndex());
    const QStandardItem* item = model.item(0, 0);
    return item ? item->text() : QString();
}

// Children are counted whatever their order in the child list.
int countPluginSlotsAbove(const QWidget* area, int y)
{
    // A slot counts as above once y has passed its middle. With slots 40 high at 0 and 40 the
    // middles are 20 and 60: y = 50 gives 1, y = 60 still gives 1, and y = 61 gives 2.
    int index = 0;
    for (const PluginWidget* slot : area->findChildren<PluginWidget*>(Qt::FindDirectChildrenOnly)) {
        if (slot->objectName() == QLatin1String("PluginWidget") && slot->y() + slot->height() / 2 < y)
            ++index;
    }
    return index;
}

const QString chainDragFormat = QStringLiteral("ChainWidget");

namespace {

// Files travel from the browsers the same way; the window and the looper view take those.
bool namesAFile(const QString& text)
{
    for (const char* extension : {".mid", ".wav", ".xml", ".txt"}) {
        if (text.contains(QLatin1String(extension), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

// Returns null without a chain, without a name or when no plug-in could be made. The widgets are
// made after the lock is released, so building them does not hold up the audio thread.
PluginWidget* ChainWidget::addPlugin(const QString& name, int position, bool active, bool, bool recycle)
{
    if (!chain || name.isEmpty())
        return nullptr;
    // Loading the module and setting the instance up takes milliseconds: only joining the
    // chain holds the lock the block waits for.
    PluginFx* plugin = makeChainPlugin(*chain, name, recycle);
    {
        QMutexLocker locker(&engineMutex);
        adoptChainPlugin(*chain, plugin, active);
    }
    if (!plugin)
        return nullptr;
    setSongModified();
    return addPluginWidgets(plugin, position, true);
}

// The result is null for the mixer strip while no mixer area is set.
QWidget* ChainWidget::slotAreaOf(bool inMixerStrip) const
{
    return inMixerStrip ? mixerPluginArea.data() : ui->pluginArea;
}

PluginWidget* ChainWidget::addPluginWidgets(PluginFx* plugin, int position, bool refresh)
{
    PluginWidget* slot = createSlotPair(plugin, position);
    if (!slot)
        return nullptr;
    if (refresh) {
        refreshRequested = true;
        resizeRequested = true;
    }
    if (mainWindow)
        mainWindow->layoutChainRack(persistent ? mainWindow->persistentChains : mainWindow->songChains, -1);
    return slot;
}

// A plug-in has one slot in the strip and, if a mixer area is set, a second one there, each
// pointing to the other as its twin. The mixer's slot is returned when there is one.
PluginWidget* ChainWidget::createSlotPair(PluginFx* plugin, int position)
{
    if (!plugin || !ui || !ui->pluginArea)
        return nullptr;
    const bool withMixerStrip = !mixerPluginArea.isNull();
    // Exactly one of the two slots moves the plug-in in the chain. If both did, an insertion would
    // shift it twice as far as its slots.
    PluginWidget* stripSlot = createPluginWidget(plugin, position, ui->pluginArea, false, !withMixerStrip);
    PluginWidget* mixerSlot = nullptr;
    if (withMixerStrip) {
        mixerSlot = createPluginWidget(plugin, position, mixerPluginArea, true, true);
        // The twins are linked only after both have been placed: moveSlot moves a twin along, so
        // an earlier link would shift the first slot again while the second finds its place.
        stripSlot->twin = mixerSlot;
        mixerSlot->twin = stripSlot;
    }
    return mixerSlot ? mixerSlot : stripSlot;
}

PluginWidget* ChainWidget::createPluginWidget(PluginFx* plugin, int position, QWidget* area, bool inMixerStrip,
                                              bool moveInChain)
{
    auto* slot = new PluginWidget(this, area, plugin, pluginCatalogue, plugin->Name);
    slot->resize(area->width(), slot->height());
    std::vector<PluginWidget*>& list = inMixerStrip ? consolePluginWidgets : pluginWidgets;
    list.push_back(slot);
    if (position != -1) {
        // The new slot starts at the end and climbs to its position. With 4 slots already there
        // and position 1, the list holds 5, so 5 - 1 - 1 = 3 steps take it from 4 to 1. A position
        // at or past the end gives no step.
        for (int step = int(list.size()) - position - 1; step > 0; --step)
            movePluginWidgetUp(slot, moveInChain);
    }
    return slot;
}

// Returns null if the slot was deleted and the slot itself if it was not in the list. Callers can
// thus try one list after the other with the returned pointer and never delete twice.
PluginWidget* ChainWidget::deleteSlotFromList(std::vector<PluginWidget*>& list, PluginWidget* slot)
{
    const auto found = std::find(list.begin(), list.end(), slot);
    if (!slot || found == list.end())
        return slot;
    // The twin's pointer back is cleared before the slot goes, so it does not point to a deleted
    // widget.
    if (slot->twin)
        slot->twin->twin = nullptr;
    list.erase(found);
    delete slot;
    return nullptr;
}

// The chain is inactive while the plug-in leaves it, so no block processes a plug-in on
// its way out; it takes its former state again after. A menu or dialog of one of its slots
// still running is closed first, and the plug-in goes once its loop has ended.
void ChainWidget::removePluginWidget(PluginWidget* slot)
{
    if (!slot || !chain)
        return;
    for (PluginWidget* held : {slot, slot->twin}) {
        if (heldByModalLoop(held)) {
            // The waiting call holds guarded pointers, since the strip or the slot may be deleted
            // before the modal loop ends. It then starts over from the top, so the twin is tested
            // again too.
            afterModalLoops(held, [strip = QPointer<ChainWidget>(this), slot = QPointer<PluginWidget>(slot)] {
                if (strip && slot)
                    strip->removePluginWidget(slot);
            });
            return;
        }
    }
    const bool wasActive = chain->isActive();
    chain->setActive(false, true);
    // The plug-in's pointer is copied first, because the slot that holds it is deleted before the
    // plug-in leaves the chain. The widgets go first, so no slot is left showing a plug-in that
    // was removed.
    if (PluginFx* plugin = slot->plugin) {
        if (PluginWidget* twin = slot->twin) {
            twin = deleteSlotFromList(pluginWidgets, twin);
            deleteSlotFromList(consolePluginWidgets, twin);
        }
        // The slot may belong to the strip or to the mixer, so both lists are tried; after a
        // deletion the second call gets null and does nothing.
        slot = deleteSlotFromList(pluginWidgets, slot);
        deleteSlotFromList(consolePluginWidgets, slot);
        QMutexLocker locker(&engineMutex);
        chain->removePlugin(plugin);
    }
    chain->setActive(wasActive, true);
    refreshRequested = true;
    resizeRequested = true;
    setSongModified();
}

// Searches both lists, since the caller does not say which one holds the slot. A slot already at
// the end it is moving towards stays there.
void ChainWidget::swapSlotInLists(PluginWidget* slot, bool up)
{
    for (std::vector<PluginWidget*>* list : {&pluginWidgets, &consolePluginWidgets}) {
        const auto found = std::find(list->begin(), list->end(), slot);
        if (found == list->end())
            continue;
        if (up && found != list->begin())
            std::iter_swap(found, std::prev(found));
        else if (!up && std::next(found) != list->end())
            std::iter_swap(found, std::next(found));
    }
}

// The audio thread walks the chain's plug-in list every block: the exchange happens under
// engineMutex, so no block sees it half done.
void ChainWidget::moveSlot(PluginWidget* slot, bool up)
{
    // Only the widget lists change here, along with the twin's, so strip and mixer keep the same
    // order. The plug-in itself is moved by movePluginWidgetUp and movePluginWidgetDown, which
    // take the lock for it.
    if (!slot)
        return;
    swapSlotInLists(slot, up);
    if (slot->twin)
        swapSlotInLists(slot->twin, up);
    refreshRequested = true;
    resizeRequested = true;
    setSongModified();
}

// Without alsoChain only the slots move, as createPluginWidget needs for the slot of a pair that
// must not move the plug-in again.
void ChainWidget::movePluginWidgetUp(PluginWidget* slot, bool alsoChain)
{
    moveSlot(slot, true);
    if (slot && alsoChain && chain) {
        QMutexLocker locker(&engineMutex);
        chain->movePluginUp(slot->plugin);
    }
}

void ChainWidget::movePluginWidgetDown(PluginWidget* slot, bool alsoChain)
{
    moveSlot(slot, false);
    if (slot && alsoChain && chain) {
        QMutexLocker locker(&engineMutex);
        chain->movePluginDown(slot->plugin);
    }
}

// The slot's index counts the slots drawn above it; an insertion index of that index or
// the next one leaves it in place.
void ChainWidget::movePluginWidget(PluginFx* plugin, int target)
{
    const auto found = std::find_if(pluginWidgets.rbegin(), pluginWidgets.rend(),
                                    [&](const PluginWidget* slot) { return slot->plugin == plugin; });
    if (found == pluginWidgets.rend())
        return;
    PluginWidget* slot = *found;
    // The index is counted from the drawn positions once, before the moves, as the target is.
    int current = 0;
    for (const PluginWidget* other : ui->pluginArea->findChildren<PluginWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other->objectName() == QLatin1String("PluginWidget") && other->y() < slot->y())
            ++current;
    }
    // Moving down takes one step less, because the slot's own place closes up behind it. From 3 to
    // target 1 there are 2 steps up, ending at 1; from 1 to target 3 there is -(-2) - 1 = 1 step
    // down, ending at 2.
    const int steps = current - target;
    for (int step = 0; step < steps; ++step)
        movePluginWidgetUp(slot, true);
    for (int step = 0; step < -steps - 1; ++step)
        movePluginWidgetDown(slot, true);
}

// Takes y in the strip's coordinates and takes off the scroll area's top before the slots are
// counted.
int ChainWidget::pluginIndexAt(int y) const
{
    return countPluginSlotsAbove(ui->pluginArea, y - ui->scrollAreaPlugin->y());
}

void ChainWidget::beginPluginDrag(PluginWidget* slot, const QPoint& globalPosition)
{
    if (mainWindow)
        mainWindow->startDragIndicator(slot, globalPosition);
}

void ChainWidget::endPluginDrag()
{
    if (mainWindow)
        mainWindow->stopDragIndicator();
}

// ---- Drops from the plug-in browser ----

void ChainWidget::dragEnterEvent(QDragEnterEvent* event)
{
    const QString text = browserItemText(event->mimeData());
    // A drag that names a file is left unaccepted here, so that only plug-in names are taken by
    // the strip.
    if (event->mimeData()->hasFormat(browserItemFormat) && !namesAFile(text))
        event->acceptProposedAction();
}

// Nothing is decided while the drag moves; dragEnterEvent has already chosen.
void ChainWidget::dragMoveEvent(QDragMoveEvent*)
{
}

// False means only that the audio device does not run. A plug-in that could not be added still
// gives true.
bool ChainWidget::dropPlugin(const QString& name, int position, QWidget* parent)
{
    if (!audioDeviceRunsOrTell(parent))
        return false;
    addPlugin(name, position, true, false, false);
    return true;
}

void ChainWidget::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasFormat(browserItemFormat))
        return;
    QString text = browserItemText(event->mimeData());
    // If the audio device does not run, listeners get "Chain" in place of the plug-in's name. The
    // drop is accepted and the drag indicator ended either way.
    if (!dropPlugin(text, pluginIndexAt(event->position().toPoint().y()), this))
        text = QStringLiteral("Chain");
    Q_EMIT itemDropped(text);
    event->acceptProposedAction();
    endPluginDrag();
}

// ---- Dragging the strip to reorder the chains ----

void ChainWidget::mouseMoveEvent(QMouseEvent* event)
{
    // Small movements during a click must not start a drag. With a start distance of 10, a move of
    // 6 across and 3 down adds up to 9 and does nothing.
    if (!(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - pressPosition).manhattanLength() < QApplication::startDragDistance() || !chain
        || !mainWindow)
        return;
    // While a plug-in is being dragged, the same mouse movement must not pick up the whole strip
    // as well.
    if (mainWindow->pluginDragActive) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setData(chainDragFormat, chain->Name.toUtf8());
    drag->setMimeData(data);
    // The flag and the indicator are set before exec, which returns only when the drag has ended.
    mainWindow->chainDragActive = true;
    mainWindow->setDragIndicator(chain->Name, geometry(), pressPosition);
    drag->exec(Qt::CopyAction | Qt::MoveAction);
}
