// The Audio tab's lower half: the named input and output ports of the current driver, a
// channel matrix per port, adding, editing and removing ports, and mapping files. Every
// edit changes the live port list under engineMutex, and the chains follow in the same
// hold; dialogs and message boxes are shown outside it.
#include "preferences/dialogpreferences.h"

#include "app/custommessagebox.h"
#include "app/desktophelpers.h"
#include "app/modalloops.h"
#include "app/windowstacking.h"
#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"
#include "preferences/colorpalette.h"
#include "preferences/customtablewidgetitem.h"
#include "preferences/dialogpreferencesform.h"
#include "widgets/dialogeditiomapping.h"

#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMutexLocker>
#include <QSet>
#include <QTableWidget>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

enum MappingColumn { channelColumn, nameColumn, firstChannelColumn };

// Each table's sort order, for all its columns and the whole run of the program: the
// first header click sorts descending, the next ascending, and so on.
bool inputTableAscending = true;
bool outputTableAscending = true;

int channelCountOf(int direction)
{
    return direction == AudioPortMapping::output ? asioDriverState.outputChannels : asioDriverState.inputChannels;
}

bool isVirtualOutput(const AudioPortMapping& port, int channelCount)
{
    return port.direction == AudioPortMapping::output && port.channel >= channelCount;
}

// The current driver's port of that name and direction, or null; changes nothing.
AudioPortMapping* portOfCurrentDriver(const AsioDeviceManager& devices, const QString& name, int direction)
{
    for (AudioPortMapping* port : devices.ioMappedNamePtrList) {
        if (port && port->driverName == devices.currentDriverName && port->direction == direction
            && port->mappedName == name)
            return port;
    }
    return nullptr;
}

// The name made unique among the other ports of the port's driver and direction, by
// appending "2" as often as needed.
QString uniquePortName(const AsioDeviceManager& devices, const AudioPortMapping& port, QString name)
{
    const auto taken = [&](const QString& candidate) {
        return std::any_of(devices.ioMappedNamePtrList.begin(), devices.ioMappedNamePtrList.end(),
                           [&](const AudioPortMapping* other) {
                               return other && other != &port && other->driverName == port.driverName
                                      && other->direction == port.direction && other->mappedName == candidate;
                           });
    };
    while (taken(name))
        name += QLatin1Char('2');
    return name;
}

// "AudioMappings" below base, made when missing.
QString mappingFilesFolder(const QString& base)
{
    const QString folder = QDir(base).filePath(QStringLiteral("AudioMappings"));
    QDir().mkpath(folder);
    return folder;
}

} // namespace

// --- The tables ---

void DialogPreferences::fillInputMappingTable()
{
    fillMappingTable(ui->tableWidgetInputMapping, AudioPortMapping::input);
}

void DialogPreferences::fillOutputMappingTable()
{
    fillMappingTable(ui->tableWidgetOutputMapping, AudioPortMapping::output);
}

void DialogPreferences::fillMappingTable(QTableWidget* table, int direction)
{
    // Connected once, however often the table is filled: each click sorts once.
    connect(table->horizontalHeader(), &QHeaderView::sectionClicked, this, &DialogPreferences::onMappingHeaderClicked,
            Qt::UniqueConnection);
    const bool output = direction == AudioPortMapping::output;
    const int channels = channelCountOf(direction);
    table->setSortingEnabled(false);
    table->setRowCount(0);
    table->setColumnCount(channels + (output ? 3 : 2));
    QStringList headers = {output ? tr("Output") : tr("Input"), tr("Mapped Name")};
    for (int channel = 0; channel < channels; ++channel)
        headers.append(QString::number(channel));
    if (output)
        headers.append(tr("Virtual"));
    table->setHorizontalHeaderLabels(headers);
    if (!mainWindow)
        return;
    AsioDeviceManager& devices = mainWindow->asioDeviceManager;
    // The engine walks the list: it is put in order under its lock.
    if (devices.audioIOShownInAlphabeticOrder)
        devices.sortPorts(true);
    if (!devices.isDriverLoaded())
        return;
    for (const AudioPortMapping* port : devices.ioMappedNamePtrList) {
        if (!port || port->direction != direction || port->driverName != devices.currentDriverName)
            continue;
        const int row = table->rowCount();
        table->insertRow(row);
        showMappingRow(table, row, *port, channels);
    }
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
}

// The row's texts and its channel matrix: the port's channel lit (white, or the highlight
// colour for a virtual output), every other channel black.
void DialogPreferences::showMappingRow(QTableWidget* table, int row, const AudioPortMapping& port, int channelCount)
{
    const bool isVirtual = isVirtualOutput(port, channelCount);
    const QColor highlight = colorPalette.color(highlightedTextAndWidgetsColorId);
    const QString channelText = isVirtual                                    ? tr("Virtual")
                                : port.channel == AudioPortMapping::unmapped ? QString()
                                                                             : QString::number(port.channel);
    auto* channel = new CustomTableWidgetItem(channelText, port.channel);
    channel->setTextAlignment(Qt::AlignCenter);
    auto* name = new QTableWidgetItem(port.mappedName);
    if (isVirtual) {
        channel->setForeground(highlight);
        name->setForeground(highlight);
    }
    table->setItem(row, channelColumn, channel);
    table->setItem(row, nameColumn, name);
    const int litColumn = port.channel + firstChannelColumn;
    for (int column = firstChannelColumn; column < table->columnCount(); ++column) {
        auto* cell = new QTableWidgetItem;
        cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
        cell->setBackground(column != litColumn ? QColor(Qt::black) : isVirtual ? highlight : QColor(Qt::white));
        table->setItem(row, column, cell);
    }
}

void DialogPreferences::onMappingHeaderClicked(int column)
{
    const auto* header = qobject_cast<const QHeaderView*>(sender());
    const bool inputs = header == ui->tableWidgetInputMapping->horizontalHeader();
    QTableWidget* table = inputs ? ui->tableWidgetInputMapping : ui->tableWidgetOutputMapping;
    bool& ascending = inputs ? inputTableAscending : outputTableAscending;
    ascending = !ascending;
    table->sortItems(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// --- Channel clicks and the edit dialog ---

void DialogPreferences::on_tableWidgetInputMapping_cellClicked(int row, int column)
{
    mappingCellClicked(ui->tableWidgetInputMapping, AudioPortMapping::input, row, column);
}

void DialogPreferences::on_tableWidgetOutputMapping_cellClicked(int row, int column)
{
    mappingCellClicked(ui->tableWidgetOutputMapping, AudioPortMapping::output, row, column);
}

// A channel click maps the port at once in the running engine; a click on the name edits
// the port (its dialog is shown without holding the engine's lock).
void DialogPreferences::mappingCellClicked(QTableWidget* table, int direction, int row, int column)
{
    const QTableWidgetItem* nameItem = table->item(row, nameColumn);
    if (!nameItem) {
        qInfo("No item in the first column of row");
        return;
    }
    if (!mainWindow)
        return;
    AsioDeviceManager& devices = mainWindow->asioDeviceManager;
    AudioPortMapping* port = portOfCurrentDriver(devices, nameItem->text(), direction);
    if (port && column == nameColumn) {
        // A renamed port may take another place in the sorted list: the tables are
        // rebuilt.
        if (editPortMapping(port, false))
            fillAsioTable();
        return;
    }
    if (port && column >= firstChannelColumn) {
        {
            QMutexLocker locker(&engineMutex);
            port->channel = column - firstChannelColumn;
            devices.reallocatePortBuffer(port, false);
        }
        showMappingRow(table, row, *port, channelCountOf(direction));
    }
    table->setCurrentCell(row, channelColumn);
}

bool DialogPreferences::editPortMapping(AudioPortMapping* port, bool isNew)
{
    if (!mainWindow || !port)
        return false;
    std::unique_ptr<AudioPortMapping> added(isNew ? port : nullptr);
    DialogEditIOMapping dialog(this, mainWindow, port);
    if (runModal(dialog) != QDialog::Accepted)
        return false;
    AsioDeviceManager& devices = mainWindow->asioDeviceManager;
    QString name = QString::fromUtf8(dialog.mappedName()).trimmed();
    // Chains find ports by name: a port never goes without one.
    if (name.isEmpty())
        name = port->mappedName;
    name = uniquePortName(devices, *port, name);
    QMutexLocker locker(&engineMutex);
    port->mappedName = name;
    port->channel = dialog.channelIndex();
    if (isNew)
        devices.addPort(added.release(), false);
    else
        devices.reallocatePortBuffer(port, false);
    // The chains keep the renamed port under its new name.
    mainWindow->storeCurrentPortNames();
    mainWindow->rebindAudioPorts(false);
    return true;
}

void DialogPreferences::addPortMapping(int direction)
{
    if (!mainWindow)
        return;
    const QString name = direction == AudioPortMapping::output ? QStringLiteral("Output0") : QStringLiteral("Input0");
    editPortMapping(new AudioPortMapping(mainWindow->asioDeviceManager.currentDriverName, 0, name, direction), true);
    fillAsioTable();
}

void DialogPreferences::on_pushButtonAddInputMapping_clicked()
{
    addPortMapping(AudioPortMapping::input);
}

void DialogPreferences::on_pushButtonAddOutputMapping_clicked()
{
    addPortMapping(AudioPortMapping::output);
}

// --- Removing ports ---

void DialogPreferences::removePortMappings(const QStringList& names, int direction, QWidget* warnOver)
{
    if (!mainWindow)
        return;
    AsioDeviceManager& devices = mainWindow->asioDeviceManager;
    std::vector<std::unique_ptr<AudioPortMapping>> removed;
    QStringList uses;
    {
        // One hold for every removal and the re-binding: the engine never sees a chain
        // pointing at a port that left the list.
        QMutexLocker locker(&engineMutex);
        for (const QString& name : names) {
            AudioPortMapping* port = portOfCurrentDriver(devices, name, direction);
            if (!port)
                continue;
            QString use;
            if (mainWindow->checkIoMappedNameInUse(use, name, port)) {
                uses.append(use);
                continue;
            }
            devices.detachPort(port);
            removed.emplace_back(port);
        }
        mainWindow->rebindAudioPorts(false);
    }
    removed.clear();
    for (const QString& use : uses)
        showNonModalWarningBox(warnOver, tr("Unable to remove IO"), use);
    fillAsioTable();
}

void DialogPreferences::on_tableWidgetInputMapping_customContextMenuRequested(const QPoint& pos)
{
    showMappingContextMenu(ui->tableWidgetInputMapping, pos, AudioPortMapping::input);
}

void DialogPreferences::on_tableWidgetOutputMapping_customContextMenuRequested(const QPoint& pos)
{
    showMappingContextMenu(ui->tableWidgetOutputMapping, pos, AudioPortMapping::output);
}

void DialogPreferences::showMappingContextMenu(QTableWidget* table, const QPoint& pos, int direction)
{
    QMenu menu(this);
    const QAction* remove = menu.addAction(tr("Remove mapping"));
    const QAction* copy = menu.addAction(tr("Copy selected items"));
    const QAction* chosen = runModalMenu(menu, QCursor::pos());
    if (chosen == copy) {
        copyTableSelectionToClipboard(table);
        return;
    }
    const QTableWidgetItem* name = table->item(table->currentRow(), nameColumn);
    if (chosen == remove && table->itemAt(pos) && name)
        removePortMappings({name->text()}, direction, this);
}

void DialogPreferences::deleteSelectedPortMappings(QTableWidget* table, int direction)
{
    if (showModalQuestionBox(this, tr("Confirm Deletion"),
                             tr("Are you sure you want to delete the selected items? This action cannot be undone."),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
        != QMessageBox::Yes)
        return;
    // Each selected row once, however many of its cells are selected.
    QStringList names;
    QSet<int> rows;
    for (const QTableWidgetItem* item : table->selectedItems()) {
        const QTableWidgetItem* name = table->item(item->row(), nameColumn);
        if (name && !rows.contains(item->row())) {
            rows.insert(item->row());
            names.append(name->text());
        }
    }
    removePortMappings(names, direction, mainWindow);
}

void DialogPreferences::on_pushButtonDeleteSelectedInputMapping_clicked()
{
    deleteSelectedPortMappings(ui->tableWidgetInputMapping, AudioPortMapping::input);
}

void DialogPreferences::on_pushButtonDeleteSelectedOutputMapping_clicked()
{
    deleteSelectedPortMappings(ui->tableWidgetOutputMapping, AudioPortMapping::output);
}

// --- Mapping files ---

void DialogPreferences::on_saveAudioMappingsPushButton_clicked()
{
    if (!mainWindow)
        return;
    suspendAlwaysOnTop();
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Save Audio Mappings"), mappingFilesFolder(mainWindow->confFolder), tr("Mapping Files (*.xml)"));
    restoreAlwaysOnTop();
    if (!path.isEmpty())
        mainWindow->asioDeviceManager.writeAsioConfig(path);
}

// The file is read and checked aside; only a file that is whole replaces the ports, and
// the chains are re-bound in the same hold of the engine's lock. Anything else leaves the
// ports and the chains as they were, and says so.
void DialogPreferences::on_loadAudioMappingsPushButton_clicked()
{
    if (!mainWindow)
        return;
    // Files are saved in the configuration folder; with a per-machine configuration folder
    // the search starts in the data folder, above it.
    const QString base =
        mainWindow->confFolder == mainWindow->dataFolder ? mainWindow->confFolder : mainWindow->dataFolder;
    suspendAlwaysOnTop();
    const QString path = QFileDialog::getOpenFileName(this, tr("Load Audio Mappings"), mappingFilesFolder(base),
                                                      tr("Mapping Files (*.xml)"));
    restoreAlwaysOnTop();
    if (path.isEmpty())
        return;
    AsioDeviceManager& devices = mainWindow->asioDeviceManager;
    std::optional<AudioPortFile> file = devices.parseAsioConfig(path);
    if (file && file->unusableMappings == 0) {
        QMutexLocker locker(&engineMutex);
        devices.adoptAsioConfig(*file, false);
        mainWindow->rebindAudioPorts(false);
    } else {
        showNonModalWarningBox(this, tr("Load Audio Mappings"),
                               tr("The mapping file %1 cannot be used: it is empty, damaged, or one of its mappings "
                                  "has a Direction or No that is not a usable number (the Error/Log console names "
                                  "it). The audio mappings are unchanged.")
                                   .arg(QDir::toNativeSeparators(path)));
    }
    fillAsioTable();
}
