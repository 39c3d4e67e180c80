// The main window's side of the audio device: opening it at start-up, restarting the
// driver, the driver's reset requests and the Reset-ASIO button.
#include "mainwindow/windowtarno2.h"

#include "app/textfunctions.h"

#include "app/custommessagebox.h"
#include "app/messagelog.h"
#include "dialogs/dialogexportaudio.h"
#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginelocks.h"
#include "platform/asio/asiodrivers.h"
#include "preferences/dialogpreferences.h"
#include "preferences/widgetstyles.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPushButton>

namespace {

const QColor driverLoadedButtonColor(53, 53, 53, 255);
const QColor noDriverAlertColor(200, 45, 45, 255);

} // namespace

// Start-up: the driver the port file names; the engine skips its blocks until the chains
// are set up for the driver.
void WindowTarno2::openAudioDevice()
{
    openCurrentDriver();
    setButtonColor(ui->pushButtonResetAsioDriver, driverLoadedButtonColor);
    ui->pushButtonResetAsioDriver->setVisible(showResetASIOInUI);
}

void WindowTarno2::openCurrentDriver()
{
    {
        QMutexLocker locker(&engineMutex);
        songProcessingEnabled = false;
    }
    asioDeviceManager.openCurrentDriver();
    updateAllChainsAudioSetup(true);
    {
        QMutexLocker locker(&engineMutex);
        songProcessingEnabled = true;
    }
}

void WindowTarno2::chooseFirstAudioDriver()
{
    if (!asioDeviceManager.currentDriverName.isEmpty())
        return;
    // The manager's list, made once: opening the driver then finds it there without asking
    // the JACK server a second time.
    char name[64] = {};
    if (asioDeviceManager.driverList().asioGetDriverName(0, name, int(sizeof name)) != 0)
        return;
    asioDeviceManager.currentDriverName = QString::fromUtf8(name);
    openCurrentDriver();
    logMessage(QStringLiteral("No audio driver was chosen yet: the program uses \"%1\"")
                   .arg(asioDeviceManager.currentDriverName));
    audioDriverChosenAtStart = true;
}

// A reset hand-off still queued to this window dies with it: the flag must not stay
// raised. The chains are gone by now, so the last block ran without them.
void WindowTarno2::closeAudioDevice()
{
    asioDeviceManager.stopDriver();
    driverResetPending = false;
}

void WindowTarno2::restartAsioDriver()
{
    // The export stopped the driver and restarts it when its render ends.
    if (audioExportRunning()) {
        logMessage(QStringLiteral("The audio driver is not restarted while an audio export runs"));
        return;
    }
    if (asioDeviceManager.currentDriverName.isEmpty()) {
        chooseFirstAudioDriver();
        return;
    }
    const QString driverName = asioDeviceManager.currentDriverName;
    // A change of driver (the preferences' driver table) is the user's choice, which the
    // port file keeps from now on; a restart of the same driver chooses nothing.
    const QString& previous = asioDeviceManager.previousDriverName;
    if (!previous.isEmpty() && previous != driverName)
        audioDriverChosenAtStart = false;
    {
        QMutexLocker locker(&engineMutex);
        driverRestarting = true;
    }
    QElapsedTimer restartTime;
    restartTime.start();
    // Stopping waits for the block in progress, and that block may be waiting for
    // engineMutex: the driver is stopped before the lock is taken, never under it.
    if (asioDeviceManager.isDriverLoaded())
        asioDeviceManager.stopDriver();
    // Opening the driver waits for it (the sound server, the device) and so stays outside
    // the lock: the ports it adds take short holds of their own, and the new driver's blocks
    // skip while driverRestarting is set.
    const bool started = asioDeviceManager.selectDriver(driverName, AsioDeviceManager::Settling::leftToCaller);
    // The new driver's blocks skip while driverRestarting is set; they must not wait for
    // the lock through the settling time.
    if (started)
        AsioDeviceManager::letDriverSettle();
    // The chains are set up in short holds of their own; the ports are bound in the hold
    // that lets the blocks run again.
    if (started)
        updateAllChainsAudioSetup(false);
    {
        QMutexLocker locker(&engineMutex);
        rebindAudioPorts(true);
        driverRestarting = false;
    }
    asioDeviceManager.countRestartGap(restartTime.nsecsElapsed());
    if (!started)
        showNonModalMessageBox(this, QStringLiteral("ASIO driver"),
                               QStringLiteral("Can not start ASIO driver. Is interface connected and powered on?"));
}

// During an export the driver is stopped and the render runs on this thread: the export
// is interrupted, and the reset, still pending, is served once the render has ended.
void WindowTarno2::handleDriverReset()
{
    if (exportAudioDialog && exportAudioDialog->exporting) {
        exportAudioDialog->exporting = false;
        return;
    }
    EngineContext::handleDriverReset();
    publishTransportState();
    updateTransportButtons();
}

void WindowTarno2::on_pushButtonResetAsioDriver_clicked()
{
    restartAsioDriver();
}

void WindowTarno2::setAsioResetButtonState(bool driverLoaded)
{
    if (preferencesDialog)
        preferencesDialog->updateRestartDriverButton(driverLoaded);
    if (driverLoaded && lastDriverLoadedState)
        return;
    setButtonColor(ui->pushButtonResetAsioDriver, driverLoaded ? driverLoadedButtonColor : noDriverAlertColor);
    ui->pushButtonResetAsioDriver->setVisible(!driverLoaded || showResetASIOInUI);
    lastDriverLoadedState = driverLoaded;
}

void WindowTarno2::setResetAsioButtonVisible(bool visible)
{
    ui->pushButtonResetAsioDriver->setVisible(visible);
}

void WindowTarno2::updateAsioPreferences()
{
    if (preferencesDialog)
        preferencesDialog->fillAsioTable();
}

void WindowTarno2::audioPortsCreated()
{
    if (asioPreferencesRefillQueued || !preferencesDialog)
        return;
    asioPreferencesRefillQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            asioPreferencesRefillQueued = false;
            updateAsioPreferences();
        },
        Qt::QueuedConnection);
}
