#pragma once

#include "app/mididevicemapping.h"

#include <cstdint>
#include <string>
#include <vector>

struct MidiInputDevice;
struct MidiOutputDevice;

// Lookups between MIDI handles and the names that users, scripts and files give them,
// over the device and mapping lists. Names compare exactly, case-sensitive; the first
// match in list order wins; virtual ids 1..1023 stand in handle fields like handles. The
// GUI thread, or a thread that holds engineMutex.

// Channel value of midiDeviceText and midiOutDeviceText that matches a mapping of any
// channel mask, and channel index of the mapped-name lists that takes every mapping.
inline constexpr int anyMidiChannel = 0xFFFF;
inline constexpr int anyMidiChannelIndex = 255;

// By handle.
MidiInputDevice* findMidiInputDevice(uint64_t handle);
MidiOutputDevice* findMidiOutputDevice(uint64_t handle);
// The record's device name; empty when no record has the handle.
std::string midiInputDeviceName(uint64_t handle);
std::string midiOutputDeviceName(uint64_t handle);

// The name to show and store for an input handle and a channel 1..16 (or anyMidiChannel;
// the -1 of system messages matches only mappings of all channels): for a virtual id the
// mapped name of its first mapping; otherwise the mapped name of the first mapping of the
// handle that covers all channels or exactly that channel (every mapping for
// anyMidiChannel); else the input's device name; else empty, as for the handle 0.
std::string midiDeviceText(uint64_t handle, int channel);
// For an output handle: the mapped name of the first output mapping of its device (found
// by device name) whose channel value is the channel (any for anyMidiChannel); else the
// device name.
std::string midiOutDeviceText(uint64_t handle, int channel);

// The mapped names of the input mappings of a handle that take channel index 0..15 (a
// virtual id takes every one; anyMidiChannelIndex: every mapping), repeats included.
std::vector<std::string> midiInMappedNames(uint64_t handle, int channelIndex);
// The twin for outputs, each name once, in order of first appearance; virtual ids get no
// exception.
std::vector<std::string> midiOutMappedNames(uint64_t handle, int channelIndex);
std::string joinMidiInMappedNames(uint64_t handle, int channelIndex, const std::string& separator);
std::string joinMidiOutMappedNames(uint64_t handle, int channelIndex, const std::string& separator);

// By name.
// The handle of the first input (output) record with that device name; 0 when there is
// none or it is not open.
uint64_t findMidiInputHandle(const std::string& deviceName);
uint64_t findMidiOutputHandle(const std::string& deviceName);
// The input handle a name stands for: that of the first input mapping with that mapped
// name (even when it is 0), else that of the first input record with that device name,
// else 0.
uint64_t findMidiInHandleByName(const std::string& name);
// The output handle a name stands for: that of the first output mapping with that mapped
// name (even when it is 0), else that of the first output record whose
// midiOutDeviceText is the name, else 0.
uint64_t findMidiOutHandleByName(const std::string& name);

// A copy of the first input (output) mapping with that mapped name, else the default
// mapping: empty names, channel masks 0, no handles (a caller tells "not found" by its
// empty device name or null handle).
MidiDeviceMapping findMidiInMappingByName(const std::string& mappedName);
MidiDeviceMapping findMidiOutMappingByName(const std::string& mappedName);

// The first mapping of the list with both names, or null.
MidiDeviceMapping* findMidiDeviceMapping(std::vector<MidiDeviceMapping>& mappings, const std::string& deviceName,
                                         const std::string& mappedName);
// Copies of every mapping of that device, in list order.
std::vector<MidiDeviceMapping> midiMappingsOfDevice(const std::vector<MidiDeviceMapping>& mappings,
                                                    const std::string& deviceName);
