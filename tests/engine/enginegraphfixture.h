#pragma once

// What the engine tests share: an engine context with a hand-made driver whose buffers
// the test owns, so that a test writes the driver's inputs, runs the engine block on its
// own thread (deterministic, no JACK, no driver thread) and reads the driver's outputs;
// the test plug-ins in its catalogue; and chains wired to its ports.

#include "app/callerpermission.h"
#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/engineblock.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "engine/plugincatalogue.h"
#include "engine/pluginfx.h"
#include "model/enginelocks.h"
#include "model/song.h"
#include "model/track.h"

#include "logreader.h"
#include "pluginfixtures.h"

#include <QMutexLocker>

#include <cstring>
#include <thread>
#include <vector>

// The engine context of an engine test, with a plug-in catalogue of the test plug-ins.
class EngineTestContext : public EngineContext {
public:
    EngineTestContext()
    {
        for (const char* name : {"Test Gain", "Test Gain Aux"})
            addRecord(catalogue, name, true, testBundle("CadenzioGain"), {}, {"Fx"});
        addRecord(catalogue, "Test Tone", true, testBundle("CadenzioTone"), {}, {"Instrument", "Synth"});
        addRecord(catalogue, "Test Thrower", true, testBundle("CadenzioThrower"), {}, {"Fx"});
        addRecord(catalogue, "Test Empty State", true, testBundle("CadenzioEmptyState"), {}, {"Fx"});
        addRecord(catalogue, "Test MIDI Echo", true, testBundle("CadenzioMidiEcho"), {}, {"Fx"});
    }
    void sendMidiShortMessage(const MidiDeviceMapping& device, int status, int channel, int data1, int data2) override
    {
        sentMidi.push_back({device.deviceMappedName, status, channel, data1, data2});
        midiSendThread = std::this_thread::get_id();
    }
    // What the block asked of the MIDI clock (counted without allocating).
    void startMidiClockRt(bool fromSongStart) override
    {
        ++midiClockStarts;
        midiClockStartedFromSongStart = fromSongStart;
    }
    void repositionMidiClockRt(double beat) override
    {
        ++midiClockRepositions;
        midiClockBeat = beat;
    }
    void queueLearnedCommand(const MidiAssignment& command) override
    {
        learnedCommands.push_back(command.eventId);
        learnedCommandsPrivileged.push_back(callerMayRunPrivileged());
        learnedCommandThread = std::this_thread::get_id();
    }
    int midiClockStarts = 0;
    bool midiClockStartedFromSongStart = false;
    int midiClockRepositions = 0;
    double midiClockBeat = -1.0;

    struct SentMessage {
        std::string device;
        int status, channel, data1, data2;
        bool operator==(const SentMessage&) const = default;
    };

    ScopedLogReader logReader; // the log is read here, in the main window's place
    PluginCatalogue catalogue;
    std::vector<SentMessage> sentMidi;
    std::vector<int32_t> learnedCommands; // the event ids queueLearnedCommand was given
    std::vector<bool> learnedCommandsPrivileged; // and whether its caller might run privileged commands
    // The threads the last MIDI message was sent from and the last learned command queued on.
    std::thread::id midiSendThread;
    std::thread::id learnedCommandThread;
};

// A driver of its own in one sample type: the test's memory behind both halves of every
// buffer, a port per channel ("In0", ... "Out0", ...), the engine set up for it.
class TestDriver {
public:
    TestDriver(EngineContext& context, int inputs, int outputs, int32_t frames, ASIOSampleType type = ASIOSTFloat32LSB,
               double rate = 48000.0)
        : context(context)
        , inputs(inputs)
        , outputs(outputs)
        , frames(frames)
        , memory(size_t(inputs + outputs) * 2, std::vector<uint8_t>(size_t(frames) * 4, 0))
    {
        AsioDriverState& state = asioDriverState;
        state = AsioDriverState{};
        state.blockSize = frames;
        state.sampleRate = rate;
        state.inputChannels = state.inputBufferCount = inputs;
        state.outputChannels = state.outputBufferCount = outputs;
        for (int i = 0; i < inputs + outputs; ++i) {
            const bool isInput = i < inputs;
            const int channel = isInput ? i : i - inputs;
            state.bufferInfos[i] = {isInput, channel, {half(i, 0), half(i, 1)}};
            state.channelInfos[i] = {channel, isInput, ASIOTrue, 0, type, {}};
        }
        AsioDeviceManager& devices = context.asioDeviceManager;
        devices.currentDriverName = "Test";
        devices.allocateEngineBuffers(frames);
        for (int channel = 0; channel < inputs; ++channel)
            devices.addPort(
                new AudioPortMapping("Test", channel, QStringLiteral("In%1").arg(channel), AudioPortMapping::input),
                true);
        for (int channel = 0; channel < outputs; ++channel)
            devices.addPort(
                new AudioPortMapping("Test", channel, QStringLiteral("Out%1").arg(channel), AudioPortMapping::output),
                true);
        context.updateAllChainsAudioSetup(false);
    }
    ~TestDriver() { asioDriverState = AsioDriverState{}; }

    // The raw bytes of a half of a driver buffer (inputs first, then outputs).
    uint8_t* half(int buffer, int which) { return memory[size_t(buffer) * 2 + size_t(which)].data(); }
    float* input(int channel, int which = 0) { return reinterpret_cast<float*>(half(channel, which)); }
    float* output(int channel, int which = 0) { return reinterpret_cast<float*>(half(inputs + channel, which)); }
    void fillInput(int channel, float value, int which = 0) { std::fill_n(input(channel, which), frames, value); }

    // One block of the engine on this thread, on the given half.
    void runBlock(int which = 0)
    {
        ASIOTime time{};
        bufferSwitchTimeInfo(&time, which, ASIOTrue);
    }

    AudioPortMapping* port(const QString& name, int32_t direction)
    {
        return context.asioDeviceManager.findOrCreatePort(name, direction, nullptr, false, false);
    }

    EngineContext& context;
    const int inputs;
    const int outputs;
    const int32_t frames;

private:
    std::vector<std::vector<uint8_t>> memory;
};

// A chain of the kind on the named ports, stereo, heard at full level at once (its
// monitor gain already up), added to the song's chains; a name of "" leaves a side out.
inline FxChain* addChain(EngineContext& context, FxChain::Kind kind, const QString& inputLeft,
                         const QString& inputRight, const QString& outputLeft, const QString& outputRight,
                         PluginCatalogue* catalogue = nullptr)
{
    auto* chain = new FxChain(&context, catalogue);
    chain->chainType = kind;
    chain->Input0 = inputLeft;
    chain->Input1 = inputRight;
    chain->Output0 = outputLeft;
    chain->Output1 = outputRight;
    chain->numInputs = 2;
    chain->numOutputs = 2;
    chain->monitorGain = 1.0f;
    QMutexLocker locker(&engineMutex);
    context.songChains.push_back(chain);
    context.rebindAudioPorts(false);
    return chain;
}
