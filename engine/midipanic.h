#pragma once

#include <vector>

class FxChain;

// One step of a MIDI panic, run by the engine block while the song's midiPanicCounter is
// not negative: every active plug-in of every active chain of the list gets a note-off on
// all 16 channels for the count notes from topNote (the counter) down (and, with note 0,
// a sustain release, control change 64 at 0). A panic from 127 in steps of 3 reaches
// every note in 43 blocks. Audio thread, under engineMutex.
void sendMidiPanicStep(const std::vector<FxChain*>& chains, int topNote, int count);
