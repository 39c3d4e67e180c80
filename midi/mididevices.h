#pragma once

#include "midi/mididevicelists.h"
#include "platform/winmm/mmsystem.h"

#include <string>
#include <vector>

// Opening and closing the system's MIDI devices (other JACK clients' MIDI ports, see
// platform/winmm/mmsystem.h) into the records of the device lists. GUI thread. The lists
// change under engineMutex, but the devices are opened and closed outside it: closing an
// input waits for the MIDI input thread to leave its callback, which may wait for that
// lock.

// Appends a record for every system input, then every output, that no record of the
// global lists names yet: opened, unless the name is in the disabled list (then listed
// with handle 0); a device that fails to open is left out, without a message. An input
// opens with midiInCallback, its SysEx buffer given to the driver, and is started.
void openEnabledMidiDevices(MidiInputDeviceList& inputs, MidiOutputDeviceList& outputs,
                            const std::vector<std::string>& disabledInputs,
                            const std::vector<std::string>& disabledOutputs);

// Start-up, after the main window exists and "MyMidiList.xml" is read: opens the devices
// into the global lists, makes the default mappings of a list that is empty, refreshes
// both mapping lists and sorts the four lists.
void openMidiDevicesAtStart(const std::vector<std::string>& disabledInputs,
                            const std::vector<std::string>& disabledOutputs);

// Opens the device of the first record with that name when it is closed (the first system
// device of that name; a failure is logged to the debug output), then points the
// mappings of that device name at the record's handle. False when no record has the
// name. Virtual devices are never opened or moved by name.
bool openMidiInputByName(const std::string& deviceName);
bool openMidiOutputByName(const std::string& deviceName);
// Closes the device of the first record with that name; the record stays, closed. False
// (logged) when no record has the name. The caller refreshes the mappings.
bool closeMidiInputByName(const std::string& deviceName);
bool closeMidiOutputByName(const std::string& deviceName);

// Gives the input's 24-byte SysEx buffer to the driver again; true when it is queued.
// Any thread.
bool rearmSysExBuffer(uint64_t handle, MIDIHDR& header, char* buffer);

// Stops, resets and closes every open MIDI input (no event arrives afterwards), and
// closes every open MIDI output; the records stay, closed.
void closeMidiInputs();
void closeMidiOutputs();

// Adds the records to the global lists, under engineMutex; the given lists are left empty
// of them.
void appendMidiDevices(MidiInputDeviceList& inputs, MidiOutputDeviceList& outputs);

// The number of MIDI outputs plus inputs the system offers now.
int countMidiDevices();

// The names of the MIDI inputs (outputs) the system offers now, in the system's order.
std::vector<std::string> systemMidiInputNames();
std::vector<std::string> systemMidiOutputNames();
