#pragma once

#include "platform/winmm/mmsystem.h"

#include <cstdint>

// The callback of every open MIDI input, called on the MIDI input thread with the
// driver's messages (MIM_DATA, MIM_LONGDATA); also called directly, on the sending
// thread, with what is sent to a virtual device (time stamp 0). A SysEx buffer that
// comes back carrying bytes goes to the driver again.
void midiInCallback(HMIDIIN device, uint32_t message, uintptr_t instance, uintptr_t param1, uintptr_t param2);
