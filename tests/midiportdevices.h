#pragma once

// The MIDI devices of JACK ports, found by their full port names ("client:port") and opened
// through the Windows-shaped MIDI calls, for the tests and benchmarks that run against a
// JACK server.

#include "platform/winmm/mmsystem.h"

#include <string>

namespace midiportdevices {

template <typename Caps, typename Count, typename Get>
int deviceId(const std::string& name, Count count, Get get)
{
    const uint32_t devices = count();
    for (uint32_t id = 0; id < devices; ++id) {
        Caps caps;
        if (get(id, &caps, sizeof caps) == MMSYSERR_NOERROR && name == caps.szPname)
            return int(id);
    }
    return -1;
}

} // namespace midiportdevices

// The device id of the port in the list enumerated now; -1 when absent.
inline int midiInputId(const std::string& name)
{
    return midiportdevices::deviceId<MIDIINCAPS>(name, midiInGetNumDevs, midiInGetDevCaps);
}

inline int midiOutputId(const std::string& name)
{
    return midiportdevices::deviceId<MIDIOUTCAPS>(name, midiOutGetNumDevs, midiOutGetDevCaps);
}

// The port's input opened with the callback and started; 0 when that fails.
inline HMIDIIN openStartedMidiInput(const std::string& name, MidiInProc callback, uintptr_t instance = 0)
{
    const int id = midiInputId(name);
    HMIDIIN handle = 0;
    if (id < 0
        || midiInOpen(&handle, uint32_t(id), reinterpret_cast<uintptr_t>(callback), instance, CALLBACK_FUNCTION)
               != MMSYSERR_NOERROR
        || midiInStart(handle) != MMSYSERR_NOERROR)
        return 0;
    return handle;
}

inline HMIDIOUT openMidiOutput(const std::string& name)
{
    const int id = midiOutputId(name);
    HMIDIOUT handle = 0;
    if (id < 0 || midiOutOpen(&handle, uint32_t(id), 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return 0;
    return handle;
}

// Gives the input's buffers back and closes it.
inline void closeMidiInput(HMIDIIN handle)
{
    midiInStop(handle);
    midiInReset(handle);
    midiInClose(handle);
}
