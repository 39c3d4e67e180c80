#include "midi/midiinputlog.h"

std::array<MidiInputLogEntry, midiInputLogSize> midiInputLog{};
std::atomic<int> midiInputLogIndex{0};

void resetMidiInputLog()
{
    midiInputLog.fill(MidiInputLogEntry());
    midiInputLogIndex = 0;
}
