#pragma once

#include "platform/winmm/midipassage.h"
#include "platform/winmm/midisendqueue.h"
#include "platform/winmm/mmsystem.h"

#include <atomic>
#include <cstdint>
#include <vector>

// The virtual (loop-back) MIDI devices, ids 1 to 1023: what is sent to one comes back to
// one callback with the id as the input handle, on the MIDI input thread, the way a
// device's events come. Sending only copies the bytes into a preallocated lock-free
// queue, so any thread may send, the real-time ones included, and no send ever runs the
// input path on the sending thread.
//
// Each queued event carries its passage (midipassage.h). While the input thread delivers
// one, its passage belongs to that thread, so what the callback sends on inherits it; a
// send that would pass a device again, or too many devices, is cut and counted, which ends
// every loop of virtual devices.
class VirtualMidiLoopback {
public:
    static constexpr uint64_t lastId = 1023;

    static constexpr bool isVirtual(uint64_t handle) { return handle >= 1 && handle <= lastId; }

    VirtualMidiLoopback();
    VirtualMidiLoopback(const VirtualMidiLoopback&) = delete;
    VirtualMidiLoopback& operator=(const VirtualMidiLoopback&) = delete;

    // The callback that hears every virtual device; null stops the hearing. Any thread.
    void setCallback(MidiInProc callback, uintptr_t instance);

    enum class Sent {
        queued,  // for the input thread, which is to be woken
        unheard, // no callback is set: the bytes go nowhere
        cut,     // the event passed the device already, or too many devices
        full,    // the queue had no room
    };
    // Any thread, without blocking or allocating: queues length bytes (one event, parsed as
    // a device's) for the virtual device id, with the calling thread's passage.
    Sent send(uint64_t id, const uint8_t* bytes, uint32_t length);

    // MIDI input thread: delivers the queued events, one message at a time, and those
    // their callbacks send meanwhile.
    void deliverQueued();

    // The word the calling thread's sends carry (the one of the event it delivers, while
    // it delivers one); setting it returns the one before.
    static uint32_t senderWord();
    static uint32_t setSenderWord(uint32_t word);

    uint64_t eventsSent() const { return sent.load(); }
    uint64_t eventsDelivered() const { return delivered.load(); }
    uint64_t eventsCut() const { return cut.load(); }

private:
    void deliver(const MidiSendQueue::Message& message, MidiInProc callback, uintptr_t instance);

    MidiSendQueue queue;
    std::atomic<MidiInProc> callback{nullptr};
    std::atomic<uintptr_t> instance{0};
    std::atomic<uint64_t> sent{0};
    std::atomic<uint64_t> delivered{0};
    std::atomic<uint64_t> cut{0};

    // Input thread.
    std::vector<uint8_t> eventBytes;
    MIDIHDR sysExHeader;
};
