#pragma once

#include <cstdint>
#include <string>

// Which kinds of channel message an input mapping lets through; all by default.
struct MidiEventFilter {
    bool eventNoteOnNoteOff = true;
    bool eventController = true;
    bool eventProgramChange = true;
    bool eventNoteAfterTouch = true;
    bool eventChannelAfterTouch = true;
    bool eventPitchBend = true;

    bool operator==(const MidiEventFilter&) const = default;
};

// A user-chosen name for a MIDI device, with the channels it stands for. Kept by value in
// midiInMappings and midiOutMappings and in a chain's lists of the devices it listens to
// and plays (FxChain::midiDevicesIn, midiDevicesOut); several mappings may share one
// mapped name. A plain record of the MIDI subsystem, here so that the engine's chains can
// hold it.
struct MidiDeviceMapping {
    std::string deviceName;       // the device the mapping belongs to
    std::string deviceMappedName; // the user's name for it
    uint16_t channel = 0xFFFF;    // bit n stands for MIDI channel n + 1; 0xFFFF for all
    uint64_t inputHandle = 0;     // the mapped input's handle or virtual id; 0 when not open
    uint64_t outputHandle = 0;    // the mapped output's handle or virtual id; 0 when not open
    uint16_t changeToChannel =
        0xFFFF; // inputs: its lowest set bit is the channel events arrive on; 0xFFFF keeps theirs
    MidiEventFilter includeMidiEvents; // inputs: the kinds of message let through

    bool operator==(const MidiDeviceMapping&) const = default;

    // True when the mapping (none: false) keeps out some kind of message.
    static bool hasEventFilter(const MidiDeviceMapping* mapping)
    {
        return mapping && !(mapping->includeMidiEvents == MidiEventFilter());
    }
};

// Virtual MIDI devices (the loop-back ports) have the ids 1 to 1023; real handles lie above.
inline constexpr uint64_t lastVirtualMidiDevice = 1023;
constexpr bool isVirtualMidiDevice(uint64_t handle)
{
    return handle >= 1 && handle <= lastVirtualMidiDevice;
}
