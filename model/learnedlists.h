#pragma once

#include "app/midiassignment.h"

#include <cstddef>
#include <vector>

// The learned-assignment lists (the window's commands, script links and QML controls, each
// chain's and each plug-in's) belong to engineMutex: the MIDI input thread and the block
// walk them under it and write into their entries as they fire (a Toggle's state and last
// trigger time, the data 1 of the event that matched). Only the GUI thread adds, removes or
// edits entries, under the lock; it may read the fields only it writes (ids, scope, names,
// device) without the lock. A whole entry is read only under the lock: these functions are
// the one way to copy such a list or take an entry out of it.

// A copy of the list taken whole in one short hold of engineMutex (the caller may hold it
// already). Any thread but the audio thread: copying allocates.
std::vector<MidiAssignment> copyOfLearnedList(const std::vector<MidiAssignment>& list);

// Takes the entry at index out of the list in one hold and hands it back, to be freed
// after the hold. index is within the list. GUI thread.
MidiAssignment takeFromLearnedList(std::vector<MidiAssignment>& list, size_t index);
