#include "platform/winmm/jackmidiclient.h"

#include "platform/clock.h"
#include "platform/jack/jackclock.h"
#include "platform/jack/jackmessages.h"
#include "platform/winmm/midibytes.h"

#include <jack/midiport.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

namespace {

constexpr const char* clientName = "Cadenzio MIDI";
constexpr uint32_t firstHandle = 0x10000;
// Without a server, another attempt to reach one at most once a second (the device poll).
constexpr auto reconnectPause = std::chrono::seconds(1);
constexpr auto connectionWait = std::chrono::milliseconds(500);
constexpr size_t inputRingBytes = 1 << 18;
// How long after a send a device's client may bring it back as its input: a thru client
// passes it on within a period or two; the window is long beside that, and short beside a
// performer's next press of a pedal on the same client.
constexpr uint64_t echoWindowNs = 250'000'000;
constexpr size_t sendQueueCells = 1 << 13;
constexpr size_t pendingRoom = 4096;
constexpr size_t pendingByteRoom = 1 << 18;
// Waits for the process thread or the input thread give up after this: a server that
// stopped mid-cycle runs no cycle any more.
constexpr auto waitLimit = std::chrono::seconds(1);

// The part of a full port name before its first ':' names the client.
uint64_t clientKeyOf(const std::string& portName)
{
    const std::string_view client = std::string_view(portName).substr(0, portName.find(':'));
    return client.empty() ? 0 : std::max<uint64_t>(std::hash<std::string_view>()(client), 1);
}

using Direction = JackMidiClient::Direction;

uint64_t makeHandle(int slot, uint32_t generation, Direction direction)
{
    return uint64_t(generation) << 32 | (firstHandle + uint32_t(slot) * 2 + (direction == Direction::output ? 1 : 0));
}

// The slot and generation a handle names; false for what no open could have made.
bool decodeHandle(uint64_t handle, Direction direction, int& slot, uint32_t& generation)
{
    const auto low = uint32_t(handle);
    generation = uint32_t(handle >> 32);
    if (low < firstHandle || (generation & 1) == 0)
        return false;
    const uint32_t index = low - firstHandle;
    if ((index & 1) != (direction == Direction::output ? 1u : 0u) || index / 2 >= JackMidiClient::maxOpenPorts)
        return false;
    slot = int(index / 2);
    return true;
}

bool isOpen(uint32_t generation)
{
    return (generation & 1) != 0;
}

std::vector<std::string> portNames(jack_client_t* client, unsigned long flags, const std::string& ownPrefix)
{
    std::vector<std::string> names;
    if (const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags)) {
        for (int i = 0; ports[i]; ++i) {
            if (std::strncmp(ports[i], ownPrefix.c_str(), ownPrefix.size()) != 0)
                names.emplace_back(ports[i]);
        }
        jack_free(ports);
    }
    return names;
}

template <typename Condition>
void waitWhile(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + waitLimit;
    while (condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

} // namespace

JackMidiClient& JackMidiClient::instance()
{
    static JackMidiClient client;
    return client;
}

JackMidiClient::JackMidiClient()
    : sendQueue(sendQueueCells)
    , pending(pendingRoom)
    , pendingBytes(pendingByteRoom)
    , dueOrder(pendingRoom)
    , inputRing(jack_ringbuffer_create(inputRingBytes))
    , inputBytes(inputRingBytes)
{
    sem_init(&inputReady, 0, 0);
}

JackMidiClient::~JackMidiClient()
{
    {
        std::lock_guard lock(controlMutex);
        forgetServer();
    }
    if (inputThread.joinable()) {
        stopping = true;
        sem_post(&inputReady);
        inputThread.join();
    }
    sem_destroy(&inputReady);
    jack_ringbuffer_free(inputRing);
}

// --- The server ---

bool JackMidiClient::connectToServer()
{
    if (client && !serverGone)
        return true;
    if (client)
        forgetServer();
    const auto now = std::chrono::steady_clock::now();
    if (attempted && now - lastAttempt < reconnectPause)
        return false;
    attempted = true;
    lastAttempt = now;
    silenceJackMessages();
    jack_status_t status{};
    jack_client_t* opened = jack_client_open(clientName, JackNoStartServer, &status);
    if (!opened)
        return false;
    client = opened;
    serverGone = false;
    clientPrefix = std::string(jack_get_client_name(client)) + ':';
    sampleRate = std::max<jack_nframes_t>(1, jack_get_sample_rate(client));
    jack_set_process_callback(client, processTrampoline, this);
    jack_on_info_shutdown(client, shutdownTrampoline, this);
    jack_set_port_registration_callback(client, registrationTrampoline, this);
    jack_set_thread_init_callback(client, threadInitTrampoline, this);
    startInputThread();
    // Handles opened on a server that went away get ports again, and their devices once
    // they are there.
    for (int i = 0; i < maxOpenPorts; ++i) {
        for (PortSlot* slot : {static_cast<PortSlot*>(&inputs[size_t(i)]), &outputs[size_t(i)]}) {
            if (isOpen(slot->generation)
                && registerPort(*slot, slot == &outputs[size_t(i)] ? Direction::output : Direction::input))
                slot->reconnect = true;
        }
    }
    return true;
}

// The client is closed and the ports forgotten; open handles stay open, without ports.
void JackMidiClient::forgetServer()
{
    if (!client)
        return;
    // A client whose server went away is left unclosed: closing it once a new server of
    // the same name runs makes libjack talk to that server with the old client's state,
    // and crash. Its threads ended with the server; only its memory stays.
    if (!serverGone)
        jack_client_close(client);
    client = nullptr;
    inProcessGraph = false;
    for (int i = 0; i < maxOpenPorts; ++i) {
        inputs[size_t(i)].port = nullptr;
        outputs[size_t(i)].port = nullptr;
    }
    // No process thread runs now: what waited for it never goes out.
    while (sendQueue.drop())
        ++outputEventsLost;
    pendingCount = 0;
    pendingBytesUsed = 0;
    cycleHistoryCount = 0;
    inputDevices.clear();
    outputDevices.clear();
}

uint32_t JackMidiClient::enumerate(Direction direction)
{
    std::lock_guard lock(controlMutex);
    std::vector<std::string>& devices = direction == Direction::input ? inputDevices : outputDevices;
    if (!connectToServer()) {
        devices.clear();
        return 0;
    }
    // A device's output port is an input device to us.
    devices = portNames(client, direction == Direction::input ? JackPortIsOutput : JackPortIsInput, clientPrefix);
    reconnectDevices(direction, devices);
    return uint32_t(devices.size());
}

bool JackMidiClient::deviceName(Direction direction, uintptr_t id, std::string& name)
{
    std::lock_guard lock(controlMutex);
    const std::vector<std::string>& devices = direction == Direction::input ? inputDevices : outputDevices;
    if (id >= devices.size())
        return false;
    name = devices[id];
    return true;
}

// Open handles whose device port came back (or whose server did) are connected again; a
// device port that is missing now is connected when it returns.
void JackMidiClient::reconnectDevices(Direction direction, const std::vector<std::string>& present)
{
    for (int i = 0; i < maxOpenPorts; ++i) {
        PortSlot& slot = direction == Direction::input ? static_cast<PortSlot&>(inputs[size_t(i)]) : outputs[size_t(i)];
        if (!isOpen(slot.generation) || !slot.port)
            continue;
        if (std::find(present.begin(), present.end(), slot.devicePort) == present.end())
            slot.reconnect = true;
        else if (slot.reconnect.exchange(false))
            connectDevice(slot, direction);
    }
}

void JackMidiClient::setDevicePort(PortSlot& slot, const std::string& name)
{
    std::lock_guard lock(namesMutex);
    slot.devicePort = name;
    slot.reconnect = false;
    slot.clientKey = clientKeyOf(name);
}

bool JackMidiClient::registerPort(PortSlot& slot, Direction direction)
{
    if (!joinProcessGraph())
        return false;
    const std::string name = (direction == Direction::input ? "in_" : "out_") + std::to_string(++portsMade);
    jack_port_t* port = jack_port_register(client, name.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                           direction == Direction::input ? JackPortIsInput : JackPortIsOutput, 0);
    slot.port.store(port);
    if (!port)
        leaveProcessGraphWithoutPorts();
    return port != nullptr;
}

// jack_connect returns before the server runs its cycles with the new graph: a message
// written in the next cycle could leave through a port connected to nothing, where a
// message sent right after opening a device must arrive. So a connected output holds its
// messages until its cycle sees the connection, for at most connectionWait.
bool JackMidiClient::connectDevice(PortSlot& slot, Direction direction)
{
    const char* own = jack_port_name(slot.port.load());
    const int result = direction == Direction::input ? jack_connect(client, slot.devicePort.c_str(), own)
                                                     : jack_connect(client, own, slot.devicePort.c_str());
    const bool connected = result == 0 || result == EEXIST;
    if (connected && direction == Direction::output) {
        const auto waitFrames = jack_nframes_t(sampleRate.load() * connectionWait.count() / 1000);
        slot.connectionDeadline.store(jack_frame_time(client) + waitFrames);
        slot.awaitingConnection.store(true, std::memory_order_release);
    }
    return connected;
}

// After the process thread has left any cycle that may have read the port.
void JackMidiClient::unregisterPort(PortSlot& slot)
{
    jack_port_t* port = slot.port.exchange(nullptr);
    if (!port || !client)
        return;
    waitForProcessCycle();
    jack_port_unregister(client, port);
    leaveProcessGraphWithoutPorts();
}

// The client takes part in the server's cycles only while it has ports: each cycle wakes
// its process thread, which costs the idle program more than all its own work, and without
// an open device there is nothing to read or write. Ports can only be connected while the
// client takes part.
bool JackMidiClient::joinProcessGraph()
{
    if (!inProcessGraph && jack_activate(client) == 0)
        inProcessGraph = true;
    return inProcessGraph;
}

void JackMidiClient::leaveProcessGraphWithoutPorts()
{
    const auto hasPort = [](const PortSlot& slot) { return slot.port.load() != nullptr; };
    if (!inProcessGraph || std::any_of(inputs.begin(), inputs.end(), hasPort)
        || std::any_of(outputs.begin(), outputs.end(), hasPort))
        return;
    // Deactivating waits for the running cycle to end; nothing of ours waits for it.
    if (!serverGone)
        jack_deactivate(client);
    inProcessGraph = false;
}

void JackMidiClient::waitForProcessCycle()
{
    const uint32_t epoch = processEpoch.load();
    if (isOpen(epoch) && !serverGone)
        waitWhile([&] { return processEpoch.load() == epoch; });
}

// Until a cycle that began after an output was closed has ended: that cycle cleared the
// port's buffer and wrote nothing more to it. Unregistering sooner leaves the last cycle's
// events in the buffer, and the server may give them to the peer once more in a cycle
// where the port is still connected but our process no longer clears it.
void JackMidiClient::waitForClearingCycle()
{
    if (!client || serverGone || !inProcessGraph)
        return;
    const uint32_t epoch = processEpoch.load();
    const uint32_t ended = epoch + (isOpen(epoch) ? 3 : 2);
    waitWhile([&] { return int32_t(processEpoch.load() - ended) < 0; });
}

// Unless the caller is the input thread itself (a callback closing its own input).
void JackMidiClient::waitForDelivery(int slot)
{
    if (std::this_thread::get_id() != inputThread.get_id())
        waitWhile([&] { return deliveringSlot.load() == slot; });
}

// --- Inputs ---

template <typename Slot, size_t count>
Slot* JackMidiClient::openSlot(std::array<Slot, count>& slots, Direction direction, uint64_t handle)
{
    int slot = 0;
    uint32_t generation = 0;
    if (!decodeHandle(handle, direction, slot, generation) || slots[size_t(slot)].generation != generation)
        return nullptr;
    return &slots[size_t(slot)];
}

// Under controlMutex: a free slot, its port registered and connected to the device.
template <typename Slot, size_t count>
MMRESULT JackMidiClient::attachFreeSlot(std::array<Slot, count>& slots, Direction direction, uint32_t id, int& index)
{
    const std::vector<std::string>& devices = direction == Direction::input ? inputDevices : outputDevices;
    if (!client || serverGone || id >= devices.size())
        return MMSYSERR_BADDEVICEID;
    auto free = std::find_if(slots.begin(), slots.end(),
                             [](const Slot& slot) { return !isOpen(slot.generation) && !slot.port.load(); });
    if (free == slots.end())
        return MMSYSERR_NOMEM;
    setDevicePort(*free, devices[id]);
    if (!registerPort(*free, direction))
        return MMSYSERR_NOMEM;
    if (!connectDevice(*free, direction)) {
        unregisterPort(*free);
        return MMSYSERR_BADDEVICEID; // the port went away since the enumeration
    }
    index = int(free - slots.begin());
    return MMSYSERR_NOERROR;
}

JackMidiClient::InputSlot* JackMidiClient::openInputSlot(HMIDIIN handle)
{
    return openSlot(inputs, Direction::input, handle);
}

MMRESULT JackMidiClient::openInput(HMIDIIN& handle, uint32_t id, MidiInProc callback, uintptr_t instance)
{
    std::lock_guard lock(controlMutex);
    int index = 0;
    if (const MMRESULT result = attachFreeSlot(inputs, Direction::input, id, index); result != MMSYSERR_NOERROR)
        return result;
    InputSlot& slot = inputs[size_t(index)];
    {
        std::lock_guard buffers(slot.buffersMutex);
        slot.started = false;
        slot.callback = callback;
        slot.instance = instance;
        slot.queuedCount = 0;
        slot.generation.fetch_add(1);
    }
    handle = makeHandle(index, slot.generation, Direction::input);
    return MMSYSERR_NOERROR;
}

MMRESULT JackMidiClient::startInput(HMIDIIN handle)
{
    InputSlot* slot = openInputSlot(handle);
    if (!slot)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard lock(slot->buffersMutex);
    if (!slot->started) {
        slot->started = true;
        slot->startFrame = client ? jack_frame_time(client) : 0;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT JackMidiClient::stopInput(HMIDIIN handle)
{
    InputSlot* slot = openInputSlot(handle);
    if (!slot)
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard lock(slot->buffersMutex);
        slot->started = false;
    }
    waitForDelivery(int(slot - inputs.data()));
    return MMSYSERR_NOERROR;
}

// The queued buffers come back marked done, through the callback on this thread.
MMRESULT JackMidiClient::resetInput(HMIDIIN handle)
{
    InputSlot* slot = openInputSlot(handle);
    if (!slot)
        return MMSYSERR_INVALHANDLE;
    std::array<MIDIHDR*, maxQueuedBuffers> returned{};
    int count = 0;
    MidiInProc callback = nullptr;
    uintptr_t instance = 0;
    {
        std::lock_guard lock(slot->buffersMutex);
        slot->started = false;
        std::copy_n(slot->queued.begin(), slot->queuedCount, returned.begin());
        count = slot->queuedCount;
        slot->queuedCount = 0;
        callback = slot->callback;
        instance = slot->instance;
    }
    waitForDelivery(int(slot - inputs.data()));
    for (int i = 0; i < count; ++i) {
        returned[size_t(i)]->dwFlags = (returned[size_t(i)]->dwFlags | MHDR_DONE) & ~MHDR_INQUEUE;
        if (callback)
            callback(handle, MIM_LONGDATA, instance, reinterpret_cast<uintptr_t>(returned[size_t(i)]), 0);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT JackMidiClient::closeInput(HMIDIIN handle)
{
    std::lock_guard control(controlMutex);
    InputSlot* slot = openInputSlot(handle);
    if (!slot)
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard lock(slot->buffersMutex);
        if (slot->queuedCount > 0)
            return MIDIERR_STILLPLAYING;
        slot->started = false;
        slot->generation.fetch_add(1);
    }
    waitForDelivery(int(slot - inputs.data()));
    unregisterPort(*slot);
    return MMSYSERR_NOERROR;
}

MMRESULT JackMidiClient::prepareInputBuffer(HMIDIIN handle, MIDIHDR* header, bool prepare)
{
    InputSlot* slot = openInputSlot(handle);
    if (!slot)
        return MMSYSERR_INVALHANDLE;
    if (!header || (prepare && !header->lpData))
        return MMSYSERR_INVALPARAM;
    std::lock_guard lock(slot->buffersMutex);
    if (header->dwFlags & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    header->dwFlags = prepare ? header->dwFlags | MHDR_PREPARED : header->dwFlags & ~MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT JackMidiClient::addInputBuffer(HMIDIIN handle, MIDIHDR* header)
{
    InputSlot* slot = openInputSlot(handle);
    if (!slot)
        return MMSYSERR_INVALHANDLE;
    if (!header || !header->lpData || header->dwBufferLength == 0)
        return MMSYSERR_INVALPARAM;
    std::lock_guard lock(slot->buffersMutex);
    if (!(header->dwFlags & MHDR_PREPARED))
        return MIDIERR_UNPREPARED;
    if (header->dwFlags & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    if (slot->queuedCount == maxQueuedBuffers)
        return MMSYSERR_NOMEM;
    header->dwFlags = (header->dwFlags | MHDR_INQUEUE) & ~MHDR_DONE;
    header->dwBytesRecorded = 0;
    slot->queued[size_t(slot->queuedCount++)] = header;
    return MMSYSERR_NOERROR;
}

// --- Outputs ---

JackMidiClient::PortSlot* JackMidiClient::openOutputSlot(HMIDIOUT handle)
{
    return openSlot(outputs, Direction::output, handle);
}

MMRESULT JackMidiClient::openOutput(HMIDIOUT& handle, uint32_t id)
{
    std::lock_guard lock(controlMutex);
    int index = 0;
    if (const MMRESULT result = attachFreeSlot(outputs, Direction::output, id, index); result != MMSYSERR_NOERROR)
        return result;
    outputs[size_t(index)].generation.fetch_add(1);
    handle = makeHandle(index, outputs[size_t(index)].generation, Direction::output);
    return MMSYSERR_NOERROR;
}

MMRESULT JackMidiClient::closeOutput(HMIDIOUT handle)
{
    std::lock_guard lock(controlMutex);
    PortSlot* slot = openOutputSlot(handle);
    if (!slot)
        return MMSYSERR_INVALHANDLE;
    slot->generation.fetch_add(1);
    waitForClearingCycle();
    unregisterPort(*slot);
    return MMSYSERR_NOERROR;
}

bool JackMidiClient::isOpenOutput(HMIDIOUT handle)
{
    return VirtualMidiLoopback::isVirtual(handle) || openOutputSlot(handle) != nullptr;
}

MMRESULT JackMidiClient::send(HMIDIOUT handle, const uint8_t* bytes, uint32_t length, uint64_t timeNs)
{
    if (VirtualMidiLoopback::isVirtual(handle))
        return sendToVirtual(handle, bytes, length);
    PortSlot* slot = openOutputSlot(handle);
    if (!slot)
        return MMSYSERR_INVALHANDLE;
    if (length == 0)
        return MMSYSERR_INVALPARAM;
    if (const uint32_t word = VirtualMidiLoopback::senderWord(); word != 0) {
        slot->echoWord.store(word, std::memory_order_relaxed);
        const auto sentAt = std::max(uint64_t(queryPerformanceCounter()), timeNs);
        slot->echoUntilNs.store(sentAt + echoWindowNs, std::memory_order_release);
    }
    if (!sendQueue.push({handle, timeNs, length}, bytes)) {
        outputEventsLost.fetch_add(1, std::memory_order_relaxed);
        return MIDIERR_NOTREADY;
    }
    return MMSYSERR_NOERROR;
}

// Any thread: the input thread is woken for every queued event (sem_post neither blocks
// nor allocates), so the event never runs the input path on the sending thread.
MMRESULT JackMidiClient::sendToVirtual(uint64_t id, const uint8_t* bytes, uint32_t length)
{
    if (length == 0)
        return MMSYSERR_INVALPARAM;
    switch (loopback.send(id, bytes, length)) {
    case VirtualMidiLoopback::Sent::queued:
        sem_post(&inputReady);
        return MMSYSERR_NOERROR;
    case VirtualMidiLoopback::Sent::full:
        outputEventsLost.fetch_add(1, std::memory_order_relaxed);
        return MIDIERR_NOTREADY;
    default:
        return MMSYSERR_NOERROR; // nobody hears it, or its loop ends here
    }
}

void JackMidiClient::setVirtualCallback(MidiInProc callback, uintptr_t instance)
{
    std::lock_guard lock(controlMutex);
    loopback.setCallback(callback, instance);
    startInputThread();
}

void JackMidiClient::setInputBatchHooks(void (*begin)(), void (*end)())
{
    std::lock_guard lock(controlMutex);
    batchBegin = begin;
    batchEnd = end;
}

MidiDriverStats JackMidiClient::stats() const
{
    MidiDriverStats stats;
    stats.cycles = cycles.load();
    stats.processNs = processNs.load();
    stats.inputEventsLost = inputEventsLost.load();
    stats.outputEventsLost = outputEventsLost.load();
    stats.sysExBytesLost = sysExBytesLost.load();
    // Delivered first: a reader that finds as many sent has seen every delivery end.
    stats.virtualEventsDelivered = loopback.eventsDelivered();
    stats.virtualEventsSent = loopback.eventsSent();
    stats.virtualEventsCut = loopback.eventsCut();
    return stats;
}

// --- The server's threads ---

int JackMidiClient::processTrampoline(jack_nframes_t frames, void* client)
{
    return static_cast<JackMidiClient*>(client)->process(frames);
}

void JackMidiClient::shutdownTrampoline(jack_status_t, const char*, void* client)
{
    static_cast<JackMidiClient*>(client)->serverGone = true;
}

void JackMidiClient::registrationTrampoline(jack_port_id_t port, int registered, void* client)
{
    if (registered)
        static_cast<JackMidiClient*>(client)->portRegistered(port);
}

void JackMidiClient::threadInitTrampoline(void* client)
{
    if (void (*init)() = static_cast<JackMidiClient*>(client)->threadInit.load())
        init();
}

// Notification thread: an open handle whose device port is registered again is connected
// at the next enumeration (the control calls may be waiting for this thread now).
void JackMidiClient::portRegistered(jack_port_id_t id)
{
    jack_port_t* port = jack_port_by_id(client, id);
    const char* name = port ? jack_port_name(port) : nullptr;
    if (!name)
        return;
    std::lock_guard lock(namesMutex);
    for (int i = 0; i < maxOpenPorts; ++i) {
        for (PortSlot* slot : {static_cast<PortSlot*>(&inputs[size_t(i)]), &outputs[size_t(i)]}) {
            if (isOpen(slot->generation) && slot->devicePort == name)
                slot->reconnect = true;
        }
    }
}

int JackMidiClient::process(jack_nframes_t frames)
{
    processEpoch.fetch_add(1);
    const int64_t started = queryPerformanceCounter();
    const jack_nframes_t firstFrame = jack_last_frame_time(client);
    noteCycleTime(firstFrame);
    readInputs(frames, firstFrame);
    for (int i = 0; i < maxOpenPorts; ++i) {
        jack_port_t* port = outputs[size_t(i)].port.load();
        cycleBuffers[size_t(i)] = port ? jack_port_get_buffer(port, frames) : nullptr;
        cycleGenerations[size_t(i)] = outputs[size_t(i)].generation.load(std::memory_order_acquire);
        cycleHolding[size_t(i)] = port && holdsForConnection(outputs[size_t(i)], port, firstFrame);
        // An output port replays what it held unless it is cleared every cycle.
        if (cycleBuffers[size_t(i)])
            jack_midi_clear_buffer(cycleBuffers[size_t(i)]);
    }
    takeSends(frames, firstFrame);
    writeDueMessages(frames, firstFrame);
    processNs.fetch_add(uint64_t(queryPerformanceCounter() - started), std::memory_order_relaxed);
    cycles.fetch_add(1, std::memory_order_relaxed);
    processEpoch.fetch_add(1);
    return 0;
}

void JackMidiClient::readInputs(jack_nframes_t frames, jack_nframes_t firstFrame)
{
    bool wrote = false;
    for (int i = 0; i < maxOpenPorts; ++i) {
        jack_port_t* port = inputs[size_t(i)].port.load();
        const uint32_t generation = inputs[size_t(i)].generation.load(std::memory_order_acquire);
        if (!port || !isOpen(generation))
            continue;
        void* buffer = jack_port_get_buffer(port, frames);
        const uint32_t count = jack_midi_get_event_count(buffer);
        for (uint32_t e = 0; e < count; ++e) {
            jack_midi_event_t event{};
            if (jack_midi_event_get(&event, buffer, e) != 0 || event.size == 0)
                continue;
            const InputRecord record{uint32_t(i), generation, firstFrame + event.time, uint32_t(event.size)};
            if (jack_ringbuffer_write_space(inputRing) < sizeof record + event.size) {
                inputEventsLost.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            jack_ringbuffer_write(inputRing, reinterpret_cast<const char*>(&record), sizeof record);
            jack_ringbuffer_write(inputRing, reinterpret_cast<const char*>(event.buffer), event.size);
            wrote = true;
        }
    }
    if (wrote)
        sem_post(&inputReady);
}

// The queue's messages join those kept for a later cycle, each with the frame it is due
// at: the next one for an untimed message, one period after its time for a timed one.
// The frame and the time come from one reading of the server's timer, so that they belong
// to the same cycle.
void JackMidiClient::noteCycleTime(jack_nframes_t firstFrame)
{
    jack_nframes_t frame = firstFrame;
    jack_time_t current = 0;
    jack_time_t next = 0;
    float period = 0.0f;
    if (jack_get_cycle_times(client, &frame, &current, &next, &period) != 0) {
        frame = firstFrame;
        current = jack_get_time();
    }
    cycleHistoryEnd = (cycleHistoryEnd + 1) % cycleHistory.size();
    cycleHistory[cycleHistoryEnd] = {frame, current};
    cycleHistoryCount = std::min(cycleHistoryCount + 1, cycleHistory.size());
}

// A time of our clock as the server's frame: JACK's clock may run on another base, so the
// time goes over by the two clocks' difference. Counting from the start of the last
// cycle begun by then (the server's own stamp of it) at the nominal rate keeps an audio
// block's time on that cycle's frame exactly, and the frames within it at their spacing,
// however unevenly the cycles come.
jack_nframes_t JackMidiClient::frameAt(uint64_t timeNs, int64_t clockOffsetNs) const
{
    const int64_t usecs = (int64_t(timeNs) - clockOffsetNs) / 1000;
    // The two clocks are read apart: a time stamped at a cycle's start may come out a few
    // microseconds before the server's stamp of it.
    constexpr int64_t toleranceUsecs = 100;
    const CycleTime* base = &cycleHistory[cycleHistoryEnd];
    for (size_t back = 0; back < cycleHistoryCount; ++back) {
        base = &cycleHistory[(cycleHistoryEnd + cycleHistory.size() - back) % cycleHistory.size()];
        if (int64_t(base->usecs) <= usecs + toleranceUsecs)
            break;
    }
    const int64_t after = std::max<int64_t>(0, usecs - int64_t(base->usecs));
    return base->frame + jack_nframes_t((after * int64_t(sampleRate.load()) + 500000) / 1000000);
}

// Process thread: whether the output still waits for its connection to reach the graph.
bool JackMidiClient::holdsForConnection(PortSlot& slot, jack_port_t* port, jack_nframes_t firstFrame)
{
    if (!slot.awaitingConnection.load(std::memory_order_acquire))
        return false;
    const bool pastDeadline = int32_t(firstFrame - slot.connectionDeadline.load()) >= 0;
    if (jack_port_connected(port) > 0 || pastDeadline) {
        slot.awaitingConnection.store(false, std::memory_order_relaxed);
        return false;
    }
    return true;
}

void JackMidiClient::takeSends(jack_nframes_t frames, jack_nframes_t firstFrame)
{
    const int64_t clockOffsetNs = jackClockOffsetNs();
    while (pendingCount < pending.size()) {
        const uint32_t length = sendQueue.frontLength();
        if (length == 0)
            break;
        if (length > pendingBytes.size() - pendingBytesUsed) {
            if (length <= pendingBytes.size())
                break; // room in a later cycle
            sendQueue.drop();
            outputEventsLost.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        MidiSendQueue::Message message;
        sendQueue.pop(message, pendingBytes.data() + pendingBytesUsed);
        int slot = 0;
        uint32_t generation = 0;
        if (!decodeHandle(message.handle, Direction::output, slot, generation))
            continue;
        jack_nframes_t due = firstFrame;
        if (message.timeNs != 0)
            due = frameAt(message.timeNs, clockOffsetNs) + frames;
        pending[pendingCount++] = {uint32_t(slot), generation, due, sendOrder++, pendingBytesUsed, length};
        pendingBytesUsed += length;
    }
}

// Due messages go out in the order of their frames (late ones at the cycle's start), then
// of their sending; the others, and those of an output whose connection the graph does
// not have yet, are kept, their bytes moved to the front.
void JackMidiClient::writeDueMessages(jack_nframes_t frames, jack_nframes_t firstFrame)
{
    const auto offsetOf = [&](const PendingMessage& message) {
        return std::max<int32_t>(0, int32_t(message.dueFrame - firstFrame));
    };
    const auto isDue = [&](const PendingMessage& message) {
        return int32_t(message.dueFrame - firstFrame) < int32_t(frames) && !cycleHolding[message.slot];
    };
    size_t dueCount = 0;
    for (size_t i = 0; i < pendingCount; ++i) {
        if (isDue(pending[i]))
            dueOrder[dueCount++] = uint16_t(i);
    }
    std::sort(dueOrder.begin(), dueOrder.begin() + ptrdiff_t(dueCount), [&](uint16_t a, uint16_t b) {
        const int32_t offsetA = offsetOf(pending[a]);
        const int32_t offsetB = offsetOf(pending[b]);
        return offsetA != offsetB ? offsetA < offsetB : int32_t(pending[a].order - pending[b].order) < 0;
    });
    for (size_t i = 0; i < dueCount; ++i) {
        const PendingMessage& message = pending[dueOrder[i]];
        void* buffer = cycleBuffers[message.slot];
        if (!buffer || cycleGenerations[message.slot] != message.generation)
            continue; // closed since it was sent
        if (jack_midi_event_write(buffer, jack_nframes_t(offsetOf(message)), pendingBytes.data() + message.offset,
                                  message.length)
            != 0)
            outputEventsLost.fetch_add(1, std::memory_order_relaxed);
    }
    size_t kept = 0;
    uint32_t keptBytes = 0;
    for (size_t i = 0; i < pendingCount; ++i) {
        PendingMessage message = pending[i];
        if (isDue(message))
            continue;
        std::memmove(pendingBytes.data() + keptBytes, pendingBytes.data() + message.offset, message.length);
        message.offset = keptBytes;
        keptBytes += message.length;
        pending[kept++] = message;
    }
    pendingCount = kept;
    pendingBytesUsed = keptBytes;
}

// --- The MIDI input thread ---

// Under controlMutex.
void JackMidiClient::startInputThread()
{
    if (!inputThread.joinable())
        inputThread = std::thread([this] { runInputThread(); });
}

void JackMidiClient::runInputThread()
{
    for (;;) {
        while (sem_wait(&inputReady) != 0) {
        }
        if (stopping)
            return;
        deliverDeviceEvents();
        loopback.deliverQueued();
    }
}

// What the ring holds when the thread wakes arrived together: one batch, including what
// the process thread adds while it is read.
void JackMidiClient::deliverDeviceEvents()
{
    InputRecord record;
    if (jack_ringbuffer_read_space(inputRing) < sizeof record)
        return;
    // Read once: a pair set meanwhile takes effect with the next batch.
    void (*const begin)() = batchBegin.load();
    void (*const end)() = batchEnd.load();
    if (begin)
        begin();
    while (jack_ringbuffer_read_space(inputRing) >= sizeof record) {
        jack_ringbuffer_read(inputRing, reinterpret_cast<char*>(&record), sizeof record);
        jack_ringbuffer_read(inputRing, reinterpret_cast<char*>(inputBytes.data()), record.length);
        deliver(record, inputBytes.data());
    }
    if (end)
        end();
}

void JackMidiClient::deliver(const InputRecord& record, const uint8_t* bytes)
{
    const int slot = int(record.slot);
    forEachMidiMessage(
        bytes, record.length, [&](uint32_t message) { deliverShort(slot, record, message); },
        [&](const uint8_t* sysEx, uint32_t length) { deliverSysEx(slot, record, sysEx, length); });
}

// Under the input's lock: whether the input still takes what the record brings; if so the
// input thread counts as delivering to it until call() returns.
bool JackMidiClient::admit(int slot, const InputRecord& record, Caller& caller)
{
    const InputSlot& input = inputs[size_t(slot)];
    if (input.generation != record.generation || !input.started || !input.callback)
        return false;
    caller = {input.callback, input.instance, input.startFrame};
    deliveringSlot = slot;
    return true;
}

// The words of the sends to outputs of the input's JACK client within the echo window.
uint32_t JackMidiClient::echoedSenderWord(int inputSlot) const
{
    const uint64_t key = inputs[size_t(inputSlot)].clientKey.load(std::memory_order_relaxed);
    if (key == 0)
        return 0;
    const auto now = uint64_t(queryPerformanceCounter());
    uint32_t word = 0;
    for (const PortSlot& output : outputs) {
        if (output.clientKey.load(std::memory_order_relaxed) == key
            && output.echoUntilNs.load(std::memory_order_acquire) > now)
            word |= output.echoWord.load(std::memory_order_relaxed);
    }
    return word;
}

void JackMidiClient::call(const Caller& caller, int slot, const InputRecord& record, uint32_t message, uintptr_t param1)
{
    // Counted in the server's frames, the audio's own clock, from the input's start.
    const int32_t frames = std::max<int32_t>(0, int32_t(record.frame - caller.startFrame));
    const uint64_t ms = uint64_t(frames) * 1000 / sampleRate.load();
    const uint32_t ownWord = VirtualMidiLoopback::setSenderWord(echoedSenderWord(slot));
    caller.callback(makeHandle(slot, record.generation, Direction::input), message, caller.instance, param1,
                    uintptr_t(ms));
    VirtualMidiLoopback::setSenderWord(ownWord);
    deliveringSlot = -1;
}

void JackMidiClient::deliverShort(int slot, const InputRecord& record, uint32_t message)
{
    Caller caller;
    {
        std::lock_guard lock(inputs[size_t(slot)].buffersMutex);
        if (!admit(slot, record, caller))
            return;
    }
    call(caller, slot, record, MIM_DATA, message);
}

// The bytes fill the queued buffers in turn, each given back when full and the last one
// at the message's end.
void JackMidiClient::deliverSysEx(int slot, const InputRecord& record, const uint8_t* bytes, uint32_t length)
{
    InputSlot& input = inputs[size_t(slot)];
    while (length > 0) {
        Caller caller;
        MIDIHDR* header = nullptr;
        {
            std::lock_guard lock(input.buffersMutex);
            if (!admit(slot, record, caller))
                return;
            if (input.queuedCount == 0) {
                deliveringSlot = -1;
                sysExBytesLost.fetch_add(length, std::memory_order_relaxed);
                return;
            }
            header = input.queued[0];
            std::copy(input.queued.begin() + 1, input.queued.begin() + input.queuedCount, input.queued.begin());
            --input.queuedCount;
            const uint32_t taken = std::min(length, header->dwBufferLength);
            std::memcpy(header->lpData, bytes, taken);
            header->dwBytesRecorded = taken;
            header->dwFlags = (header->dwFlags | MHDR_DONE) & ~MHDR_INQUEUE;
            bytes += taken;
            length -= taken;
        }
        call(caller, slot, record, MIM_LONGDATA, reinterpret_cast<uintptr_t>(header));
    }
}
