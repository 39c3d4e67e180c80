#pragma once

#include <string>
#include <vector>

// Opens the configured MIDI inputs and outputs at start-up, after the main window exists,
// creating the default device mappings when none are configured. GUI thread.
void openMidiDevicesAtStart();

// Stops, resets and closes every open MIDI input, so that no event arrives any more.
// GUI thread.
void closeMidiInputs();
// Closes every open MIDI output. GUI thread.
void closeMidiOutputs();

// The number of MIDI outputs plus inputs the system offers now. GUI thread.
int countMidiDevices();

// The names of the MIDI inputs (outputs) the system offers now, in the system's order.
// GUI thread.
std::vector<std::string> systemMidiInputNames();
std::vector<std::string> systemMidiOutputNames();
