#include "midi/midilearn.h"

std::atomic<int> lostMidiLearnCount{0};
