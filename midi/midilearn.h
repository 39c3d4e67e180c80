#pragma once

#include <atomic>

struct MidiAssignment;

// How many MIDI-learn associations were lost while the configuration was read (their QML
// interface file is gone); start-up warns about them.
extern std::atomic<int> lostMidiLearnCount;

// Points the assignment at the input its mapped name stands for now (0 when none); a
// stored raw device name becomes the name the device's mapping shows for the learned
// channel. After reading, and after every change of the device set. GUI thread.
void resolveMidiAssignmentDevice(MidiAssignment& assignment);
