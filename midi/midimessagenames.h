#pragma once

#include <QString>

#include <vector>

struct MidiAssignment;

// The names of MIDI messages and learned events as the MIDI dialogs show them. Any
// thread: the clock thinning below is shared and atomic.

// The name of a control change's controller ("Channel Volume", "Undefined" ...).
QString midiControllerNameText(int controller);

// A control change named "CC - " and its controller's name (with names) with its
// channel, data 1 and value; false for any other message.
bool midiControllerName(const std::vector<int>& bytes, QString& name, int& channel, int& data1, int& value,
                        bool withNames);

// Names a message given byte by byte, the status byte first, and decodes its fields
// (-1 for those it lacks: data 1 of channel pressure, pitch bend and system messages).
// False when the message is to be left out of a display (a running MIDI clock after its
// first tick, until it rests 150 ms; a first byte 0). Unknown system bytes are logged.
bool describeMidiMessage(const std::vector<int>& bytes, QString& name, int& channel, int& status, int& data1,
                         int& value, bool withControllerNames);

// The learned event's message name; its channel, status and data 1 normalised as the
// decoder gives them (system messages: channel -1; pressure and pitch bend: data 1 -1).
// False without an assignment.
bool describeEvent(QString& name, MidiAssignment* assignment, bool withControllerNames);

// "Received from <device>:", with decode the message's name, then "msg = ..., status =
// ..., channel = ..., parameter = ..., value = ..."; lines joined by "\n". Empty without
// an assignment.
QString eventDescription(const MidiAssignment* assignment, bool decode);

// Whether a capture passes its include and exclude texts (case-insensitive, tested on
// the description without the decoded name).
bool passesTextFilter(const MidiAssignment& assignment);
