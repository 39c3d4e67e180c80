#include "engine/engineblock.h"

#include "app/timebase.h"
#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/chainpasses.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "engine/loopstages.h"
#include "engine/mastertape.h"
#include "engine/midipanic.h"
#include "engine/outputstage.h"
#include "engine/recorderfeed.h"
#include "engine/sampleconversion.h"
#include "model/enginelocks.h"
#include "model/longholds.h"
#include "model/loop.h"
#include "model/loopscripts.h"
#include "model/song.h"
#include "model/track.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <vector>

std::atomic<bool> audioBlockAwaitsEngineLock{false};

namespace {

constexpr int panicNotesPerBlock = 3;
constexpr int32_t clearSliceFrames = 8192;

double joined(const ASIOSamples& value)
{
    return double(value.hi) * 4294967296.0 + double(value.lo);
}

double joined(const ASIOTimeStamp& value)
{
    return double(value.hi) * 4294967296.0 + double(value.lo);
}

// Milliseconds since start: the simulated time of an offline render, else the clock's.
uint32_t blockTimeMs(bool offline)
{
    return offline ? uint32_t(offlineElapsedNs.load() / 1000000) : uint32_t(clockMsSinceStart());
}

// Keeps the block's time info, its split values joined where the driver marked them valid.
void takeTimeInfo(const ASIOTime& time, bool offline)
{
    AsioDriverState& state = asioDriverState;
    state.timeInfo = time;
    const uint32_t flags = time.timeInfo.flags;
    state.systemTimeNs = (flags & kSystemTimeValid) ? joined(time.timeInfo.systemTime) : 0.0;
    state.samplePosition = (flags & kSamplePositionValid) ? joined(time.timeInfo.samplePosition) : 0.0;
    state.timeCodeSamples = (time.timeCode.flags & kTcValid) ? joined(time.timeCode.timeCodeSamples) : 0.0;
    // Both in milliseconds, as the MIDI time stamps compared with it are.
    state.systemReferenceTime = offline ? int32_t(offlineElapsedNs.load() / 1000000) : clockNowMs();
}

// Zeroes this half of every driver output in its own sample format. False at the first
// output of a type the engine cannot write (its code is kept for the GUI to report):
// the block must then not play at all.
bool clearDriverOutputs(int32_t half, EngineFaults& faults)
{
    const AsioDriverState& state = asioDriverState;
    for (int32_t i = 0; i < state.outputBufferCount; ++i) {
        const int32_t index = state.inputBufferCount + i;
        const ASIOSampleType type = state.channelInfos[index].type;
        switch (sampleTypeHandling(type)) {
        case SampleTypeHandling::converted:
            if (void* buffer = state.bufferInfos[index].buffers[half])
                std::memset(buffer, 0, size_t(state.blockSize) * size_t(bytesPerSample(type)));
            break;
        case SampleTypeHandling::unsupported: {
            int32_t none = 0;
            faults.unsupportedSampleTypeCode.compare_exchange_strong(none, unsupportedSampleTypeCode(type));
            return false;
        }
        case SampleTypeHandling::ignored:
            break;
        }
    }
    return true;
}

// The run guard: no block while the driver restarts, while neither a song is open nor
// persistent chains may run without one, or without a time signature and block timing.
// Asked under engineMutex: the GUI changes the song's timing under it.
bool mayRun(const EngineContext& context)
{
    const Song& song = context.songInfo;
    if (context.driverRestarting || !context.engineStarted())
        return false;
    if (!context.songProcessingEnabled
        && !(context.persistentChainsActiveWhenLoadingSong && !context.persistentChains.empty()))
        return false;
    return song.numerator != 0 && float(song.beatsPerBlock) != 0.0f;
}

// About half a block period at most, in both modes: a render on the GUI thread may
// already hold the lock (it is recursive), and a driver left running during a render must
// not hold the renderer up. Counted in microseconds: half a block of 64 frames is less
// than a millisecond.
bool lockEngine()
{
    const double rate = asioDriverState.sampleRate;
    const double waitUs = rate > 0.0 ? double(asioDriverState.blockSize) * 500000.0 / rate : 0.0;
    return engineMutex.tryLockFor(std::chrono::microseconds(int64_t(waitUs)));
}

void zeroBlock(float* buffer, int32_t frames)
{
    if (buffer)
        std::memset(buffer, 0, size_t(frames) * sizeof(float));
}

void zeroFloatOutputs(int32_t frames)
{
    for (int32_t i = 0; i < std::min(asioDriverState.outputBufferCount, maxEngineOutputs); ++i)
        zeroBlock(driverOutputBuffers[i], frames);
    zeroBlock(driverOutputBuffers[maxEngineOutputs - 1], frames);
}

void zeroBuffer(const AudioBuffer& buffer, int32_t frames)
{
    for (int32_t c = 0; c < buffer.numChannels; ++c) {
        if (buffer.numSamples >= frames)
            zeroBlock(buffer.channels[c], frames);
    }
}

void clearChainBuffers(FxChain& chain, int32_t frames)
{
    zeroBuffer(chain.processBuffers, frames);
    zeroBuffer(chain.outputBuffers, frames);
    // Only another chain's send writes the receive buffers, and it says so.
    if (chain.receivedAudio)
        zeroBuffer(chain.receiveBuffers, frames);
    chain.receivedAudio = false;
}

// The automation loops of the active song chains give their values for this block (unless
// the curve editor has them), the chains start the block with clear buffers, and then the
// values are applied.
void prepareChainsRt(EngineContext& context, int32_t frames)
{
    AutomationValues& values = context.automationValues;
    values.clear();
    values.dropped = 0;
    const bool automate = !context.automationCurveEditorOpen.load(std::memory_order_relaxed);
    for (FxChain* chain : context.songChains) {
        if (!chain->isActive())
            continue;
        if (automate)
            chain->tickAutomationLoops(values, context.viewEditedCurveId);
        clearChainBuffers(*chain, frames);
    }
    if (automate) {
        for (const AutomationValue& entry : values)
            context.setParameterFromAutomationRt(*entry.target, entry.state, entry.value);
    }
    if (values.dropped)
        context.engineFaults.droppedAutomationValues.fetch_add(values.dropped, std::memory_order_relaxed);
    for (FxChain* chain : context.persistentChains) {
        if (chain->isActive())
            clearChainBuffers(*chain, frames);
    }
    for (FxChain* chain : context.metronomeChains) {
        if (chain->isActive() && chain->processBuffers.channels) {
            zeroBuffer(chain->processBuffers, frames);
            zeroBuffer(chain->outputBuffers, frames);
        }
    }
}

// Loops cleared in an earlier block (a jump back to a recording loop's start, a jam) are
// silenced a slice per block, each slice far longer than a block, so the silence stays
// ahead of what the loop records; a whole loop is never zeroed in one block.
void clearPendingLoopAudioRt(EngineContext& context, int32_t frames)
{
    if (!context.audioClearsPending)
        return;
    const int32_t slice = std::max(clearSliceFrames, 4 * frames);
    bool pending = false;
    for (FxChain* chain : context.songChains) {
        if (!chain->track)
            continue;
        for (Loop* loop : chain->track->loops)
            pending = loop->clearPendingAudioRt(slice) || pending;
    }
    context.audioClearsPending = pending;
}

// Every port buffer written in the last block starts this one silent.
void clearPortBuffers(const std::vector<AudioPortMapping*>& ports, int32_t frames)
{
    for (AudioPortMapping* port : ports) {
        if (port && port->buffer && !port->cleared) {
            zeroBlock(port->buffer, frames);
            port->cleared = true;
        }
    }
}

void runMidiPanicStepRt(EngineContext& context)
{
    int32_t& counter = context.songInfo.midiPanicCounter;
    if (counter < 0)
        return;
    sendMidiPanicStep(context.songChains, counter, panicNotesPerBlock);
    sendMidiPanicStep(context.persistentChains, counter, panicNotesPerBlock);
    counter -= panicNotesPerBlock;
}

// Driver inputs the chains of the lists listen to, one bit per channel below limit.
uint32_t inputChannelsOf(std::initializer_list<const std::vector<FxChain*>*> lists, int32_t limit)
{
    uint32_t used = 0;
    for (const std::vector<FxChain*>* chains : lists) {
        for (const FxChain* chain : *chains) {
            for (const AudioPortMapping* port : chain->inputPort) {
                if (port && port->channel >= 0 && port->channel < limit)
                    used |= 1u << port->channel;
            }
        }
    }
    return used;
}

// Driver inputs some song or persistent chain listens to (metronome chains take no live
// input); only channels the driver has a buffer for (never more than 32) can be used.
uint32_t usedInputChannels(const EngineContext& context)
{
    const int32_t limit = std::min(asioDriverState.inputBufferCount, maxEngineInputs);
    return inputChannelsOf({&context.songChains, &context.persistentChains}, limit);
}

// Offline the driver is stopped: every input a chain may read is silent.
void silenceInputsRt(const EngineContext& context, int32_t frames)
{
    const uint32_t read =
        inputChannelsOf({&context.songChains, &context.persistentChains, &context.metronomeChains}, maxEngineInputs);
    for (int32_t channel = 0; channel < maxEngineInputs; ++channel) {
        if (read & (1u << channel))
            zeroBlock(driverInputBuffers[channel], frames);
    }
}

// Channels no chain listens to are not converted and keep what they held.
void convertInputsRt(uint32_t used, int32_t half, int32_t frames)
{
    const AsioDriverState& state = asioDriverState;
    for (int32_t channel = 0; channel < std::min(state.inputBufferCount, maxEngineInputs); ++channel) {
        const void* source = state.bufferInfos[channel].buffers[half];
        const ASIOSampleType type = state.channelInfos[channel].type;
        if ((used & (1u << channel)) && source && driverInputBuffers[channel]
            && sampleTypeHandling(type) == SampleTypeHandling::converted)
            convertInputRt(type, source, driverInputBuffers[channel], frames);
    }
}

// The song moves on by the block while it runs; during the count-in only the count-in
// moves, and after a jump the play head already stands where the jump put it.
void advanceTransportRt(Song& song, int32_t frames, bool jumped)
{
    if (!song.running)
        return;
    if (song.metronomeCountIn) {
        song.countInSamples += frames;
        song.countInTick = song.beatsPerSample * song.countInSamples;
        return;
    }
    if (!jumped) {
        song.samplePosition += frames;
        song.tick += song.beatsPerBlock;
    }
    song.afterStartSamples += frames;
    song.afterStartTick = song.beatsPerSample * song.afterStartSamples;
}

// Everything between the lock and the unlock, in the block's order.
void runLockedBlockRt(EngineContext& context, EngineBlock& block, ASIOTime* timeInfo)
{
    Song& song = context.songInfo;
    const auto started = std::chrono::steady_clock::now();
    block.nowMs = blockTimeMs(block.offline);
    song.blockStartSample = song.samplePosition;
    zeroFloatOutputs(block.frames);
    song.updateMetronomeTickWindow();
    song.updatePositionInBar();
    clearPendingJumpRt(context);
    if (song.running)
        fireMarkersRt(context, block);
    prepareChainsRt(context, block.frames);
    clearPortBuffers(context.asioDeviceManager.ioMappedNamePtrList, block.frames);
    runMidiPanicStepRt(context);
    clearPendingLoopAudioRt(context, block.frames);
    block.beatAtStart = song.currentBeat();
    if (block.offline)
        silenceInputsRt(context, block.frames);
    else
        convertInputsRt(usedInputChannels(context), block.half, block.frames);
    runChainPassesRt(context, block);
    playLiveRecorderRt(context);
    runOutputStageRt(context, block);
    if (asioDriverState.postOutput && !block.offline)
        ASIOOutputReady();
    advanceMasterTapeRt(context, block.frames);
    if (!block.offline)
        context.tickMidiClockRt(block.frames);
    const bool jumped = executePendingJumpRt(context, block);
    advanceTransportRt(song, block.frames, jumped);
    if (jumped && song.running && !song.metronomeCountIn)
        context.repositionMidiClockRt(song.tick);
    if (song.stopRequested || song.pauseRequested)
        context.executeTransportStop(song.stopKind);
    song.blockTimeNs.store(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count(),
        std::memory_order_relaxed);
    song.blockEndTimer.restart();
    song.freeTempoEndRequested = false;
    song.stopKind = false;
    recordLiveRecorderRt(context);
}

} // namespace

ASIOTime* bufferSwitchTimeInfo(ASIOTime* timeInfo, int32_t index, ASIOBool)
{
    const AudioBlockScope audioBlock;
    EngineContext* context = EngineContext::current();
    if (!context || !context->engineStarted() || asioDriverState.blockSize < 1
        || context->chainsBlockSize != asioDriverState.blockSize)
        return nullptr;
    Song& song = context->songInfo;
    QElapsedTimer started;
    started.start();
    EngineBlock block;
    block.frames = asioDriverState.blockSize;
    block.half = index & 1;
    block.offline = context->asioDeviceManager.offlineMode;
    block.time = timeInfo;
    // Offline the driver is stopped: its buffers are neither read nor played.
    if (!block.offline && !clearDriverOutputs(block.half, context->engineFaults))
        return nullptr;
    if (context->driverRestarting)
        return nullptr;
    audioBlockAwaitsEngineLock.store(true, std::memory_order_relaxed);
    const bool locked = lockEngine();
    audioBlockAwaitsEngineLock.store(false, std::memory_order_relaxed);
    if (!locked) {
        ++context->asioDeviceManager.engineLockMisses;
        return nullptr;
    }
    // Asked again under the lock: the chains may have taken another size while the block
    // waited for it.
    if (!mayRun(*context) || context->chainsBlockSize != block.frames) {
        engineMutex.unlock();
        return nullptr;
    }
    // The block's time reaches the shared driver state only under the lock, where the
    // GUI reads it.
    song.blockStartTimer = started;
    if (timeInfo)
        takeTimeInfo(*timeInfo, block.offline);
    block.continuousFrames = int64_t(asioDriverState.samplePosition);
    runLockedBlockRt(*context, block, timeInfo);
    engineMutex.unlock();
    // Offline the block runs outside real time: the scripts and learned commands it started
    // run right after it, so a render is repeatable.
    if (block.offline) {
        scriptHandOff.runWaiting();
        context->serveBlockLearnedCommands();
    }
    context->asioDeviceManager.engineBlocksRun.fetch_add(1, std::memory_order_relaxed);
    const int64_t blockTime = song.blockTimeNs.load(std::memory_order_relaxed);
    if (blockTime > song.maxBlockTimeNs.load(std::memory_order_relaxed))
        song.maxBlockTimeNs.store(blockTime, std::memory_order_relaxed);
    return nullptr;
}
