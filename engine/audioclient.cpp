/*
 * Hosts the processing side of one VST3 plug-in. Notes, controllers and parameter edits are
 * gathered between blocks; process joins them with the transport and the caller's buffers, calls
 * the plug-in once and empties the queues. Values the plug-in reports travel back through a second
 * transfer queue, read by the controller side. Blocks run only after a successful set-up, which
 * needs both a block size and a sample rate; once both are known, changing the rate, size, offline
 * mode or cycle stops the plug-in, sets it up again and restarts it. An exception thrown in a
 * block ends processing until the next successful set-up.
 */
#include "engine/audioclient.h"

#include "engine/pluginguard.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <typeinfo>

using namespace VST3;

namespace {

// At 120 BPM this is about 579 days, so an active cycle does not wrap within any real session.
constexpr double cycleEndBeats = 100000000.0;
// With 512-sample blocks at 48000 Hz this makes 8192 samples, about 0.17 s of silence.
constexpr int primingBlocks = 16;

// A plug-in may answer kNotImplemented to setProcessing: it then has nothing to start or stop.
bool acceptsProcessingChange(tresult result)
{
    return result == kResultOk || result == kNotImplemented;
}

// Clears at most the first two channels; a null array or a null channel is skipped.
void silence(float** channels, int32_t count, int32_t samples)
{
    for (int32_t c = 0; c < std::min(count, 2); ++c) {
        if (channels && channels[c])
            std::fill_n(channels[c], samples, 0.0f);
    }
}

} // namespace

// The result of initialize is not passed on: a null component still yields a client, whose process
// answers false because it has no processor.
std::shared_ptr<AudioClient> AudioClient::create(const QString& name, IComponent* component, IMidiMapping* midiMapping)
{
    std::shared_ptr<AudioClient> client(new AudioClient);
    client->initialize(name, component, midiMapping);
    return client;
}

bool AudioClient::initialize(const QString& pluginName, IComponent* pluginComponent, IMidiMapping* midiMapping)
{
    name = pluginName;
    // The lists are wired up before the component is checked, and processData keeps these
    // addresses from then on, so the members must stay where they are for the client's lifetime.
    processData.inputEvents = &eventList;
    processData.outputEvents = &outputEventList;
    processData.inputParameterChanges = &inputParameterChanges;
    processData.outputParameterChanges = &outputParameterChanges;
    processData.processContext = &processContext;
    if (!pluginComponent)
        return false;
    component = pluginComponent;
    componentReference = IPtr<IComponent>::share(pluginComponent);
    processor = queryInterface<IAudioProcessor>(pluginComponent);
    if (midiMapping)
        initializeMidiMapping(*midiMapping);
    return true;
}

void AudioClient::initializeMidiMapping(IMidiMapping& midiMapping)
{
    const int32_t buses = std::min(component->getBusCount(kEvent, kInput), maxMidiMappingBuses);
    for (int32_t bus = 0; bus < buses; ++bus) {
        for (int16_t channel = 0; channel < midiChannelCount; ++channel) {
            std::vector<ParamID>& ids = midiCCMapping[bus][channel];
            // Filled with kNoParamId first, so that a controller the plug-in does not assign is
            // told apart from a real parameter id. Pitch bend and channel pressure have entries
            // too, as VST3 numbers them after the 128 MIDI controllers.
            ids.assign(kCountCtrlNumber, kNoParamId);
            for (int16_t controller = 0; controller < kCountCtrlNumber; ++controller) {
                ParamID id = kNoParamId;
                if (midiMapping.getMidiControllerAssignment(bus, channel, controller, id) == kResultOk)
                    ids[static_cast<size_t>(controller)] = id;
            }
        }
    }
}

// Shuts down in the order VST3 asks for, processing off before the component is deactivated. Both
// calls go through the guard, one by one, as they run plug-in code inside a destructor.
AudioClient::~AudioClient()
{
    isProcessing = false;
    if (!processor)
        return;
    guardPluginCall(__LINE__, "audioclient", "setProcessing", [&] { processor->setProcessing(false); });
    guardPluginCall(__LINE__, "audioclient", "setActive", [&] { component->setActive(false); });
}

bool AudioClient::process(Buffers& buffers, int64_t continuousFrames)
{
    outputEventList.clear();
    // The plug-in was promised blocks of at most setupMaxSamples, so a longer one is refused, not
    // split. A refused block leaves the queued events and parameter changes in place, since they
    // are cleared only after the call below.
    if (!processor || !isProcessing || buffers.numSamples < 0 || buffers.numSamples > setupMaxSamples)
        return false;
    preprocess(buffers, continuousFrames);
    tresult result = kResultFalse;
    bool survived = true;
    try {
        result = processor->process(processData);
    } catch (const std::exception& exception) {
        keepProcessFault(__LINE__, &exception);
        survived = false;
    } catch (...) {
        keepProcessFault(__LINE__, nullptr);
        survived = false;
    }
    // The bus pointers belong to the caller's buffers, so they are dropped as soon as the call is
    // over, also after an exception.
    processData.unassignBusBuffers();
    forwardOutputParameterChanges();
    // What a failed block carried is not sent again: a note or an edit arriving blocks
    // late would be wrong, and a plug-in that keeps failing would get them forever.
    eventList.clear();
    inputParameterChanges.clearQueue();
    // Keeps a plug-in that threw from being called again block after block; updateProcessSetup
    // sets the flag again when it succeeds.
    if (!survived)
        isProcessing = false;
    return survived && result == kResultOk;
}

// No formatting, no demangling and no log here: the fault is copied into fixed room and
// reported from the GUI thread.
void AudioClient::keepProcessFault(int line, const std::exception* exception)
{
    // There is room for one fault. While it waits to be reported, a later one is dropped, so the
    // reader never sees its text change.
    if (processFault.pending.load(std::memory_order_acquire))
        return;
    processFault.line = line;
    processFault.standard = exception != nullptr;
    const char* kind = exception ? typeid(*exception).name() : "";
    std::strncpy(processFault.kind, kind, sizeof processFault.kind - 1);
    std::strncpy(processFault.text, exception ? exception->what() : "", sizeof processFault.text - 1);
    processFault.pending.store(true, std::memory_order_release);
}

bool AudioClient::reportProcessFault()
{
    if (!processFault.pending.load(std::memory_order_acquire))
        return false;
    reportPluginFault(processFault.line, "audioclient", "process", processFault.standard ? processFault.kind : nullptr,
                      processFault.text);
    // Cleared only after the text has been used: from here on the processing thread may overwrite
    // the record. The release pairs with the acquire in keepProcessFault.
    processFault.pending.store(false, std::memory_order_release);
    return true;
}

void AudioClient::preprocess(Buffers& buffers, int64_t continuousFrames)
{
    processData.numSamples = buffers.numSamples;
    processContext.continousTimeSamples = continuousFrames;
    // Recording counts only while playing: with isRecording alone both flags are cleared. The
    // other state bits, such as tempo and cycle, are left as they were.
    if (isPlaying && isRecording)
        processContext.state |= ProcessContext::kPlaying | ProcessContext::kRecording;
    else if (isPlaying)
        processContext.state = (processContext.state | ProcessContext::kPlaying) & ~ProcessContext::kRecording;
    else
        processContext.state &= ~(ProcessContext::kPlaying | ProcessContext::kRecording);
    processData.assignBusBuffers(buffers.inputs, buffers.numInputs, buffers.outputs, buffers.numOutputs);
    // Moves the edits made through setParameter into this block's changes, next to the controller
    // values that addMappedParameter has already put there.
    paramTransferrer.transferChangesTo(inputParameterChanges);
}

// The last point of each reported parameter is its value at the end of the block, which
// is all a controller shows.
void AudioClient::forwardOutputParameterChanges()
{
    for (int32_t index = 0; index < outputParameterChanges.getParameterCount(); ++index) {
        IParamValueQueue* queue = outputParameterChanges.getParameterData(index);
        const int32_t points = queue ? queue->getPointCount() : 0;
        int32_t offset = 0;
        ParamValue value = 0.0;
        // With three points in the queue, the one at index 2 is sent on. Its offset within the
        // block is dropped and 0 stored instead.
        if (points > 0 && queue->getPoint(points - 1, offset, value) == kResultOk)
            outputParamTransferrer.addChange(queue->getParameterId(), value, 0);
    }
    outputParameterChanges.clearQueue();
}

// Takes the plug-in through the whole VST3 cycle, because setupProcessing is allowed only while
// the component is inactive: processing off, inactive, set-up, active, processing on. Returns
// false at the first refusal, leaving the later steps undone.
bool AudioClient::updateProcessSetup()
{
    if (!processor)
        return false;
    if (isProcessing) {
        if (!acceptsProcessingChange(processor->setProcessing(false)) || component->setActive(false) != kResultOk)
            return false;
        isProcessing = false;
    }
    ProcessSetup setup{offline ? kOffline : kRealtime, kSample32, blockSize, sampleRate};
    processData.processMode = setup.processMode;
    // Starts as a failure, so a guarded call that does not get as far as assigning it counts as a
    // refusal.
    tresult result = kResultFalse;
    guardPluginCall(__LINE__, "audioclient", "setupProcessing", [&] { result = processor->setupProcessing(setup); });
    if (result != kResultOk || component->setActive(true) != kResultOk)
        return false;
    // Raised only once the plug-in has accepted the set-up, so process measures blocks against the
    // agreed size and not against a requested one.
    setupMaxSamples = blockSize;
    processor->setProcessing(true);
    isProcessing = true;
    return true;
}

bool AudioClient::prepareAndUpdateProcessSetup()
{
    if (!component)
        return false;
    // The bus buffers in processData depend on the block size and must be prepared before the
    // set-up; a change of rate alone does not need this.
    processData.prepare(*component, blockSize, kSample32);
    return updateProcessSetup();
}

// A rate or block size of zero (no driver, as after an offline render without one) is
// never handed to the plug-in: it keeps the last set-up that could process.
bool AudioClient::setSamplerate(SampleRate rate)
{
    if (!(rate > 0.0))
        return false;
    if (processContext.sampleRate == rate)
        return true;
    sampleRate = rate;
    processContext.sampleRate = rate;
    // Without a block size the rate is only stored. A later setBlockSize(512) then finds a valid
    // rate and does the full set-up with both.
    return blockSize == 0 || updateProcessSetup();
}

bool AudioClient::setBlockSize(int32_t samples)
{
    if (samples < 1)
        return false;
    if (blockSize == samples)
        return true;
    blockSize = samples;
    return sampleRate <= 0.0 || prepareAndUpdateProcessSetup();
}

// Changes both values with one restart of the plug-in, where setSamplerate followed by
// setBlockSize could take two. The same pair again returns true without touching the plug-in.
bool AudioClient::setProcessSetup(int32_t samples, SampleRate rate)
{
    if (samples < 1 || !(rate > 0.0))
        return false;
    if (blockSize == samples && sampleRate == rate)
        return true;
    blockSize = samples;
    sampleRate = rate;
    processContext.sampleRate = rate;
    return prepareAndUpdateProcessSetup();
}

bool AudioClient::setOffline(bool on)
{
    if (offline == on)
        return true;
    offline = on;
    // The plug-in learns its processing mode only through setupProcessing, hence the full restart.
    return updateProcessSetup();
}

bool AudioClient::setCycleActive(bool on)
{
    if (on) {
        processContext.cycleStartMusic = 0.0;
        processContext.cycleEndMusic = cycleEndBeats;
        processContext.state |= ProcessContext::kCycleActive;
    } else {
        processContext.state &= ~ProcessContext::kCycleActive;
    }
    return updateProcessSetup();
}

void AudioClient::setTempo(double bpm, int32_t numerator, int32_t denominator)
{
    // The tempo is a divisor in updateTransport, so zero, negative and very low values are refused
    // and the previous tempo stays in force.
    if (bpm < 1.0) {
        qDebug("This is a big problem, someone tried to set the tempo to a very low value: %f", bpm);
        return;
    }
    processContext.state |= ProcessContext::kTempoValid | ProcessContext::kTimeSigValid;
    tempo = bpm;
    processContext.tempo = bpm;
    timeSigNumerator = numerator;
    timeSigDenominator = denominator;
    processContext.timeSigNumerator = numerator;
    processContext.timeSigDenominator = denominator;
}

// Moves the transport on by one block and returns its time in nanoseconds. A jump, or a beat
// before the stored one, computes the sample position from the beat; otherwise the position grows
// by blockSize. At 120 BPM and 48000 Hz a jump to beat 8 gives sample 192000; the next block of
// 512 gives 192512.
int64_t AudioClient::updateTransport(double beat, const ASIOTime* /*timeInfo*/, bool outsideCountIn, bool jump)
{
    if (!outsideCountIn)
        beat = 0.001;
    if (sampleRate <= 10.0 || blockSize <= 0)
        qDebug("***Oh oh, problem! sampleRate = %f blockSize = %d", sampleRate, blockSize);
    previousProcessContext = processContext;
    if (jump || beat < processContext.projectTimeMusic) {
        processContext.state |= ProcessContext::kContTimeValid | ProcessContext::kCycleValid
                                | ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid;
        processContext.projectTimeMusic = beat;
        processContext.projectTimeSamples = static_cast<TSamples>(60.0 / tempo * beat * sampleRate);
    } else {
        processContext.projectTimeSamples += blockSize;
    }
    processContext.state |= ProcessContext::kSystemTimeValid;
    // Derived from the sample position and not from a clock, so it also holds when blocks run
    // faster than real time: sample 192000 at 48000 Hz is 4000000000 ns.
    processContext.systemTime =
        static_cast<int64_t>(static_cast<double>(processContext.projectTimeSamples) / sampleRate * 1e9);
    if (processContext.systemTime <= 10 && processContext.projectTimeSamples > 0) {
        qDebug("***Oh oh, problem! systemTime = %lld projectTimeSamples = %d sampleRate = %f",
               static_cast<long long>(processContext.systemTime), static_cast<int>(processContext.projectTimeSamples),
               sampleRate);
    }
    return processContext.systemTime;
}

bool AudioClient::primeWithSilence(Buffers& buffers)
{
    // Priming runs in real-time mode, and the client stays in that mode afterwards.
    if (offline) {
        offline = false;
        updateProcessSetup();
    }
    processContext.projectTimeSamples = 0;
    processContext.systemTime = 0;
    processContext.projectTimeMusic = 0.0;
    processContext.barPositionMusic = 0.0;
    processContext.tempo = tempo;
    // Assigned as a whole, which drops the cycle and time signature flags; preprocess still adds
    // the playing and recording flags if those are set.
    processContext.state =
        ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid | ProcessContext::kSystemTimeValid;
    const int32_t samples = buffers.numSamples;
    for (int block = 0; block < primingBlocks; ++block) {
        // Repeated for each block, since the plug-in has written to the outputs in the previous
        // round.
        silence(buffers.inputs, buffers.numInputs, samples);
        silence(buffers.outputs, buffers.numOutputs, samples);
        processContext.projectTimeSamples += samples;
        processContext.systemTime = static_cast<int64_t>(processContext.projectTimeSamples / sampleRate);
        const double beats = samples / (sampleRate * 60.0 / tempo);
        processContext.projectTimeMusic += beats;
        processContext.barPositionMusic += beats;
        process(buffers, samples);
    }
    updateProcessSetup();
    return true;
}

bool AudioClient::onEvent(const MidiClientEvent& midi, int32_t port)
{
    switch (midi.type) {
    case MidiClientEvent::NoteOn:
    case MidiClientEvent::NoteOff:
    case MidiClientEvent::PolyPressure:
    case MidiClientEvent::ProgramChange:
        return queueEvent(midi, port);
    case MidiClientEvent::Controller:
        // VST3 has no input event for controllers, so they become changes of the parameter the
        // plug-in assigned to them, scaled to 0..1.
        return addMappedParameter(port, midi.channel, midi.data0, midi.data1 / 127.0, midi.timestamp);
    case MidiClientEvent::PitchBend:
        // Joins two 7-bit halves into 14 bits: 64 and 0 give 8192, about 0.5, the centre; 127 and
        // 127 give 16383, exactly 1.0.
        return addMappedParameter(port, midi.channel, kPitchBend, (midi.data1 * 128 + midi.data0) / 16383.0,
                                  midi.timestamp);
    case MidiClientEvent::ChannelPressure:
        return addMappedParameter(port, midi.channel, kAfterTouch, midi.data0 / 127.0, midi.timestamp);
    default:
        return false;
    }
}

// Writes the message straight into the next slot of the event list. A program change
// becomes the legacy program-change controller event on bus 0.
bool AudioClient::queueEvent(const MidiClientEvent& midi, int32_t port)
{
    // A full list loses the new event and counts it; the events already queued stay.
    Event* event = eventList.appendEvent();
    if (!event) {
        droppedEvents.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    event->busIndex = port;
    event->sampleOffset = static_cast<int32_t>(midi.timestamp);
    event->ppqPosition = 0.0;
    event->flags = 0;
    const float value = midi.data1 / 127.0f;
    switch (midi.type) {
    case MidiClientEvent::NoteOn:
        event->type = Event::kNoteOnEvent;
        // The -1 is VST3's mark for a note without an id, so note-offs are matched by channel and
        // pitch.
        event->noteOn = {midi.channel, midi.data0, 0.0f, value, 0, -1};
        break;
    case MidiClientEvent::NoteOff:
        event->type = Event::kNoteOffEvent;
        event->noteOff = {midi.channel, midi.data0, value, -1, 0.0f};
        break;
    case MidiClientEvent::PolyPressure:
        event->type = Event::kPolyPressureEvent;
        event->polyPressure = {midi.channel, midi.data0, value, -1};
        break;
    default:
        event->busIndex = 0;
        event->type = Event::kLegacyMIDICCOutEvent;
        event->midiCCOut = {static_cast<uint8_t>(kCtrlProgramChange), static_cast<int8_t>(midi.channel),
                            static_cast<int8_t>(midi.data0), 0};
        break;
    }
    return true;
}

bool AudioClient::addMappedParameter(int32_t port, uint8_t channel, int32_t controller, double value, int64_t timestamp)
{
    if (port < 0 || port >= maxMidiMappingBuses || channel >= midiChannelCount)
        return false;
    const std::vector<ParamID>& ids = midiCCMapping[port][channel];
    // Without a MIDI mapping the table is empty and the size check turns the message away. The
    // cast makes a negative controller huge, so it fails here too.
    if (static_cast<size_t>(controller) >= ids.size() || ids[static_cast<size_t>(controller)] == kNoParamId)
        return false;
    int32_t index = 0;
    IParamValueQueue* queue = inputParameterChanges.addParameterData(ids[static_cast<size_t>(controller)], index);
    if (!queue)
        return false;
    queue->addPoint(static_cast<int32_t>(timestamp), value, index);
    return true;
}

void AudioClient::setParameter(ParamID id, ParamValue value, int32_t sampleOffset)
{
    paramTransferrer.addChange(id, value, sampleOffset);
}

uint32_t AudioClient::droppedEventCount() const
{
    // Relaxed order is enough, as the count stands alone and publishes no other data.
    return droppedEvents.load(std::memory_order_relaxed);
}

void AudioClient::tellController(ParamID id, ParamValue value)
{
    // Uses the same queue as the plug-in's own reports, so takeOutputParameterChange hands out
    // both kinds.
    outputParamTransferrer.addChange(id, value, 0);
}

bool AudioClient::takeOutputParameterChange(ParamID& id, ParamValue& value)
{
    // Required by getNextChange but not passed on: both writers of this queue store 0.
    int32_t sampleOffset = 0;
    return outputParamTransferrer.getNextChange(id, value, sampleOffset);
}
