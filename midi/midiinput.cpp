#include "midi/midiinput.h"

#include "app/mididevicemapping.h"
#include "app/midistatus.h"
#include "app/timebase.h"
#include "app/callerpermission.h"
#include "engine/enginecontext.h"
#include "engine/fxchainmidi.h"
#include "engine/midiconsolefeed.h"
#include "midi/mididevices.h"
#include "midi/mididispatch.h"
#include "midi/midiinputbatch.h"
#include "midi/midiinputlog.h"
#include "midi/midimapper.h"
#include "midi/midioutput.h"

namespace {

// A buffer given back empty (a reset, a close) stays with the program; one that carries
// bytes always goes back to the driver, or the input would take no further SysEx. A
// virtual device's buffer is the driver's own, only lent for the call.
void giveBackSysExBuffer(HMIDIIN device, MIDIHDR* header)
{
    if (!header || header->dwBytesRecorded == 0 || isVirtualMidiDevice(device))
        return;
    midiInUnprepareHeader(device, header, sizeof(MIDIHDR));
    rearmSysExBuffer(device, *header, header->lpData);
}

// The console shows a short message as the rules left it, on the device they chose: what
// the program acts on. A program change's second byte repeats its program number.
void echoToConsole(uint64_t device, int status, int channel, int data1, float value, int32_t timeMs)
{
    MidiConsoleFeed& console = midiConsoleFeed();
    if (!console.shown())
        return;
    const uint8_t bytes[] = {uint8_t(status < 0xF0 ? status | (channel & MidiStatus::channelMask) : status),
                             uint8_t(data1), uint8_t(int(value))};
    console.postMessage(device, 0, bytes, 3, uint32_t(timeMs), MidiConsoleFeed::songTick());
}

} // namespace

// Only short messages enter the input ring: what it keeps is decoded as notes by the
// recordings that take it in (channel pressure excepted, which is never pre-recorded).
void midiInCallback(HMIDIIN device, uint32_t message, uintptr_t instance, uintptr_t param1, uintptr_t param2)
{
    const auto packed = uint32_t(param1);
    const int statusByte = int(packed & 0xFF);
    int status = statusByte & MidiStatus::kindMask;
    int channel = statusByte & MidiStatus::channelMask;
    int data1 = int((packed >> 8) & 0xFF);
    float value = float((packed >> 16) & 0xFF);
    if (status == MidiStatus::sysEx) {
        channel = -1;
        status = statusByte;
    }
    const int32_t timeMs = clockMsSinceStart();
    const CallerPermissionScope permission(!(midiSenderWord() & restrictedMidiSender));
    if (message == MIM_DATA && status != MidiStatus::channelPressure)
        writeMidiInputLog({device, message, packed, uint32_t(param2), timeMs,
                           EngineContext::current() ? liveSongBeat(EngineContext::current()->songInfo) : 0.0,
                           !callerMayRunPrivileged()});
    if (status == MidiStatus::programChange)
        value = float(data1);
    MidiInputBatch& batch = MidiInputBatch::ofThisThread();
    if (message == MIM_DATA) {
        uint64_t target = device;
        midiMapperRules().apply(target, status, channel, data1);
        echoToConsole(target, status, channel, data1, value, timeMs);
        const MidiShortEvent event{target, MIM_DATA, status, channel, data1, value, int64_t(param2), timeMs, true};
        if (batch.isOpen())
            batch.add(event, callerMayRunPrivileged());
        else
            dispatchMidiShortMessages(&event, 1);
    } else if (message == MIM_LONGDATA) {
        batch.dispatchGathered();
        dispatchMidiSysEx(device, message, instance, param1, param2, timeMs);
        giveBackSysExBuffer(device, reinterpret_cast<MIDIHDR*>(param1));
    }
}

void beginMidiInputBatch()
{
    MidiInputBatch::ofThisThread().open();
}

void endMidiInputBatch()
{
    MidiInputBatch::ofThisThread().close();
}

void listenToVirtualMidiDevices()
{
    setVirtualMidiInCallback(&midiInCallback, 0);
}
