#include "midi/midioutput.h"

#include "app/timebase.h"
#include "app/callerpermission.h"
#include "engine/midiconsolefeed.h"
#include "platform/winmm/mmsystem.h"

#include <algorithm>
#include <cmath>

namespace {

uint32_t dataByte(int value)
{
    return uint32_t(std::clamp(value, 0, 127));
}

// Truncated toward zero; what lies outside 0..127 (or is no number) is held at the edge.
uint32_t valueByte(float value)
{
    if (std::isnan(value))
        return 0;
    return dataByte(int(std::clamp(value, -1.0f, 128.0f)));
}

void echoSentToConsole(uint64_t output, const uint8_t* bytes, int count)
{
    MidiConsoleFeed& console = midiConsoleFeed();
    if (console.shown())
        console.postMessage(0, output, bytes, count, uint32_t(clockMsSinceStart()), MidiConsoleFeed::songTick());
}

// The send carries the caller's permission to the input path of a virtual device.
template <typename Send>
MMRESULT sendAsCaller(Send send)
{
    const uint32_t restriction = callerMayRunPrivileged() ? 0 : restrictedMidiSender;
    const uint32_t before = setMidiSenderWord(midiSenderWord() | restriction);
    const MMRESULT result = send();
    setMidiSenderWord(before);
    return result;
}

} // namespace

uint32_t packMidiShortMessage(int status, int channel, int data1, float value)
{
    const uint32_t statusByte = status >= 0xF0 ? uint32_t(status & 0xFF) : uint32_t((status & 0xF0) | (channel & 0x0F));
    return statusByte | dataByte(data1) << 8 | valueByte(value) << 16;
}

uint32_t sendMidiShortMessage(uint64_t output, int status, int channel, int data1, float value)
{
    const uint32_t message = packMidiShortMessage(status, channel, data1, value);
    const uint8_t bytes[] = {uint8_t(message), uint8_t(message >> 8), uint8_t(message >> 16)};
    echoSentToConsole(output, bytes, 3);
    return sendAsCaller([&] { return midiOutShortMsg(output, message); });
}

// The driver copies the bytes before the call returns, so the header is released at once.
// The console shows System Exclusive data and three-byte messages; other byte runs are no
// message it could name.
int sendMidiLongMessage(uint64_t output, const uint8_t* bytes, int length)
{
    if (bytes && length > 0 && (bytes[0] == 0xF0 || length == 3))
        echoSentToConsole(output, bytes, length);
    MIDIHDR header;
    header.lpData = const_cast<char*>(reinterpret_cast<const char*>(bytes));
    header.dwBufferLength = uint32_t(std::max(length, 0));
    header.dwBytesRecorded = header.dwBufferLength;
    midiOutPrepareHeader(output, &header, sizeof header);
    sendAsCaller([&] { return midiOutLongMsg(output, &header, sizeof header); });
    midiOutUnprepareHeader(output, &header, sizeof header);
    return length;
}
