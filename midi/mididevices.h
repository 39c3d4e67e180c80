#pragma once

// Opens the configured MIDI inputs and outputs at start-up, after the main window exists,
// creating the default device mappings when none are configured. GUI thread.
void openMidiDevicesAtStart();
