#include "engine/enginecontext.h"

#include "app/messagelog.h"
#include "app/timebase.h"
#include "engine/asiodriverstate.h"
#include "engine/audioclient.h"
#include "engine/audioportmapping.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "model/automationtarget.h"
#include "model/enginelocks.h"
#include "model/enginemode.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

std::atomic<EngineContext*> currentContext{nullptr};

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

// Every plug-in of the chain, then the chain itself, takes the engine's block size and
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

// The engine mode lives with the engine: a context starts and leaves it in real time.
EngineContext::EngineContext()
{
    setAudioEngineMode(AudioEngineMode::realTime);
    currentContext = this;
}

EngineContext::~EngineContext()
{
    asioDeviceManager.stopDriver();
    deleteAllChains();
    setAudioEngineMode(AudioEngineMode::realTime);
    EngineContext* self = this;
    currentContext.compare_exchange_strong(self, nullptr);
}

EngineContext* EngineContext::current()
{
    return currentContext;
}

void EngineContext::deleteAllChains()
{
    QMutexLocker locker(&engineMutex);
    for (std::vector<FxChain*>* chains : chainLists()) {
        while (!chains->empty()) {
            FxChain* chain = chains->back();
            chains->pop_back();
            delete chain;
        }
    }
}

void EngineContext::updateAllChainsAudioSetup(bool atStart)
{
    const int32_t blockSize = asioDriverState.blockSize;
    for (std::vector<FxChain*>* chains : chainLists()) {
        for (FxChain* chain : *chains)
            setUpChainForDriver(*chain, blockSize, asioDriverState.sampleRate);
    }
    applyTempoAndSignature(songInfo.tempo, songInfo.numerator, songInfo.denominator, false, atStart);
    chainsBlockSize = blockSize;
}

void EngineContext::rebindAudioPorts(bool create)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    for (std::vector<FxChain*>* chains : chainLists()) {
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

// The displays of tempo and signature and the re-stretching of the loops to a new tempo
// belong to the main window's tempo controls; what the engine needs is the song's
// per-block timing for the new block size and rate.
void EngineContext::applyTempoAndSignature(double tempo, int32_t numerator, int32_t denominator, bool boundsFlag,
                                           bool lockLoops)
{
    if (asioDriverState.sampleRate <= 0.0)
        return;
    LockIf lock(engineMutex, lockLoops);
    songInfo.setNumerator(numerator);
    songInfo.setDenominator(denominator);
    songInfo.setTempo(tempo);
}

bool EngineContext::resetOfflineTime()
{
    if (!offlineEngineMode())
        return false;
    asioDeviceManager.offlineBlockCount = 0;
    setOfflineClockBlocks(0);
    return true;
}

double EngineContext::getAutomationParameterValue(const AutomationTarget& target) const
{
    const double maximumGain = AutomationTargetTable::maximumGain(target);
    if (target.type == AutomationTarget::global && target.generalId == AutomationTarget::volume)
        return std::sqrt(std::clamp(songInfo.mainVolume / maximumGain, 0.0, 1.0));
    if (target.type == AutomationTarget::chain) {
        if (const FxChain* chain = findChainByName(target.trackId)) {
            if (target.generalId == AutomationTarget::volume)
                return std::sqrt(std::clamp(double(chain->Volume) / maximumGain, 0.0, 1.0));
            if (target.generalId == AutomationTarget::pan)
                return double(chain->Pan) / 2.0 + 0.5;
        }
    }
    return std::numeric_limits<double>::quiet_NaN();
}

bool EngineContext::setParameterFromAutomation(const AutomationTarget& target, double value)
{
    value = std::clamp(value, 0.0, 1.0);
    if (value == AutomationTargetTable::lastValue(target))
        return true;
    const double gain = value * value * AutomationTargetTable::maximumGain(target);
    FxChain* chain = target.type == AutomationTarget::chain ? findChainByName(target.trackId) : nullptr;
    if (target.type == AutomationTarget::global && target.generalId == AutomationTarget::volume) {
        songInfo.mainVolume = gain;
    } else if (chain && target.generalId == AutomationTarget::volume) {
        chain->Volume = float(gain);
    } else if (chain && target.generalId == AutomationTarget::pan) {
        chain->Pan = float((value - 0.5) * 2.0);
    } else {
        // Plug-in parameters are reached once plug-ins are hosted in the chains.
        logMessage(QString::asprintf("param.type = %d", target.type));
        logMessage(QStringLiteral("param.trackId = %1").arg(target.trackId));
        logMessage(QStringLiteral("param.pluginId = %1").arg(target.pluginId));
        logMessage(QString::asprintf("param.generalId = %d", target.generalId));
        logMessage(QString::asprintf("param.pluginParamId = %d", target.pluginParamId));
        logMessage(QStringLiteral("   Failed to set parameter value"));
        return false;
    }
    AutomationTargetTable::setLastValue(target, value);
    return true;
}

void EngineContext::handleDriverReset()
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
        asioDeviceManager.stopDriver();
    }
    driverResetPending.exchange(false);
}

void EngineContext::setPluginSidechainState(const QString& name, int32_t value)
{
}
