#include "engine/chainpasses.h"

#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/fxchain.h"
#include "engine/loopstages.h"
#include "engine/pluginfx.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"

#include <algorithm>
#include <cmath>

namespace {

using Kind = FxChain::Kind;
using ChainList = EngineContext::ChainList;

constexpr int passCount = 7;
constexpr int masterBusPass = 5;
constexpr int metronomePass = 6;
// How close (in beats) a loop's start or end counts as the plug-ins' transport changing.
constexpr double transportEdgeBeats = 0.2;

// The kind each pass processes; none for the empty pass 4.
constexpr int32_t passKinds[passCount] = {int32_t(Kind::inputBus),
                                          int32_t(Kind::outputToOtherChain),
                                          int32_t(Kind::standardChain),
                                          int32_t(Kind::outputBus),
                                          -1,
                                          int32_t(Kind::masterBus),
                                          int32_t(Kind::metronomeChain)};

void zeroPeaks(FxChain& chain)
{
    chain.level.store(0.0f, std::memory_order_relaxed);
    chain.levelRight.store(0.0f, std::memory_order_relaxed);
}

// What the mixed output ports gave before the master buses run.
void sumOutputPortsIntoDriverOutputs(const EngineContext& context, int32_t frames)
{
    for (const AudioPortMapping* port : context.asioDeviceManager.ioMappedNamePtrList) {
        if (!port || port->direction != AudioPortMapping::output || !port->buffer || port->cleared)
            continue;
        if (float* output = driverOutputOf(port->channel)) {
            for (int32_t i = 0; i < frames; ++i)
                output[i] += port->buffer[i];
        }
    }
}

bool fitsBlock(const AudioBuffer& buffer, int32_t frames)
{
    return isStereoBuffer(buffer) && buffer.numSamples >= frames;
}

// Whether the chain takes part in this block at all: buses that route other chains'
// audio always, others only with something to play or play to; never a chain whose
// buffers could not be made for this block size.
bool takesPart(const FxChain& chain, int32_t frames)
{
    if (!fitsBlock(chain.processBuffers, frames) || !fitsBlock(chain.outputBuffers, frames)
        || !fitsBlock(chain.receiveBuffers, frames))
        return false;
    const bool hasOutput = chain.outputPort[0] || chain.outputPort[1];
    return chain.chainType == Kind::outputToOtherChain || chain.chainType == Kind::inputBus
           || !chain.midiDevicesOut.empty() || trackHasLoops(chain) || (hasOutput && chain.numOutputs != 0);
}

bool hasLiveMaterialOfItsOwn(const FxChain& chain)
{
    return chain.receivedAudio || chain.inputPort[0] || chain.inputPort[1] || chain.chainType == Kind::outputBus
           || chain.chainType == Kind::metronomeChain || chain.chainType == Kind::inputBus
           || chain.chainType == Kind::masterBus;
}

bool isMonitoringForced(const FxChain& chain, const Song& song)
{
    const int32_t blockState = chain.track->blockState;
    return (song.paused && song.pausedWhileRecording && (blockState & insideRecordLoop))
           || chain.monitorModePlayRec == FxChain::monitorAlwaysOn
           || (chain.monitorModePlayRec == FxChain::inRecordLoopsOrSelected && chain.selected)
           || (chain.monitorModePlayRec == FxChain::onlyInRecordLoops && !trackHasLoops(chain));
}

// While stopped, the notes the chain passed on are ended one note number per block, the
// lowest first, on every channel as often as they were started.
void releaseNextHeldNoteRt(FxChain& chain)
{
    const auto row = std::find_if(chain.heldNotes.begin(), chain.heldNotes.end(), [](uint64_t word) { return word; });
    if (row == chain.heldNotes.end()) {
        chain.hasHeldNotes = false;
        return;
    }
    const int note = int(row - chain.heldNotes.begin());
    for (int channel = 0; channel < midiChannelCount; ++channel) {
        const int count = int((*row >> (4 * channel)) & 0xF);
        for (int i = 0; i < count; ++i) {
            for (PluginFx* plugin : chain.plugins) {
                bool delivered = false;
                if (plugin->isActive())
                    FxChain::deliverMidiEvent(&chain, plugin, nullptr, 0, MidiStatus::noteOff, channel, note, 0.0f, 0,
                                              delivered, false, 0);
            }
        }
    }
    *row = 0;
    if (note == midiNoteCount - 1)
        chain.hasHeldNotes = false;
}

// Whether a loop the track is in (or about to leave) ends so soon that the plug-ins are
// to hear the transport stopping rather than playing on.
bool loopEndsSoon(const Loop* loop, double beat, bool allowEnded)
{
    if (!loop || loop->followedByRecordLoop || loop->gotoMarkerAtEnd(false))
        return false;
    const double untilEnd = loop->endBeat - beat;
    return untilEnd < transportEdgeBeats && (allowEnded || untilEnd > 0.0);
}

// The plug-ins' transport: whether they hear live material, and whether a stop or a jump
// is near enough that they are better told the song does not play.
void workOutPluginTransport(const EngineContext& context, const FxChain& chain, ChainBlock& chainBlock)
{
    const Song& song = context.songInfo;
    const Track& track = *chain.track;
    const bool freeTempoRecording = context.freeTempoLoop != nullptr;
    const bool stopOrJumpNear =
        song.stopRequested || song.pauseRequested || jumpPendingInBlockRt(context, chainBlock.block);
    const double beat = chainBlock.beat;
    if (freeTempoRecording) {
        chainBlock.liveMaterial = false;
        chainBlock.discontinuityNear = true;
    } else if ((song.running || song.paused) && chainBlock.monitoringForced) {
        chainBlock.liveMaterial = true;
        chainBlock.discontinuityNear = stopOrJumpNear;
    } else {
        const Loop* playLoop = track.currentPlayLoop;
        const bool recordLoopStarting = playLoop && playLoop->isRecordLoop()
                                        && playLoop->startBeat - beat < transportEdgeBeats
                                        && playLoop->blockStateAfterJump != 0;
        chainBlock.liveMaterial =
            !trackHasLoops(chain) || (track.blockState & (insideRecordLoop | insidePlayLoop)) || recordLoopStarting;
        chainBlock.discontinuityNear = chainBlock.liveMaterial
                                       && (stopOrJumpNear || loopEndsSoon(track.currentRecordLoop, beat, true)
                                           || loopEndsSoon(track.lastUsedLoop, beat, false));
    }
    const bool transportRolls = song.running && !song.metronomeCountIn && !freeTempoRecording;
    const bool heard = chainBlock.liveMaterial && !chainBlock.discontinuityNear;
    chainBlock.clientPlaying = heard && transportRolls;
    chainBlock.clientRecording = heard && transportRolls && song.recording;
}

// The monitor gain of the next sample: a step of the ramp toward its target.
float stepMonitorGain(float gain, float target, float step)
{
    if (gain < target)
        gain = std::min(gain + step, target);
    else if (gain > target)
        gain = std::max(gain - step, target);
    return std::clamp(gain, 0.0f, 1.0f);
}

// The live input into the process buffers at the monitor gain, which ramps toward its
// target by the song's ramp step per sample; once a step leaves it where it is, it stays
// for the rest of the block (and a closed monitor adds nothing).
void mixMonitoredInputRt(FxChain& chain, const Song& song, int32_t frames)
{
    if (song.running && chain.monitorModePlayRec == FxChain::monitorAlwaysOff)
        chain.monitorTarget = 0.0f;
    const auto step = float(song.rampStep);
    float gain = chain.monitorGain;
    float* const* process = chain.processBuffers.channels;
    int32_t i = 0;
    for (; i < frames; ++i) {
        const float next = stepMonitorGain(gain, chain.monitorTarget, step);
        if (next == gain)
            break;
        gain = next;
        process[0][i] += gain * scratchStereoBuffer[0][i];
        process[1][i] += gain * scratchStereoBuffer[1][i];
    }
    for (int c = 0; c < 2 && gain != 0.0f; ++c) {
        float* out = process[c];
        const float* in = scratchStereoBuffer[c];
        for (int32_t k = i; k < frames; ++k)
            out[k] += gain * in[k];
    }
    chain.monitorGain = gain;
}

void runTransportStageRt(EngineContext& context, FxChain& chain, const ChainBlock& chainBlock)
{
    const Song& song = context.songInfo;
    if (song.running || song.paused) {
        if (chainBlock.monitoringForced) {
            chain.monitorMuted = false;
            chain.monitorTarget = 1.0f;
        }
        chain.hasHeldNotes = true;
        runTrackLoopsRt(context, chain, chainBlock);
        return;
    }
    if (song.recordArmed)
        applyArmedLoopStatesRt(context, chain, chainBlock);
    chain.monitorMuted = chain.isSilentWhenStopped();
    if (!chain.monitorMuted)
        chain.monitorTarget = 1.0f;
    if (chain.hasHeldNotes)
        releaseNextHeldNoteRt(chain);
}

void runPassRt(EngineContext& context, std::vector<FxChain*>& chains, ChainList list, int slot, int pass,
               const EngineBlock& block)
{
    for (FxChain* chain : chains) {
        chain->monitorTarget = 0.0f;
        if (int32_t(chain->chainType) == passKinds[pass])
            processChainRt(context, *chain, list, slot, pass, block, block.beatAtStart);
    }
}

} // namespace

bool trackHasLoops(const FxChain& chain)
{
    const std::vector<Loop*>& loops = chain.track->loops;
    return std::any_of(loops.begin(), loops.end(),
                       [](const Loop* loop) { return loop->isRecordLoop() || loop->isPlayLoop(); });
}

float* driverOutputOf(int32_t channel)
{
    return channel >= 0 && channel < maxEngineOutputs ? driverOutputBuffers[channel] : nullptr;
}

void runChainPassesRt(EngineContext& context, const EngineBlock& block)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    for (int pass = 0; pass < metronomePass; ++pass) {
        if (pass == masterBusPass)
            sumOutputPortsIntoDriverOutputs(context, block.frames);
        if (pass == 0)
            runPassRt(context, context.persistentChains, ChainList::persistent, -1, pass, block);
        runPassRt(context, context.songChains, ChainList::song, 0, pass, block);
        if (pass > 0)
            runPassRt(context, context.persistentChains, ChainList::persistent, 1, pass, block);
    }
    runMetronomePassRt(context, block);
}

void processChainRt(EngineContext& context, FxChain& chain, ChainList list, int slot, int pass,
                    const EngineBlock& block, double beat)
{
    zeroPeaks(chain);
    if (!context.isChainMidiTarget(list, int32_t(chain.chainType), slot, pass))
        return;
    if (!takesPart(chain, block.frames) || !chain.isActive())
        return;
    const Song& song = context.songInfo;
    const int32_t frames = block.frames;
    ChainBlock chainBlock{block};
    chainBlock.beat = beat;
    chainBlock.hasLiveInput = hasLiveMaterialOfItsOwn(chain);
    fillInputPortsRt(chain, frames);
    buildLiveInputRt(chain, frames);
    chainBlock.monitoringForced = isMonitoringForced(chain, song);
    runTransportStageRt(context, chain, chainBlock);
    workOutPluginTransport(context, chain, chainBlock);
    if (chain.chainType != Kind::outputBus && chain.chainType != Kind::masterBus)
        mixMonitoredInputRt(chain, song, frames);
    runPluginsRt(context, chain, chainBlock);
    if (song.freeTempoEndRequested && context.freeTempoLoop && context.freeTempoLoop->track == chain.track)
        chain.monitorTarget = 0.0f;
    if (song.running || song.paused || !chain.monitorMutedBefore || chain.monitorGain > 0.0f)
        routeChainOutputRt(context, chain, frames);
    silenceUnmonitoredBusRt(chain, frames);
}
