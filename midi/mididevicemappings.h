#pragma once

#include "app/mididevicemapping.h"

#include <cstdint>
#include <string>
#include <vector>

// Keeping the MIDI device mappings in step with the devices: handles re-resolved by device
// name, mappings made for devices seen for the first time, virtual devices made for their
// mappings, and the lists sorted. GUI thread; the global lists change under engineMutex.

// The device name of every virtual (loop-back) device.
inline constexpr char virtualMidiDeviceName[] = "Virtual MIDI";

// Points every input mapping at its device's handle (0 when the device is absent or not
// open), adds a mapping for each open input that has none, and gives each virtual mapping
// its id, making the virtual device when needed. Run before refreshMidiOutMappings.
void refreshMidiInMappings(std::vector<MidiDeviceMapping>& mappings);
// The twin for outputs: a new output mapping sends on channel 1; a virtual mapping takes
// the id of the input mapping of the same mapped name.
void refreshMidiOutMappings(std::vector<MidiDeviceMapping>& mappings);

// Both global mapping lists refreshed aside and swapped in under engineMutex, the inputs
// first.
void refreshMidiMappingLists();

// The mappings made when none are configured: one per input record, under its own name
// and for all channels; one per output the system offers, on channel 1, without handle
// until the output refresh.
void createDefaultMidiInMappings(std::vector<MidiDeviceMapping>& mappings);
void createDefaultMidiOutMappings(std::vector<MidiDeviceMapping>& mappings);
// The default mappings of each global list that is empty, swapped in under engineMutex.
void createDefaultMidiMappings();

// The id of the virtual device of that mapped name: the input mapping's when it has one,
// else the smallest free id, for which an input and an output record are made (not the
// mappings). 0 when every id is taken. Takes engineMutex while the records are added.
// What is sent to the device from then on comes back through midiInCallback.
uint64_t addVirtualMidiDevice(const std::string& mappedName);

// Appends the twin mappings of the virtual device of that id under the mapped name to the
// global lists, under engineMutex: the input for all channels, the output on channel 1;
// then sorts the lists.
void appendVirtualMidiMappings(const std::string& mappedName, uint64_t id);

// Removes the device records and the first input and output mapping of the virtual
// device the mapping stands for, under engineMutex; nothing for a mapping of a real device
// or without an id.
void deleteVirtualMidiDevice(const MidiDeviceMapping& mapping);

// Removes the first mapping of the list with the mapping's device name and mapped name,
// under engineMutex (the list is a global one). Both names count: devices may share a
// mapped name.
void removeMidiMapping(const MidiDeviceMapping& mapping, std::vector<MidiDeviceMapping>& mappings);

// Sorts the device lists by name (then handle) and the mapping lists by device name (then
// mapped name), case-insensitive and stable, under engineMutex.
void sortMidiDeviceLists();

// Refreshes a chain's copy of mappings from the global list: repeated mapped names are
// dropped, each entry takes device, channels, filter and handles from the first global
// mapping of its mapped name, and every further global mapping of that name is appended.
// An entry whose mapped name is gone keeps it, without device and handles. Running it
// again changes nothing.
void resolveChainMidiMappings(const std::vector<MidiDeviceMapping>& global, std::vector<MidiDeviceMapping>& chain);
