#pragma once

// The host-side faces of a plug-in's audio client: the block buffers it processes, the
// MIDI messages it takes and the parameter edits it queues. The program's AudioClient
// implements them.

#include "platform/vst3/vst3processing.h"

namespace VST3::Hosting {

// The block buffers handed to a client: non-interleaved float channels.
struct Buffers {
    float** inputs = nullptr;
    int32_t numInputs = 0;
    float** outputs = nullptr;
    int32_t numOutputs = 0;
    int32_t numSamples = 0;
};

// One MIDI message for a client: the status without its channel, the channel, two data
// bytes and the sample offset in the block.
struct MidiClientEvent {
    enum Type : uint8_t {
        NoteOff = 0x80,
        NoteOn = 0x90,
        PolyPressure = 0xA0,
        Controller = 0xB0,
        ProgramChange = 0xC0,
        ChannelPressure = 0xD0,
        PitchBend = 0xE0,
    };

    uint8_t type = 0;
    uint8_t channel = 0;
    uint8_t data0 = 0;
    uint8_t data1 = 0;
    int64_t timestamp = 0;
};

class IAudioClient {
public:
    // Processes one block; true when the plug-in processed it. The audio thread.
    virtual bool process(Buffers& buffers, int64_t continuousFrames) = 0;
    virtual bool setSamplerate(SampleRate rate) = 0;
    virtual bool setBlockSize(int32_t samples) = 0;
    virtual ~IAudioClient() = default;
};

class IMidiClient {
public:
    // Queues a MIDI message for the next block; false when it was not queued.
    virtual bool onEvent(const MidiClientEvent& event, int32_t port) = 0;
    virtual ~IMidiClient() = default;
};

class IParameterClient {
public:
    // Queues a parameter edit for the next block; any thread.
    virtual void setParameter(ParamID id, ParamValue value, int32_t sampleOffset) = 0;
    virtual ~IParameterClient() = default;
};

} // namespace VST3::Hosting
