// The MIDI tab: the devices the system offers, opened and closed from the enable tables,
// and the mappings through which chains, MIDI learn and scripts name them, edited in the
// mapping tables. The page holds nothing of its own: every edit goes into the global
// lists at once, under engineMutex (the MIDI, clock and audio threads read them holding
// it), and the tables are rebuilt from them.
#include "preferences/dialogpreferences.h"

#include "app/custommessagebox.h"
#include "app/desktophelpers.h"
#include "app/modalloops.h"
#include "app/windowstacking.h"
#include "mainwindow/windowtarno2.h"
#include "midi/dialogmidifiltering.h"
#include "midi/mididevicelists.h"
#include "midi/mididevicelookups.h"
#include "midi/mididevicemappings.h"
#include "midi/mididevices.h"
#include "model/enginelocks.h"
#include "preferences/colorpalette.h"
#include "preferences/dialogpreferencesform.h"
#include "preferences/tablecolumnfitter.h"

#include <QComboBox>
#include <QCursor>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMutexLocker>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

namespace {

// The first two columns are the same in both mapping tables, which lets mappingOfRow and the
// rename code serve either one. Column 2 differs: the filter button for inputs, the channel for
// outputs. The enable tables share deviceColumn too, but their column 1 is the check box.
enum MappingColumn { deviceColumn, mappedNameColumn };
enum InputMappingColumn { filterColumn = 2, inputChannelColumn = 3, changeToColumn = 4 };
constexpr int outputChannelColumn = 2;
constexpr int enabledColumn = 1;
// Upper limit of the numbers freeNumberedName tries before it gives up with an empty name.
constexpr int numberedNames = 1000;

// These texts are also the identity of the menu entries: execMidiMappingContextMenu shows tr() of
// them and runMidiMappingMenuEntry compares the chosen text with the same tr(). Both sides must
// use the constants, and no two may translate to the same text.
const char addMappingEntry[] = "Add a new mapping";
const char addVirtualMappingEntry[] = "Add a new virtual mapping";
const char removeMappingEntry[] = "Remove mapping";
const char copyEntry[] = "Copy selected items";

// A mapping counts as virtual by its device name alone; its handles play no part.
bool isVirtual(const MidiDeviceMapping& mapping)
{
    return mapping.deviceName == virtualMidiDeviceName;
}

// The cell cannot be edited in place because its text is the key by which a row finds its mapping
// again. Renaming goes through the dialog of editMidiMappedName instead.
QTableWidgetItem* nameCell(const std::string& text)
{
    auto* cell = new QTableWidgetItem(QString::fromStdString(text));
    cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
    cell->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return cell;
}

// The combo's entry of a channel mask: n for the single channel n, else the first entry
// (all channels, or no change).
int channelEntry(uint16_t mask)
{
    // Channel n is bit n - 1, so mask 0x0200 (bit 9) gives entry 10. A mask with several bits set,
    // such as 0x0003, matches no single channel and falls through to 0.
    for (int channel = 1; channel <= 16; ++channel) {
        if (mask == uint16_t(1u << (channel - 1)))
            return channel;
    }
    return 0;
}

// The way back from channelEntry: entry 10 gives 1 << 9 = 0x0200 and entry 16 gives 0x8000. Entry
// 0 gives 0xFFFF, and so does -1, the index of a combo box with no selection.
uint16_t channelMaskOfEntry(int entry)
{
    return entry >= 1 && entry <= 16 ? uint16_t(1u << (entry - 1)) : uint16_t(0xFFFF);
}

// The leading entry takes index 0, so the index of each later entry equals its channel number,
// which both conversions above rely on. The combo box has no parent here; the caller hands it to a
// table with setCellWidget.
QComboBox* channelCombo(const QString& firstEntry, uint16_t mask)
{
    auto* combo = new QComboBox;
    combo->addItem(firstEntry);
    for (int channel = 1; channel <= 16; ++channel)
        combo->addItem(QString::number(channel));
    combo->setCurrentIndex(channelEntry(mask));
    return combo;
}

// A new mapping of the device: all channels, no rewrite, every kind of event let through.
MidiDeviceMapping newMapping(const std::string& deviceName, const std::string& mappedName)
{
    MidiDeviceMapping mapping;
    mapping.deviceName = deviceName;
    mapping.deviceMappedName = mappedName;
    return mapping;
}

// Compares mapped names across the whole list, whatever device they belong to. This is stricter
// than freeNumberedName, which looks only at mappings of the same device.
bool nameUsed(const std::vector<MidiDeviceMapping>& list, const std::string& name)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const MidiDeviceMapping& mapping) { return mapping.deviceMappedName == name; });
}

// The first of "prefix 1" to "prefix 1000" that the list has no mapping of the device for;
// empty when all are taken.
std::string freeNumberedName(std::vector<MidiDeviceMapping>& list, const std::string& deviceName,
                             const std::string& prefix)
{
    // The lowest gap is filled first: with "Keys 1" and "Keys 3" taken for the device, the result
    // is "Keys 2".
    for (int number = 1; number <= numberedNames; ++number) {
        const std::string candidate = prefix + ' ' + std::to_string(number);
        if (!findMidiDeviceMapping(list, deviceName, candidate))
            return candidate;
    }
    return {};
}

// The row holding the widget as a cell widget, scanning every cell; -1 when none does.
int rowOfCellWidget(const QTableWidget* table, const QWidget* widget)
{
    // Rows are searched for at the moment of use because sorting the table moves them, so a row
    // number kept from when the widget was made could point to another mapping.
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            if (table->cellWidget(row, column) == widget)
                return row;
        }
    }
    return -1;
}

// midiInMappings when it holds the mapping, else midiOutMappings.
std::vector<MidiDeviceMapping>& listHolding(const MidiDeviceMapping& mapping)
{
    // The test compares addresses, not contents, so the argument must be an element of one of the
    // two lists. A copy would match nothing and be taken for an output mapping.
    const bool input = std::any_of(midiInMappings.begin(), midiInMappings.end(),
                                   [&](const MidiDeviceMapping& entry) { return &entry == &mapping; });
    return input ? midiInMappings : midiOutMappings;
}

// Keeps the names of the closed devices in step with the user's choice, so that a rescan
// opens again exactly the enabled devices.
void rememberClosed(std::vector<std::string>& closed, const std::string& name, bool isClosed)
{
    // Erasing first, in both cases, keeps a name in the list at most once however often the device
    // is toggled.
    closed.erase(std::remove(closed.begin(), closed.end(), name), closed.end());
    if (isClosed)
        closed.push_back(name);
}

void appendUnderLock(std::vector<MidiDeviceMapping>& list, const MidiDeviceMapping& mapping)
{
    // push_back may move the whole vector, so the lock keeps reading threads out meanwhile.
    // Pointers and references into the list held by the caller must not be used afterwards.
    const QMutexLocker locker(&engineMutex);
    list.push_back(mapping);
}

} // namespace

// --- The enable tables ---

void DialogPreferences::fillMidiEnableTables()
{
    // Rebuilds one table from its device list; the generic parameter lets the same code take the
    // input and the output devices. Sorting is off during the fill, since Qt would otherwise move
    // a row as soon as its first cell is set and the next cell would land in a different row.
    const auto fill = [](QTableWidget* table, const auto& devices) {
        table->setSortingEnabled(false);
        table->setRowCount(0);
        table->setColumnCount(2);
        table->setHorizontalHeaderLabels({tr("MIDI device"), tr("Enabled")});
        for (const auto& device : devices) {
            // Virtual ports are not listed here; they are made and removed through the context
            // menu of the mapping tables.
            if (device->deviceName == virtualMidiDeviceName)
                continue;
            const int row = table->rowCount();
            table->insertRow(row);
            table->setItem(row, deviceColumn, nameCell(device->deviceName));
            auto* enabled = new QTableWidgetItem(tr("Active"));
            enabled->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            enabled->setTextAlignment(Qt::AlignCenter);
            // The tick comes from the handle, not from what the user last clicked. As
            // toggleMidiDevice ends by refilling the table, a device whose handle stays 0 after an
            // attempt to open it is shown unticked again.
            enabled->setCheckState(device->handle != 0 ? Qt::Checked : Qt::Unchecked);
            table->setItem(row, enabledColumn, enabled);
        }
        table->resizeColumnsToContents();
        table->resizeRowsToContents();
        table->setSortingEnabled(true);
    };
    fill(ui->midiInEnableTableWidget, midiInputDevices);
    fill(ui->midiOutEnableTableWidget, midiOutputDevices);
}

void DialogPreferences::on_midiInEnableTableWidget_cellClicked(int row, int column)
{
    toggleMidiDevice(ui->midiInEnableTableWidget, row, column, true);
}

void DialogPreferences::on_midiOutEnableTableWidget_cellClicked(int row, int column)
{
    toggleMidiDevice(ui->midiOutEnableTableWidget, row, column, false);
}

// The device is named by its row, so a table sorted by the user toggles the right one.
// Closing refreshes the links at once too: the mappings and the chains' copies would
// otherwise keep the closed handle until the next rescan.
void DialogPreferences::toggleMidiDevice(QTableWidget* table, int row, int column, bool input)
{
    const QTableWidgetItem* device = table->item(row, deviceColumn);
    // Only a click in the "Enabled" column toggles; a click on the name does nothing.
    if (column != enabledColumn || !device || !mainWindow)
        return;
    const std::string name = device->text().toStdString();
    // The present state is asked of the device lists and not read from the check box, which Qt may
    // already have flipped when the click landed on the box itself.
    const bool open = input ? findMidiInputHandle(name) != 0 : findMidiOutputHandle(name) != 0;
    if (open) {
        if (input)
            closeMidiInputByName(name);
        else
            closeMidiOutputByName(name);
    } else if (input) {
        openMidiInputByName(name);
    } else {
        openMidiOutputByName(name);
    }
    // Here open still means the state before the click, so it doubles as "closed by the user now":
    // a device that was open has just been closed and its name is added, one that was closed has
    // its name taken out.
    rememberClosed(input ? mainWindow->disabledMidiInputs : mainWindow->disabledMidiOutputs, name, open);
    mainWindow->refreshMidiDeviceLinks();
    // The refill deletes the table's items, including the one device points to, which is why the
    // name was copied out beforehand.
    fillMidiEnableTables();
}

// --- The mapping tables ---

void DialogPreferences::fillMidiMappingTables()
{
    QTableWidget* inputs = ui->midiInMappingTable;
    QTableWidget* outputs = ui->midiOutMappingTable;
    // Dropping all rows also deletes their items, buttons and combo boxes. Pointers to cells taken
    // before a call of this method must not be used after it.
    for (QTableWidget* table : {inputs, outputs}) {
        table->setSortingEnabled(false);
        table->setRowCount(0);
    }
    inputs->setColumnCount(5);
    inputs->setHorizontalHeaderLabels(
        {tr("MIDI device"), tr("MIDI mapped name"), tr("Filter..."), tr("Channel"), tr("Change to")});
    outputs->setColumnCount(3);
    outputs->setHorizontalHeaderLabels({tr("MIDI device"), tr("MIDI mapped name"), tr("Channel")});
    // addMidiMappingRow takes the counter by reference and advances it, so each mapping goes below
    // the previous one; it starts again at 0 for the second table.
    int row = 0;
    for (const MidiDeviceMapping& mapping : midiInMappings)
        addMidiMappingRow(inputs, row, mapping);
    row = 0;
    for (const MidiDeviceMapping& mapping : midiOutMappings)
        addMidiMappingRow(outputs, row, mapping);
    // Sorting comes back only once both tables are complete. From then on the order of the rows
    // may differ from that of the lists, so code that starts from a row must look its mapping up
    // by name.
    for (QTableWidget* table : {inputs, outputs}) {
        fitTableColumns(table);
        table->resizeRowsToContents();
        table->setSortingEnabled(true);
    }
}

void DialogPreferences::addMidiMappingRow(QTableWidget* table, int& row, const MidiDeviceMapping& mapping)
{
    // Which table was passed decides the layout: an input row gets a filter button and two combo
    // boxes, an output row a single combo box.
    const bool input = table == ui->midiInMappingTable;
    table->insertRow(row);
    QTableWidgetItem* device = nameCell(mapping.deviceName);
    QTableWidgetItem* mappedName = nameCell(mapping.deviceMappedName);
    // Virtual mappings are shown in the highlight color. Any other mapping with neither handle set
    // has no open device behind it and is struck out; one nonzero handle is enough for the normal
    // look.
    if (isVirtual(mapping)) {
        const QColor highlight = colorPalette.color(highlightedTextAndWidgetsColorId);
        device->setForeground(highlight);
        mappedName->setForeground(highlight);
    } else if (mapping.inputHandle == 0 && mapping.outputHandle == 0) {
        QFont struck = device->font();
        struck.setStrikeOut(true);
        device->setFont(struck);
    }
    table->setItem(row, deviceColumn, device);
    table->setItem(row, mappedNameColumn, mappedName);
    if (input) {
        table->setItem(row, filterColumn, new QTableWidgetItem);
        auto* filter = new QPushButton(tr("Filter..."));
        // The button is made checkable only to look pressed while the mapping holds back some kind
        // of event; filterButtonClick applies the same look after an edit.
        if (MidiDeviceMapping::hasEventFilter(&mapping)) {
            filter->setCheckable(true);
            filter->setChecked(true);
        }
        connect(filter, &QPushButton::clicked, this, &DialogPreferences::filterButtonClick);
        table->setCellWidget(row, filterColumn, filter);
    }
    // Virtual mappings get no channel combo boxes, so their channel cells stay empty.
    if (!isVirtual(mapping)) {
        QComboBox* channel = channelCombo(input ? tr("All") : tr("No change"), mapping.channel);
        // The connection is made after channelCombo has selected the stored channel, so filling
        // the table does not write back into the mapping. The lambda captures the combo box and
        // not the row, which may change with sorting.
        connect(channel, &QComboBox::currentIndexChanged, this, [this, channel, input] {
            if (input)
                midiInChannelChanged(channel);
            else
                midiOutChannelChanged(channel);
        });
        table->setCellWidget(row, input ? inputChannelColumn : outputChannelColumn, channel);
        if (input) {
            QComboBox* changeTo = channelCombo(tr("No change"), mapping.changeToChannel);
            connect(changeTo, &QComboBox::currentIndexChanged, this,
                    [this, changeTo] { midiInChangeToChannelChanged(changeTo); });
            table->setCellWidget(row, changeToColumn, changeTo);
        }
    }
    ++row;
}

// Finds a row's mapping by the device name and mapped name shown in it. A row of -1 has no items
// and gives null, which lets callers pass the result of rowOfCellWidget unchecked. The pointer
// leads into the list and holds only until the list is next changed or sorted.
MidiDeviceMapping* DialogPreferences::mappingOfRow(QTableWidget* table, std::vector<MidiDeviceMapping>& list,
                                                   int row) const
{
    const QTableWidgetItem* device = table->item(row, deviceColumn);
    const QTableWidgetItem* mappedName = table->item(row, mappedNameColumn);
    if (!device || !mappedName)
        return nullptr;
    return findMidiDeviceMapping(list, device->text().toStdString(), mappedName->text().toStdString());
}

void DialogPreferences::on_midiInMappingTable_cellClicked(int row, int column)
{
    editMidiMappedName(ui->midiInMappingTable, midiInMappings, row, column);
}

void DialogPreferences::on_midiOutMappingTable_cellClicked(int row, int column)
{
    editMidiMappedName(ui->midiOutMappingTable, midiOutMappings, row, column);
}

void DialogPreferences::editMidiMappedName(QTableWidget* table, std::vector<MidiDeviceMapping>& list, int row,
                                           int column)
{
    const QTableWidgetItem* device = table->item(row, deviceColumn);
    const QTableWidgetItem* mappedName = table->item(row, mappedNameColumn);
    if (column != mappedNameColumn || !device || !mappedName || !mainWindow)
        return;
    // Both names are copied before the dialog opens, because the lists may be refreshed while it
    // waits for the user. The mapping is looked up only afterwards, from these copies.
    const std::string deviceName = device->text().toStdString();
    const std::string oldName = mappedName->text().toStdString();
    // The call is paired with restoreAlwaysOnTop below and must enclose the dialog; the restore
    // comes before any early decision, so it also runs when the user cancels.
    suspendAlwaysOnTop();
    bool accepted = false;
    const QString answer = QInputDialog::getText(this, tr("Changing mapped name"), tr("Type new mapped name:"),
                                                 QLineEdit::Normal, mappedName->text(), &accepted);
    restoreAlwaysOnTop();
    const std::string newName = answer.trimmed().toStdString();
    // Surrounding spaces are trimmed, and a name that is then empty is treated like a cancel.
    if (accepted && !newName.empty()) {
        if (nameUsed(list, newName)) {
            showNonModalWarningBox(this, tr("Warning"), tr("Name is not unique! Choose new name!"));
        } else if (MidiDeviceMapping* mapping = findMidiDeviceMapping(list, deviceName, oldName)) {
            mainWindow->renameMidiMapping(list, *mapping, newName);
            table->item(row, mappedNameColumn)->setText(QString::fromStdString(newName));
            // The opposite list is told by address: editing an input mapping looks for its twin
            // among the outputs, and the other way round.
            std::vector<MidiDeviceMapping>& others = &list == &midiInMappings ? midiOutMappings : midiInMappings;
            // Only this side has been renamed so far, so the twin is still found under the old
            // name. Mappings of real devices have no twin.
            MidiDeviceMapping* twin = isVirtual(*mapping) ? findMidiDeviceMapping(others, deviceName, oldName) : nullptr;
            if (twin)
                syncVirtualMidiTwin(*mapping, *twin);
        } else {
            // Reached when the list has no mapping under the old name any more; the typed name
            // then becomes a fresh mapping of the same device, with default channels and filter.
            appendUnderLock(list, newMapping(deviceName, newName));
            fillMidiMappingTables();
        }
    }
    // Sorting may move the elements, so it waits until mapping and twin are no longer needed.
    sortMidiDeviceLists();
}

// Brings the other half of a virtual port in line with the half just edited: first the name, then
// handles, channel and event filter, and last the tables. The twin must be an element of one of
// the global lists, as listHolding finds its list by address.
void DialogPreferences::syncVirtualMidiTwin(const MidiDeviceMapping& source, MidiDeviceMapping& twin)
{
    std::vector<MidiDeviceMapping>& twinList = listHolding(twin);
    if (mainWindow && twin.deviceMappedName != source.deviceMappedName)
        mainWindow->renameMidiMapping(twinList, twin, source.deviceMappedName);
    {
        // The inner block ends the lock before the tables are rebuilt, so the MIDI and audio
        // threads wait only for the four assignments.
        const QMutexLocker locker(&engineMutex);
        // The handles are crossed because what one half sends the other receives: a source with
        // input handle 7 and output handle 0 gives the twin input 0 and output 7.
        twin.inputHandle = source.outputHandle;
        twin.outputHandle = source.inputHandle;
        twin.channel = source.channel;
        twin.includeMidiEvents = source.includeMidiEvents;
    }
    fillMidiMappingTables();
}

// --- The context menu ---

void DialogPreferences::on_midiInMappingTable_customContextMenuRequested(const QPoint& position)
{
    execMidiMappingContextMenu(ui->midiInMappingTable, midiInMappings, position);
}

void DialogPreferences::on_midiOutMappingTable_customContextMenuRequested(const QPoint& position)
{
    execMidiMappingContextMenu(ui->midiOutMappingTable, midiOutMappings, position);
}

void DialogPreferences::execMidiMappingContextMenu(QTableWidget* table, std::vector<MidiDeviceMapping>& list,
                                                   const QPoint& position)
{
    // No menu appears over empty space or over a cell that has no item, such as one holding only a
    // channel combo box.
    const QTableWidgetItem* clicked = table->itemAt(position);
    if (!clicked)
        return;
    const QTableWidgetItem* device = table->item(table->currentRow(), deviceColumn);
    QMenu menu(this);
    // A row of the virtual device does not offer the plain entry: that would add a mapping to one
    // list only, while virtual mappings are made as a pair.
    if (!device || device->text() != QLatin1String(virtualMidiDeviceName))
        menu.addAction(tr(addMappingEntry));
    menu.addAction(tr(addVirtualMappingEntry));
    menu.addAction(tr(removeMappingEntry));
    menu.addAction(tr(copyEntry));
    // Dismissing the menu gives null and nothing runs. The chosen action belongs to the local
    // menu, so its text is used before the menu goes out of scope.
    if (const QAction* chosen = runModalMenu(menu, QCursor::pos()))
        runMidiMappingMenuEntry(table, list, chosen->text());
}

void DialogPreferences::runMidiMappingMenuEntry(QTableWidget* table, std::vector<MidiDeviceMapping>& list,
                                                const QString& entry)
{
    // A text that matches none of the entries falls through without effect.
    if (entry == tr(addMappingEntry))
        addNumberedMidiMapping(table, list, table->currentRow());
    else if (entry == tr(addVirtualMappingEntry))
        addVirtualMidiMappingPair(list);
    else if (entry == tr(removeMappingEntry))
        removeSelectedMidiMappings(table, list);
    else if (entry == tr(copyEntry))
        copyTableSelectionToClipboard(table);
}

// The new mapping shares the handles of the row's own mapping, so it works at once.
void DialogPreferences::addNumberedMidiMapping(QTableWidget* table, std::vector<MidiDeviceMapping>& list, int row)
{
    const QTableWidgetItem* device = table->item(row, deviceColumn);
    if (!device)
        return;
    const std::string deviceName = device->text().toStdString();
    // The device's own name is the prefix, so a device "Keys" gets "Keys 1", then "Keys 2". An
    // empty result means that all numbers are taken, and nothing is added.
    const std::string name = freeNumberedName(list, deviceName, deviceName);
    if (name.empty())
        return;
    MidiDeviceMapping mapping = newMapping(deviceName, name);
    // The handles are copied before the append, which may move the list and leave own dangling.
    // When the row has no mapping in the list, the new one keeps its default handles.
    if (const MidiDeviceMapping* own = mappingOfRow(table, list, row)) {
        mapping.inputHandle = own->inputHandle;
        mapping.outputHandle = own->outputHandle;
    }
    appendUnderLock(list, mapping);
    sortMidiDeviceLists();
    fillMidiMappingTables();
}

// Both twins are made whichever table was clicked: a virtual port is an input and an
// output under one name.
void DialogPreferences::addVirtualMidiMappingPair(std::vector<MidiDeviceMapping>& list)
{
    const std::string name = freeNumberedName(list, virtualMidiDeviceName, virtualMidiDeviceName);
    if (name.empty())
        return;
    // The port is created before its mappings, since they need its id; an id of 0 ends the method
    // with both lists unchanged.
    const uint64_t id = addVirtualMidiDevice(name);
    if (id == 0)
        return;
    appendVirtualMidiMappings(name, id);
    fillMidiMappingTables();
}

// Rows are read before anything is removed: the lists change under the table.
void DialogPreferences::removeSelectedMidiMappings(QTableWidget* table, std::vector<MidiDeviceMapping>& list)
{
    std::vector<std::pair<std::string, std::string>> chosen;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* device = table->item(row, deviceColumn);
        const QTableWidgetItem* mappedName = table->item(row, mappedNameColumn);
        // Selecting either of the two name cells marks the row for removal; a selection in the
        // other columns alone does not.
        if (device && mappedName && (device->isSelected() || mappedName->isSelected()))
            chosen.emplace_back(device->text().toStdString(), mappedName->text().toStdString());
    }
    for (const auto& [deviceName, mappedName] : chosen) {
        // Each mapping is looked up anew because the removal before it may have moved the
        // elements; a pair no longer in the list is passed over.
        const MidiDeviceMapping* mapping = findMidiDeviceMapping(list, deviceName, mappedName);
        if (!mapping)
            continue;
        // A copy is handed on, since a reference into the list would point at a moved or erased
        // element once the removal takes place.
        const MidiDeviceMapping removed = *mapping;
        if (isVirtual(removed))
            deleteVirtualMidiDevice(removed);
        else
            removeMidiMapping(removed, list);
    }
    // An open device left without any mapping gets its default mapping again.
    refreshMidiMappingLists();
    sortMidiDeviceLists();
    fillMidiMappingTables();
}

// --- Channels and filters ---

void DialogPreferences::midiInChannelChanged(QComboBox* comboBox)
{
    setMappingChannelFromCombo(comboBox, ui->midiInMappingTable, midiInMappings, &MidiDeviceMapping::channel);
}

void DialogPreferences::midiOutChannelChanged(QComboBox* comboBox)
{
    setMappingChannelFromCombo(comboBox, ui->midiOutMappingTable, midiOutMappings, &MidiDeviceMapping::channel);
}

void DialogPreferences::midiInChangeToChannelChanged(QComboBox* comboBox)
{
    setMappingChannelFromCombo(comboBox, ui->midiInMappingTable, midiInMappings,
                               &MidiDeviceMapping::changeToChannel);
}

// Shared by the three channel slots; the member pointer says whether channel or changeToChannel is
// written. The combo box leads to its row, the row to its mapping, and the chosen entry to the
// mask: entry 3 stores 1 << 2 = 4.
void DialogPreferences::setMappingChannelFromCombo(QComboBox* comboBox, QTableWidget* table,
                                                   std::vector<MidiDeviceMapping>& list,
                                                   uint16_t MidiDeviceMapping::*field)
{
    MidiDeviceMapping* mapping = mappingOfRow(table, list, rowOfCellWidget(table, comboBox));
    if (!mapping)
        return;
    const QMutexLocker locker(&engineMutex);
    mapping->*field = channelMaskOfEntry(comboBox->currentIndex());
}

// The dialog edits a copy: the lists may be refreshed (a device plugged in) while it is
// open, and the MIDI thread reads the flags under engineMutex.
void DialogPreferences::filterButtonClick(bool)
{
    // One slot serves the filter buttons of all rows, so sender() tells which was clicked. Called
    // other than by a button's signal, it gives null, the row becomes -1 and the method returns.
    auto* button = qobject_cast<QPushButton*>(sender());
    QTableWidget* table = ui->midiInMappingTable;
    const int row = button ? rowOfCellWidget(table, button) : -1;
    const QTableWidgetItem* device = row >= 0 ? table->item(row, deviceColumn) : nullptr;
    const QTableWidgetItem* mappedName = row >= 0 ? table->item(row, mappedNameColumn) : nullptr;
    if (!device || !mappedName)
        return;
    const std::string deviceName = device->text().toStdString();
    const std::string name = mappedName->text().toStdString();
    const std::vector<MidiDeviceMapping> ofDevice = midiMappingsOfDevice(midiInMappings, deviceName);
    const auto found = std::find_if(ofDevice.begin(), ofDevice.end(),
                                    [&](const MidiDeviceMapping& mapping) { return mapping.deviceMappedName == name; });
    if (found == ofDevice.end())
        return;
    MidiDeviceMapping edited = *found;
    DialogMidiFiltering dialog;
    // The dialog is given its mapping before loadIncludeFlags, which has no other argument to tell
    // it whose flags to load.
    dialog.mapping = &edited;
    dialog.loadIncludeFlags();
    if (runModal(dialog) != QDialog::Accepted)
        return;
    // Looked up again by name, as the list may have changed while the dialog was open. If the
    // mapping has gone, the edited flags are dropped. Only the event flags are written back, so a
    // channel or handle changed meanwhile is kept.
    if (MidiDeviceMapping* mapping = findMidiDeviceMapping(midiInMappings, deviceName, name)) {
        const QMutexLocker locker(&engineMutex);
        mapping->includeMidiEvents = edited.includeMidiEvents;
    }
    if (MidiDeviceMapping::hasEventFilter(&edited)) {
        button->setCheckable(true);
        button->setChecked(true);
    }
}
