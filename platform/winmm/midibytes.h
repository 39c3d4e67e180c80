#pragma once

#include <algorithm>
#include <cstdint>

// How many bytes the MIDI message that a status byte starts takes: 1 to 3; 0 for a byte
// that starts no short message (a data byte, the System Exclusive bytes 0xF0 and 0xF7).
constexpr int midiMessageLength(uint8_t status)
{
    if (status < 0x80 || status == 0xF0 || status == 0xF7)
        return 0;
    if (status < 0xF0)
        return (status & 0xE0) == 0xC0 ? 2 : 3; // program change and channel pressure: one data byte
    switch (status) {
    case 0xF1: // time code quarter frame
    case 0xF3: // song select
        return 2;
    case 0xF2: // song position pointer
        return 3;
    default:
        return 1;
    }
}

// Splits the bytes of one event into its messages, as a device sends them: short messages
// packed as status | data1 << 8 | data2 << 16 (running status continues the last channel
// message; stray data bytes and 0xF7 are skipped) go to onShort(message), System
// Exclusive data, to its 0xF7 or the event's end, to onSysEx(bytes, length).
template <typename OnShort, typename OnSysEx>
void forEachMidiMessage(const uint8_t* bytes, uint32_t length, OnShort onShort, OnSysEx onSysEx)
{
    uint8_t runningStatus = 0;
    uint32_t i = 0;
    while (i < length) {
        if (bytes[i] == 0xF0) {
            uint32_t end = i + 1;
            while (end < length && bytes[end] != 0xF7)
                ++end;
            const uint32_t sysExLength = std::min(end + 1, length) - i;
            onSysEx(bytes + i, sysExLength);
            i += sysExLength;
            continue;
        }
        uint8_t status = bytes[i];
        if (status >= 0x80) {
            ++i;
            if (status < 0xF0)
                runningStatus = status;
        } else if (runningStatus != 0) {
            status = runningStatus; // a data byte continues the last channel message
        } else {
            ++i; // a stray data byte
            continue;
        }
        const int messageLength = midiMessageLength(status);
        if (messageLength == 0)
            continue; // a stray 0xF7, stepped over
        uint32_t message = status;
        for (int d = 1; d < messageLength && i < length && bytes[i] < 0x80; ++d, ++i)
            message |= uint32_t(bytes[i]) << (8 * d);
        onShort(message);
    }
}
