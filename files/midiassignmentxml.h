#pragma once

#include "app/midiassignment.h"
#include "files/xmlfile.h"

// The "MidiAssigned" element: the configuration, chain and plug-in elements all store
// learned MIDI this way.

// Sets every field of assignment whose attribute element has, keeping the others (so a
// reader can preset the scope), and keeps every attribute, known or not, for writing back.
void readMidiAssignmentXml(const XmlNode* element, MidiAssignment& assignment);
// Appends assignment's attributes, in the order they were read or set, to element.
void writeMidiAssignmentXml(XmlDocument& document, XmlNode* element, const MidiAssignment& assignment);
