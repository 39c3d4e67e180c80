#pragma once

#include <cstdint>
#include <string>

struct MidiDeviceMapping;

// Lookups between MIDI input handles and the names that users, scripts and files give
// them, over midiInputDevices and midiInMappings. Names compare exactly, case-sensitive;
// the first match in list order wins. GUI thread.

// Channel value of midiDeviceText that matches a mapping of any channel mask.
inline constexpr int anyMidiChannel = 0xFFFF;

// The input handle a name stands for: the handle of the first input mapping with that
// mapped name (even when it is 0), else that of the first input record with that device
// name, else 0.
uint64_t findMidiInHandleByName(const std::string& name);

// The name to show and store for an input handle and a channel 1..16 (or anyMidiChannel):
// for a virtual id 1..1023 the mapped name of its first mapping; otherwise the mapped name
// of the first mapping of the handle that covers all channels or exactly that channel
// (every mapping for anyMidiChannel); else the input's device name; else empty, as for
// the handle 0.
std::string midiDeviceText(uint64_t handle, int channel);

// The output handle a name stands for: the handle of the first output mapping with that
// mapped name (even when it is 0), else that of the first output record with that device
// name, else 0.
uint64_t findMidiOutHandleByName(const std::string& name);

// The handle of the first input (output) record with that device name; 0 when there is
// none or it is not open.
uint64_t findMidiInputHandle(const std::string& deviceName);
uint64_t findMidiOutputHandle(const std::string& deviceName);

// The first input mapping with that mapped name; null when there is none.
const MidiDeviceMapping* findMidiInMappingByName(const std::string& name);
