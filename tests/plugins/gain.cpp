// Test plug-in module "CadenzioGain": stereo gain processors with a sidechain input and
// a separate edit controller class. The classes differ only in the name of their second
// input bus ("Sidechain", "Aux #1", "Aux 1"). Gain is twice the normalized value of
// parameter 0, applied from the sample offset of each point; the state is that value.
// Once connected, the processor tells the controller its latency in a message ("Latency"
// with the integer "samples") made by the host, as plug-ins with two halves do.

#include "tests/plugins/pluginkit.h"

namespace TestPlugins {
namespace {

constexpr Uid gainId = Uid::fromWords(0xC4D20001, 0x11112222, 0x33334444, 0x55556666);
constexpr Uid gainAuxId = Uid::fromWords(0xC4D20002, 0x11112222, 0x33334444, 0x55556666);
constexpr Uid gainPlainId = Uid::fromWords(0xC4D20003, 0x11112222, 0x33334444, 0x55556666);
// The factory entry for GainController and getControllerClassId both use this id. All three
// processor classes therefore lead a host to the same controller class.
constexpr Uid gainControllerId = Uid::fromWords(0xC4D2000C, 0x11112222, 0x33334444, 0x55556666);

constexpr ParamID gainParameter = 0;
constexpr ParamValue defaultGain = 0.5;
// connect writes a message with this id and attribute name, and GainController::notify compares
// against them, so both halves must use the same constants.
constexpr const char* latencyMessage = "Latency";
constexpr const char* latencyAttribute = "samples";

// A new message from the host, or null when the host makes none.
IMessage* makeMessage(FUnknown* hostContext)
{
    void* host = nullptr;
    if (!hostContext || hostContext->queryInterface(IHostApplication::iid.bytes, &host) != kResultOk || !host)
        return nullptr;
    auto* application = static_cast<IHostApplication*>(host);
    void* message = nullptr;
    char messageId[16];
    // The same 16 bytes serve as class id and as interface id, passed through a local copy.
    std::memcpy(messageId, IMessage::iid.bytes, 16);
    // After a failed call the pointer is set back to null, so the caller has one test for every
    // failure. On success the caller owns the message's reference and must release it.
    if (application->createInstance(messageId, messageId, &message) != kResultOk)
        message = nullptr;
    application->release();
    return static_cast<IMessage*>(message);
}

class GainProcessor : public TestComponent<GainProcessor, IConnectionPoint> {
public:
    explicit GainProcessor(const char16_t* sidechainName)
        : TestComponent({{kAudio, kInput, 2, u"Stereo In", kMain, kDefaultActive},
                         {kAudio, kInput, 2, sidechainName, kAux, 0},
                         {kAudio, kOutput, 2, u"Stereo Out", kMain, kDefaultActive}})
    {
        // connect sends this number, so the controller's probe.processorLatency becomes 64 once
        // the message arrives.
        latencySamples = 64;
    }

    tresult initialize(FUnknown* hostContext) override
    {
        // Kept for connect, which needs it to make the message; if initialize has not run, the
        // context is null and connect sends nothing. No reference is added here, so the pointer is
        // borrowed from the host.
        context = hostContext;
        return kResultOk;
    }
    tresult getControllerClassId(TUID classId) override
    {
        std::memcpy(classId, gainControllerId.bytes, 16);
        return kResultOk;
    }
    tresult connect(IConnectionPoint* other) override
    {
        ++probe.connections;
        if (IMessage* message = makeMessage(context)) {
            message->setMessageID(latencyMessage);
            message->getAttributes()->setInt(latencyAttribute, latencySamples);
            // The message is released right after this call, so a receiver must take what it needs
            // from it inside notify or add a reference.
            other->notify(message);
            message->release();
        }
        return kResultOk;
    }
    tresult disconnect(IConnectionPoint*) override
    {
        --probe.connections;
        return kResultOk;
    }
    tresult notify(IMessage*) override { return kResultOk; }
    tresult getState(IBStream* stream) override
    {
        // Writes the bare bytes of one ParamValue with no header or version. setState below and
        // GainController::setComponentState read exactly this layout, so all three must change
        // together.
        return stream->write(&normalizedGain, sizeof normalizedGain, nullptr);
    }
    tresult setState(IBStream* stream) override
    {
        int32_t bytes = 0;
        ParamValue value = 0.0;
        // An empty or short stream is refused before the assignment, which leaves the current gain
        // as it was.
        if (stream->read(&value, sizeof value, &bytes) != kResultOk || bytes != sizeof value)
            return kResultFalse;
        normalizedGain = value;
        return kResultOk;
    }

    tresult processAudio(ProcessData& data)
    {
        if (data.numInputs < 1 || data.numOutputs < 1)
            return kResultOk;
        // The sidechain is only measured for the probe and never changes the output.
        probe.sidechainPeak = data.numInputs > 1 ? peak(data.inputs[1], data.numSamples) : 0.0f;
        IParamValueQueue* queue = gainQueue(data);
        int32_t nextPoint = 0;
        for (int32_t i = 0; i < data.numSamples; ++i) {
            int32_t offset = 0;
            ParamValue value = 0.0;
            // nextPoint carries on from sample to sample, so each point is applied once; this
            // relies on points ordered by offset. With points (0, 0.25) and (4, 1.0), samples 0 to
            // 3 get gain 0.5 and samples from 4 on get 2.0. getPoint may already fill value for a
            // point that is not due yet, so normalizedGain changes only inside the loop body. It
            // also keeps its last value for the next block and for getState.
            while (queue && nextPoint < queue->getPointCount() && queue->getPoint(nextPoint, offset, value) == kResultOk
                   && offset <= i) {
                normalizedGain = value;
                ++nextPoint;
            }
            const auto gain = static_cast<float>(2.0 * normalizedGain);
            for (int32_t c = 0; c < 2; ++c)
                data.outputs[0].channelBuffers32[c][i] = data.inputs[0].channelBuffers32[c][i] * gain;
        }
        return kResultOk;
    }

private:
    // Returns the first queue for the gain parameter, or null when the host passed no changes or
    // none for it; the gain then stays constant over the block. Changes to parameter 1 are
    // ignored.
    static IParamValueQueue* gainQueue(ProcessData& data)
    {
        IParameterChanges* changes = data.inputParameterChanges;
        for (int32_t i = 0; changes && i < changes->getParameterCount(); ++i) {
            IParamValueQueue* queue = changes->getParameterData(i);
            if (queue && queue->getParameterId() == gainParameter)
                return queue;
        }
        return nullptr;
    }
    static float peak(const AudioBusBuffers& bus, int32_t samples)
    {
        float loudest = 0.0f;
        for (int32_t c = 0; c < bus.numChannels; ++c) {
            // Takes absolute values, so a sample of -0.8 counts as 0.8; a bus without channels
            // gives 0.
            for (int32_t i = 0; i < samples; ++i)
                loudest = std::max(loudest, std::abs(bus.channelBuffers32[c][i]));
        }
        return loudest;
    }

    ParamValue normalizedGain = defaultGain;
    FUnknown* context = nullptr;
};

// Its probe is separate from the processor's: messages and the received latency are recorded here,
// connections in the processor's own probe.
class GainController
    : public TableController<PluginObject<GainController, IEditController, IConnectionPoint, ITestProbe>> {
public:
    GainController()
        : TableController({{gainParameter, u"Gain", 0, defaultGain, ParameterInfo::kCanAutomate},
                           {1, u"Mix", 0, 1.0, ParameterInfo::kCanAutomate}})
    {
        plainScale = 2.0;
    }

    tresult initialize(FUnknown*) override { return kResultOk; }
    tresult terminate() override { return kResultOk; }
    tresult setComponentState(IBStream* stream) override
    {
        ParamValue value = 0.0;
        int32_t bytes = 0;
        // Takes over the value GainProcessor::getState wrote. A stream that is too short leaves
        // the table unchanged, yet the call still reports success, unlike the processor's
        // setState.
        if (stream->read(&value, sizeof value, &bytes) == kResultOk && bytes == sizeof value)
            table.set(gainParameter, value);
        return kResultOk;
    }
    tresult setState(IBStream* stream) override { return table.read(stream); }
    tresult getState(IBStream* stream) override { return table.write(stream); }
    tresult connect(IConnectionPoint*) override { return kResultOk; }
    tresult disconnect(IConnectionPoint*) override { return kResultOk; }
    tresult notify(IMessage* message) override
    {
        // Counted before the checks, so null and unknown messages count as well.
        ++probe.messages;
        const FIDString id = message ? message->getMessageID() : nullptr;
        if (!id || std::strcmp(id, latencyMessage) != 0)
            return kResultFalse;
        int64_t samples = -1;
        // Without the integer attribute the call fails and the previously recorded latency stays.
        if (message->getAttributes()->getInt(latencyAttribute, samples) != kResultOk)
            return kResultFalse;
        probe.processorLatency = samples;
        return kResultOk;
    }
    ProbeRecord* probeRecord() override { return &probe; }

private:
    ProbeRecord probe;
};

// Each object is cast through one named interface first, because its class inherits several and a
// direct cast to FUnknown would be ambiguous.
IPluginFactory* makeFactory()
{
    return new Factory(
        "Cadenzio Test Plug-ins",
        {{gainId, kVstAudioEffectClass, "Test Gain", "Fx|Dynamics",
          [] { return static_cast<FUnknown*>(static_cast<IComponent*>(new GainProcessor(u"Sidechain"))); }},
         {gainAuxId, kVstAudioEffectClass, "Test Gain Aux", "Fx",
          [] { return static_cast<FUnknown*>(static_cast<IComponent*>(new GainProcessor(u"Aux #1"))); }},
         {gainPlainId, kVstAudioEffectClass, "Test Gain Plain", "Fx",
          [] { return static_cast<FUnknown*>(static_cast<IComponent*>(new GainProcessor(u"Aux 1"))); }},
         {gainControllerId, kVstComponentControllerClass, "Test Gain Controller", "",
          [] { return static_cast<FUnknown*>(static_cast<IEditController*>(new GainController)); }}});
}

} // namespace
} // namespace TestPlugins

CADENZIO_TEST_PLUGIN_MODULE(TestPlugins::makeFactory)
