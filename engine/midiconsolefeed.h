#pragma once

#include "app/midiassignment.h"
#include "engine/midiconsolering.h"

#include <QMutex>
#include <QString>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct LiveMidiEvent;

// Guards the MIDI console's queues (but the audio block's ring) and nothing else: no other
// lock is taken while it is held, and it is held only for a copy into a queue or the
// exchange of the queues.
extern QMutex midiConsoleMutex;

// One MIDI message for the console; its bytes lie in the batch's byte store.
struct MidiConsoleMessage {
    uint64_t inHandle = 0;  // the input it came from; 0 when it was sent
    uint64_t outHandle = 0; // the output it went to; 0 when it was received
    uint32_t firstByte = 0; // where its bytes start in MidiConsoleBatch::bytes
    uint32_t byteCount = 0;
    uint32_t timestampMs = 0; // the low 32 bits of clockMsSinceStart when queued
    float songTick = 0.0f;    // the song position in beats when queued
};

// One device a rescan opened again; exactly one of the handles is not 0.
struct DeviceConnectedEntry {
    QString deviceName;
    uint64_t inHandle = 0;
    uint64_t outHandle = 0;
    uint32_t timestampMs = 0;
    float songTick = 0.0f;
};

// The console's four queues as one tick finds them. The rooms are made once, so the
// producers on the MIDI and audio threads fill them without allocating: a tick shows at
// most messageRoom messages anyway, and what finds no room is dropped.
struct MidiConsoleBatch {
    static constexpr size_t messageRoom = MidiConsoleRing::messageRoom;
    static constexpr size_t byteRoom = MidiConsoleRing::byteRoom;
    static constexpr size_t shortcutRoom = MidiConsoleRing::shortcutRoom;

    std::array<MidiConsoleMessage, messageRoom> messages;
    size_t messageCount = 0;
    std::array<uint8_t, byteRoom> bytes{};
    size_t byteCount = 0;
    // Copies of the associations that fired, with the firing event and its time in them
    // (device, status, channel, data1, value, consoleTime, consoleBeat).
    std::array<MidiAssignment, shortcutRoom> triggered;
    size_t triggeredCount = 0;
    // Filled on the GUI thread only (a device rescan), so they may grow.
    std::vector<DeviceConnectedEntry> inConnected;
    std::vector<DeviceConnectedEntry> outConnected;

    bool empty() const;
    // The message's bytes, one element per byte. GUI thread.
    std::vector<int> messageBytes(const MidiConsoleMessage& message) const;
    // Empties it, letting go of the copies' texts. GUI thread: the last reference to an
    // association's name may be freed here.
    void clear();
};

// What the MIDI console shows, handed over from the threads where MIDI passes: the MIDI
// input thread (what came in, associations that fired), the audio thread (what the
// chains send, chain and plug-in associations that fired) and the GUI thread (what
// scripts send, devices a rescan opened). The audio block's posts go through a ring with
// no lock (MidiConsoleRing); the other producers queue under midiConsoleMutex and return.
// The console's GUI timer takes both. While the console is hidden nothing is queued. The
// process has one, as it has one console: midiConsoleFeed().
class MidiConsoleFeed {
public:
    MidiConsoleFeed();
    ~MidiConsoleFeed();
    MidiConsoleFeed(const MidiConsoleFeed&) = delete;
    MidiConsoleFeed& operator=(const MidiConsoleFeed&) = delete;

    // ---- Producers ----
    // postMessage and postTriggeredShortcut run on any thread, the audio and MIDI threads
    // included: they neither allocate nor wait. In the audio block they take no lock at
    // all; elsewhere, when another thread holds the queues longer than a few tries, what
    // they bring is dropped. What finds no room is dropped too (counted in droppedItems);
    // they say whether it was queued.

    // Whether the console is shown, and so takes messages: a caller may skip building
    // what it would post. Any thread.
    bool shown() const { return visible.load(std::memory_order_relaxed); }
    // The song position a post carries: the play head of the current engine context now
    // (0 without one). Any thread.
    static float songTick();
    // A message received from inHandle or sent to outHandle (the other 0), count bytes.
    bool postMessage(uint64_t inHandle, uint64_t outHandle, const uint8_t* bytes, int count, uint32_t timestampMs,
                     float tick);
    // An association that matched the event: queued as a copy that carries the event, its
    // time and the scope to show, while shortcuts are shown and the channel choice takes
    // the event's channel.
    bool postTriggeredShortcut(const MidiAssignment& association, const LiveMidiEvent& event, int32_t shownScope);
    // A device a rescan opened, while MIDI events are shown. GUI thread (it may allocate).
    bool postDeviceConnected(uint64_t inHandle, uint64_t outHandle, const QString& deviceName, uint32_t timestampMs,
                             float tick);

    // ---- Consumer (the console's timer, GUI thread) ----

    // Takes the queues as they are, and then what the audio block's ring holds, and leaves
    // them empty; the batch stays the caller's until the next take, which needs it cleared
    // (MidiConsoleBatch::clear).
    MidiConsoleBatch& takeBatch();

    // ---- What the console shows, set by it on the GUI thread, read by the producers ----
    std::atomic<bool> visible{false};
    std::atomic<bool> showMidiEvents{true};
    std::atomic<bool> showShortcuts{true};
    std::atomic<int> channelChoice{0}; // 0 every channel, n channel n (1..16)
    // Items that found the queues full or busy.
    std::atomic<uint32_t> droppedItems{0};

private:
    bool lockQueues();
    bool dropped();

    std::unique_ptr<MidiConsoleBatch> filling; // under midiConsoleMutex
    std::unique_ptr<MidiConsoleBatch> taken;   // the consumer's
    std::unique_ptr<MidiConsoleRing> blockRing; // the audio block's posts
};

// The process's console feed, made before main runs; the producers reach it from any
// thread.
MidiConsoleFeed& midiConsoleFeed();
