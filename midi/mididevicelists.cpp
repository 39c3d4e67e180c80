/*
 * Defines the shared device and mapping lists, which start out empty.
 */
#include "midi/mididevicelists.h"

MidiInputDeviceList midiInputDevices;
MidiOutputDeviceList midiOutputDevices;
std::vector<MidiDeviceMapping> midiInMappings;
std::vector<MidiDeviceMapping> midiOutMappings;
