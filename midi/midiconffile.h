#pragma once

#include "app/filehelpers.h"
#include "midi/mididevicelists.h"

#include <QString>

#include <vector>

// "MyMidiConf.xml" in a song's folder: the clock and transport flags of each MIDI output,
// by device name. GUI thread.

// Reads one record per "MidiOutInfo" element with a device name: its four flags, those the
// element leaves out at their defaults (a number that is no number is logged and keeps
// its default). A missing, empty or damaged file (logged by the reader) reads nothing.
XmlFileState readMidiConfFile(const QString& path, std::vector<MidiOutputDevice>& outputs);

// Writes the flags of every record, opened or not, in list order, through a temporary
// file renamed over path; false, logged, when it fails.
bool writeMidiConfFile(const QString& path, const MidiOutputDeviceList& outputs);
