#pragma once

#include "platform/winmm/midisendqueue.h"
#include "platform/winmm/mmsystem.h"
#include "platform/winmm/virtualmidiloopback.h"

#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <semaphore.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The JACK client behind the MIDI calls of mmsystem.h: the device lists, the ports of the
// open devices, the process cycle and the MIDI input thread. One per process. It takes
// part in the server's cycles only while a device is open.
//
// Threads: the control calls (enumerating, opening, closing) take controlMutex and talk
// to the server; the server's process thread reads the open inputs into inputRing and
// writes what sendQueue holds, touching only atomics and preallocated memory; the input
// thread parses inputRing and calls the callbacks without holding any lock, so that a
// callback may call back in. An open handle's port is only unregistered after the process
// thread has left the cycle that may have read it, and an input's record of the program
// (its buffers) is only given up after the input thread has left its callback. The input
// thread also delivers what is sent to the virtual devices, with or without a server.
class JackMidiClient {
public:
    static constexpr int maxOpenPorts = 128; // open inputs, and open outputs, at once
    static constexpr int maxQueuedBuffers = 64;

    static JackMidiClient& instance();
    ~JackMidiClient();

    enum class Direction { input, output };

    // Looks for the devices again; the count of the direction.
    uint32_t enumerate(Direction direction);
    // The full port name of device id of the last enumeration; false for no such id.
    bool deviceName(Direction direction, uintptr_t id, std::string& name);

    MMRESULT openInput(HMIDIIN& handle, uint32_t id, MidiInProc callback, uintptr_t instance);
    MMRESULT startInput(HMIDIIN handle);
    MMRESULT stopInput(HMIDIIN handle);
    MMRESULT resetInput(HMIDIIN handle);
    MMRESULT closeInput(HMIDIIN handle);
    MMRESULT prepareInputBuffer(HMIDIIN handle, MIDIHDR* header, bool prepare);
    MMRESULT addInputBuffer(HMIDIIN handle, MIDIHDR* header);

    MMRESULT openOutput(HMIDIOUT& handle, uint32_t id);
    MMRESULT closeOutput(HMIDIOUT handle);
    // An open device output, or a virtual device (always open).
    bool isOpenOutput(HMIDIOUT handle);
    // Queues bytes for the handle's port: timeNs 0 for the next cycle, else a time of the
    // monotonic clock (queryPerformanceCounter) to send at one period later. Bytes for a
    // virtual device go to the input thread at once, whatever the time. A device cannot
    // carry the sender's word (setMidiSenderWord) with its bytes, and a client that passes
    // its input on (a MIDI thru) brings them back as input: what the same JACK client's
    // ports bring in shortly after such a send carries the word sent.
    MMRESULT send(HMIDIOUT handle, const uint8_t* bytes, uint32_t length, uint64_t timeNs);

    // The callback of the virtual devices; the input thread starts with the first one.
    void setVirtualCallback(MidiInProc callback, uintptr_t instance);
    // What the input thread calls around the device events it delivers together.
    void setInputBatchHooks(void (*begin)(), void (*end)());

    MidiDriverStats stats() const;
    void setThreadInit(void (*init)()) { threadInit = init; }

private:
    // One port of our client standing for one open device.
    struct PortSlot {
        std::atomic<uint32_t> generation{0};     // odd while open; a handle carries the value
        std::atomic<jack_port_t*> port{nullptr}; // registered port (read by the process thread)
        std::string devicePort;                  // the device's full port name (changed under both locks)
        std::atomic<bool> reconnect{false};      // connect to the device port again when it is there
        // An output just connected holds its messages until the server's graph has the
        // connection, at most until the deadline frame (set before the flag).
        std::atomic<bool> awaitingConnection{false};
        std::atomic<jack_nframes_t> connectionDeadline{0};
        // Which JACK client the device port belongs to (a hash of its name), 0 for none.
        std::atomic<uint64_t> clientKey{0};
        // An output's last non-zero sender word (setMidiSenderWord) and until when, on the
        // monotonic clock, the client's own output ports may still bring it back.
        std::atomic<uint32_t> echoWord{0};
        std::atomic<uint64_t> echoUntilNs{0};
    };
    struct InputSlot : PortSlot {
        // Under buffersMutex (the input thread and the control calls):
        std::mutex buffersMutex;
        bool started = false;
        MidiInProc callback = nullptr;
        uintptr_t instance = 0;
        jack_nframes_t startFrame = 0; // the server's frame when the input was started
        std::array<MIDIHDR*, maxQueuedBuffers> queued{};
        int queuedCount = 0;
    };
    // One message of the send queue kept for its cycle.
    struct PendingMessage {
        uint32_t slot = 0;
        uint32_t generation = 0;
        jack_nframes_t dueFrame = 0;
        uint32_t order = 0;
        uint32_t offset = 0; // into pendingBytes
        uint32_t length = 0;
    };
    // What the process thread writes into inputRing before an event's bytes.
    struct InputRecord {
        uint32_t slot = 0;
        uint32_t generation = 0;
        jack_nframes_t frame = 0; // the server's frame the event was played at
        uint32_t length = 0;
    };

    JackMidiClient();

    bool connectToServer();
    void forgetServer();
    void setDevicePort(PortSlot& slot, const std::string& name);
    bool registerPort(PortSlot& slot, Direction direction);
    bool joinProcessGraph();
    void leaveProcessGraphWithoutPorts();
    bool connectDevice(PortSlot& slot, Direction direction);
    void unregisterPort(PortSlot& slot);
    void reconnectDevices(Direction direction, const std::vector<std::string>& present);
    void waitForProcessCycle();
    void waitForClearingCycle();
    void waitForDelivery(int slot);
    template <typename Slot, size_t count>
    Slot* openSlot(std::array<Slot, count>& slots, Direction direction, uint64_t handle);
    template <typename Slot, size_t count>
    MMRESULT attachFreeSlot(std::array<Slot, count>& slots, Direction direction, uint32_t id, int& index);
    InputSlot* openInputSlot(HMIDIIN handle);
    PortSlot* openOutputSlot(HMIDIOUT handle);

    static int processTrampoline(jack_nframes_t frames, void* client);
    static void shutdownTrampoline(jack_status_t code, const char* reason, void* client);
    static void registrationTrampoline(jack_port_id_t port, int registered, void* client);
    static void threadInitTrampoline(void* client);
    int process(jack_nframes_t frames);
    void readInputs(jack_nframes_t frames, jack_nframes_t firstFrame);
    void noteCycleTime(jack_nframes_t firstFrame);
    jack_nframes_t frameAt(uint64_t timeNs, int64_t clockOffsetNs) const;
    bool holdsForConnection(PortSlot& slot, jack_port_t* port, jack_nframes_t firstFrame);
    void takeSends(jack_nframes_t frames, jack_nframes_t firstFrame);
    void writeDueMessages(jack_nframes_t frames, jack_nframes_t firstFrame);
    void portRegistered(jack_port_id_t port);

    void startInputThread();
    void runInputThread();
    void deliverDeviceEvents();
    MMRESULT sendToVirtual(uint64_t id, const uint8_t* bytes, uint32_t length);
    void deliver(const InputRecord& record, const uint8_t* bytes);
    // What an input's callback is called with.
    struct Caller {
        MidiInProc callback = nullptr;
        uintptr_t instance = 0;
        jack_nframes_t startFrame = 0;
    };
    bool admit(int slot, const InputRecord& record, Caller& caller);
    uint32_t echoedSenderWord(int inputSlot) const;
    void call(const Caller& caller, int slot, const InputRecord& record, uint32_t message, uintptr_t param1);
    void deliverShort(int slot, const InputRecord& record, uint32_t message);
    void deliverSysEx(int slot, const InputRecord& record, const uint8_t* bytes, uint32_t length);

    // Control side.
    std::mutex controlMutex;
    jack_client_t* client = nullptr;
    bool inProcessGraph = false; // activated: the server runs our process cycle
    std::string clientPrefix;    // "name:" of our client, whose ports are no devices
    std::chrono::steady_clock::time_point lastAttempt{};
    bool attempted = false;
    std::atomic<bool> serverGone{false};
    std::atomic<jack_nframes_t> sampleRate{48000};
    std::vector<std::string> inputDevices;
    std::vector<std::string> outputDevices;
    uint32_t portsMade = 0;
    std::atomic<void (*)()> threadInit{nullptr};
    // Guards the slots' device names for the server's notification thread, which must
    // not wait for controlMutex: a control call may be waiting for that thread.
    std::mutex namesMutex;

    std::array<InputSlot, maxOpenPorts> inputs;
    std::array<PortSlot, maxOpenPorts> outputs;

    // Process thread.
    std::atomic<uint32_t> processEpoch{0}; // odd while a cycle runs
    MidiSendQueue sendQueue;
    std::array<void*, maxOpenPorts> cycleBuffers{};
    std::array<uint32_t, maxOpenPorts> cycleGenerations{};
    std::array<bool, maxOpenPorts> cycleHolding{}; // the output's connection is not in the graph yet
    std::vector<PendingMessage> pending;           // room reserved; never grows in the cycle
    size_t pendingCount = 0;
    std::vector<uint8_t> pendingBytes;
    uint32_t pendingBytesUsed = 0;
    std::vector<uint16_t> dueOrder;
    // When the last cycles began, on JACK's clock: what timed messages are placed by.
    struct CycleTime {
        jack_nframes_t frame = 0;
        jack_time_t usecs = 0;
    };
    std::array<CycleTime, 64> cycleHistory{};
    size_t cycleHistoryEnd = 0;
    size_t cycleHistoryCount = 0;
    uint32_t sendOrder = 0;
    std::atomic<uint64_t> cycles{0};
    std::atomic<uint64_t> processNs{0};
    std::atomic<uint64_t> inputEventsLost{0};
    std::atomic<uint64_t> outputEventsLost{0};
    std::atomic<uint64_t> sysExBytesLost{0};

    // Input thread.
    jack_ringbuffer_t* inputRing = nullptr;
    sem_t inputReady;
    std::atomic<bool> stopping{false};
    std::thread inputThread;
    std::atomic<int> deliveringSlot{-1};
    std::atomic<void (*)()> batchBegin{nullptr};
    std::atomic<void (*)()> batchEnd{nullptr};
    std::vector<uint8_t> inputBytes;
    VirtualMidiLoopback loopback;
};
