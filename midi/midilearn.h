#pragma once

#include <atomic>

// How many MIDI-learn associations were lost while the configuration was read (their QML
// interface file is gone); start-up warns about them.
extern std::atomic<int> lostMidiLearnCount;
