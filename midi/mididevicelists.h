#pragma once

#include "app/mididevicemapping.h"
#include "midi/midiinputdevice.h"
#include "midi/midioutputdevice.h"

#include <memory>
#include <vector>

// The process-wide lists of MIDI devices and of their mappings, in the order the lookups
// walk them (first match wins). Changed on the GUI thread only, always under engineMutex:
// the audio thread (the MIDI clock, a chain's MIDI outputs) and the MIDI input thread
// read them holding it. The GUI thread reads them without it.

using MidiInputDeviceList = std::vector<std::unique_ptr<MidiInputDevice>>;
using MidiOutputDeviceList = std::vector<std::unique_ptr<MidiOutputDevice>>;

// Every known MIDI input; the list owns its records.
extern MidiInputDeviceList midiInputDevices;
// Every known MIDI output; the list owns its records.
extern MidiOutputDeviceList midiOutputDevices;
// The user's names for the inputs and for the outputs.
extern std::vector<MidiDeviceMapping> midiInMappings;
extern std::vector<MidiDeviceMapping> midiOutMappings;
