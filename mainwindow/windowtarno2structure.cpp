// The song structure view: the song's sections with their bars and lengths, the section
// that holds the play head, the mark of a scheduled section jump, the gestures on the
// list, stepping through sections and selecting what lies between two bars.
#include "mainwindow/windowtarno2.h"

#include "app/modalloops.h"
#include "engine/fxchain.h"
#include "looperview/myqopenglwidget.h"
#include "looperview/timelinegeometry.h"
#include "mainwindow/customtabwidget.h"
#include "mainwindow/songstructure.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/track.h"

#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMutexLocker>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

namespace {

// columnCount must stay last, since it serves as the number of columns. The header labels in
// fillStructureTree follow the same order.
enum StructureColumn { markColumn, sectionColumn, barColumn, lengthColumn, columnCount };

// The section's bar travels with its row, so that a row finds its marker by the bar itself
// rather than by the text the column shows.
constexpr int barRole = Qt::UserRole;

// An inactive marker is not a section, so it gets no row and the section before it runs on to the
// next active one.
bool isSection(const EventMarker* marker)
{
    return marker->active
           && (marker->markerType == EventMarker::sectionMarker || marker->markerType == EventMarker::lyricsLineMarker);
}

// Looks at the type only, not at whether the marker is active. Range selection uses it to leave
// these markers out.
bool isTemporaryOrInternalMarker(const EventMarker* marker)
{
    switch (marker->markerType) {
    case EventMarker::temporaryGotoMarker:
    case EventMarker::temporaryEndResumeMarker:
    case EventMarker::temporaryStopMarker:
    case EventMarker::temporaryPauseMarker:
    case EventMarker::temporarySectionMarker:
        return true;
    default:
        return false;
    }
}

double rowBar(const QTreeWidgetItem* item)
{
    // A row that carries no bar gives 0.0, which lies below the first bar, 1, and is therefore
    // turned away by singleSelectedSectionRow.
    return item->data(barColumn, barRole).toDouble();
}

} // namespace

// --- The list ---

void WindowTarno2::updateSongStructureView(bool rebuildTree)
{
    // The list borrows its pointers from songInfo.markers. It has to be rebuilt after sections are
    // added, removed or moved, before the tree or the stepping methods use it again.
    sectionMarkers.clear();
    for (EventMarker* marker : songInfo.markers) {
        if (isSection(marker))
            sectionMarkers.push_back(marker);
    }
    // Row lengths and the stepping between sections rely on this order. The sort is stable, so
    // markers on the same bar keep their order from the song.
    std::stable_sort(sectionMarkers.begin(), sectionMarkers.end(), markerBarLess);
    if (rebuildTree && ui->structureTreeWidget)
        fillStructureTree();
    // While the song runs its end is not recomputed here, which is why selectLoopsInSectionRow
    // computes it for itself.
    if (!songInfo.running)
        computeSongEnd();
}

void WindowTarno2::fillStructureTree()
{
    QTreeWidget* tree = ui->structureTreeWidget;
    tree->clear();
    // Clearing the tree deleted the highlighted row. With -1 the next position update sees a
    // change and paints the current section again.
    selectedStructureItem = -1;
    tree->setColumnCount(columnCount);
    tree->setHeaderLabels({QString(), QStringLiteral("Section"), QStringLiteral("Bar"), QStringLiteral("Length")});
    tree->header()->setDefaultAlignment(Qt::AlignCenter);
    tree->setRootIsDecorated(false);
    QFont font = tree->font();
    // QFont takes only point sizes above 0, so smaller settings are raised to 1.
    font.setPointSize(std::max(1, int(treeWidgetItemFontSize)));
    for (size_t i = 0; i < sectionMarkers.size(); ++i) {
        const EventMarker* marker = sectionMarkers[i];
        auto* item = new QTreeWidgetItem(tree);
        item->setText(sectionColumn, marker->markerName);
        item->setText(barColumn, structureNumberText(marker->markerBar));
        // The number itself is stored beside its text, since the text is made for reading and
        // later look-ups compare the bar exactly.
        item->setData(barColumn, barRole, marker->markerBar);
        // A section lasts until the next one starts: sections at bars 1, 5 and 13 show 4, 8 and
        // "-", as the last has no successor to measure against.
        const bool last = i + 1 == sectionMarkers.size();
        item->setText(lengthColumn, last ? QStringLiteral("-")
                                         : structureNumberText(sectionMarkers[i + 1]->markerBar - marker->markerBar));
        for (int column = 0; column < columnCount; ++column) {
            item->setFont(column, font);
            if (column != sectionColumn)
                item->setTextAlignment(column, Qt::AlignCenter);
        }
        item->setSelected(marker->selected);
    }
    // The widths come from the contents, so this has to follow the filling of the rows.
    for (int column = 0; column < columnCount; ++column)
        tree->resizeColumnToContents(column);
    updateTrackBankButton();
}

void WindowTarno2::updateSongStructureSelectedItems(bool positionOnly)
{
    QTreeWidget* tree = ui->structureTreeWidget;
    const Song& song = songInfo;
    // The numerator is a divisor below, so a value under 1 must not get through.
    if (!tree || tree->topLevelItemCount() == 0 || song.numerator < 1)
        return;
    // Ticks count from 0 and bars from 1: with a numerator of 4, tick 8 is bar 3.
    const double bar = song.tick / song.numerator + 1.0;
    // A little more than one audio block, in bars: with 0.02 beats per block and a numerator of 4
    // it is 1.1 * 0.02 / 4 = 0.0055.
    const double lookAhead = 1.1 * song.beatsPerBlock / song.numerator;
    std::vector<double> bars;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        bars.push_back(rowBar(tree->topLevelItem(i)));
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        // With positionOnly the selection of the rows is left alone, while the jump mark and the
        // current section are still brought up to date.
        if (!positionOnly)
            item->setSelected(rowMarkerSelectedInView(item));
        showScheduledJumpMark(item, i);
    }
    const int current = currentSectionRow(bars, bar, lookAhead);
    // Backgrounds are touched only when the section changes. topLevelItem returns null for an
    // index outside the tree, such as the initial -1, so both rows are tested before use.
    if (current != selectedStructureItem) {
        if (QTreeWidgetItem* old = tree->topLevelItem(selectedStructureItem))
            old->setBackground(markColumn, QBrush());
        if (QTreeWidgetItem* now = tree->topLevelItem(current))
            now->setBackground(markColumn, QBrush(Qt::gray));
        selectedStructureItem = current;
    }
}

bool WindowTarno2::rowMarkerSelectedInView(const QTreeWidgetItem* item) const
{
    if (!looperView)
        return false;
    // A row holds no pointer to its marker, so it is matched by bar and name together. The name
    // tells apart markers that share a bar.
    const double bar = rowBar(item);
    const QString name = item->text(sectionColumn);
    return std::any_of(
        looperView->selectedMarkers.begin(), looperView->selectedMarkers.end(), [&](const EventMarker* marker) {
            return marker->selected && std::abs(marker->markerBar - bar) < 0.001 && marker->markerName == name;
        });
}

void WindowTarno2::showScheduledJumpMark(QTreeWidgetItem* item, int row)
{
    static const QString mark = QStringLiteral("\u25A0");
    // Within 0.001 the row counts as the target of the scheduled jump. The text is compared before
    // it is set, so that rows already right are not changed again.
    if (std::abs(double(pendingSectionBar) - rowBar(item)) < 0.001) {
        if (item->text(markColumn) != mark)
            item->setText(markColumn, mark);
        // Section numbers count from 1 here, so row 2 stores 3. If several rows match, the last
        // one checked wins.
        nextSection = row + 1;
    } else if (!item->text(markColumn).isEmpty()) {
        item->setText(markColumn, QString());
    }
}

// --- Gestures on the list ---

void WindowTarno2::on_structureTreeWidget_itemClicked(QTreeWidgetItem* item, int column)
{
    if (!looperView)
        return;
    // The view's selection is rebuilt from all selected rows, not just the clicked one, so that a
    // multiple selection in the list carries over whole.
    clearViewMarkerSelection();
    for (QTreeWidgetItem* row : ui->structureTreeWidget->selectedItems()) {
        const double bar = rowBar(row);
        const QString name = row->text(sectionColumn);
        for (EventMarker* marker : songInfo.markers) {
            // The bar can be compared exactly because the row got it from the marker itself. A
            // marker moved since then is not found until the tree is rebuilt. Several markers with
            // the same name and bar are all selected.
            if (marker->markerName != name || marker->markerBar != bar)
                continue;
            marker->selected = true;
            looperView->selectedMarkers.push_back(marker);
            row->setSelected(true);
            ui->structureTreeWidget->scrollToItem(row);
        }
    }
    requestViewRepaint();
}

void WindowTarno2::on_structureTreeWidget_itemDoubleClicked(QTreeWidgetItem* item, int column)
{
    // The click is handled first, so that the marker selection is up to date before the jump or
    // the tick is asked for.
    on_structureTreeWidget_itemClicked(item, column);
    if (songInfo.running)
        goToSelectedSectionMarkerAtEndOfCurrentSection();
    else
        setTickToSelectedMarker();
}

void WindowTarno2::on_structureTreeWidget_customContextMenuRequested(const QPoint& position)
{
    QTreeWidgetItem* row = singleSelectedSectionRow();
    if (!row)
        return;
    QMenu menu;
    const QAction* setTickAction = menu.addAction(tr("Set Tick to marker"));
    const QAction* selectLoopsAction = menu.addAction(tr("Select loops in section"));
    // The menu returns the chosen action, which is compared by pointer. A menu closed without a
    // choice matches neither action and nothing happens.
    const QAction* chosen = runModalMenu(menu, QCursor::pos());
    if (chosen == setTickAction)
        setTickToSectionRow(row);
    else if (chosen == selectLoopsAction)
        selectLoopsInSectionRow(row);
}

QTreeWidgetItem* WindowTarno2::singleSelectedSectionRow() const
{
    const QList<QTreeWidgetItem*> rows = ui->structureTreeWidget->selectedItems();
    // The size is tested first, since front() must not be called on an empty list. Several
    // selected rows give null, as does a row before bar 1.
    return rows.size() == 1 && rowBar(rows.front()) >= 1.0 ? rows.front() : nullptr;
}

void WindowTarno2::setTickToSectionRow(const QTreeWidgetItem* row)
{
    const double beat = tickWithinReach(songInfo.numerator * (rowBar(row) - 1.0), songInfo.numerator);
    // Bar 5 with a numerator of 4 asks for beat 16. In a running song only the start position
    // changes, under the engine lock; a stopped song moves there at once.
    if (songInfo.running) {
        const QMutexLocker locker(&engineMutex);
        songInfo.startTick = beat;
    } else {
        setTick(beat, true);
    }
}

// The last section reaches the end of the song: its length is not written in the list,
// but its loops are as much in it as any other section's.
void WindowTarno2::selectLoopsInSectionRow(const QTreeWidgetItem* row)
{
    // The last section is measured up to songLength, so the song's end has to be current before
    // the length is taken.
    computeSongEnd();
    std::vector<double> bars;
    for (const EventMarker* marker : sectionMarkers)
        bars.push_back(marker->markerBar);
    // The first section on that bar is taken. A bar that is not found gives an index one past the
    // last section.
    const auto index = int(std::find(bars.begin(), bars.end(), rowBar(row)) - bars.begin());
    const double length = sectionLengthBars(bars, index, songInfo.songLength);
    // A section at bar 5 with 8 bars selects the range 5 to 13. Without a positive length the
    // earlier selection stays.
    if (length > 0.0)
        selectLoopsAndMarkersBetween(float(rowBar(row)), float(rowBar(row) + length), false);
}

// --- Selections ---

void WindowTarno2::clearViewMarkerSelection()
{
    // The markers' flags and the view's list have to agree, so the flags are reset through the
    // list before it is emptied. Callers must have checked that looperView exists.
    for (EventMarker* marker : looperView->selectedMarkers)
        marker->selected = false;
    looperView->selectedMarkers.clear();
}

void WindowTarno2::clearViewLoopSelection()
{
    // Works like the marker version: flags first, then the list, and only with a view present.
    for (Loop* loop : looperView->selectedLoops)
        loop->selected = false;
    looperView->selectedLoops.clear();
}

void WindowTarno2::selectLoopsAndMarkersBetween(float fromBar, float toBar, bool withMarkers)
{
    if (!looperView)
        return;
    // Bounds given backwards are swapped, 9 to 5 becoming 5 to 9. A toBar of 0 is left as it is,
    // and after a positive fromBar no loop or marker can then match.
    if (toBar != 0.0f && fromBar > toBar)
        std::swap(fromBar, toBar);
    // Both selections are cleared, even when withMarkers is false and no markers are selected
    // afterwards.
    clearViewLoopSelection();
    clearViewMarkerSelection();
    for (FxChain* chain : songChains) {
        if (!chain->track)
            continue;
        for (Loop* loop : chain->track->loops) {
            // The whole loop has to lie in the range, ends included: 5 to 13 takes a loop from 5
            // to 13 but not one from 12 to 14.
            if (loop->loopStart >= fromBar && loop->loopStart <= toBar && loop->loopEnd >= fromBar
                && loop->loopEnd <= toBar) {
                loop->selected = true;
                looperView->addToSelection(loop);
            }
        }
    }
    if (withMarkers) {
        for (EventMarker* marker : songInfo.markers) {
            // Unlike the loops, markers exclude the end: a marker on bar 13 begins what follows
            // the range 5 to 13 and is left out.
            if (marker->markerBar < fromBar || marker->markerBar >= toBar || isTemporaryOrInternalMarker(marker))
                continue;
            // A marker that points out of the range is skipped. For the range 5 to 13 a
            // destination of 13 is still inside, and 14 is not.
            const bool gotoLeavingRange =
                (marker->markerType == EventMarker::gotoMarker || marker->markerType == EventMarker::changeTempoMarker)
                && (marker->destinationBar < fromBar || marker->destinationBar > toBar);
            if (gotoLeavingRange)
                continue;
            marker->selected = true;
            looperView->selectedMarkers.push_back(marker);
        }
    }
    requestViewRepaint();
}

void WindowTarno2::selectNextSectionMarker()
{
    selectSectionMarkerStep(1);
}

void WindowTarno2::selectPreviousSectionMarker()
{
    selectSectionMarkerStep(-1);
}

// A typed section number wins; otherwise the step goes from the first selected section
// and wraps at both ends.
void WindowTarno2::selectSectionMarkerStep(int step)
{
    const int count = int(sectionMarkers.size());
    if (count == 0 || !looperView)
        return;
    int typed = 0;
    int target = 0;
    // Typed numbers count from 1, so 3 picks index 2. A number outside the list is ignored and the
    // step is used.
    if (takeTypedNumber(typed) && typed >= 1 && typed <= count) {
        target = typed - 1;
    } else {
        const auto selected = std::find_if(sectionMarkers.begin(), sectionMarkers.end(),
                                           [](const EventMarker* marker) { return marker->selected; });
        // With nothing selected, forward begins at the first section and backward at the last.
        // Otherwise count is added before the remainder, because % keeps a negative sign in C++:
        // from index 0 of 4, stepping back gives (0 - 1 + 4) % 4 = 3.
        if (selected == sectionMarkers.end())
            target = step > 0 ? 0 : count - 1;
        else
            target = (int(selected - sectionMarkers.begin()) + step + count) % count;
    }
    EventMarker* marker = sectionMarkers[size_t(target)];
    {
        // The lock is held only while the flags and the list change, and is released before the
        // widgets are updated.
        const QMutexLocker locker(&engineMutex);
        clearViewMarkerSelection();
        marker->selected = true;
        looperView->selectedMarkers.push_back(marker);
    }
    if (ui->labelInformation)
        ui->labelInformation->setText(marker->markerName);
    updateSongStructureSelectedItems(false);
    requestViewRepaint();
}

void WindowTarno2::selectNextItem(QTreeWidget* tree)
{
    selectNeighbourItem(tree, true);
}

void WindowTarno2::selectPreviousItem(QTreeWidget* tree)
{
    selectNeighbourItem(tree, false);
}

void WindowTarno2::selectNeighbourItem(QTreeWidget* tree, bool below)
{
    if (!tree)
        return;
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    QTreeWidgetItem* target = nullptr;
    // itemBelow and itemAbove return null at the ends, so the selection stops there instead of
    // wrapping as the sections do. With nothing selected, going down starts at the first row and
    // going up at the last.
    if (!selected.isEmpty())
        target = below ? tree->itemBelow(selected.front()) : tree->itemAbove(selected.front());
    else if (tree->topLevelItemCount() > 0)
        target = tree->topLevelItem(below ? 0 : tree->topLevelItemCount() - 1);
    if (!target)
        return;
    tree->clearSelection();
    target->setSelected(true);
    tree->scrollToItem(target);
    setStatusText(target->text(0));
}

void WindowTarno2::selectMainTabIndex(int index)
{
    CustomTabWidget* tabs = ui->tabWidgetMain;
    // An index outside the tabs falls back to the first one: with 3 tabs, both -1 and 3 select tab
    // 0.
    if (tabs)
        tabs->setCurrentIndex(index >= 0 && index < tabs->count() ? index : 0);
}
