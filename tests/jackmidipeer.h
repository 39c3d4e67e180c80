#pragma once

// A JACK client of the tests that owns MIDI ports, for the tests that run against the
// server scripts/test starts: it plays MIDI into the program's inputs from its output
// ports and records, to the frame, what the program plays into its input ports. Ports
// come and go while it runs, as a device is plugged in and out. Its process callback never
// waits for the test: a peer that ran late would disturb the timing it measures.

#include "jackserver.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <QByteArray>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class JackMidiPeer {
public:
    static constexpr int maxPorts = 16;
    static constexpr int maxEvents = 1 << 16;

    // One event heard on an input port: the port, its absolute frame and its bytes.
    struct Event {
        int port = 0;
        jack_nframes_t frame = 0;
        QByteArray bytes;
    };

    explicit JackMidiPeer(const char* name)
        : heardEvents(new HeardEvent[maxEvents])
        , playedFrames(new jack_nframes_t[maxEvents])
    {
        client = openJackClientWhenUp(name);
        if (!client)
            return;
        sampleRate = jack_get_sample_rate(client);
        jack_set_process_callback(client, processTrampoline, this);
        jack_set_xrun_callback(client, xrunTrampoline, this);
        jack_activate(client);
    }
    ~JackMidiPeer()
    {
        if (client)
            jack_client_close(client);
    }
    JackMidiPeer(const JackMidiPeer&) = delete;
    JackMidiPeer& operator=(const JackMidiPeer&) = delete;

    bool isOpen() const { return client != nullptr; }
    jack_client_t* jackClient() const { return client; }
    // How many ports are connected to the port of that full name; the server shows a new
    // connection to the other clients from its next cycle.
    int connections(const std::string& portName) const
    {
        return jack_port_connected(jack_port_by_name(client, portName.c_str()));
    }

    // Registers an output port (the program sees an input device) or an input port (an
    // output device); its index, or -1.
    int addOutput(const char* name) { return addPort(outputs, name, JackPortIsOutput); }
    int addInput(const char* name) { return addPort(inputs, name, JackPortIsInput); }
    // Unregisters it, as a device unplugged.
    void removeOutput(int index) { removePort(outputs, index); }
    void removeInput(int index) { removePort(inputs, index); }

    std::string outputName(int index) const { return jack_port_name(outputs[size_t(index)].load()); }
    std::string inputName(int index) const { return jack_port_name(inputs[size_t(index)].load()); }

    // Plays bytes (at most 16) from an output port at a frame offset of a cycle to come.
    void play(int output, const QByteArray& bytes, jack_nframes_t offset = 0)
    {
        std::lock_guard lock(playMutex);
        toPlay.push_back({output, offset, bytes});
    }
    // The absolute frames at which the events asked for were played, in order.
    std::vector<jack_nframes_t> played() const
    {
        const int count = playedCount.load(std::memory_order_acquire);
        std::vector<jack_nframes_t> frames;
        for (int i = playedFrom; i < count; ++i)
            frames.push_back(playedFrames[size_t(i)]);
        return frames;
    }

    // What the input ports heard so far, in order.
    std::vector<Event> heard() const
    {
        const int count = heardCount.load(std::memory_order_acquire);
        std::vector<Event> events;
        for (int i = heardFrom; i < count; ++i) {
            const HeardEvent& event = heardEvents[size_t(i)];
            events.push_back(
                {event.port, event.frame, QByteArray(reinterpret_cast<const char*>(event.bytes.data()), event.size)});
        }
        return events;
    }
    // What was heard and played until now is left out from now on.
    void forget()
    {
        heardFrom = heardCount.load(std::memory_order_acquire);
        playedFrom = playedCount.load(std::memory_order_acquire);
    }

    jack_nframes_t frameTime() const { return jack_frame_time(client); }
    std::atomic<int> xruns{0};
    // The cycles the server reported late, and those that began over half a millisecond off
    // their schedule (the previous cycle's start plus its frames): on a busy machine either
    // moves the time clients read for a cycle, and what they place by it.
    std::atomic<int> lateCycles{0};
    // The frames at which late cycles began (the first maxLateFrames of them), in order.
    std::vector<jack_nframes_t> lateCycleFrames() const
    {
        const int count = std::min(lateCycles.load(std::memory_order_acquire), maxLateFrames);
        return std::vector<jack_nframes_t>(lateFrames.begin(), lateFrames.begin() + count);
    }

private:
    struct Pending {
        int port = 0;
        jack_nframes_t offset = 0;
        QByteArray bytes;
    };
    struct HeardEvent {
        int port = 0;
        jack_nframes_t frame = 0;
        int size = 0;
        std::array<uint8_t, 16> bytes{};
    };

    static int processTrampoline(jack_nframes_t frames, void* peer)
    {
        static_cast<JackMidiPeer*>(peer)->process(frames);
        return 0;
    }
    static int xrunTrampoline(void* peer)
    {
        auto* self = static_cast<JackMidiPeer*>(peer);
        ++self->xruns;
        self->noteLateCycle(jack_frame_time(self->client));
        return 0;
    }

    // The process thread and the server's notification thread; a place each.
    void noteLateCycle(jack_nframes_t frame)
    {
        const int index = lateFramesTaken.fetch_add(1);
        if (index < maxLateFrames)
            lateFrames[size_t(index)] = frame;
        ++lateCycles;
    }

    int addPort(std::array<std::atomic<jack_port_t*>, maxPorts>& ports, const char* name, unsigned long flags)
    {
        for (int i = 0; i < maxPorts; ++i) {
            if (!ports[size_t(i)].load()) {
                jack_port_t* port = jack_port_register(client, name, JACK_DEFAULT_MIDI_TYPE, flags, 0);
                ports[size_t(i)] = port;
                return port ? i : -1;
            }
        }
        return -1;
    }

    void removePort(std::array<std::atomic<jack_port_t*>, maxPorts>& ports, int index)
    {
        jack_port_t* port = nullptr;
        {
            // The process callback holds the lock while it uses the ports.
            std::lock_guard lock(portsMutex);
            port = ports[size_t(index)].exchange(nullptr);
        }
        if (port)
            jack_port_unregister(client, port);
    }

    // Waits for no lock the test holds for long: a cycle that finds the ports being
    // changed, or the play list being filled, leaves them for the next one.
    void process(jack_nframes_t frames)
    {
        noteCycleStart();
        std::unique_lock ports(portsMutex, std::try_to_lock);
        if (!ports.owns_lock())
            return;
        const jack_nframes_t first = jack_last_frame_time(client);
        for (auto& port : outputs) {
            if (jack_port_t* output = port.load())
                jack_midi_clear_buffer(jack_port_get_buffer(output, frames));
        }
        playPending(frames, first);
        for (int i = 0; i < maxPorts; ++i) {
            if (jack_port_t* input = inputs[size_t(i)].load())
                listen(i, jack_port_get_buffer(input, frames), first);
        }
    }

    void noteCycleStart()
    {
        jack_nframes_t frame = 0;
        jack_time_t start = 0;
        jack_time_t next = 0;
        float period = 0.0f;
        if (jack_get_cycle_times(client, &frame, &start, &next, &period) != 0)
            return;
        if (lastCycleStart != 0) {
            const double due = double(lastCycleStart) + double(frame - lastCycleFrame) * 1e6 / double(sampleRate);
            if (std::abs(double(start) - due) > 500.0)
                noteLateCycle(frame);
        }
        lastCycleFrame = frame;
        lastCycleStart = start;
    }

    void playPending(jack_nframes_t frames, jack_nframes_t first)
    {
        std::unique_lock lock(playMutex, std::try_to_lock);
        if (!lock.owns_lock())
            return;
        for (const Pending& pending : toPlay) {
            jack_port_t* output = outputs[size_t(pending.port)].load();
            const int count = playedCount.load(std::memory_order_relaxed);
            if (output && count < maxEvents
                && jack_midi_event_write(jack_port_get_buffer(output, frames), pending.offset,
                                         reinterpret_cast<const jack_midi_data_t*>(pending.bytes.constData()),
                                         size_t(pending.bytes.size()))
                       == 0) {
                playedFrames[size_t(count)] = first + pending.offset;
                playedCount.store(count + 1, std::memory_order_release);
            }
        }
        toPlay.clear();
    }

    void listen(int port, void* buffer, jack_nframes_t first)
    {
        const uint32_t count = jack_midi_get_event_count(buffer);
        for (uint32_t e = 0; e < count; ++e) {
            jack_midi_event_t event{};
            const int index = heardCount.load(std::memory_order_relaxed);
            if (index == maxEvents || jack_midi_event_get(&event, buffer, e) != 0)
                continue;
            HeardEvent& heard = heardEvents[size_t(index)];
            heard.port = port;
            heard.frame = first + event.time;
            heard.size = int(std::min<size_t>(event.size, heard.bytes.size()));
            std::copy_n(event.buffer, heard.size, heard.bytes.begin());
            heardCount.store(index + 1, std::memory_order_release);
        }
    }

    static constexpr int maxLateFrames = 4096;

    jack_client_t* client = nullptr;
    jack_nframes_t sampleRate = 48000;
    std::array<jack_nframes_t, maxLateFrames> lateFrames{};
    std::atomic<int> lateFramesTaken{0};
    jack_nframes_t lastCycleFrame = 0; // the process thread's own
    jack_time_t lastCycleStart = 0;
    std::array<std::atomic<jack_port_t*>, maxPorts> outputs{};
    std::array<std::atomic<jack_port_t*>, maxPorts> inputs{};
    std::mutex portsMutex;
    std::mutex playMutex;
    std::vector<Pending> toPlay;
    std::unique_ptr<HeardEvent[]> heardEvents;
    std::atomic<int> heardCount{0};
    int heardFrom = 0;
    std::unique_ptr<jack_nframes_t[]> playedFrames;
    std::atomic<int> playedCount{0};
    int playedFrom = 0;
};
