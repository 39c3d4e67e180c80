#include "midi/midiclockout.h"

MidiClockOut midiClockOut;

void MidiClockOut::start()
{
    running = true;
}

void MidiClockOut::stop()
{
    running = false;
}
