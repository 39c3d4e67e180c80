#pragma once

#include "app/mididevicemapping.h"
#include "midi/midiinputdevice.h"

#include <memory>
#include <vector>

// The process-wide lists of MIDI inputs and of their mappings, in the order the lookups
// walk them (first match wins). Changed on the GUI thread only.

// Every known MIDI input; the list owns its records.
extern std::vector<std::unique_ptr<MidiInputDevice>> midiInputDevices;
// The user's names for the inputs.
extern std::vector<MidiDeviceMapping> midiInMappings;
