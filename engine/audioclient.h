#pragma once

#include "app/midistatus.h"
#include "platform/vst3/audiohost.h"
#include "platform/vst3/eventlist.h"
#include "platform/vst3/hostprocessdata.h"
#include "platform/vst3/interfaceptr.h"
#include "platform/vst3/parameterchanges.h"
#include "platform/vst3/parameterchangetransfer.h"
#include "platform/vst3/vst3controller.h"

#include <QString>

#include <atomic>
#include <exception>
#include <memory>
#include <vector>

struct ASIOTime;

// Drives one plug-in's audio processor for the real-time block: owns the process data
// (buffers, input and output events, input parameter changes, process context), turns
// MIDI messages into events or parameter changes, queues parameter edits from any thread,
// and applies the process set-up (rate, block size, real-time or offline). Each PluginFx
// owns one. Nothing is allocated per block: every list is sized at creation.
//
// Threads: process, updateTransport, setTempo and the output events belong to the audio
// thread under engineMutex; onEvent to the MIDI routing under engineMutex; the set-up
// changes to the GUI thread while the driver is stopped, under engineMutex, or while the
// block and the MIDI routing pass the plug-in over (PluginFx::setUpForFormat);
// setParameter to any thread.
class AudioClient final : public VST3::Hosting::IAudioClient,
                          public VST3::Hosting::IMidiClient,
                          public VST3::Hosting::IParameterClient {
public:
    using Buffers = VST3::Hosting::Buffers;
    using MidiClientEvent = VST3::Hosting::MidiClientEvent;

    static constexpr int32_t eventListSize = 50;
    static constexpr int32_t parameterTransferSize = 1000;
    static constexpr int32_t parametersPerBlock = 128; // distinct parameters one block takes
    static constexpr int32_t pointsPerParameter = 64;  // points of one parameter in one block
    static constexpr int32_t maxMidiMappingBuses = 4;

    // A client for the component, with the MIDI controller mapping of its controller (or
    // null). With a null component the client never processes. GUI thread.
    static std::shared_ptr<AudioClient> create(const QString& name, VST3::IComponent* component,
                                               VST3::IMidiMapping* midiMapping);
    // Stops processing and deactivates the component. Destroy the client before the
    // component is terminated and released.
    ~AudioClient() override;
    AudioClient(const AudioClient&) = delete;
    AudioClient& operator=(const AudioClient&) = delete;

    // Processes one block in place on the buffers; true when the plug-in processed. Queued
    // parameter edits go to the plug-in first; the output events of the last block are
    // dropped. Events and parameter changes of a block that failed are dropped too, not
    // sent again. A plug-in that throws is stopped until the next set-up; the fault is
    // kept for reportProcessFault. Audio thread: nothing here allocates or logs.
    bool process(Buffers& buffers, int64_t continuousFrames) override;
    // Logs a fault that process kept, once ("Catched exception at ..."); false when there
    // was none. GUI thread.
    bool reportProcessFault();

    // The set-up setters: each applies the set-up when its value changed (and rate and
    // block size are both known) and returns whether that worked; true when nothing changed.
    // A rate or block size of zero or less is refused (false): the last set-up stays.
    bool setSamplerate(VST3::SampleRate rate) override;
    bool setBlockSize(int32_t samples) override;
    bool setProcessSetup(int32_t samples, VST3::SampleRate rate);
    bool setOffline(bool on);
    // Cycle over beats 0 to 100000000 on or off; then the set-up is applied.
    bool setCycleActive(bool on);

    // The song's tempo and time signature for the process context; a tempo below 1 is
    // refused. Audio thread.
    void setTempo(double bpm, int32_t numerator, int32_t denominator);
    // Moves the project time to the song position (beats): jumps when asked or when the
    // song moved back, else advances by one block. During the count-in (outsideCountIn
    // false) the position counts as 0.001. timeInfo is the driver's (not used). Returns
    // the new system time in nanoseconds. Audio thread.
    int64_t updateTransport(double beat, const ASIOTime* timeInfo, bool outsideCountIn, bool jump);
    // Runs 16 silent blocks on the buffers from project time 0 in real-time mode, so that
    // a parked instance starts clean (used in offline engine mode). GUI thread.
    bool primeWithSilence(Buffers& buffers);

    // Queues a MIDI message for the next block: notes and polyphonic pressure as events;
    // controllers, pitch bend and channel pressure as points of the parameter the plug-in
    // maps them to; program changes as a legacy program-change controller event.
    // Unmapped and other messages are dropped; a note that finds the event list full is
    // dropped and counted. False when the message was not queued.
    bool onEvent(const MidiClientEvent& event, int32_t port) override;
    // Queues a parameter edit for the next block. Any thread; writers take turns.
    void setParameter(VST3::ParamID id, VST3::ParamValue value, int32_t sampleOffset) override;

    // Events dropped because the event list was full, since creation. Any thread.
    uint32_t droppedEventCount() const;
    // The oldest value the plug-in reported for one of its output parameters (meters and
    // the like, the last point of a block), for its controller; false when none is
    // waiting. One reader, the GUI thread.
    bool takeOutputParameterChange(VST3::ParamID& id, VST3::ParamValue& value);
    // Leaves a value the processor was given for the controller, among the output
    // parameter changes. Any thread; never allocates.
    void tellController(VST3::ParamID id, VST3::ParamValue value);

    bool isPlaying = false; // set by the real-time block before each process call
    bool isRecording = false;
    double tempo = 120.0000001; // a hair above 120 until the first setTempo
    int32_t timeSigNumerator = 0;
    int32_t timeSigDenominator = 0;
    VST3::Hosting::EventList eventList{eventListSize};
    VST3::Hosting::EventList outputEventList{eventListSize}; // read and emptied by the real-time block
    VST3::ProcessContext processContext{};
    VST3::ProcessContext previousProcessContext{};
    double sampleRate = 1.0;
    int32_t blockSize = 0;
    VST3::Hosting::HostProcessData processData;
    VST3::Hosting::ParameterChanges inputParameterChanges{parametersPerBlock, pointsPerParameter};
    // What the plug-in reports in a block; emptied after each call.
    VST3::Hosting::ParameterChanges outputParameterChanges{parametersPerBlock, pointsPerParameter};
    VST3::IComponent* component = nullptr; // the plug-in's; the client holds a reference
    VST3::Hosting::ParameterChangeTransfer paramTransferrer{parameterTransferSize};
    // Output parameter values from the audio thread (the one writer) to the GUI.
    VST3::Hosting::ParameterChangeTransfer outputParamTransferrer{parameterTransferSize};
    // Parameter ids by event bus, channel and controller (0..127, 128 channel pressure,
    // 129 pitch bend); empty without a MIDI mapping.
    std::vector<VST3::ParamID> midiCCMapping[maxMidiMappingBuses][midiChannelCount];
    bool isProcessing = false;
    bool offline = false;
    QString name;

private:
    // What process keeps of a plug-in's exception: fixed room, filled on the audio thread.
    struct ProcessFault {
        std::atomic<bool> pending{false};
        int line = 0;
        char kind[128] = {}; // the exception's type name, as the compiler writes it
        char text[256] = {}; // what() of a standard exception, empty otherwise
        bool standard = false;
    };

    AudioClient() = default;
    void keepProcessFault(int line, const std::exception* exception);
    bool initialize(const QString& pluginName, VST3::IComponent* pluginComponent, VST3::IMidiMapping* midiMapping);
    void initializeMidiMapping(VST3::IMidiMapping& midiMapping);
    bool updateProcessSetup();
    bool prepareAndUpdateProcessSetup();
    void preprocess(Buffers& buffers, int64_t continuousFrames);
    void forwardOutputParameterChanges();
    bool queueEvent(const MidiClientEvent& midi, int32_t port);
    bool addMappedParameter(int32_t port, uint8_t channel, int32_t controller, double value, int64_t timestamp);

    VST3::IPtr<VST3::IComponent> componentReference;
    VST3::IPtr<VST3::IAudioProcessor> processor;
    int32_t setupMaxSamples = 0; // the block size the plug-in was last set up for
    std::atomic<uint32_t> droppedEvents{0};
    ProcessFault processFault;
};
