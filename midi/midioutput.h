#pragma once

#include <cstdint>

// Sending MIDI to an output: a device handle or a virtual id 1..1023, whose message comes
// back in through midiInCallback on the MIDI input thread (never on the calling thread).
// Any thread, the audio and MIDI threads included: neither call blocks or allocates.

// The sender word (mmsystem.h) of what a caller that may not run privileged commands
// sends: the input path judges the learned commands its events reach by it, on whatever
// thread and through however many virtual devices they arrive.
inline constexpr uint32_t restrictedMidiSender = 1;

// The packed form of a channel message (status 0x80..0xE0 with its channel 0..15) or a
// system message (status 0xF0..0xFF, channel ignored): data bytes are kept in 0..127,
// value truncated toward zero, so that no data byte reads as a status byte.
uint32_t packMidiShortMessage(int status, int channel, int data1, float value);

// Sends one short message; the driver's result for a device, 0 for a virtual id.
uint32_t sendMidiShortMessage(uint64_t output, int status, int channel, int data1, float value);

// Sends length bytes as they are (System Exclusive data, a song position pointer);
// returns length.
int sendMidiLongMessage(uint64_t output, const uint8_t* bytes, int length);
