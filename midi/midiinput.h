#pragma once

#include "platform/winmm/mmsystem.h"

#include <cstdint>

// The callback of every open MIDI input and of the virtual devices, called on the MIDI
// input thread with the driver's messages (MIM_DATA, MIM_LONGDATA; time stamp 0 for a
// virtual device), and by the commands that play MIDI on their own thread. A device's
// SysEx buffer that comes back carrying bytes goes to the driver again. What a virtual
// device brings, or a device's client plays back of what was sent to it, reaches the
// learned commands only as far as its sender's permission goes (midiSenderWord).
void midiInCallback(HMIDIIN device, uint32_t message, uintptr_t instance, uintptr_t param1, uintptr_t param2);

// The driver's hooks around the device events that arrived together (on the MIDI input
// thread): between them midiInCallback gathers the short messages and dispatches them in
// bounded batches, each in one hold of engineMutex.
void beginMidiInputBatch();
void endMidiInputBatch();

// Makes midiInCallback the callback of the virtual devices. Any thread but the audio
// thread; before the first send to a virtual device.
void listenToVirtualMidiDevices();
