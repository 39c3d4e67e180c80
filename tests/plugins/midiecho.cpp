// Test plug-in module "CadenzioMidiEcho": a stereo processor with a MIDI input and a MIDI
// output that passes its audio through unchanged and gives out every event it receives
// (a note-on with velocity 1.0 also as a legacy controller 74 at 127), so that tests can
// follow MIDI from plug-in to plug-in, chain to chain and chain to device. Parameter 0
// (no controller: set it through the host's parameter queue) makes each block take that
// many tenths of a second, for tests of a slow engine block.

#include "tests/plugins/pluginkit.h"

#include <chrono>
#include <thread>

namespace TestPlugins {
namespace {

constexpr Uid echoId = Uid::fromWords(0xC4D50001, 0x0E0C0E0C, 0x0E0C0E0C, 0x0E0C0E0C);

class MidiEcho : public TestComponent<MidiEcho> {
public:
    MidiEcho()
        : TestComponent({{kAudio, kInput, 2, u"Stereo In", kMain, kDefaultActive},
                         {kAudio, kOutput, 2, u"Stereo Out", kMain, kDefaultActive},
                         {kEvent, kInput, 16, u"MIDI In", kMain, kDefaultActive},
                         {kEvent, kOutput, 16, u"MIDI Out", kMain, kDefaultActive}})
    {
    }

    tresult processAudio(ProcessData& data)
    {
        stall = lastValue(data, 0, stall);
        if (stall > 0.0)
            std::this_thread::sleep_for(std::chrono::duration<double>(stall / 10.0));
        for (int32_t i = 0; data.inputEvents && data.outputEvents && i < data.inputEvents->getEventCount(); ++i) {
            Event event{};
            if (data.inputEvents->getEvent(i, event) != kResultOk)
                continue;
            data.outputEvents->addEvent(event);
            if (event.type == Event::kNoteOnEvent && event.noteOn.velocity >= 1.0f) {
                Event controller = event;
                controller.type = Event::kLegacyMIDICCOutEvent;
                controller.midiCCOut = {74, static_cast<int8_t>(event.noteOn.channel), 127, 0};
                data.outputEvents->addEvent(controller);
            }
        }
        if (data.numInputs < 1 || data.numOutputs < 1)
            return kResultOk;
        for (int32_t c = 0; c < 2; ++c)
            std::copy_n(data.inputs[0].channelBuffers32[c], data.numSamples, data.outputs[0].channelBuffers32[c]);
        return kResultOk;
    }

private:
    ParamValue stall = 0.0;
};

IPluginFactory* makeFactory()
{
    return new Factory("Cadenzio Test Plug-ins",
                       {{echoId, kVstAudioEffectClass, "Test MIDI Echo", "Fx",
                         [] { return static_cast<FUnknown*>(static_cast<IComponent*>(new MidiEcho)); }}});
}

} // namespace
} // namespace TestPlugins

CADENZIO_TEST_PLUGIN_MODULE(TestPlugins::makeFactory)
