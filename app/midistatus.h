#pragma once

#include <cstdint>

// MIDI statuses as the program keeps them: the kind of a channel message without its
// channel (the channel is kept apart, 0..15), or the whole status byte of a system
// message (its channel is then -1). Loops, song files and MIDI files store these numbers,
// so their values never change.
namespace MidiStatus {

inline constexpr int32_t noteOff = 0x80;         // 128
inline constexpr int32_t noteOn = 0x90;          // 144
inline constexpr int32_t polyPressure = 0xA0;    // 160, polyphonic aftertouch
inline constexpr int32_t controller = 0xB0;      // 176, control change
inline constexpr int32_t programChange = 0xC0;   // 192
inline constexpr int32_t channelPressure = 0xD0; // 208, channel aftertouch
inline constexpr int32_t pitchBend = 0xE0;       // 224
inline constexpr int32_t sysEx = 0xF0;           // 240; from here on the system messages
inline constexpr int32_t sysExEnd = 0xF7;        // 247

// The two halves of a channel message's status byte.
inline constexpr int32_t kindMask = 0xF0;
inline constexpr int32_t channelMask = 0x0F;

// A status byte has its top bit set; data bytes are 0..127.
constexpr bool isStatusByte(int byte)
{
    return byte >= noteOff;
}

} // namespace MidiStatus

inline constexpr int midiChannelCount = 16;
inline constexpr int midiNoteCount = 128;    // note numbers 0..127
inline constexpr int sustainController = 64; // the sustain pedal's control change

// How an event reached a chain, as the MIDI input callback names its messages: a short
// message (MIM_DATA). Stored in files, so the number never changes.
inline constexpr int midiDataSourceCode = 963;
