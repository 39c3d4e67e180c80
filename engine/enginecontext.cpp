#include "engine/enginecontext.h"

#include "app/callerpermission.h"
#include "app/messagelog.h"
#include "app/timebase.h"
#include "engine/asiodriverstate.h"
#include "engine/audioclient.h"
#include "engine/audioportmapping.h"
#include "engine/chainbufferrefit.h"
#include "engine/chaindeletion.h"
#include "engine/fxchain.h"
#include "engine/loopstages.h"
#include "engine/pluginfx.h"
#include "engine/pluginrecycling.h"
#include "engine/plugintext.h"
#include "engine/sidechainchannels.h"
#include "model/automationtarget.h"
#include "model/enginelocks.h"
#include "model/enginemode.h"
#include "model/eventmarker.h"
#include "model/longholds.h"
#include "model/track.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

std::atomic<EngineContext*> currentContext{nullptr};

// The buffers a chain and its plug-ins take for the engine's format, made aside. A chain
// keeps its channel count (4 while a plug-in takes a sidechain input). A plug-in keeps
// its last set-up while no engine format is known: a plug-in set up for 0 Hz or 0 frames
// would process nothing or divide by zero.
struct ChainFormat {
    ChainFormat(const FxChain& chain, int32_t blockSize, double sampleRate)
        : blockSize(blockSize)
        , sampleRate(sampleRate)
        , formatKnown(blockSize > 0 && sampleRate > 0.0)
        , chainBuffers(blockSize, std::max(chain.processBuffers.numChannels, 2))
    {
        for (const PluginFx* plugin : chain.plugins) {
            if (formatKnown)
                pluginBuffers.push_back(
                    PluginFx::makeOwnBuffers(plugin->inputChannels, plugin->outputChannels, blockSize));
        }
    }

    const int32_t blockSize;
    const double sampleRate;
    const bool formatKnown;
    FxChain::BlockBuffers chainBuffers;
    std::vector<PluginFx::OwnBuffers> pluginBuffers;
};

// Every plug-in of the chain, then the chain itself, takes the format made aside, each in
// short holds of its own (a plug-in's set-up runs between them, unlocked); what they had
// is left in it.
void setUpChainForDriver(FxChain& chain, ChainFormat& format)
{
    for (size_t i = 0; i < chain.plugins.size() && format.formatKnown; ++i)
        chain.plugins[i]->setUpForFormat(format.blockSize, format.sampleRate, format.pluginBuffers[i]);
    const QMutexLocker locker(&engineMutex);
    chain.exchangeBlockBuffers(format.chainBuffers);
}

// The kind test of the chain gate: which kinds a pass processes.
bool passTakesKind(int pass, int32_t kind, int slot)
{
    using Kind = FxChain::Kind;
    switch (pass) {
    case 0:
        return kind == int32_t(Kind::inputBus) && slot != 1;
    case 1:
        return kind == int32_t(Kind::outputToOtherChain);
    case 2:
        return kind == int32_t(Kind::standardChain);
    case 3:
        return kind == int32_t(Kind::outputBus);
    case 4:
        return true;
    case 5:
        return kind == int32_t(Kind::masterBus);
    default:
        return true;
    }
}

} // namespace

// The engine mode lives with the engine: a context starts and leaves it in real time.
EngineContext::EngineContext(BlockStart blockStart)
    : engineStartedFlag(blockStart == BlockStart::atOnce)
{
    setAudioEngineMode(AudioEngineMode::realTime);
    currentContext = this;
    pluginParameterAccess = this;
    replenishEngineSpares();
    logLongEngineHolds();
}

EngineContext::~EngineContext()
{
    asioDeviceManager.stopDriver();
    // With the driver stopped no block waits for the lock: the chains and their audio go
    // under it unreported.
    const LongHoldReport report = reportLongEngineHolds(nullptr);
    deleteAllChains();
    reportLongEngineHolds(report);
    deleteRetiredMarkers(); // a stop's temporary markers the timer had no time to delete
    for (int i = 0; i < spareJamMarkerCount; ++i)
        delete spareJamMarkers[size_t(i)];
    deleteRecycledPluginsOf(this);
    setAudioEngineMode(AudioEngineMode::realTime);
    EngineContext* self = this;
    currentContext.compare_exchange_strong(self, nullptr);
    if (pluginParameterAccess == this)
        pluginParameterAccess = nullptr;
}

EngineContext* EngineContext::current()
{
    return currentContext;
}

void EngineContext::startEngine()
{
    engineStartedFlag.store(true, std::memory_order_release);
}

void EngineContext::stopEngine()
{
    // Under the lock, where the block looks again before it runs anything of the context.
    const QMutexLocker locker(&engineMutex);
    engineStartedFlag.store(false, std::memory_order_release);
}

// Each chain leaves its list in a short hold and is destroyed after it (a driver still
// running meanwhile waits for no chain's plug-ins to be freed).
void EngineContext::deleteAllChains()
{
    for (std::vector<FxChain*>* chains : chainLists())
        deleteChainsOf(*this, *chains);
}

// Every plug-in of every list forgets the chain as a sidechain source, by pointer and by
// the name a driver restart would link it again from; a chain whose plug-ins are left
// without sources goes back to two process channels.
void EngineContext::removeChainReferences(const FxChain* chain)
{
    ChainBufferRefit refit = refitWithoutSource(chain);
    const QMutexLocker locker(&engineMutex);
    forgetChainReferences(chain, refit);
}

ChainBufferRefit EngineContext::refitWithoutSource(const FxChain* chain)
{
    ChainBufferRefit refit;
    const int32_t blockSize = chainsBlockSize;
    if (blockSize <= 0)
        return refit;
    for (std::vector<FxChain*>* chains : chainLists()) {
        for (FxChain* other : *chains) {
            if (other == chain)
                continue;
            const int32_t channels = inputChannelsForSidechains(*other, chain);
            if (channels != inputChannelsForSidechains(*other))
                refit.add(*other, blockSize, channels);
        }
    }
    return refit;
}

void EngineContext::forgetChainReferences(const FxChain* chain, ChainBufferRefit& refit)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    for (std::vector<FxChain*>* chains : chainLists()) {
        for (FxChain* other : *chains) {
            std::erase_if(other->sends, [chain](const ChainSend& send) { return send.target == chain; });
            std::erase(other->inputChains, chain);
            for (PluginFx* plugin : other->plugins) {
                std::erase(plugin->sidechainChains, chain);
                std::erase(plugin->sidechainNames, chain->Name);
            }
        }
    }
    refit.swapIn();
}

FxChain* EngineContext::findChainInAllLists(const QString& name) const
{
    for (const std::vector<FxChain*>* chains : {&songChains, &persistentChains, &metronomeChains}) {
        const auto found =
            std::find_if(chains->begin(), chains->end(), [&](const FxChain* chain) { return chain->Name == name; });
        if (found != chains->end())
            return *found;
    }
    return nullptr;
}

// Each chain's buffers are made aside and put in with a short hold of its own, each of
// its plug-ins set up between two short holds: a driver already started (or the
// persistent chains running while a song loads) runs blocks over them meanwhile. Only
// this thread changes the chain lists and a chain's plug-ins. A block of another size
// than the chains were set up for runs none of them (chainsBlockSize), so chains of two
// sizes never meet in a block.
void EngineContext::updateAllChainsAudioSetup(bool atStart)
{
    const int32_t blockSize = asioDriverState.blockSize;
    const double sampleRate = asioDriverState.sampleRate;
    for (std::vector<FxChain*>* chains : chainLists()) {
        for (FxChain* chain : *chains) {
            ChainFormat format(*chain, blockSize, sampleRate);
            setUpChainForDriver(*chain, format);
        }
    }
    applyTempoAndSignature(songInfo.tempo, songInfo.numerator, songInfo.denominator, false, atStart);
    const QMutexLocker locker(&engineMutex);
    chainsBlockSize = blockSize; // the block runs the chains only from here on
}

namespace {

FxChain* findChainIn(const std::vector<FxChain*>& chains, const QString& name)
{
    const auto found =
        std::find_if(chains.begin(), chains.end(), [&](const FxChain* chain) { return chain->Name == name; });
    return found == chains.end() ? nullptr : *found;
}

void resolveLinksOfList(const std::vector<FxChain*>& chains)
{
    for (FxChain* chain : chains) {
        for (const ChainSendByName& send : chain->namedSends) {
            if (FxChain* target = findChainIn(chains, send.name); target && target != chain)
                chain->setOutputToChain(target, send.gain);
            else
                logMessage(QStringLiteral("Chain \"%1\" sends to chain \"%2\", which the song does not have; the "
                                          "send is dropped")
                               .arg(chain->Name, send.name),
                           true);
        }
        chain->namedSends.clear();
        for (PluginFx* plugin : chain->plugins) {
            for (const QString& name : plugin->sidechainNames) {
                FxChain* source = findChainIn(chains, name);
                const bool known = std::find(plugin->sidechainChains.begin(), plugin->sidechainChains.end(), source)
                                   != plugin->sidechainChains.end();
                if (source && !known)
                    plugin->sidechainChains.push_back(source);
                else if (!source)
                    logMessage(QStringLiteral("The sidechain of plug-in \"%1\" on chain \"%2\" comes from chain "
                                              "\"%3\", which the song does not have")
                                   .arg(plugin->Name, chain->Name, name),
                               true);
            }
        }
    }
}

} // namespace

void EngineContext::resolveChainLinks()
{
    const QMutexLocker locker(&engineMutex);
    resolveLinksOfList(songChains);
    resolveLinksOfList(persistentChains);
    rebindAudioPorts(false);
}

// The displays of tempo and signature and the re-stretching of the loops to a new tempo
// belong to the main window's tempo controls; what the engine needs is the song's
// per-block timing for the new block size and rate.
void EngineContext::applyTempoAndSignature(double tempo, int32_t numerator, int32_t denominator, bool boundsFlag,
                                           bool lockLoops)
{
    if (asioDriverState.sampleRate <= 0.0)
        return;
    // Each setter stores under a hold of its own and publishes the script variable after
    // it: publishing inside one hold around all three held the engine up for half a
    // millisecond when the driver opened. The tempo goes last, so the timing it computes
    // uses the new signature.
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

bool EngineContext::isChainMidiTarget(ChainList list, int32_t kind, int slot, int pass) const
{
    if (list == ChainList::metronome)
        return kind == int32_t(FxChain::Kind::metronomeChain);
    if (!passTakesKind(pass, kind, slot))
        return false;
    const bool stopped = !songInfo.running;
    if (list == ChainList::song) {
        if (persistentChains.empty())
            return true;
        if (persistentChainsUntilPlay && stopped)
            return false;
        return songChainsActive;
    }
    const bool inputBus = kind == int32_t(FxChain::Kind::inputBus);
    if ((slot == -1 && !inputBus) || (slot == 3 && inputBus) || persistentChains.empty())
        return false;
    if (persistentChainsActive || (persistentChainsActiveWhenLoadingSong && !songProcessingEnabled)
        || (persistentChainsActiveWhenSongIsEmpty && songChains.empty()) || (persistentChainsUntilPlay && stopped)
        || (persistentInputBussesAlwaysActive && inputBus && pass == 0))
        return true;
    return persistentOutputBussesAlwaysActive
           && ((kind == int32_t(FxChain::Kind::outputBus) && pass == 3)
               || (kind == int32_t(FxChain::Kind::masterBus) && pass == 5));
}

PluginFx* EngineContext::findAutomationPlugin(const AutomationTarget& target) const
{
    if (target.type != AutomationTarget::pluginParameter)
        return nullptr;
    const FxChain* chain = findChainByName(target.trackId);
    return chain ? chain->findPlugin(target.pluginId) : nullptr;
}

bool EngineContext::setParameterFromAutomation(const AutomationTarget& target, double value)
{
    if (applyAutomationValue(target, AutomationTargetTable::insert(target), value, false))
        return true;
    logMessage(QString::asprintf("param.type = %d", target.type));
    logMessage(QStringLiteral("param.trackId = %1").arg(target.trackId));
    logMessage(QStringLiteral("param.pluginId = %1").arg(target.pluginId));
    logMessage(QString::asprintf("param.generalId = %d", target.generalId));
    logMessage(QString::asprintf("param.pluginParamId = %d", target.pluginParamId));
    logMessage(QStringLiteral("   Failed to set parameter value"));
    return false;
}

bool EngineContext::setParameterFromAutomationRt(const AutomationTarget& target, AutomationTargetState* state,
                                                 double value)
{
    if (applyAutomationValue(target, state, value, true))
        return true;
    engineFaults.automationFailures.fetch_add(1, std::memory_order_relaxed);
    engineFaults.lastFailedAutomationTarget.store(state, std::memory_order_relaxed);
    return false;
}

bool EngineContext::applyAutomationValue(const AutomationTarget& target, AutomationTargetState* state, double value,
                                         bool inBlock)
{
    value = std::clamp(value, 0.0, 1.0);
    if (state && value == state->lastValue)
        return true;
    const double maximumGain = state ? state->maximumGain.load() : AutomationTargetState::defaultMaximumGain;
    const double gain = value * value * maximumGain;
    FxChain* chain = target.type == AutomationTarget::chain ? findChainByName(target.trackId) : nullptr;
    if (target.type == AutomationTarget::global && target.generalId == AutomationTarget::volume)
        songInfo.mainVolume = gain;
    else if (chain && target.generalId == AutomationTarget::volume)
        chain->Volume = float(gain);
    else if (chain && target.generalId == AutomationTarget::pan)
        chain->setPan(float((value - 0.5) * 2.0));
    else if (PluginFx* plugin = findAutomationPlugin(target); !plugin)
        return false;
    else if (inBlock ? !plugin->automateParameterRt(VST3::ParamID(target.pluginParamId), value)
                     : !plugin->setParameterNormalized(VST3::ParamID(target.pluginParamId), value))
        return false;
    // The strips show it from their GUI timer; the block never touches a widget.
    if (chain)
        chain->mixerValuesMoved.store(true, std::memory_order_release);
    if (state)
        state->lastValue = value;
    return true;
}

VST3::IEditController* EngineContext::automationController(const AutomationTarget& target) const
{
    const PluginFx* plugin = findAutomationPlugin(target);
    return plugin ? plugin->editController.get() : nullptr;
}

bool EngineContext::normalizedToPlain(const AutomationTarget& target, double normalized, double& plain) const
{
    VST3::IEditController* controller = automationController(target);
    if (controller)
        plain = controller->normalizedParamToPlain(VST3::ParamID(target.pluginParamId), normalized);
    return controller;
}

bool EngineContext::plainToNormalized(const AutomationTarget& target, double plain, double& normalized) const
{
    VST3::IEditController* controller = automationController(target);
    if (controller)
        normalized = controller->plainParamToNormalized(VST3::ParamID(target.pluginParamId), plain);
    return controller;
}

bool EngineContext::valueText(const AutomationTarget& target, double normalized, QString& text) const
{
    VST3::IEditController* controller = automationController(target);
    VST3::String128 buffer{};
    if (!controller
        || controller->getParamStringByValue(VST3::ParamID(target.pluginParamId), normalized, buffer)
               != VST3::kResultOk)
        return false;
    text = pluginText(buffer);
    return true;
}

void EngineContext::setPluginSidechainState(const QString& name, int32_t value)
{
}

QString EngineContext::defaultChainColor() const
{
    return QStringLiteral("191919");
}

void EngineContext::layoutChainRack()
{
}

void EngineContext::sendMidiShortMessage(const MidiDeviceMapping& device, int status, int channel, int data1, int data2)
{
}

void EngineContext::queueLearnedCommand(const MidiAssignment& command)
{
}

void EngineContext::serveBlockLearnedCommands()
{
    for (;;) {
        std::optional<MidiAssignment> command;
        {
            const QMutexLocker locker(&engineMutex);
            command = blockLearnedCommands.pop();
        }
        if (!command)
            return;
        // The command is judged by whoever played the event that fired it.
        const CallerPermissionScope permission(!command->firedByRestrictedSender);
        queueLearnedCommand(*command);
    }
}
