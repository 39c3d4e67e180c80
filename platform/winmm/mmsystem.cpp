/*
 * Turns the Windows-style MIDI calls into calls on one JackMidiClient, the driver, which holds the
 * devices, handles and queues. What is done here is the checking of arguments and flags, the
 * unpacking of short messages and the marking of output headers; the driver's result is otherwise
 * handed back as it is. Short messages, timed or not, share one path into the driver's send, and
 * System Exclusive data joins it there. The sender word calls bypass the driver and reach a word
 * kept per thread.
 */
#include "platform/winmm/mmsystem.h"

#include "platform/winmm/jackmidiclient.h"
#include "platform/winmm/midibytes.h"
#include "platform/winmm/virtualmidiloopback.h"

#include <algorithm>
#include <cstring>

namespace {

using Direction = JackMidiClient::Direction;

JackMidiClient& driver()
{
    return JackMidiClient::instance();
}

template <typename Caps>
MMRESULT deviceCaps(Direction direction, uintptr_t deviceId, Caps* caps, uint32_t size)
{
    // A larger size passes, but no more than sizeof(Caps) bytes are ever written.
    if (!caps || size < sizeof(Caps))
        return MMSYSERR_INVALPARAM;
    std::string name;
    // Looked up before caps is touched, so a bad id leaves the caller's structure as it was.
    if (!driver().deviceName(direction, deviceId, name))
        return MMSYSERR_BADDEVICEID;
    *caps = Caps();
    // At most 320 of the 321 bytes are copied. The structure was zeroed just before, so the last
    // byte stays the terminator strncpy would leave out for a longer name.
    std::strncpy(caps->szPname, name.c_str(), sizeof caps->szPname - 1);
    return MMSYSERR_NOERROR;
}

bool validHeader(const MIDIHDR* header, uint32_t size)
{
    return header && size >= sizeof(MIDIHDR);
}

// The bytes of a packed short message that its status byte calls for.
uint32_t unpackShortMessage(uint32_t message, uint8_t* bytes)
{
    // The status is the lowest byte and the data follow upwards: 0x007F3C90 gives 0x90, 0x3C, 0x7F
    // when the status calls for three bytes. Higher bytes beyond the length are ignored.
    const int length = midiMessageLength(uint8_t(message));
    for (int i = 0; i < length; ++i)
        bytes[i] = uint8_t(message >> (8 * i));
    return uint32_t(length);
}

MMRESULT sendShortMessage(HMIDIOUT handle, uint32_t message, uint64_t timeNs)
{
    uint8_t bytes[3];
    const uint32_t length = unpackShortMessage(message, bytes);
    // With no bytes to send the driver is not asked to send, so the handle is checked here to keep
    // a closed one reporting MMSYSERR_INVALHANDLE.
    if (length == 0)
        return driver().isOpenOutput(handle) ? MMSYSERR_INVALPARAM : MMSYSERR_INVALHANDLE;
    return driver().send(handle, bytes, length, timeNs);
}

} // namespace

uint32_t midiInGetNumDevs()
{
    return driver().enumerate(Direction::input);
}

MMRESULT midiInGetDevCaps(uintptr_t deviceId, MIDIINCAPS* caps, uint32_t size)
{
    return deviceCaps(Direction::input, deviceId, caps, size);
}

MMRESULT midiInOpen(HMIDIIN* handle, uint32_t deviceId, uintptr_t callback, uintptr_t instance, uint32_t flags)
{
    // The driver gets the handle by reference, so null has to be refused before the call.
    if (!handle)
        return MMSYSERR_INVALPARAM;
    if (flags != CALLBACK_FUNCTION && flags != CALLBACK_NULL)
        return MMSYSERR_INVALFLAG;
    // With CALLBACK_NULL whatever was passed as callback is ignored.
    const auto procedure = flags == CALLBACK_FUNCTION ? reinterpret_cast<MidiInProc>(callback) : nullptr;
    return driver().openInput(*handle, deviceId, procedure, instance);
}

MMRESULT midiInStart(HMIDIIN handle)
{
    return driver().startInput(handle);
}

MMRESULT midiInStop(HMIDIIN handle)
{
    return driver().stopInput(handle);
}

MMRESULT midiInReset(HMIDIIN handle)
{
    return driver().resetInput(handle);
}

MMRESULT midiInClose(HMIDIIN handle)
{
    return driver().closeInput(handle);
}

MMRESULT midiInPrepareHeader(HMIDIIN handle, MIDIHDR* header, uint32_t size)
{
    return validHeader(header, size) ? driver().prepareInputBuffer(handle, header, true) : MMSYSERR_INVALPARAM;
}

MMRESULT midiInUnprepareHeader(HMIDIIN handle, MIDIHDR* header, uint32_t size)
{
    return validHeader(header, size) ? driver().prepareInputBuffer(handle, header, false) : MMSYSERR_INVALPARAM;
}

MMRESULT midiInAddBuffer(HMIDIIN handle, MIDIHDR* header, uint32_t size)
{
    return validHeader(header, size) ? driver().addInputBuffer(handle, header) : MMSYSERR_INVALPARAM;
}

uint32_t midiOutGetNumDevs()
{
    return driver().enumerate(Direction::output);
}

MMRESULT midiOutGetDevCaps(uintptr_t deviceId, MIDIOUTCAPS* caps, uint32_t size)
{
    return deviceCaps(Direction::output, deviceId, caps, size);
}

MMRESULT midiOutOpen(HMIDIOUT* handle, uint32_t deviceId, uintptr_t, uintptr_t, uint32_t flags)
{
    if (!handle)
        return MMSYSERR_INVALPARAM;
    // Outputs report nothing back, so CALLBACK_FUNCTION is refused and the two unnamed arguments
    // are not looked at.
    if (flags != CALLBACK_NULL)
        return MMSYSERR_INVALFLAG;
    return driver().openOutput(*handle, deviceId);
}

MMRESULT midiOutClose(HMIDIOUT handle)
{
    return driver().closeOutput(handle);
}

MMRESULT midiOutShortMsg(HMIDIOUT handle, uint32_t message)
{
    return sendShortMessage(handle, message, 0);
}

MMRESULT midiOutShortMsgAt(HMIDIOUT handle, uint32_t message, uint64_t steadyTimeNs)
{
    // 0 stands for the next cycle in the queue: a time that early is long past anyway.
    return sendShortMessage(handle, message, std::max<uint64_t>(steadyTimeNs, 1));
}

MMRESULT midiOutPrepareHeader(HMIDIOUT handle, MIDIHDR* header, uint32_t size)
{
    // The handle is checked first: a closed handle with a null header gives MMSYSERR_INVALHANDLE,
    // not MMSYSERR_INVALPARAM.
    if (!driver().isOpenOutput(handle))
        return MMSYSERR_INVALHANDLE;
    if (!validHeader(header, size) || !header->lpData)
        return MMSYSERR_INVALPARAM;
    header->dwFlags |= MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutUnprepareHeader(HMIDIOUT handle, MIDIHDR* header, uint32_t size)
{
    if (!driver().isOpenOutput(handle))
        return MMSYSERR_INVALHANDLE;
    if (!validHeader(header, size))
        return MMSYSERR_INVALPARAM;
    // Clears this one bit only: flags of 3 (done and prepared) become 1.
    header->dwFlags &= ~MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

// The bytes are copied into the queue at once, so the buffer is done when the call returns.
MMRESULT midiOutLongMsg(HMIDIOUT handle, MIDIHDR* header, uint32_t size)
{
    if (!driver().isOpenOutput(handle))
        return MMSYSERR_INVALHANDLE;
    if (!validHeader(header, size) || !header->lpData)
        return MMSYSERR_INVALPARAM;
    if (!(header->dwFlags & MHDR_PREPARED))
        return MIDIERR_UNPREPARED;
    // The length is dwBufferLength; dwBytesRecorded plays no part in output.
    const MMRESULT result =
        driver().send(handle, reinterpret_cast<const uint8_t*>(header->lpData), header->dwBufferLength, 0);
    // Set even when the send failed, since the buffer is not kept either way; the refusals above
    // leave the flags alone.
    header->dwFlags |= MHDR_DONE;
    return result;
}

MidiDriverStats midiDriverStats()
{
    return driver().stats();
}

void setMidiDriverThreadInit(void (*init)())
{
    driver().setThreadInit(init);
}

void setVirtualMidiInCallback(MidiInProc callback, uintptr_t instance)
{
    driver().setVirtualCallback(callback, instance);
}

void setMidiInputBatchHooks(void (*begin)(), void (*end)())
{
    driver().setInputBatchHooks(begin, end);
}

uint32_t midiSenderWord()
{
    return VirtualMidiLoopback::senderWord();
}

// A word set from within a virtual device's callback lasts until that event's delivery ends, when
// the thread's earlier word is put back.
uint32_t setMidiSenderWord(uint32_t word)
{
    return VirtualMidiLoopback::setSenderWord(word);
}
