// MIDI into a chain: the learned assignments of the chain, its plug-ins and the program,
// recording into the chain's MIDI record loops, the input monitoring, and delivery to the
// plug-ins, the chain's MIDI outputs and the chains it feeds.
#include "engine/fxchain.h"

#include "app/callerpermission.h"
#include "app/myvolumeslider.h"
#include "app/numberfunctions.h"
#include "app/qmlinterfacekeys.h"
#include "engine/audioclient.h"
#include "engine/chainpasses.h"
#include "engine/enginecontext.h"
#include "engine/fxchainmidi.h"
#include "engine/midiconsolefeed.h"
#include "engine/pluginfx.h"
#include "model/enginelocks.h"
#include "model/enginemode.h"
#include "model/loop.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/track.h"

#include <algorithm>
#include <cmath>

namespace {

bool isNoteKind(int status)
{
    return status == MidiStatus::noteOff || status == MidiStatus::noteOn || status == MidiStatus::polyPressure;
}

// A ring of chains feeding each other would forward an event for ever, and chains that
// each feed several others multiply it: one event is forwarded to at most this many
// chains.
constexpr int maxForwardedChains = 64;
thread_local int forwardDepth = 0;
thread_local int forwardsLeft = 0;

// Where an event lies on the timeline in beats; false while a count-in has more to go
// than the pre-record window.
bool eventBeat(const Song& song, double& beat)
{
    if (song.metronomeCountIn.load(std::memory_order_relaxed)) {
        const double countIn =
            song.recording ? song.nbMetronomeTickBeforeStartRecording : song.nbMetronomeTickBeforeStartPlaying;
        const double remaining = countIn - song.countInTick + song.countInStartTick;
        if (remaining > song.numerator * song.midiPreRecordBar)
            return false;
        beat = song.currentBeat() - remaining;
        return true;
    }
    beat = liveSongBeat(song);
    return true;
}

bool songRecords(const Song& song)
{
    return song.recording || song.recordArmed || song.freeTempoRecordArmed || song.pausedWhileRecording;
}

// Whether a record loop leaves a note-on to the next loop or the pre-record of another.
bool refusesNoteOn(const Loop& loop, const Song& song, int32_t trackState)
{
    const int32_t flags = loop.blockState;
    if (flags & Loop::endWindow) {
        const bool followed =
            song.context && song.context->findLoopStartingAt(Loop::recordLoop, loop.loopEnd, false) != nullptr;
        if (song.midiPreRecordWindowBars == 0.0)
            return followed;
        return trackState == 0 || (trackState & Loop::endWindow);
    }
    return flags == 0 && (trackState & Loop::endWindow);
}

bool recordsLive(const Loop& loop, int32_t trackState)
{
    return loop.isRecordLoop() && ((loop.blockState | trackState) & (Loop::preRoll | Loop::inside))
           && !(loop.LockedState & Loop::midiLocked) && !(loop.cycleState & Loop::Done);
}

// The event as the loop keeps it: at the bar it arrived (or at the loop's start for what
// arrives in its pre-roll), a note-on without length yet.
void fillLiveEvent(MidiEvent& event, const LiveMidiEvent& live, const Loop& loop, int32_t trackState, double beat,
                   double bar)
{
    const Song& song = *loop.song;
    event.deviceHandle = live.device;
    event.messageKind = live.msg;
    event.status = live.status;
    event.channel = live.channel;
    event.note = live.data1;
    event.velocity = live.value;
    event.driverTime = int32_t(live.timestamp);
    event.timeMs = live.timeMs;
    event.restrictedSender = !callerMayRunPrivileged();
    const float position = float(bar + ((loop.blockState & Loop::inside) ? 0.0 : song.midiPreRecordWindowBars));
    event.bar = event.quantizedBar = position;
    event.captureBar = float(bar);
    event.beat = event.quantizedBeat = float(beat);
    event.noteLengthBar = event.isNoteOn() ? -1.0f : event.isNoteOff() ? 1.0f : 0.01f;
    if (((loop.blockState | trackState) & Loop::preRoll) && !event.isNoteOff()) {
        event.bar = event.quantizedBar = float(loop.loopStart);
        event.beat = event.quantizedBeat = float(loop.startBeat);
        event.noteLengthBar = event.isNoteOn() ? -1.0f : 0.01f;
    }
}

} // namespace

double liveSongBeat(const Song& song)
{
    double beat = song.currentBeat();
    if (!offlineEngineMode() && song.running && !song.paused && song.blockStartTimer.isValid())
        beat += double(song.blockStartTimer.nsecsElapsed()) / 1e9 * song.currentTempo / 60.0;
    return beat;
}

// ---- Assignments ----

void applyMidiAssignment(MidiAssignment& assignment, FxChain* chain, PluginFx* plugin, const LiveMidiEvent& event,
                         EngineContext* context)
{
    if (!assignment.matches(event.device, event.status, event.channel, event.data1, event.value, true))
        return;
    // Some act only while their QML interface is shown in a window of its own.
    if (assignment.interfacePathId != 0 && (assignment.scope & MidiAssignment::interfaceShownScope)
        && !isQmlInterfaceMidiKey(assignment.interfacePathId))
        return;
    // The console shows a chain's association as a chain's, whatever its scope.
    midiConsoleFeed().postTriggeredShortcut(assignment, event,
                                            chain ? int32_t(MidiAssignment::chainScope) : assignment.scope);
    float unscaled = event.value;
    if ((event.status & 0xE0) == 0xE0) // 14 bits of pitch bend onto 0..127
        unscaled = float(int(event.value) * 128 + event.data1) / 129.0f;
    const float value = assignment.deliveredValue(event.value, unscaled, event.timestamp);
    if (chain) {
        if (assignment.eventId == chainVolumeTarget) {
            const float ratio = value / 127.0f;
            chain->Volume = ratio * ratio * MyVolumeSlider::maxGain();
        } else if (assignment.eventId == chainPanTarget) {
            chain->setPan(value * 2.0f / 127.0f - 1.0f);
        } else {
            return;
        }
        chain->mixerValuesMoved.store(true, std::memory_order_relaxed); // the strip shows it
        return;
    }
    if (plugin) {
        applyPluginAssignment(assignment, *plugin, event, value);
        return;
    }
    if (!context)
        return;
    MidiAssignment command;
    command.device = event.device;
    command.msg = event.msg;
    command.status = event.status;
    command.channel = event.channel;
    command.data1 = event.data1;
    command.value = value;
    command.eventId = assignment.eventId;
    command.scriptId = assignment.scriptId;
    command.toggleState = assignment.toggleState;
    command.firedByRestrictedSender = !callerMayRunPrivileged();
    // Only loop playback applies the global assignments: the block hands the command on.
    if (!context->blockLearnedCommands.push(std::move(command)))
        context->engineFaults.droppedLearnedCommands.fetch_add(1, std::memory_order_relaxed);
}

// The processor takes the value at once; the controller, which may only be called on the
// GUI thread, takes it from the plug-in's GUI queue, as does the editor toggle.
void applyPluginAssignment(MidiAssignment& assignment, PluginFx& plugin, const LiveMidiEvent& event, float value)
{
    const bool editorToggle = assignment.eventId == 0 && (assignment.scope & MidiAssignment::pluginScope);
    if (!editorToggle) {
        if (!(assignment.scope & MidiAssignment::pluginParameterScope) || !plugin.audioClient)
            return;
        const double normalized = event.status == MidiStatus::programChange
                                      ? programNormalized(plugin, int(value))
                                      : std::clamp(double(value) / 127.0, 0.0, 1.0);
        plugin.audioClient->setParameter(VST3::ParamID(assignment.midiLearnId), normalized, 0);
        assignment.value = value;
        assignment.data1 = event.data1;
    }
    MidiAssignment shown = assignment;
    shown.status = event.status;
    shown.value = value;
    plugin.pendingLearnEvents.push(std::move(shown));
}

// A program number as the normalised value of a list parameter of stepCount + 1 entries
// (the conversion a plug-in's controller makes for such a parameter).
double programNormalized(const PluginFx& plugin, int program)
{
    if (plugin.programChangeStepCount <= 0)
        return 0.0;
    return double(std::clamp(program, 0, plugin.programChangeStepCount)) / plugin.programChangeStepCount;
}

// ---- Delivery ----

void FxChain::deliverMidiEvent(FxChain* chain, PluginFx* plugin, Loop* sendingLoop, uint64_t device, int status,
                               int channel, int data1, float value, int64_t timestamp, bool& delivered,
                               bool applyGlobal, int sampleOffset)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    if (!chain || !chain->Active || (plugin && !plugin->isActive()))
        return;
    const LiveMidiEvent event{device, midiDataSourceCode, status, channel, data1, value, timestamp, 0};
    if (applyGlobal && chain->context) {
        for (MidiAssignment& assignment : chain->context->midiAssignments)
            applyMidiAssignment(assignment, nullptr, nullptr, event, chain->context);
    }
    if (chain->midiAssignedActive) {
        for (MidiAssignment& assignment : chain->midiAssignments)
            applyMidiAssignment(assignment, chain, nullptr, event, chain->context);
    }
    if (plugin) {
        if (plugin->midiAssignedActive) {
            for (MidiAssignment& assignment : plugin->midiAssignments)
                applyMidiAssignment(assignment, nullptr, plugin, event, chain->context);
        }
        if (!delivered)
            deliverToPlugin(*chain, *plugin, event, delivered, sampleOffset);
        return;
    }
    if (!delivered)
        deliverToOutputs(*chain, event, delivered);
}

void deliverToPlugin(FxChain& chain, PluginFx& plugin, const LiveMidiEvent& event, bool& delivered, int sampleOffset)
{
    if (event.channel < 0 || event.channel >= midiChannelCount || event.data1 < 0 || event.data1 > 127
        || !plugin.audioClient)
        return;
    if (event.status == MidiStatus::programChange && plugin.programChangeParamId >= 0
        && plugin.programChangeStepCount > 0) {
        MidiAssignment program;
        program.scope = MidiAssignment::pluginParameterScope;
        program.eventId = -1;
        program.midiLearnId = uint32_t(plugin.programChangeParamId);
        program.status = MidiStatus::programChange;
        program.value = float(event.data1);
        plugin.audioClient->setParameter(VST3::ParamID(plugin.programChangeParamId),
                                         programNormalized(plugin, event.data1), sampleOffset);
        plugin.pendingLearnEvents.push(std::move(program));
        delivered = true;
        return;
    }
    takePluginMidiSender(chain, event);
    const bool note = isNoteKind(event.status);
    AudioClient::MidiClientEvent sent;
    sent.type = uint8_t(event.status & MidiStatus::kindMask);
    sent.channel = uint8_t(event.channel);
    sent.data0 = uint8_t(note ? std::clamp(event.data1 + chain.midiTranspose, 0, 127) : event.data1);
    sent.data1 = event.status == MidiStatus::programChange ? 0 : uint8_t(std::clamp(event.value, 0.0f, 127.0f));
    sent.timestamp = sampleOffset;
    if (plugin.audioClient->onEvent(sent, 0))
        delivered = true;
}

void takePluginMidiSender(FxChain& chain, const LiveMidiEvent& event)
{
    const bool on = event.status == MidiStatus::noteOn && event.value > 0.0f;
    const bool off = event.status == MidiStatus::noteOff || (event.status == MidiStatus::noteOn && !on);
    if (callerMayRunPrivileged()) {
        if (chain.restrictedNotesHeld == 0)
            chain.pluginMidiRestricted = false;
        return;
    }
    chain.pluginMidiRestricted = true;
    if (on)
        ++chain.restrictedNotesHeld;
    else if (off && chain.restrictedNotesHeld > 0)
        --chain.restrictedNotesHeld;
}

// Notes are counted per note and channel, so the chain can end what it sent when it
// stops; with the monitor off only the ends of notes already sent go out.
void deliverToOutputs(FxChain& chain, const LiveMidiEvent& event, bool& delivered)
{
    if (event.data1 < 0 || event.data1 > 127)
        return;
    const bool on = event.status == MidiStatus::noteOn && event.value > 0.0f;
    const bool off = event.status == MidiStatus::noteOff || (event.status == MidiStatus::noteOn && !on);
    int note = event.data1;
    int velocity = int(event.value);
    if (isNoteKind(event.status)) {
        // Beyond the notes a message can carry (a transpose either way) is held at the edge.
        note = std::clamp(event.data1 + chain.midiTranspose, 0, 127);
        const double mainVolume = chain.song ? chain.song->mainVolume : 1.0;
        velocity = std::min(127, int(event.value * chain.Volume * mainVolume));
        const uint32_t bit = 1u << (note / 4);
        if (on)
            chain.noteDisplay.fetch_or(bit, std::memory_order_relaxed);
        else if (off)
            chain.noteDisplay.fetch_and(~bit, std::memory_order_relaxed);
    }
    // Counted at the note and channel as they came, whatever the outputs, as the engine
    // ends the counted notes through here.
    const bool counted = event.channel >= 0 && event.channel < midiChannelCount;
    uint64_t& counters = chain.heldNotes[size_t(event.data1)];
    const bool sounding = counted && nibbleCounter(counters, event.channel) > 0;
    const bool sends = !chain.monitorMuted || (off && sounding);
    for (const MidiDeviceMapping& output : chain.midiDevicesOut) {
        const bool ownChannel = isVirtualMidiDevice(output.outputHandle) || output.channel == 0xFFFF;
        const uint32_t channels = ownChannel ? (counted ? 1u << event.channel : 0u) : output.channel;
        for (int channel = 0; channel < midiChannelCount; ++channel) {
            if (!(channels & (1u << channel)))
                continue;
            delivered = true;
            if (sends && chain.context)
                chain.context->sendMidiShortMessage(output, event.status, channel, note, velocity);
        }
    }
    // A chain without outputs that feeds no other chain has taken the event: nothing is
    // left to deliver it to.
    if (chain.midiDevicesOut.empty() && chain.chainType != FxChain::Kind::outputToOtherChain)
        delivered = true;
    if (counted && sends && on)
        incrementNibbleCounter(counters, event.channel);
    else if (counted && sends && off)
        decrementNibbleCounter(counters, event.channel);
    chain.hasHeldNotes =
        std::any_of(chain.heldNotes.begin(), chain.heldNotes.end(), [](uint64_t word) { return word != 0; });
}

// ---- Receiving ----

bool FxChain::recordMidiEvent(FxChain* chain, uint64_t device, int msg, int status, int channel, int data1, float value,
                              int64_t timestamp, int32_t timeMs, bool& tried)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    tried = false;
    if (!chain || !chain->song || !chain->track || !songRecords(*chain->song))
        return false;
    Song& song = *chain->song;
    double beat = 0.0;
    if (song.numerator < 1 || !eventBeat(song, beat))
        return false;
    if (status == MidiStatus::noteOn && value == 0.0f)
        status = MidiStatus::noteOff;
    const LiveMidiEvent live{device, msg, status, channel, data1, value, timestamp, timeMs};
    const double bar = beat / song.numerator + 1.0;
    const int32_t trackState = chain->track->blockState;
    bool recorded = false;
    for (Loop* loop : chain->track->loops) {
        if (!loop || !recordsLive(*loop, trackState))
            continue;
        if (status == MidiStatus::noteOn && refusesNoteOn(*loop, song, trackState))
            continue;
        MidiEvent* event = song.midiEventPool.take();
        if (!event)
            break;
        fillLiveEvent(*event, live, *loop, trackState, beat, bar);
        if (event->isNoteOn())
            chain->track->widenNoteRange(event->note);
        tried = true;
        recorded = loop->recordLiveMidiEvent(event) || recorded;
    }
    return recorded;
}

void FxChain::receiveMidiEvent(FxChain* chain, uint64_t device, int msg, int status, int channel, int data1,
                               float value, int64_t timestamp, int32_t timeMs, bool fromInput, int sampleOffset)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    if (!chain || !chain->song || !chain->isActive() || data1 < chain->minMidiNumber || data1 > chain->maxMidiNumber)
        return;
    double beat = 0.0;
    if (!eventBeat(*chain->song, beat))
        return; // too early in the count-in to belong to any loop
    bool tried = false;
    const bool recorded =
        fromInput && recordMidiEvent(chain, device, msg, status, channel, data1, value, timestamp, timeMs, tried);
    if (!monitoringPasses(*chain, tried, recorded))
        return;
    const LiveMidiEvent event{device, msg, status, channel, data1, value, timestamp, timeMs};
    Track* track = chain->track;
    Loop* pluginLoop = track ? (track->currentRecordLoop ? track->currentRecordLoop : track->currentPlayLoop) : nullptr;
    bool delivered = false;
    for (PluginFx* plugin : chain->plugins) {
        plugin->midiLearnCapture.offerToCapture(device, msg, status, channel, data1, value,
                                                chain->context ? chain->context->midiLearnTextFilter : nullptr);
        deliverMidiEvent(chain, plugin, pluginLoop, device, status, channel, data1, value, timestamp, delivered, false,
                         sampleOffset);
    }
    if (delivered)
        return;
    deliverMidiEvent(chain, nullptr, track ? track->currentRecordLoop : nullptr, device, status, channel, data1, value,
                     timestamp, delivered, false, sampleOffset);
    if (delivered || chain->chainType != Kind::outputToOtherChain || chain->monitorMuted)
        return;
    forwardMidiEvent(*chain, event, sampleOffset);
}

// What neither the plug-ins nor the outputs took goes on to the chains this one feeds, at
// its transpose and volume.
void forwardMidiEvent(FxChain& chain, const LiveMidiEvent& event, int sampleOffset)
{
    if (forwardDepth == 0)
        forwardsLeft = maxForwardedChains;
    int data1 = event.data1;
    float value = float(int(event.value));
    if (isNoteKind(event.status)) {
        data1 = std::clamp(event.data1 + chain.midiTranspose, 0, 127);
        value = float(std::min(127, int(event.value * chain.Volume)));
    }
    ++forwardDepth;
    for (const ChainSend& send : chain.sends) {
        FxChain* target = send.target;
        if (!target || !target->song || forwardsLeft == 0)
            continue;
        const int32_t state = target->track ? target->track->blockState : 0;
        if (!target->song->running || !trackHasLoops(*target) || (state & (Loop::preRoll | Loop::inside))
            || target->monitorModePlayRec == FxChain::monitorAlwaysOn) {
            --forwardsLeft;
            FxChain::receiveMidiEvent(target, event.device, event.msg, event.status, event.channel, data1, value,
                                      event.timestamp, event.timeMs, true, sampleOffset);
        }
    }
    --forwardDepth;
}

// Whether the live event also reaches the chain's instruments and outputs, given whether
// a record loop looked at it (tried) and kept it (recorded).
bool monitoringPasses(const FxChain& chain, bool tried, bool recorded)
{
    if (recorded)
        return true;
    const Song& song = *chain.song;
    if (!song.running && !song.paused)
        return !chain.monitorMuted;
    const Track* track = chain.track;
    const bool hasLoops = track && !track->loops.empty();
    const int32_t mode = chain.monitorModePlayRec;
    if ((!hasLoops && mode != FxChain::inRecordLoopsOrSelected) || (hasLoops && mode == FxChain::monitorAlwaysOn)
        || (mode == FxChain::inRecordLoopsOrSelected && chain.selected))
        return song.running || !chain.monitorMuted;
    const int32_t state = track ? track->blockState : 0;
    bool t = tried;
    bool toStep5 = false;
    if (song.running && (state == 0 || (state & (Loop::endWindow | Loop::startInBlock)))) {
        t = false;
        toStep5 = true;
    }
    bool toStep6 = false;
    if (!toStep5) { // step 4
        if (song.recording || song.pausedWhileRecording) {
            toStep5 = true;
        } else if (state & (Loop::preRoll | Loop::inside)) {
            t = false;
            toStep6 = true;
        } else {
            toStep5 = true;
        }
    }
    const Loop* current = track ? track->currentRecordLoop : nullptr;
    if (toStep5 && !toStep6) {
        if (song.recording && current && current->isRecordLoop() && current->blockState != 0)
            t = recorded;
        else if (!current)
            return recorded || t;
    } else if (!current) {
        return recorded || t;
    }
    if ((current->LockedState & Loop::midiLocked) || (current->cycleState & Loop::Done))
        t = false;
    return current->blockState != 0 ? (recorded || t) : recorded;
}
