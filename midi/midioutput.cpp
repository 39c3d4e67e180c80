#include "midi/midioutput.h"

#include "app/mididevicemapping.h"
#include "midi/midiinput.h"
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

} // namespace

uint32_t packMidiShortMessage(int status, int channel, int data1, float value)
{
    const uint32_t statusByte = status >= 0xF0 ? uint32_t(status & 0xFF) : uint32_t((status & 0xF0) | (channel & 0x0F));
    return statusByte | dataByte(data1) << 8 | valueByte(value) << 16;
}

// The echo to the MIDI console waits for the console's event list; no code for it yet.
uint32_t sendMidiShortMessage(uint64_t output, int status, int channel, int data1, float value)
{
    const uint32_t message = packMidiShortMessage(status, channel, data1, value);
    if (isVirtualMidiDevice(output)) {
        midiInCallback(output, MIM_DATA, 0, message, 0);
        return MMSYSERR_NOERROR;
    }
    return midiOutShortMsg(output, message);
}

// The driver copies the bytes before the call returns, so the header is released at once.
// The echo to the MIDI console waits for the console's event list; no code for it yet.
int sendMidiLongMessage(uint64_t output, const uint8_t* bytes, int length)
{
    MIDIHDR header;
    header.lpData = const_cast<char*>(reinterpret_cast<const char*>(bytes));
    header.dwBufferLength = uint32_t(std::max(length, 0));
    header.dwBytesRecorded = header.dwBufferLength;
    midiOutPrepareHeader(output, &header, sizeof header);
    midiOutLongMsg(output, &header, sizeof header);
    midiOutUnprepareHeader(output, &header, sizeof header);
    return length;
}
