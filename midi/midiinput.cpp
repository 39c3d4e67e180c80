#include "midi/midiinput.h"

#include "midi/mididevices.h"

namespace {

// A buffer given back empty (a reset, a close) stays with the program.
void giveBackSysExBuffer(HMIDIIN device, MIDIHDR* header)
{
    if (!header || header->dwBytesRecorded == 0)
        return;
    midiInUnprepareHeader(device, header, sizeof(MIDIHDR));
    rearmSysExBuffer(device, *header, header->lpData);
}

} // namespace

// Logging, rewriting, echoing and dispatching what arrives wait for the MIDI input
// dispatch; no code for them yet.
void midiInCallback(HMIDIIN device, uint32_t message, uintptr_t, uintptr_t param1, uintptr_t)
{
    if (message == MIM_LONGDATA)
        giveBackSysExBuffer(device, reinterpret_cast<MIDIHDR*>(param1));
}
