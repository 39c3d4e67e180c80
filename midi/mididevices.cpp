#include "midi/mididevices.h"

// No device list is kept before the MIDI layer reads "MyMidiList.xml", so there is
// nothing to open yet.
void openMidiDevicesAtStart()
{
}
