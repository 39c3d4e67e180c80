// The Plugins tab: the catalogue's records in a searchable table with their activity and
// user categories, deactivating duplicates, the plug-in folders and the scans. Changes go
// into the catalogue at once; its files follow at the dialog's next apply.
#include "preferences/dialogpreferences.h"

#include "app/custommessagebox.h"
#include "app/desktophelpers.h"
#include "app/modalloops.h"
#include "app/windowstacking.h"
#include "engine/plugincatalogue.h"
#include "mainwindow/windowtarno2.h"
#include "preferences/colorpalette.h"
#include "preferences/counter.h"
#include "preferences/dialogpreferencesform.h"
#include "preferences/widgetstyles.h"

#include <QCheckBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

enum PluginColumn {
    nameColumn,
    categoryColumn,
    vendorColumn,
    dateAddedColumn,
    loadingTimeColumn,
    versionColumn,
    sdkVersionColumn,
    sidechainColumn,
    pathColumn,
    cidColumn,
    pluginColumnCount
};

constexpr int flashPeriodMs = 500;

QString sidechainText(int32_t state)
{
    switch (state) {
    case 0:
        return QStringLiteral("?");
    case 1:
        return QStringLiteral("No");
    case 2:
        return QStringLiteral("Yes");
    default:
        return QString();
    }
}

// Zero-filled to ten characters with three decimals, so that the text sorts as the number
// does (longer numbers keep all their digits).
QString loadingTimeText(double milliseconds)
{
    return QStringLiteral("%1").arg(milliseconds, 10, 'f', 3, QLatin1Char('0'));
}

// The filter (lower case) occurs in a searched field; version, SDK version, the class's
// sub-categories and the loading time are not searched.
bool recordMatches(const PluginRecord& record, const QString& filter)
{
    if (filter.isEmpty())
        return true;
    for (const QString* field : {&record.category, &record.name, &record.vendor, &record.path, &record.dateAdded,
                                 &record.cid, &record.userSubCategories}) {
        if (field->contains(filter, Qt::CaseInsensitive))
            return true;
    }
    return sidechainText(record.Sidechain).contains(filter, Qt::CaseInsensitive);
}

QTableWidgetItem* cell(const QString& text, Qt::Alignment alignment)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment);
    return item;
}

void addPluginRow(QTableWidget* table, const PluginRecord& record)
{
    const int row = table->rowCount();
    table->insertRow(row);
    QTableWidgetItem* name = cell(record.name, Qt::AlignVCenter);
    name->setCheckState(record.active ? Qt::Checked : Qt::Unchecked);
    name->setData(Qt::UserRole, true); // copied as a check cell
    table->setItem(row, nameColumn, name);
    QTableWidgetItem* category = cell(record.userSubCategories.isEmpty() ? record.subCategories.join(QLatin1Char('|'))
                                                                         : record.userSubCategories,
                                      Qt::AlignCenter);
    if (!record.userSubCategories.isEmpty())
        category->setForeground(colorPalette.color(highlightedTextAndWidgetsColorId));
    table->setItem(row, categoryColumn, category);
    table->setItem(row, vendorColumn, cell(record.vendor, Qt::AlignCenter));
    table->setItem(row, dateAddedColumn, cell(record.dateAdded, Qt::AlignCenter));
    table->setItem(row, loadingTimeColumn, cell(loadingTimeText(record.lastLoadingTime), Qt::AlignCenter));
    table->setItem(row, versionColumn, cell(record.version, Qt::AlignCenter));
    table->setItem(row, sdkVersionColumn, cell(record.sdkVersion, Qt::AlignCenter));
    table->setItem(row, sidechainColumn, cell(sidechainText(record.Sidechain), Qt::AlignCenter));
    table->setItem(row, pathColumn, cell(record.path, Qt::AlignVCenter));
    table->setItem(row, cidColumn, cell(record.cid, Qt::AlignVCenter));
}

// The record a row shows: the one of its path and class id.
PluginRecord* recordOfRow(const QTableWidget* table, int row)
{
    const QTableWidgetItem* path = table->item(row, pathColumn);
    const QTableWidgetItem* cid = table->item(row, cidColumn);
    if (!mainWindow || !path || !cid)
        return nullptr;
    for (PluginRecord* record : mainWindow->pluginCatalogue.records) {
        if (record && record->path == path->text() && record->cid == cid->text())
            return record;
    }
    return nullptr;
}

// The absolute form of a folder line (back slashes taken as separators); empty when the
// line names no existing folder.
QString existingFolder(const QString& line)
{
    const QFileInfo folder(forwardSlashPath(line.trimmed()));
    return !line.trimmed().isEmpty() && folder.isDir() ? folder.absoluteFilePath() : QString();
}

} // namespace

void DialogPreferences::fillPluginTable()
{
    const QString filter = ui->lineEditFilterForPlugins->text().toLower();
    QTableWidget* table = ui->pluginTable;
    table->setSortingEnabled(false);
    table->setRowCount(0);
    table->setColumnCount(pluginColumnCount);
    table->setHorizontalHeaderLabels({tr("Name"), tr("Category"), tr("Vendor"), tr("Date added"), tr("Loading time"),
                                      tr("Version"), tr("SDK version"), tr("Sidechain"), tr("Path"), tr("CID")});
    const bool catalogueEmpty = !mainWindow || mainWindow->pluginCatalogue.records.empty();
    if (mainWindow) {
        for (const PluginRecord* record : mainWindow->pluginCatalogue.records) {
            if (record && recordMatches(*record, filter))
                addPluginRow(table, *record);
        }
    }
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
    table->setSortingEnabled(true);
    stopPluginsFlash();
    // An empty catalogue calls for a scan; a filter hiding every row does not.
    if (catalogueEmpty) {
        connect(pluginsFlashTimer, &QTimer::timeout, this, &DialogPreferences::onPluginsFlashTimeout);
        pluginsFlashTimer->start(flashPeriodMs);
    }
}

void DialogPreferences::fillPluginFolders()
{
    if (mainWindow)
        ui->pluginPaths->setPlainText(mainWindow->pluginCatalogue.pluginFolders.join(QLatin1Char('\n')));
}

void DialogPreferences::stopPluginsFlash()
{
    pluginsFlashTimer->stop();
    disconnect(pluginsFlashTimer, &QTimer::timeout, this, &DialogPreferences::onPluginsFlashTimeout);
    clearStyleSheet(ui->pushButton);
    pluginsFlashOn = false;
}

void DialogPreferences::onPluginsFlashTimeout()
{
    const bool wasOn = pluginsFlashOn;
    pluginsFlashOn = !pluginsFlashOn;
    if (wasOn)
        clearStyleSheet(ui->pushButton);
    else
        setButtonStyleSheet(ui->pushButton, colorPalette.color(highlightedTextAndWidgetsColorId));
}

// --- The filter ---

// Return filters the table instead of pressing OK: the button box waits until the pointer
// leaves the tabs or a tab is clicked.
void DialogPreferences::on_lineEditFilterForPlugins_returnPressed()
{
    ui->buttonBox->setEnabled(false);
    fillPluginTable();
}

// Typing waits for Return; only an emptied field shows every row at once.
void DialogPreferences::on_lineEditFilterForPlugins_textChanged(const QString& text)
{
    if (!text.isEmpty())
        return;
    ui->buttonBox->setEnabled(false);
    fillPluginTable();
}

void DialogPreferences::on_pushButtonUpdatePluginsList_clicked()
{
    fillPluginTable();
}

// --- Activity and categories ---

void DialogPreferences::on_pluginTable_cellClicked(int row, int column)
{
    if (!ui->pluginTable->item(row, column) || !ui->pluginTable->item(row, nameColumn))
        return;
    if (column == nameColumn)
        setPluginActive(row);
    else if (column == categoryColumn)
        askPluginCategory(row);
}

void DialogPreferences::setPluginActive(int row)
{
    PluginRecord* record = recordOfRow(ui->pluginTable, row);
    if (!record)
        return;
    record->active = ui->pluginTable->item(row, nameColumn)->checkState() == Qt::Checked;
    mainWindow->refreshPluginNames();
}

// The category is the user's for every record of the row's name; entering a record's own
// first sub-category gives it back its class categories.
void DialogPreferences::askPluginCategory(int row)
{
    if (!mainWindow)
        return;
    const QString name = ui->pluginTable->item(row, nameColumn)->text();
    bool accepted = false;
    suspendAlwaysOnTop();
    const QString entered =
        QInputDialog::getText(this, tr("Changing category"), tr("Type new category:"), QLineEdit::Normal,
                              ui->pluginTable->item(row, categoryColumn)->text(), &accepted);
    restoreAlwaysOnTop();
    if (accepted) {
        for (PluginRecord* record : mainWindow->pluginCatalogue.records) {
            if (!record || record->name != name)
                continue;
            const bool ownCategory = !record->subCategories.isEmpty() && entered == record->subCategories.first();
            record->userSubCategories = ownCategory ? QString() : entered;
        }
    }
    fillPluginTable();
    mainWindow->refreshBrowsers();
}

void DialogPreferences::on_pushButton_19_clicked()
{
    if (!mainWindow)
        return;
    mainWindow->pluginCatalogue.deactivateDuplicates();
    fillPluginTable();
    mainWindow->refreshBrowsers();
}

void DialogPreferences::on_pluginTable_customContextMenuRequested(const QPoint&)
{
    QMenu menu(this);
    const QAction* copy = menu.addAction(tr("Copy selected items"));
    if (runModalMenu(menu, QCursor::pos()) == copy)
        copyTableSelectionToClipboard(ui->pluginTable);
}

// --- Scanning ---

void DialogPreferences::on_pushButton_clicked()
{
    scanPlugins(false);
}

void DialogPreferences::on_ScanOnlyNew_clicked()
{
    scanPlugins(true);
}

// The scan runs to its end here, each module in the scan helper; the window repaints
// meanwhile and user input waits. A module that throws, crashes or hangs is reported and
// skipped by the scan itself, which goes on; a scan stopped because the program closes
// shows nothing.
void DialogPreferences::scanPlugins(bool onlyNew)
{
    if (!mainWindow || !applyPluginPaths())
        return;
    PluginCatalogue& catalogue = mainWindow->pluginCatalogue;
    const int found = catalogue.scan(onlyNew, ui->includeDLLCheckBox->isChecked(), ui->pluginInfoLabel);
    if (!catalogue.lastScanComplete)
        return;
    showNonModalMessageBox(this, tr("Scan result"),
                           (onlyNew ? tr("Number of new plugins found : ") : tr("Number of plugins found : "))
                               + QString::number(found));
    scanProgressCounter.setValue(0);
    fillAllPages();
}

// --- Folders ---

void DialogPreferences::on_pushButtonAddNewPath_clicked()
{
    suspendAlwaysOnTop();
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Add plugin folder"), QDir::homePath(), QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    restoreAlwaysOnTop();
    if (!folder.isEmpty())
        ui->pluginPaths->appendPlainText(folder);
}

// The Linux VST 3 folders that exist and are not listed yet join the list.
void DialogPreferences::on_pushButtonAddDefaultPath_clicked()
{
    QStringList existing;
    for (const QString& folder : defaultPluginFolders()) {
        if (!existingFolder(folder).isEmpty())
            existing.append(existingFolder(folder));
    }
    if (existing.isEmpty()) {
        qInfo("The path doesn't exist.");
        return;
    }
    QStringList listed;
    for (const QString& line : ui->pluginPaths->toPlainText().split(QLatin1Char('\n')))
        listed.append(existingFolder(line));
    QStringList added;
    for (const QString& folder : existing) {
        if (!listed.contains(folder))
            added.append(folder);
    }
    if (added.isEmpty()) {
        showNonModalMessageBox(this, tr("Default path not added"), tr("Default path is already in the list!"));
        return;
    }
    for (const QString& folder : added)
        ui->pluginPaths->appendPlainText(folder);
}
