#pragma once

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
