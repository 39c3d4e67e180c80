#pragma once

#include "files/xmlelementcopy.h"

// A MIDI-learn association from a MIDI event to a command, a plug-in parameter, a script
// or a QML control, as "MidiAssigned" elements store it. So far it keeps its element as
// read, so that the configuration files keep every association; matching incoming events
// against it arrives with the MIDI learn work.
struct MidiAssignment {
    bool songSpecific = false; // belongs to the current song
    XmlElementCopy element;    // the "MidiAssigned" element
};
