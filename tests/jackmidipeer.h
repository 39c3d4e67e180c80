#pragma once

// A JACK client of the tests that owns MIDI ports, for the tests that run against the
// server scripts/test starts: it plays MIDI into the program's inputs from its output
// ports and records, to the frame, what the program plays into its input ports. Ports
// come and go while it runs, as a device is plugged in and out.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <QByteArray>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class JackMidiPeer {
public:
    static constexpr int maxPorts = 16;

    // One event heard on an input port: the port, its absolute frame and its bytes.
    struct Event {
        int port = 0;
        jack_nframes_t frame = 0;
        QByteArray bytes;
    };

    explicit JackMidiPeer(const char* name)
    {
        client = jack_client_open(name, JackNoStartServer, nullptr);
        if (!client)
            return;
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

    // Registers an output port (the program sees an input device) or an input port (an
    // output device); its index, or -1.
    int addOutput(const char* name) { return addPort(outputs, name, JackPortIsOutput); }
    int addInput(const char* name) { return addPort(inputs, name, JackPortIsInput); }
    // Unregisters it, as a device unplugged.
    void removeOutput(int index) { removePort(outputs, index); }
    void removeInput(int index) { removePort(inputs, index); }

    std::string outputName(int index) const { return jack_port_name(outputs[size_t(index)].load()); }
    std::string inputName(int index) const { return jack_port_name(inputs[size_t(index)].load()); }

    // Plays bytes from an output port at a frame offset of the next cycle. Returns the
    // absolute frame it will have once played (see played()).
    void play(int output, const QByteArray& bytes, jack_nframes_t offset = 0)
    {
        std::lock_guard lock(mutex);
        toPlay.push_back({output, offset, bytes});
    }
    // The absolute frames at which the events asked for were played, in order.
    std::vector<jack_nframes_t> played() const
    {
        std::lock_guard lock(mutex);
        return playedFrames;
    }

    // What the input ports heard so far, in order.
    std::vector<Event> heard() const
    {
        std::lock_guard lock(mutex);
        return heardEvents;
    }
    void forget()
    {
        std::lock_guard lock(mutex);
        heardEvents.clear();
        playedFrames.clear();
    }

    jack_nframes_t frameTime() const { return jack_frame_time(client); }
    std::atomic<int> xruns{0};

private:
    struct Pending {
        int port = 0;
        jack_nframes_t offset = 0;
        QByteArray bytes;
    };

    static int processTrampoline(jack_nframes_t frames, void* peer)
    {
        static_cast<JackMidiPeer*>(peer)->process(frames);
        return 0;
    }
    static int xrunTrampoline(void* peer)
    {
        ++static_cast<JackMidiPeer*>(peer)->xruns;
        return 0;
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
            std::lock_guard lock(mutex);
            port = ports[size_t(index)].exchange(nullptr);
        }
        if (port)
            jack_port_unregister(client, port);
    }

    // A test peer may wait for its lock: a cycle that finds it taken is simply late.
    void process(jack_nframes_t frames)
    {
        std::lock_guard lock(mutex);
        const jack_nframes_t first = jack_last_frame_time(client);
        for (auto& port : outputs) {
            if (jack_port_t* output = port.load())
                jack_midi_clear_buffer(jack_port_get_buffer(output, frames));
        }
        for (const Pending& pending : toPlay) {
            jack_port_t* output = outputs[size_t(pending.port)].load();
            if (output
                && jack_midi_event_write(jack_port_get_buffer(output, frames), pending.offset,
                                         reinterpret_cast<const jack_midi_data_t*>(pending.bytes.constData()),
                                         size_t(pending.bytes.size()))
                       == 0)
                playedFrames.push_back(first + pending.offset);
        }
        toPlay.clear();
        for (int i = 0; i < maxPorts; ++i) {
            jack_port_t* input = inputs[size_t(i)].load();
            if (!input)
                continue;
            void* buffer = jack_port_get_buffer(input, frames);
            const uint32_t count = jack_midi_get_event_count(buffer);
            for (uint32_t e = 0; e < count; ++e) {
                jack_midi_event_t event{};
                if (jack_midi_event_get(&event, buffer, e) == 0)
                    heardEvents.push_back({i, first + event.time,
                                           QByteArray(reinterpret_cast<const char*>(event.buffer), int(event.size))});
            }
        }
    }

    jack_client_t* client = nullptr;
    std::array<std::atomic<jack_port_t*>, maxPorts> outputs{};
    std::array<std::atomic<jack_port_t*>, maxPorts> inputs{};
    mutable std::mutex mutex;
    std::vector<Pending> toPlay;
    std::vector<jack_nframes_t> playedFrames;
    std::vector<Event> heardEvents;
};
