// A chain's plug-ins in the engine block: transport, MIDI between plug-ins, to other
// chains and to MIDI devices, sidechains, and the process calls themselves.
#include "app/callerpermission.h"
#include "app/timebase.h"
#include "engine/asiodriverstate.h"
#include "engine/audioclient.h"
#include "engine/chainpasses.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstring>

namespace {

using Kind = FxChain::Kind;
using VST3::Event;
using VST3::Hosting::EventList;

// Driver sample position and chain buffers, laid out for the audio client.
VST3::Hosting::Buffers chainBuffers(FxChain& chain, int32_t frames)
{
    return {chain.processBuffers.channels, chain.processBuffers.numChannels, chain.outputBuffers.channels, 2, frames};
}

// The gain of the loop the track plays from, which scales the notes it passes on.
float loopGain(const FxChain& chain)
{
    const Track& track = *chain.track;
    const Loop* loop = track.currentRecordLoop ? track.currentRecordLoop : track.lastUsedLoop;
    return loop ? loop->currentGain : 1.0f;
}

bool isNoteOff(const Event& event)
{
    return event.type == Event::kNoteOffEvent;
}

// Whether MIDI a plug-in passes on is heard whole: with monitoring forced, the song
// stopped, no loops, or inside a loop of the track.
bool passesAllMidi(const FxChain& chain, const Song& song, const ChainBlock& chainBlock)
{
    return chainBlock.monitoringForced || !song.running || !trackHasLoops(chain)
           || (chain.track->blockState & (insideRecordLoop | insidePlayLoop));
}

// MIDI from the plug-in before this one in the chain into this one's input events; at the
// edges of the track's loops only note-offs.
void passMidiAlongChainRt(const FxChain& chain, const Song& song, const ChainBlock& chainBlock, PluginFx& previous,
                          PluginFx& next)
{
    EventList& from = previous.audioClient->outputEventList;
    EventList& to = next.audioClient->eventList;
    const bool all = passesAllMidi(chain, song, chainBlock);
    const bool noteOffsOnly = !all && chain.track->blockState == 0;
    if (!all && !noteOffsOnly)
        return;
    for (int32_t i = 0; i < from.getEventCount(); ++i) {
        Event event{};
        if (from.getEvent(i, event) != VST3::kResultOk || (noteOffsOnly && !isNoteOff(event)))
            continue;
        event.busIndex = 0;
        to.addEvent(event);
    }
    from.clear();
}

// One MIDI message of a plug-in's output as status, channel, data 1 and a velocity of
// 0..1 (the pressure for polyphonic pressure); false for events that are none.
bool midiOfEvent(const Event& event, int& status, int& channel, int& data1, float& value)
{
    switch (event.type) {
    case Event::kNoteOnEvent:
        status = MidiStatus::noteOn;
        channel = event.noteOn.channel;
        data1 = event.noteOn.pitch;
        value = event.noteOn.velocity;
        return true;
    case Event::kNoteOffEvent:
        status = MidiStatus::noteOff;
        channel = event.noteOff.channel;
        data1 = event.noteOff.pitch;
        value = event.noteOff.velocity;
        return true;
    case Event::kPolyPressureEvent:
        status = MidiStatus::polyPressure;
        channel = event.polyPressure.channel;
        data1 = event.polyPressure.pitch;
        value = event.polyPressure.pressure;
        return true;
    default:
        return false;
    }
}

// Delivers to each active plug-in of the target only.
void deliverToPluginsRt(FxChain& target, int status, int channel, int data1, float velocity, int offset)
{
    for (PluginFx* plugin : target.plugins) {
        bool delivered = false;
        if (plugin->isActive())
            FxChain::deliverMidiEvent(&target, plugin, nullptr, 0, status, channel, data1, velocity, 0, delivered,
                                      false, offset);
    }
}

// A chain that sends to other chains passes the MIDI of its last plug-in to them too,
// scaled by its volume and each send's gain.
void sendMidiToOtherChainsRt(FxChain& chain, const Song& song, const ChainBlock& chainBlock, PluginFx& plugin)
{
    EventList& events = plugin.audioClient->outputEventList;
    const uint32_t activity = events.getEventCount() > 0 ? 1u : 0u;
    chain.noteDisplay.store((chain.noteDisplay.load(std::memory_order_relaxed) & ~1u) | activity,
                            std::memory_order_relaxed);
    const int32_t blockState = chain.track->blockState;
    const bool all = chainBlock.monitoringForced || !song.running || !trackHasLoops(chain)
                     || (blockState != 0 && !(blockState & playPreRoll));
    const bool noteOffsOnly = !all && blockState == 0;
    for (const ChainSend& send : chain.sends) {
        for (int32_t i = 0; i < events.getEventCount() && (all || noteOffsOnly); ++i) {
            Event event{};
            int status = 0, channel = 0, data1 = 0;
            float value = 0.0f;
            if (events.getEvent(i, event) != VST3::kResultOk || !midiOfEvent(event, status, channel, data1, value))
                continue;
            if (!all) {
                if (status == MidiStatus::noteOff)
                    deliverToPluginsRt(*send.target, status, channel, data1, value * 127.0f, event.sampleOffset);
                continue;
            }
            const float velocity =
                status == MidiStatus::noteOff
                    ? value * 127.0f
                    : float(std::min(127l, std::lround(value * 127.0f * chain.Volume * send.gain))) * loopGain(chain);
            send.target->deliverToPluginsOrOutputs(status, channel, data1, velocity, nullptr, event.sampleOffset);
            bool tried = false;
            FxChain::recordMidiEvent(send.target, 0, midiDataSourceCode, status, channel, data1, velocity, 0,
                                     clockMsSinceStart(), tried);
        }
    }
    events.clear();
}

// The sidechain sources' outputs into channels 2 and 3 of the process buffers; a source
// processed later in the block gives what it held from its last turn.
void feedSidechainRt(EngineContext& context, FxChain& chain, const PluginFx& plugin, int32_t frames)
{
    if (plugin.sidechainState == 0 || plugin.sidechainChains.empty())
        return;
    if (chain.processBuffers.numChannels != 4) {
        context.engineFaults.sidechainChannelCount.store(chain.processBuffers.numChannels, std::memory_order_relaxed);
        return;
    }
    float* const* process = chain.processBuffers.channels;
    bool first = true;
    for (const FxChain* source : plugin.sidechainChains) {
        if (!isStereoBuffer(source->outputBuffers) || source->outputBuffers.numSamples < frames)
            continue;
        for (int c = 0; c < 2; ++c) {
            const float* from = source->outputBuffers.channels[c];
            float* to = process[2 + c];
            for (int32_t i = 0; i < frames; ++i)
                to[i] = first ? from[i] : to[i] + from[i];
        }
        first = false;
    }
}

void processPluginRt(EngineContext& context, FxChain& chain, PluginFx& plugin, const EngineBlock& block)
{
    VST3::Hosting::Buffers buffers = chainBuffers(chain, block.frames);
    if (context.cpuAnalysisEnabled.load(std::memory_order_relaxed)) {
        const auto start = std::chrono::steady_clock::now();
        plugin.audioClient->process(buffers, block.continuousFrames);
        plugin.addProcessTime(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    } else {
        plugin.audioClient->process(buffers, block.continuousFrames);
    }
    float* const* output = chain.outputBuffers.channels;
    if (plugin.outputChannels == 1)
        std::memcpy(output[1], output[0], size_t(block.frames) * sizeof(float));
    for (int c = 0; c < 2; ++c)
        std::memcpy(chain.processBuffers.channels[c], output[c], size_t(block.frames) * sizeof(float));
}

void updateTransportRt(const Song& song, PluginFx& plugin, const ChainBlock& chainBlock)
{
    AudioClient& client = *plugin.audioClient;
    if (song.currentTempo != client.tempo || song.numerator != client.timeSigNumerator
        || song.denominator != client.timeSigDenominator)
        client.setTempo(song.currentTempo, song.numerator, song.denominator);
    if (!song.running || !plugin.hasEventInput)
        return;
    plugin.previousTransportBeat = plugin.transportBeat;
    plugin.previousTransportRecord = plugin.transportRecord;
    plugin.previousTransportBlock = plugin.transportBlock;
    client.updateTransport(chainBlock.beat, chainBlock.block.time, !song.metronomeCountIn,
                           chainBlock.liveMaterial && !chainBlock.discontinuityNear);
    plugin.transportBeat = chainBlock.beat;
    if (chainBlock.block.time)
        plugin.transportRecord = *chainBlock.block.time;
    plugin.transportBlock = song.samplePosition;
}

// The channels a message goes out on: a virtual device, or one that takes every channel,
// plays notes on their own channel and other messages on the first; any other device
// every channel of its mask.
template <typename Send>
void forEachDeviceChannel(const MidiDeviceMapping& device, int status, int channel, Send send)
{
    if (isVirtualMidiDevice(device.outputHandle) || device.channel == 0xFFFF) {
        const bool note = status == MidiStatus::noteOn || status == MidiStatus::noteOff;
        send(note ? channel : 0);
        return;
    }
    for (int c = 0; c < midiChannelCount; ++c) {
        if (device.channel & (1u << c))
            send(c);
    }
}

// The last plug-in's MIDI to the chain's MIDI output devices, at the main volume.
void sendMidiToDevicesRt(EngineContext& context, FxChain& chain, PluginFx& plugin)
{
    EventList& events = plugin.audioClient->outputEventList;
    const double volume = context.songInfo.mainVolume * chain.Volume;
    for (int32_t i = 0; i < events.getEventCount(); ++i) {
        Event event{};
        if (events.getEvent(i, event) != VST3::kResultOk)
            continue;
        int status = 0, channel = 0, data1 = 0, data2 = 0;
        float value = 0.0f;
        if (event.type == Event::kLegacyMIDICCOutEvent) {
            status = MidiStatus::controller;
            channel = event.midiCCOut.channel;
            data1 = event.midiCCOut.controlNumber;
            data2 = event.midiCCOut.value;
        } else if (midiOfEvent(event, status, channel, data1, value)) {
            // Rounded: a velocity that went through the plug-in's 0..1 scale comes back
            // whole at full volume (100 stays 100, not 99).
            data2 = int(std::min(127l, std::lround(volume * 127.0 * value)));
            if (status != MidiStatus::noteOff)
                data2 = int(std::lround(float(data2) * loopGain(chain)));
        } else {
            continue;
        }
        const int held = data1 + chain.midiTranspose;
        const bool heldHere = held >= 0 && held < midiNoteCount && chain.heldNotes[size_t(held)] != 0;
        if (chain.monitorMuted && !(status == MidiStatus::noteOff && heldHere))
            continue;
        if (status == MidiStatus::noteOn || status == MidiStatus::noteOff) {
            showNote(chain, data1, status == MidiStatus::noteOn);
            if (held >= 0 && held < midiNoteCount)
                chain.heldNotes[size_t(held)] = status == MidiStatus::noteOn ? 1 : 0;
        }
        for (const MidiDeviceMapping& device : chain.midiDevicesOut)
            forEachDeviceChannel(device, status, channel,
                                 [&](int c) { context.sendMidiShortMessage(device, status, c, data1, data2); });
    }
    events.clear();
}

// Without a plug-in the chain passes its input on: the left channel always, the right
// one for a stereo output (or a stereo input bus), else folded into the left.
void passThroughRt(FxChain& chain, int32_t frames)
{
    float* const* process = chain.processBuffers.channels;
    float* const* output = chain.outputBuffers.channels;
    std::memcpy(output[0], process[0], size_t(frames) * sizeof(float));
    if (chain.numOutputs >= 2 || (chain.chainType == Kind::inputBus && chain.numInputs >= 2)) {
        std::memcpy(output[1], process[1], size_t(frames) * sizeof(float));
    } else if (chain.numInputs >= 2) {
        for (int32_t i = 0; i < frames; ++i)
            output[0][i] += process[1][i];
    }
}

} // namespace

void runPluginsRt(EngineContext& context, FxChain& chain, const ChainBlock& chainBlock)
{
    const Song& song = context.songInfo;
    // What the plug-ins play, to devices and other chains, acts with the permission of
    // those who played into them.
    const CallerPermissionScope permission(!chain.pluginMidiRestricted);
    PluginFx* previous = nullptr;
    for (PluginFx* plugin : chain.plugins) {
        if (!plugin->isActive())
            continue;
        AudioClient& client = *plugin->audioClient;
        client.isPlaying = chainBlock.clientPlaying;
        client.isRecording = chainBlock.clientRecording;
        updateTransportRt(song, *plugin, chainBlock);
        if (previous && !song.metronomeCountIn)
            passMidiAlongChainRt(chain, song, chainBlock, *previous, *plugin);
        if (chain.chainType == Kind::outputToOtherChain && plugin == chain.lastActivePlugin && !chain.monitorMuted)
            sendMidiToOtherChainsRt(chain, song, chainBlock, *plugin);
        feedSidechainRt(context, chain, *plugin, chainBlock.block.frames);
        processPluginRt(context, chain, *plugin, chainBlock.block);
        previous = plugin;
    }
    if (!previous) {
        passThroughRt(chain, chainBlock.block.frames);
        return;
    }
    if (!chain.midiDevicesOut.empty())
        sendMidiToDevicesRt(context, chain, *previous);
}

void showNote(FxChain& chain, int note, bool on)
{
    const int shown = note + chain.midiTranspose;
    if (shown < 0 || shown >= midiNoteCount)
        return;
    const uint32_t bit = 1u << (shown / 4);
    const uint32_t word = chain.noteDisplay.load(std::memory_order_relaxed);
    chain.noteDisplay.store(on ? word | bit : word & ~bit, std::memory_order_relaxed);
}
