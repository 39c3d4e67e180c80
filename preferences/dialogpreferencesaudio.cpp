// The Audio tab's upper half: the installed drivers, switching between them, the driver's
// format, its control panel and restarting it. Every action works on the main window's
// audio device at once. The port tables below them are in dialogpreferencesportmapping.cpp.
#include "preferences/dialogpreferences.h"

#include "app/custommessagebox.h"
#include "app/desktophelpers.h"
#include "app/modalloops.h"
#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "mainwindow/windowtarno2.h"
#include "platform/asio/asiodrivers.h"
#include "preferences/colorpalette.h"
#include "preferences/dialogpreferencesform.h"
#include "preferences/widgetstyles.h"
#include "widgets/dialogchoosemappingscreation.h"

#include <QCheckBox>
#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

namespace {

constexpr int flashPeriodMs = 500;
constexpr int driverNameBytes = 128;
const QColor driverRunningButtonColor(53, 53, 53);

// The last state the Reset button was coloured for; it belongs to the process, not to
// one dialog.
bool lastRestartButtonState = true;

// The running driver's row: a driver runs and the row names it. (The installed list is
// looked up afresh at every fill, so the row is found by name, not by the index the
// driver had in the list it was opened from.)
bool isRunningDriver(const AsioDeviceManager& devices, const QString& name)
{
    return devices.isDriverLoaded() && name == devices.currentDriverName;
}

} // namespace

void DialogPreferences::fillAsioTable()
{
    if (!mainWindow)
        return;
    AsioDeviceManager& devices = mainWindow->asioDeviceManager;
    const AsioDriverList& drivers = devices.refreshDriverList();
    QTableWidget* table = ui->ASIOTable;
    table->setSortingEnabled(false);
    table->setRowCount(0);
    table->setColumnCount(1);
    table->setHorizontalHeaderLabels({tr("ASIO driver name")});
    for (int index = 0; index < drivers.asioGetNumDev(); ++index) {
        char name[driverNameBytes] = {};
        drivers.asioGetDriverName(index, name, driverNameBytes);
        auto* item = new QTableWidgetItem(QString::fromUtf8(name));
        item->setTextAlignment(Qt::AlignVCenter);
        item->setCheckState(isRunningDriver(devices, item->text()) ? Qt::Checked : Qt::Unchecked);
        item->setData(Qt::UserRole, true); // copied as a check cell
        table->insertRow(index);
        table->setItem(index, 0, item);
    }
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
    table->setSortingEnabled(true);

    ui->bufferSizeMin->setText(QString::number(asioDriverState.minBufferSize));
    ui->bufferSizeMax->setText(QString::number(asioDriverState.maxBufferSize));
    ui->bufferSizePreferred->setText(QString::number(asioDriverState.blockSize));
    ui->labelSampleRate->setText(QString::number(asioDriverState.sampleRate, 'g', 6));
    ui->checkBoxShowResetASIOInUI->setChecked(mainWindow->showResetASIOInUI);
    fillInputMappingTable();
    fillOutputMappingTable();

    stopAsioFlash();
    if (!devices.isDriverLoaded()) {
        connect(asioFlashTimer, &QTimer::timeout, this, &DialogPreferences::onAsioFlashTimeout);
        asioFlashTimer->start(flashPeriodMs);
    }
}

void DialogPreferences::stopAsioFlash()
{
    asioFlashTimer->stop();
    disconnect(asioFlashTimer, &QTimer::timeout, this, &DialogPreferences::onAsioFlashTimeout);
    clearStyleSheet(ui->groupBoxASIODrivers);
    asioFlashOn = false;
}

void DialogPreferences::onAsioFlashTimeout()
{
    const bool wasOn = asioFlashOn;
    asioFlashOn = !asioFlashOn;
    if (wasOn)
        clearStyleSheet(ui->groupBoxASIODrivers);
    else
        setGroupBoxFlashStyle(ui->groupBoxASIODrivers, colorPalette.color(highlightedTextAndWidgetsColorId));
}

void DialogPreferences::updateRestartDriverButton(bool driverLoaded)
{
    if (driverLoaded && lastRestartButtonState)
        return;
    setButtonColor(ui->restartDriverButton,
                   driverLoaded ? driverRunningButtonColor : colorPalette.color(errorMissingIndicatorColorId));
    lastRestartButtonState = driverLoaded;
}

// --- Switching and restarting ---

void DialogPreferences::on_ASIOTable_cellClicked(int row, int column)
{
    const QTableWidgetItem* item = ui->ASIOTable->item(row, 0);
    if (column != 0 || !item || !mainWindow || isRunningDriver(mainWindow->asioDeviceManager, item->text()))
        return;
    switchDriver(item->text());
}

// A driver that has no ports yet asks how to make them; cancelling that leaves the
// running driver running.
void DialogPreferences::switchDriver(const QString& name)
{
    AsioDeviceManager& devices = mainWindow->asioDeviceManager;
    const bool hasPorts = std::any_of(devices.ioMappedNamePtrList.begin(), devices.ioMappedNamePtrList.end(),
                                      [&](const AudioPortMapping* port) { return port && port->driverName == name; });
    if (!hasPorts) {
        DialogChooseMappingsCreation choose(this);
        if (runModal(choose) != QDialog::Accepted)
            return;
        devices.mappingCreationMode = choose.choice();
    }
    devices.previousDriverName = devices.currentDriverName;
    devices.currentDriverName = name;
    // The restart stops the running driver before it takes the engine's lock (the block
    // in progress may be waiting for that lock), then opens the new one.
    mainWindow->restartAsioDriver();
    fillAsioTable();
}

void DialogPreferences::on_restartDriverButton_clicked()
{
    if (!mainWindow)
        return;
    mainWindow->restartAsioDriver();
    fillAsioTable();
}

// Neither JACK nor the null driver has a dialog of its own: the message says so.
void DialogPreferences::on_driverControlPanelButton_clicked()
{
    if (ASIOControlPanel() == ASE_OK)
        return;
    showNonModalMessageBox(this, tr("ASIO Control Panel"),
                           tr("This driver do not support launching GUI interface from host. See vendors "
                              "instructions to configure driver"));
}

void DialogPreferences::on_ASIOTable_customContextMenuRequested(const QPoint&)
{
    QMenu menu(this);
    const QAction* copy = menu.addAction(tr("Copy selected items"));
    if (runModalMenu(menu, QCursor::pos()) == copy)
        copyTableSelectionToClipboard(ui->ASIOTable);
}
