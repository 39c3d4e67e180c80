#include "midi/mididevicelists.h"

std::vector<std::unique_ptr<MidiInputDevice>> midiInputDevices;
std::vector<std::unique_ptr<MidiOutputDevice>> midiOutputDevices;
std::vector<MidiDeviceMapping> midiInMappings;
std::vector<MidiDeviceMapping> midiOutMappings;
