#include "midi/mididevices.h"

// The device layer arrives with the MIDI work: until then no device list is kept, so
// nothing is opened, closed or counted.

void openMidiDevicesAtStart()
{
}

void closeMidiInputs()
{
}

void closeMidiOutputs()
{
}

int countMidiDevices()
{
    return 0;
}
