#pragma once

#include "app/mididevicemapping.h"
#include "midi/midiinputdevice.h"
#include "midi/midioutputdevice.h"

#include <memory>
#include <vector>

// The process-wide lists of MIDI devices and of their mappings, in the order the lookups
// walk them (first match wins). Changed on the GUI thread only; sorting and removals take
// engineMutex.

// Every known MIDI input; the list owns its records.
extern std::vector<std::unique_ptr<MidiInputDevice>> midiInputDevices;
// Every known MIDI output; the list owns its records.
extern std::vector<std::unique_ptr<MidiOutputDevice>> midiOutputDevices;
// The user's names for the inputs and for the outputs.
extern std::vector<MidiDeviceMapping> midiInMappings;
extern std::vector<MidiDeviceMapping> midiOutMappings;
