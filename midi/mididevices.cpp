#include "midi/mididevices.h"

#include "midi/mididevicelists.h"
#include "midi/mididevicemappings.h"

// A least body waiting for the MIDI device layer and its platform stand-in (other JACK
// clients' MIDI ports as devices): until they exist the system offers no MIDI device, so
// nothing is opened, closed or counted, and only the virtual devices of the mappings are
// made. The mappings read from "MyMidiList.xml" keep their devices by name meanwhile.

void openMidiDevicesAtStart()
{
    if (midiInMappings.empty())
        createDefaultMidiInMappings(midiInMappings);
    if (midiOutMappings.empty())
        createDefaultMidiOutMappings(midiOutMappings);
    refreshMidiInMappings(midiInMappings);
    refreshMidiOutMappings(midiOutMappings);
    sortMidiDeviceLists();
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

std::vector<std::string> systemMidiInputNames()
{
    return {};
}

std::vector<std::string> systemMidiOutputNames()
{
    return {};
}
