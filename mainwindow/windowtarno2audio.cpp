// The main window's side of the audio device: opening it at start-up, restarting the
// driver, the driver's reset requests and the Reset-ASIO button.
#include "mainwindow/windowtarno2.h"

#include "app/custommessagebox.h"
#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "model/enginelocks.h"

#include <QDir>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPushButton>
#include <QStatusBar>

namespace {

const QColor driverLoadedButtonColor(53, 53, 53, 255);
const QColor noDriverAlertColor(200, 45, 45, 255);
constexpr int driverStateIntervalMs = 1000;

void setButtonColor(QPushButton* button, const QColor& color)
{
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, color);
    button->setPalette(palette);
}

} // namespace

// Start-up: the port file of the configuration folder, then the driver it names; the
// engine skips its blocks until the chains are set up for the driver.
void WindowTarno2::openAudioDevice()
{
    createResetAsioButton();
    asioDeviceManager.readAsioConfig(QDir(configurationFolder).filePath(QStringLiteral("MyAsioList.xml")), true);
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
    connect(&driverStateTimer, &QTimer::timeout, this,
            [this] { setAsioResetButtonState(asioDeviceManager.isDriverLoaded()); });
    driverStateTimer.start(driverStateIntervalMs);
}

// The driver stops before the chains go, so no block runs on a deleted chain. A reset
// hand-off still queued to this window dies with it: the flag must not stay raised.
void WindowTarno2::closeAudioDevice()
{
    driverStateTimer.stop();
    asioDeviceManager.stopDriver();
    driverResetPending = false;
    deleteAllChains();
}

void WindowTarno2::createResetAsioButton()
{
    pushButtonResetAsioDriver = new QPushButton(QStringLiteral("Reset\nASIO"), this);
    pushButtonResetAsioDriver->setObjectName(QStringLiteral("pushButtonResetAsioDriver"));
    pushButtonResetAsioDriver->setMinimumSize(30, 40);
    pushButtonResetAsioDriver->setMaximumWidth(40);
    QFont font = pushButtonResetAsioDriver->font();
    font.setPointSize(8);
    pushButtonResetAsioDriver->setFont(font);
    setButtonColor(pushButtonResetAsioDriver, driverLoadedButtonColor);
    pushButtonResetAsioDriver->setVisible(showResetASIOInUI);
    statusBar()->addPermanentWidget(pushButtonResetAsioDriver);
    connect(pushButtonResetAsioDriver, &QPushButton::clicked, this,
            &WindowTarno2::on_pushButtonResetAsioDriver_clicked);
}

void WindowTarno2::restartAsioDriver()
{
    const QString driverName = asioDeviceManager.currentDriverName;
    {
        QMutexLocker locker(&engineMutex);
        driverRestarting = true;
    }
    // Stopping waits for the block in progress, and that block may be waiting for
    // engineMutex: the driver is stopped before the lock is taken, never under it.
    if (asioDeviceManager.isDriverLoaded())
        asioDeviceManager.stopDriver();
    bool started = false;
    {
        QMutexLocker locker(&engineMutex);
        started = asioDeviceManager.selectDriver(driverName);
        if (started)
            updateAllChainsAudioSetup(false);
        rebindAudioPorts(true);
        driverRestarting = false;
    }
    if (!started)
        showNonModalMessageBox(this, QStringLiteral("ASIO driver"),
                               QStringLiteral("Can not start ASIO driver. Is interface connected and powered on?"));
}

void WindowTarno2::handleDriverReset()
{
    EngineContext::handleDriverReset();
    updateTransportButtons();
}

void WindowTarno2::on_pushButtonResetAsioDriver_clicked()
{
    restartAsioDriver();
}

void WindowTarno2::setAsioResetButtonState(bool driverLoaded)
{
    if (driverLoaded && lastDriverLoadedState)
        return;
    setButtonColor(pushButtonResetAsioDriver, driverLoaded ? driverLoadedButtonColor : noDriverAlertColor);
    pushButtonResetAsioDriver->setVisible(!driverLoaded || showResetASIOInUI);
    lastDriverLoadedState = driverLoaded;
}

void WindowTarno2::setResetAsioButtonVisible(bool visible)
{
    pushButtonResetAsioDriver->setVisible(visible);
}
