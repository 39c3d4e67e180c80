// The main window's side of the audio device: opening it at start-up, restarting the
// driver, the driver's reset requests, re-binding the chains' ports and the Reset-ASIO
// button.
#include "mainwindow/windowtarno2.h"

#include "app/custommessagebox.h"
#include "app/timebase.h"
#include "engine/asiodriverstate.h"
#include "engine/audioclient.h"
#include "engine/audioportmapping.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "model/enginelocks.h"

#include <QDir>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPushButton>
#include <QStatusBar>

#include <algorithm>

namespace {

const QColor driverLoadedButtonColor(53, 53, 53, 255);
const QColor noDriverAlertColor(200, 45, 45, 255);
constexpr int driverStateIntervalMs = 1000;
constexpr int offlineEngineMode = 2;

void setButtonColor(QPushButton* button, const QColor& color)
{
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, color);
    button->setPalette(palette);
}

AudioPortMapping* findPort(AsioDeviceManager& devices, const QString& name, int32_t direction, bool create)
{
    return devices.findOrCreatePort(name, direction, nullptr, create, true);
}

void rebindChainPorts(AsioDeviceManager& devices, FxChain& chain, bool create)
{
    chain.inputPort[0] = findPort(devices, chain.Input0, AudioPortMapping::input, create);
    chain.outputPort[0] = findPort(devices, chain.Output0, AudioPortMapping::output, create);
    chain.inputPort[1] = findPort(devices, chain.Input1, AudioPortMapping::input, create);
    chain.outputPort[1] = findPort(devices, chain.Output1, AudioPortMapping::output, create);
    for (ChainTap& tap : chain.taps)
        tap.port = findPort(devices, tap.name, AudioPortMapping::output, create);
}

// Every plug-in of the chain, then the chain itself, takes the driver's block size and
// rate; a chain keeps its channel count (4 while a plug-in takes a sidechain input).
void setUpChainForDriver(FxChain& chain, int32_t blockSize, double sampleRate)
{
    for (PluginFx* plugin : chain.plugins) {
        AudioClient* client = plugin->audioClient.get();
        if (client)
            client->setCycleActive(false);
        plugin->allocateBuffers(plugin->inputChannels, plugin->outputChannels, blockSize);
        if (client) {
            client->setProcessSetup(blockSize, sampleRate);
            client->setCycleActive(true);
        }
    }
    chain.allocateBuffers(blockSize, std::max(chain.processBuffers.numChannels, 2));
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
    QMutexLocker locker(&engineMutex);
    // A chain leaves its vector before it is deleted: a dying chain's track looks at the
    // other chains, and must not meet one that is already gone.
    for (std::vector<FxChain*>* chains : {&songChains, &persistentChains, &metronomeChains}) {
        while (!chains->empty()) {
            FxChain* chain = chains->back();
            chains->pop_back();
            delete chain;
        }
    }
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
    connect(pushButtonResetAsioDriver, &QPushButton::clicked, this, &WindowTarno2::on_pushButtonResetAsioDriver_clicked);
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

void WindowTarno2::updateAllChainsAudioSetup(bool atStart)
{
    const int32_t blockSize = asioDriverState.blockSize;
    for (std::vector<FxChain*>* chains : {&songChains, &persistentChains, &metronomeChains}) {
        for (FxChain* chain : *chains)
            setUpChainForDriver(*chain, blockSize, asioDriverState.sampleRate);
    }
    applyTempoAndSignature(songInfo.tempo, songInfo.numerator, songInfo.denominator, false, atStart);
    chainsBlockSize = blockSize;
}

void WindowTarno2::rebindAudioPorts(bool create)
{
    for (std::vector<FxChain*>* chains : {&songChains, &persistentChains, &metronomeChains}) {
        for (FxChain* chain : *chains)
            rebindChainPorts(asioDeviceManager, *chain, create);
    }
    // A metronome output is found again by the name of its port, or by the name the song
    // gave while no port of that name existed.
    const auto rebindOutput = [this, create](AudioPortMapping*& port, const QString& storedName) {
        const QString name = port ? port->mappedName : storedName;
        port = name.isEmpty() ? nullptr : findPort(asioDeviceManager, name, AudioPortMapping::output, create);
    };
    for (size_t side = 0; side < songInfo.metronomeOutput.size(); ++side)
        rebindOutput(songInfo.metronomeOutput[side], songInfo.metronomeOutputNames[side]);
    for (AudioPortMapping*& merged : songInfo.metronomeMergedOutput)
        rebindOutput(merged, QString());
}

void WindowTarno2::handleDriverReset()
{
    {
        QMutexLocker locker(&driverResetMutex);
        // With the driver gone nothing plays or records; a free-tempo recording waiting
        // for its start cannot begin either.
        songInfo.running = false;
        songInfo.paused = false;
        songInfo.recording = false;
        songInfo.pausedWhileRecording = false;
        songInfo.freeTempoRecordArmed = false;
        updateTransportButtons();
        asioDeviceManager.stopDriver();
    }
    driverResetPending.exchange(false);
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

bool WindowTarno2::resetOfflineTime()
{
    if (audioEngineMode != offlineEngineMode)
        return false;
    asioDeviceManager.offlineBlockCount = 0;
    setOfflineClockBlocks(0);
    return true;
}

// The displays of tempo and signature and the re-stretching of the loops to a new tempo
// come with the main window's tempo controls; what the engine needs is the song's
// per-block timing for the new block size and rate.
void WindowTarno2::applyTempoAndSignature(double tempo, int32_t numerator, int32_t denominator, bool boundsFlag,
                                          bool lockLoops)
{
    if (asioDriverState.sampleRate <= 0.0)
        return;
    LockIf lock(engineMutex, lockLoops);
    songInfo.setNumerator(numerator);
    songInfo.setDenominator(denominator);
    songInfo.setTempo(tempo);
}
