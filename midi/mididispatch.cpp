/*
 * Turns decoded MIDI events and SysEx buffers into learned commands, chain input and transport
 * actions. For short messages, dispatchMidiShortMessages holds engineMutex over the batch and
 * takes each event in turn to the context's learn capture, to fireLearnedAssignments and to
 * routeIntoChains. Commands that fire are copied into a PendingCommands and queued with the lock
 * released, at the end of the batch or as soon as 32 have gathered. dispatchMidiSysEx holds the
 * lock just to look up the input, then parses the buffer and queues at most one transport action.
 */
#include "midi/mididispatch.h"

#include "app/midiassignment.h"
#include "app/numberfunctions.h"
#include "app/qmlinterfacekeys.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "engine/fxchainmidi.h"
#include "engine/midiconsolefeed.h"
#include "midi/mididevicelookups.h"
#include "midi/midimapper.h"
#include "midi/midimessagenames.h"
#include "model/enginelocks.h"
#include "model/song.h"
#include "model/track.h"

#include <array>

namespace {

using ChainList = EngineContext::ChainList;

// Learned commands are handed over after the walk, outside engineMutex: a command may
// take the lock itself, or change the list being walked.
struct PendingCommands {
    // A fixed array needs no list storage allocated under engineMutex. Between two matches count
    // stays below capacity, because a full list is handed over at once, so the next write at
    // commands[count] is in range.
    static constexpr size_t capacity = 32;
    std::array<MidiAssignment, capacity> commands;
    size_t count = 0;
};

void queueCommands(EngineContext& context, PendingCommands& pending)
{
    for (size_t i = 0; i < pending.count; ++i)
        context.queueLearnedCommand(pending.commands[i]);
    pending.count = 0;
}

// A full list goes out at once, the lock released meanwhile.
void handOver(EngineContext& context, PendingCommands& pending)
{
    // The caller's QMutexLocker still counts the mutex as held and unlocks it at the end of its
    // scope, so it has to be locked again before this returns.
    engineMutex.unlock();
    queueCommands(context, pending);
    engineMutex.lock();
}

void fireLearnedAssignments(EngineContext& context, const MidiShortEvent& event, PendingCommands& pending)
{
    for (size_t i = 0; i < context.midiAssignments.size(); ++i) {
        MidiAssignment& assignment = context.midiAssignments[i];
        if (!assignment.matches(event.device, event.status, event.channel, event.data1, event.value, false))
            continue;
        // Some act only while their QML interface is shown in a window of its own.
        if (assignment.interfacePathId != 0 && (assignment.scope & MidiAssignment::interfaceShownScope)
            && !isQmlInterfaceMidiKey(assignment.interfacePathId))
            continue;
        midiConsoleFeed().postTriggeredShortcut(
            assignment,
            {event.device, event.msg, event.status, event.channel, event.data1, event.value, event.timestamp, 0},
            assignment.scope);
        MidiAssignment& command = pending.commands[pending.count++];
        // deliveredValue is called on the list's own entry, and toggleState is copied after it, so
        // the command carries the state as that call leaves it.
        command.value = assignment.deliveredValue(event.value, event.value, event.timestamp);
        assignment.data1 = event.data1;
        command.device = event.device;
        command.msg = event.msg;
        command.status = event.status;
        command.channel = event.channel;
        command.data1 = event.data1;
        command.eventId = assignment.eventId;
        command.scriptId = assignment.scriptId;
        command.toggleState = assignment.toggleState;
        // The list may change while a full batch runs; the walk goes on by position.
        if (pending.count == PendingCommands::capacity)
            handOver(context, pending);
    }
}

// Expects the status without its channel. Both note kinds share one switch, so a note-on that was
// turned into a note-off passes or fails just the same; system messages fall to the default and
// pass.
bool mappingPassesKind(const MidiDeviceMapping& mapping, int status)
{
    const MidiEventFilter& kinds = mapping.includeMidiEvents;
    switch (status) {
    case 0x80:
    case 0x90:
        return kinds.eventNoteOnNoteOff;
    case 0xA0:
        return kinds.eventNoteAfterTouch;
    case 0xB0:
        return kinds.eventController;
    case 0xC0:
        return kinds.eventProgramChange;
    case 0xD0:
        return kinds.eventChannelAfterTouch;
    case 0xE0:
        return kinds.eventPitchBend;
    default:
        return true;
    }
}

// The chain receives the event once per input mapping that takes it.
void routeIntoChain(FxChain& chain, const MidiShortEvent& event)
{
    for (size_t i = 0; i < chain.midiDevicesIn.size(); ++i) {
        const MidiDeviceMapping& mapping = chain.midiDevicesIn[i];
        if (mapping.inputHandle != event.device)
            continue;
        // The mask has one bit per channel: channel 9 needs bit 0x200. The test for channel >= 0
        // comes first because system messages carry -1, which must not be used as a shift count;
        // from a device that is not virtual they stop here.
        const bool channelTaken =
            isVirtualMidiDevice(event.device) || (event.channel >= 0 && (mapping.channel & (1u << event.channel)));
        if (!channelTaken || !mappingPassesKind(mapping, event.status))
            continue;
        // 0xFFFF, all sixteen bits, keeps the incoming channel; another mask names the new channel
        // by its lowest set bit, so 0x0004 gives channel 2. The filter above has already judged
        // the incoming channel, not this one.
        const int channel = mapping.changeToChannel == 0xFFFF ? event.channel : lowestSetBit(mapping.changeToChannel);
        Track* track = chain.track;
        // Controller numbers from 120 up are channel mode messages such as all notes off, not a
        // controller position to remember.
        if (track && track->doManageCCAndPitchWheelState && event.data1 < 120
            && (event.status == MidiStatus::controller || event.status == MidiStatus::pitchBend))
            track->addHeldNote(event.device, event.status, event.data1, channel, int(event.value));
        // The chain's learn capture sees the channel after the change, the same one the chain
        // receives, whereas the context's own capture was offered the incoming channel.
        chain.midiLearnCapture.offerToCapture(event.device, event.msg, event.status, channel, event.data1, event.value,
                                              passesTextFilter);
        FxChain::receiveMidiEvent(&chain, event.device, event.msg, event.status, channel, event.data1, event.value,
                                  event.timestamp, event.timeMs, event.fromInput, 0);
    }
}

// In the engine's pass order: input buses, chains feeding chains, tracks, output buses,
// master buses; within a pass the persistent input buses first, then the song's chains,
// then the persistent chains.
void routeIntoChains(EngineContext& context, const MidiShortEvent& event)
{
    struct ListRole {
        std::vector<FxChain*>* chains;
        ChainList list;
        int slot;
    };
    // The persistent list stands here twice, but its two slots never meet in one pass: -1 is taken
    // in pass 0 alone and 1 in the later passes. Each list is therefore walked at most once per
    // pass, and isChainMidiTarget decides which of its chains belong to that pass.
    const ListRole roles[] = {{&context.persistentChains, ChainList::persistent, -1},
                              {&context.songChains, ChainList::song, 0},
                              {&context.persistentChains, ChainList::persistent, 1}};
    for (const int pass : {0, 1, 2, 3, 5}) {
        for (const ListRole& role : roles) {
            if ((role.slot == -1 && pass != 0) || (role.slot == 1 && pass == 0))
                continue;
            for (size_t i = 0; i < role.chains->size(); ++i) {
                FxChain* chain = (*role.chains)[i];
                if (chain && chain->isActive()
                    && context.isChainMidiTarget(role.list, int32_t(chain->chainType), role.slot, pass))
                    routeIntoChain(*chain, event);
            }
        }
    }
}

} // namespace

MidiMapperList& midiMapperRules()
{
    // Built on the first call, so it is ready whichever thread or start-up code asks first.
    static MidiMapperList rules;
    return rules;
}

void dispatchMidiShortMessages(const MidiShortEvent* events, size_t count)
{
    EngineContext* context = EngineContext::current();
    if (!context || context->songInfo.numerator == 0 || context->songIsLoading.load())
        return;
    PendingCommands pending;
    {
        const QMutexLocker locker(&engineMutex);
        for (size_t i = 0; i < count; ++i) {
            // A copy, since the status may be rewritten and the caller's events are const.
            MidiShortEvent event = events[i];
            // MIDI lets a note-on with velocity 0 stand for a note-off. Rewriting it before
            // anything else looks at it gives captures, assignments and chains the same view: 90
            // 3C 00 goes on as status 0x80, note 60.
            if (event.status == MidiStatus::noteOn && event.value == 0.0f)
                event.status = MidiStatus::noteOff;
            if (event.msg == MIM_LONGDATA || event.status == 0)
                continue;
            context->midiLearnCapture.offerToCapture(event.device, event.msg, event.status, event.channel, event.data1,
                                                     event.value, passesTextFilter);
            fireLearnedAssignments(*context, event, pending);
            routeIntoChains(*context, event);
        }
    }
    // The locker's scope has ended, as queueCommands needs. Commands still pending here are queued
    // after the whole batch has been routed, so later events of the batch may reach the chains
    // before an earlier event's command is queued.
    queueCommands(*context, pending);
}

void dispatchMidiShortMessage(uint64_t device, int msg, int status, int channel, int data1, float value,
                              int64_t timestamp, int32_t timeMs, bool fromInput)
{
    const MidiShortEvent event{device, msg, status, channel, data1, value, timestamp, timeMs, fromInput};
    dispatchMidiShortMessages(&event, 1);
}

int mmcTransportAction(int command)
{
    // The numbers returned are event ids for the controller queue. A command byte without a case,
    // such as 0x01, gives -1, and dispatchMidiSysEx then queues nothing.
    switch (command) {
    case 0x02:
    case 0x09:
        return 3; // play/pause
    case 0x05:
        return 0; // rewind all
    case 0x06:
    case 0x07:
        return 4; // record
    case 0x08:
        return 2; // pause
    default:
        return -1;
    }
}

// True means the buffer was looked at, not that a command was found: other SysEx also returns
// true. For this message param1 is the address of the MIDIHDR.
bool dispatchMidiSysEx(uint64_t device, uint32_t, uintptr_t, uintptr_t param1, uintptr_t, int32_t timeMs)
{
    EngineContext* context = EngineContext::current();
    const auto* header = reinterpret_cast<const MIDIHDR*>(param1);
    if (!context || context->songIsLoading.load() || !header || !header->lpData || header->dwBytesRecorded == 0)
        return false;
    {
        // The GUI thread opens devices into the list under engineMutex.
        const QMutexLocker locker(&engineMutex);
        if (!findMidiInputDevice(device))
            return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(header->lpData);
    // Reading never goes past the buffer's own length, even if the header reports more bytes
    // recorded.
    const uint32_t recorded = std::min(header->dwBytesRecorded, header->dwBufferLength);
    if (midiConsoleFeed().shown())
        midiConsoleFeed().postMessage(device, 0, bytes, int(recorded), uint32_t(timeMs), MidiConsoleFeed::songTick());
    // Counts the message from F0 up to, but without, the closing F7, at most 24 bytes. For F0 7F
    // 7F 06 02 F7 the count is 5; a buffer that does not begin with F0 leaves it 0.
    int count = 0;
    if (bytes[0] == 0xF0) {
        count = 1;
        for (uint32_t i = 1; i < recorded && bytes[i] != 0xF7 && count < 24; ++i)
            ++count;
    }
    // The count is tested first, as 5 proves that bytes 1 to 4 were recorded. In the example above
    // bytes[4] is 02, which becomes action 3.
    if (count != 5 || bytes[1] != 0x7F || bytes[2] != 0x7F || bytes[3] != 0x06)
        return true;
    const int action = mmcTransportAction(bytes[4]);
    if (action < 0)
        return true;
    // A MidiAssignment made up on the spot, as this is what the queue takes; it belongs to no
    // list. engineMutex is no longer held here.
    MidiAssignment transport;
    transport.eventId = action;
    transport.channel = 0;
    transport.value = 0.0f;
    transport.scope = MidiAssignment::generalScope;
    context->queueLearnedCommand(transport);
    return true;
}
