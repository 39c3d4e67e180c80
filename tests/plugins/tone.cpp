// Test plug-in module "CadenzioTone": a MIDI-driven tone generator that is its own edit
// controller. It maps MIDI controllers to parameters (7 volume, 74 cutoff, channel
// pressure, pitch bend), has a program-change parameter, and plays a sine per held note
// at velocity x volume / 4 into both output channels.

#include "tests/plugins/pluginkit.h"

#include <cmath>

namespace TestPlugins {
namespace {

// Turns one block of notes into sound in a fixed order: processAudio settles the volume, lets
// play() start or stop voices for the block's events, then sums the sounding voices sample by
// sample. The parameter table is shared by the state calls, the controller mapping and the audio
// code, since one object plays both roles. Voices outlive the call, so a held note continues into
// the next block.
constexpr Uid toneId = Uid::fromWords(0xC4D30001, 0xAAAABBBB, 0xCCCCDDDD, 0xEEEEFFFF);

enum ToneParameters : ParamID { volume = 1, program = 2, cutoff = 3, bend = 4, pressure = 5 };

class ToneGenerator
    : public TableController<TestComponent<ToneGenerator, IEditController, IMidiMapping, IProcessContextRequirements>> {
public:
    ToneGenerator()
        : TableController({{volume, u"Volume", 0, 0.8, ParameterInfo::kCanAutomate},
                           {program, u"Program", 7, 0.0, ParameterInfo::kIsProgramChange | ParameterInfo::kIsList},
                           {cutoff, u"Cutoff", 0, 0.5, ParameterInfo::kCanAutomate},
                           {bend, u"Bend", 0, 0.5, ParameterInfo::kCanAutomate},
                           {pressure, u"Pressure", 0, 0.0, ParameterInfo::kCanAutomate}},
                          std::vector<BusSpec>{{kEvent, kInput, 16, u"MIDI In", kMain, kDefaultActive},
                                               {kAudio, kOutput, 2, u"Stereo Out", kMain, kDefaultActive}})
    {
    }

    tresult initialize(FUnknown*) override { return kResultOk; }
    tresult terminate() override { return kResultOk; }
    // Component and controller share one table here, so the state meant for either half is read
    // into the same place.
    tresult setComponentState(IBStream* stream) override { return table.read(stream); }
    tresult setState(IBStream* stream) override { return table.read(stream); }
    tresult getState(IBStream* stream) override { return table.write(stream); }
    tresult setComponentHandler(IComponentHandler* newHandler) override
    {
        probe.componentHandler = newHandler;
        return TableController::setComponentHandler(newHandler);
    }

    // The channel is ignored. On bus 0, controller 74 gives id 3 on any channel; an unmapped
    // controller or another bus leaves id untouched.
    tresult getMidiControllerAssignment(int32_t busIndex, int16_t, CtrlNumber controller, ParamID& id) override
    {
        if (busIndex != 0)
            return kResultFalse;
        switch (controller) {
        case 7:
            id = volume;
            return kResultOk;
        case 74:
            id = cutoff;
            return kResultOk;
        case kAfterTouch:
            id = pressure;
            return kResultOk;
        case kPitchBend:
            id = bend;
            return kResultOk;
        default:
            return kResultFalse;
        }
    }
    uint32_t getProcessContextRequirements() override { return 0x1FF; }

    tresult processAudio(ProcessData& data)
    {
        // One level holds for the whole block and is stored back, so a later block without a
        // volume change continues from it.
        const double level = lastValue(data, volume, table.get(volume));
        table.set(volume, level);
        // inputEvents may be null. Event offsets are not used: a note starts with the block's
        // first sample.
        for (int32_t i = 0; data.inputEvents && i < data.inputEvents->getEventCount(); ++i) {
            Event event{};
            if (data.inputEvents->getEvent(i, event) == kResultOk)
                play(event);
        }
        // Comes after the events, so a call without outputs still updates volume and voices.
        if (data.numOutputs < 1)
            return kResultOk;
        // Keeps the division below from meeting a zero rate.
        const double rate = probe.lastSetup.sampleRate > 0 ? probe.lastSetup.sampleRate : 48000.0;
        for (int32_t s = 0; s < data.numSamples; ++s) {
            double sample = 0.0;
            for (Voice& voice : voices) {
                if (voice.pitch < 0)
                    continue;
                sample += std::sin(voice.phase) * voice.velocity * level * 0.25;
                // Pitch 69 is 440 Hz, about 0.0576 radians per sample at 48000; pitch 81 doubles
                // that.
                voice.phase += 2.0 * M_PI * 440.0 * std::pow(2.0, (voice.pitch - 69) / 12.0) / rate;
            }
            data.outputs[0].channelBuffers32[0][s] = static_cast<float>(sample);
            data.outputs[0].channelBuffers32[1][s] = static_cast<float>(sample);
        }
        return kResultOk;
    }

private:
    // A pitch of -1 marks a free voice, because 0 is a valid MIDI pitch.
    struct Voice {
        int pitch = -1;
        double velocity = 0.0;
        double phase = 0.0;
    };

    // A note-on takes the first free voice and returns, or is dropped when all 16 sound. A note-on
    // with velocity 0 falls through to the release branch, which frees every voice of that pitch.
    void play(const Event& event)
    {
        if (event.type == Event::kNoteOnEvent && event.noteOn.velocity > 0.0f) {
            for (Voice& voice : voices) {
                if (voice.pitch < 0) {
                    voice = {event.noteOn.pitch, event.noteOn.velocity, 0.0};
                    return;
                }
            }
        } else if (event.type == Event::kNoteOffEvent || event.type == Event::kNoteOnEvent) {
            const int16_t pitch = event.type == Event::kNoteOffEvent ? event.noteOff.pitch : event.noteOn.pitch;
            for (Voice& voice : voices) {
                if (voice.pitch == pitch)
                    voice.pitch = -1;
            }
        }
    }

    Voice voices[16];
};

IPluginFactory* makeFactory()
{
    // The object reaches FUnknown through several interfaces, so the cast names IComponent to pick
    // one path.
    return new Factory("Cadenzio Test Plug-ins",
                       {{toneId, kVstAudioEffectClass, "Test Tone", "Instrument|Synth",
                         [] { return static_cast<FUnknown*>(static_cast<IComponent*>(new ToneGenerator)); }}});
}

} // namespace
} // namespace TestPlugins

CADENZIO_TEST_PLUGIN_MODULE(TestPlugins::makeFactory)
