#pragma once

#include <cstdint>

// MIDI devices in the shape of the Windows multimedia MIDI calls. The devices are other
// JACK clients' MIDI ports, reached through a JACK client of our own ("Cadenzio MIDI",
// never starting a server): an input device is another client's MIDI output port, an
// output device another client's MIDI input port, each known by its full port name
// ("client:port", UTF-8). Device ids are the positions in the list that the last
// midiInGetNumDevs (midiOutGetNumDevs) call found. Without a JACK server there are no
// devices, and every call on a device id fails.
//
// Opening a device registers a port of our client and connects it to the device's port.
// The server's process thread only copies incoming events into a ring and writes what was
// sent; a MIDI input thread of our own calls the inputs' callbacks (never the server's
// real-time thread), one message at a time. Sending works from any thread, the real-time
// ones included: the message goes through a lock-free queue into the next process cycle,
// byte for byte. A device port that goes away and comes back is connected again while
// its handle stays open.
//
// Handles are opaque ids of 0x10000 and above; 1 to 1023 are the program's own virtual
// (loop-back) devices, which the output calls take as always open (see
// setVirtualMidiInCallback). A handle that was closed stays invalid: every call with it
// returns MMSYSERR_INVALHANDLE and touches nothing.

using MMRESULT = uint32_t;
using HMIDIIN = uint64_t;
using HMIDIOUT = uint64_t;

enum : MMRESULT {
    MMSYSERR_NOERROR = 0,
    MMSYSERR_ERROR = 1,
    MMSYSERR_BADDEVICEID = 2,
    MMSYSERR_ALLOCATED = 4,
    MMSYSERR_INVALHANDLE = 5,
    MMSYSERR_NODRIVER = 6,
    MMSYSERR_NOMEM = 7,
    MMSYSERR_INVALFLAG = 10,
    MMSYSERR_INVALPARAM = 11,
    MIDIERR_UNPREPARED = 64,
    MIDIERR_STILLPLAYING = 65,
    MIDIERR_NOTREADY = 67,
};

// Messages of an input callback. Their values are stored in files: keep them.
enum : uint32_t {
    MIM_DATA = 963,     // param1: the packed short message; param2: its time stamp
    MIM_LONGDATA = 964, // param1: the MIDIHDR returned; param2: its time stamp
};

// MIDIHDR::dwFlags.
enum : uint32_t {
    MHDR_DONE = 1,     // the driver has given the buffer back
    MHDR_PREPARED = 2, // prepared with midiIn/OutPrepareHeader
    MHDR_INQUEUE = 4,  // queued for input with midiInAddBuffer
};

// How midiInOpen and midiOutOpen report: through a function, or not at all.
enum : uint32_t {
    CALLBACK_NULL = 0,
    CALLBACK_FUNCTION = 0x30000,
};

// Room for a JACK port's full name and its terminating zero.
constexpr int MAXPNAMELEN = 321;

// A buffer of System Exclusive data: given to an input with midiInAddBuffer and returned
// filled through the callback (MIM_LONGDATA), or handed to midiOutLongMsg.
struct MIDIHDR {
    char* lpData = nullptr;
    uint32_t dwBufferLength = 0;
    uint32_t dwBytesRecorded = 0;
    uintptr_t dwUser = 0;
    uint32_t dwFlags = 0;
    MIDIHDR* lpNext = nullptr;
    uintptr_t reserved = 0;
    uint32_t dwOffset = 0;
    uintptr_t dwReserved[8] = {};
};

// What a device tells about itself: its name (UTF-8, the full JACK port name).
struct MIDIINCAPS {
    uint16_t wMid = 0;
    uint16_t wPid = 0;
    uint32_t vDriverVersion = 0;
    char szPname[MAXPNAMELEN] = {};
    uint32_t dwSupport = 0;
};

struct MIDIOUTCAPS {
    uint16_t wMid = 0;
    uint16_t wPid = 0;
    uint32_t vDriverVersion = 0;
    char szPname[MAXPNAMELEN] = {};
    uint16_t wTechnology = 0;
    uint16_t wVoices = 0;
    uint16_t wNotes = 0;
    uint16_t wChannelMask = 0;
    uint32_t dwSupport = 0;
};

// An input's callback: (handle, message, instance, param1, param2). Called on the MIDI
// input thread, or on the thread that resets the input for the buffers it gives back.
// Time stamps are the ms from midiInStart to the frame the message was played at,
// counted in the server's frames: the audio's own clock.
using MidiInProc = void (*)(HMIDIIN, uint32_t, uintptr_t, uintptr_t, uintptr_t);

// Inputs. midiInGetNumDevs looks for the devices again (and connects again the open
// handles whose device port came back); the ids it gives hold until the next call.
uint32_t midiInGetNumDevs();
MMRESULT midiInGetDevCaps(uintptr_t deviceId, MIDIINCAPS* caps, uint32_t size);
// callback is a MidiInProc with CALLBACK_FUNCTION. The input delivers nothing before
// midiInStart.
MMRESULT midiInOpen(HMIDIIN* handle, uint32_t deviceId, uintptr_t callback, uintptr_t instance, uint32_t flags);
MMRESULT midiInStart(HMIDIIN handle);
// After midiInStop and midiInReset no callback for the input runs any more (unless the
// call comes from the callback itself). Reset also gives back every queued buffer, marked
// done, through the callback on the calling thread.
MMRESULT midiInStop(HMIDIIN handle);
MMRESULT midiInReset(HMIDIIN handle);
// Refused with MIDIERR_STILLPLAYING while buffers are queued (reset first).
MMRESULT midiInClose(HMIDIIN handle);
MMRESULT midiInPrepareHeader(HMIDIIN handle, MIDIHDR* header, uint32_t size);
MMRESULT midiInUnprepareHeader(HMIDIIN handle, MIDIHDR* header, uint32_t size);
// Queues a prepared buffer for System Exclusive input. A message longer than the buffer
// fills the queued buffers one after the other; what finds no buffer is lost.
MMRESULT midiInAddBuffer(HMIDIIN handle, MIDIHDR* header, uint32_t size);

// Outputs.
uint32_t midiOutGetNumDevs();
MMRESULT midiOutGetDevCaps(uintptr_t deviceId, MIDIOUTCAPS* caps, uint32_t size);
MMRESULT midiOutOpen(HMIDIOUT* handle, uint32_t deviceId, uintptr_t callback, uintptr_t instance, uint32_t flags);
MMRESULT midiOutClose(HMIDIOUT handle);
// A channel or system message packed as status | data1 << 8 | data2 << 16; as many bytes
// go out as the status byte calls for. Any thread: it goes out in the next process cycle.
MMRESULT midiOutShortMsg(HMIDIOUT handle, uint32_t message);
MMRESULT midiOutPrepareHeader(HMIDIOUT handle, MIDIHDR* header, uint32_t size);
MMRESULT midiOutUnprepareHeader(HMIDIOUT handle, MIDIHDR* header, uint32_t size);
// Sends dwBufferLength bytes as they are, copied before the call returns (the buffer may
// be unprepared at once). Any thread.
MMRESULT midiOutLongMsg(HMIDIOUT handle, MIDIHDR* header, uint32_t size);

// Beyond the Windows calls: a short message to go out one process period after a time of
// the monotonic clock (ns, as queryPerformanceCounter and the audio driver's block times
// count), placed from the start of the server's cycle under way at that time at the
// nominal rate: messages stamped with an audio block's time plus their offsets keep their
// spacing to the frame. A time already passed goes out at the start of the next cycle.
// Any thread, the real-time ones included.
MMRESULT midiOutShortMsgAt(HMIDIOUT handle, uint32_t message, uint64_t steadyTimeNs);

// The driver's own accounting, for diagnostics and measurements.
struct MidiDriverStats {
    uint64_t cycles = 0;           // process cycles run
    uint64_t processNs = 0;        // time spent in them
    uint64_t inputEventsLost = 0;  // the input ring was full
    uint64_t outputEventsLost = 0; // the send queue or a port buffer was full
    uint64_t sysExBytesLost = 0;   // System Exclusive input that found no queued buffer
    // Events sent to virtual devices, and those whose delivery has ended (or that found
    // no room, also counted lost): as many of both, and nothing is under way.
    uint64_t virtualEventsSent = 0;
    uint64_t virtualEventsDelivered = 0;
    // Events dropped because they would have passed a virtual device again (or too many).
    uint64_t virtualEventsCut = 0;
};
MidiDriverStats midiDriverStats();

// Lets a program mark the real-time thread that runs the process cycles (the tests count
// its allocations there). Set before the first MIDI call; called once on that thread.
void setMidiDriverThreadInit(void (*init)());

// Beyond the Windows calls: the virtual (loop-back) devices, ids 1 to 1023, which the
// program makes and names itself. midiOutShortMsg, midiOutShortMsgAt (at once, whatever
// the time) and midiOutLongMsg take a virtual id as an open output; what they send comes
// back to the callback set here, with the id as the input handle, on the MIDI input
// thread and never on the sending thread, whichever thread sends (the real-time ones
// included: the bytes go through a preallocated lock-free queue). The bytes are taken as
// one event of a device: MIM_DATA for each short message (time stamp 0), MIM_LONGDATA for
// System Exclusive data in a buffer of the driver's own, lent for the call only (not one
// to give back with midiInAddBuffer). An event remembers the virtual devices it passed
// through, and what the callback sends while it takes the event carries that on: a send
// that would pass a device again, or a ninth one, is dropped and counted
// (virtualEventsCut), so every loop of virtual devices ends. Until a callback is set, what
// is sent to virtual devices goes nowhere. Set it before sending from a real-time thread
// (the first call starts the input thread).
void setVirtualMidiInCallback(MidiInProc callback, uintptr_t instance);

// Beyond the Windows calls: the input thread hands the devices' events that arrived
// together over as one batch, calling begin before the batch's first callback and end
// after its last, both on the input thread, so that the program may act on the whole
// batch at once instead of message by message. Null for none. Set before opening inputs.
void setMidiInputBatchHooks(void (*begin)(), void (*end)());

// Beyond the Windows calls: a word of the program's own that travels with what this
// thread sends to virtual devices; while the input thread delivers such an event, the
// thread's word is the one the event carries (and so passes on with what the callback
// sends). A device cannot carry it, but a JACK client may pass what it is sent back (a
// thru): for a short while after a send with a word, what the device's client brings in
// is delivered with that word. 0 unless set. Setting it returns the word before. Any
// thread, without blocking.
uint32_t midiSenderWord();
uint32_t setMidiSenderWord(uint32_t word);
