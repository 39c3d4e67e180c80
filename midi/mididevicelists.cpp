#include "midi/mididevicelists.h"

std::vector<std::unique_ptr<MidiInputDevice>> midiInputDevices;
std::vector<MidiDeviceMapping> midiInMappings;
