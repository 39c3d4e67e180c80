// Test plug-in module "CadenzioBurner": stereo processors without controller that pass
// their input through and then keep the processor busy until a fixed time has passed
// since the call began ("Test Burn 1 ms" and "Test Burn 2 ms"), so that the host's
// measurements of process calls have a known least value.

#include "tests/plugins/pluginkit.h"

#include <chrono>

namespace TestPlugins {
namespace {

constexpr Uid burnOneId = Uid::fromWords(0xC4D90001, 0x42555231, 0x00000000, 0x00000001);
constexpr Uid burnTwoId = Uid::fromWords(0xC4D90002, 0x42555231, 0x00000000, 0x00000002);

class Burner : public TestComponent<Burner> {
public:
    explicit Burner(std::chrono::microseconds burn)
        : TestComponent({{kAudio, kInput, 2, u"Stereo In", kMain, kDefaultActive},
                         {kAudio, kOutput, 2, u"Stereo Out", kMain, kDefaultActive}})
        , burn(burn)
    {
    }

    tresult processAudio(ProcessData& data)
    {
        const auto start = std::chrono::steady_clock::now();
        if (data.numInputs > 0 && data.numOutputs > 0) {
            for (int32_t c = 0; c < 2; ++c)
                std::memcpy(data.outputs[0].channelBuffers32[c], data.inputs[0].channelBuffers32[c],
                            size_t(data.numSamples) * sizeof(float));
        }
        while (std::chrono::steady_clock::now() - start < burn) {
        }
        return kResultOk;
    }

private:
    const std::chrono::microseconds burn;
};

IPluginFactory* makeFactory()
{
    using std::chrono::microseconds;
    return new Factory(
        "Cadenzio Test Plug-ins",
        {{burnOneId, kVstAudioEffectClass, "Test Burn 1 ms", "Fx",
          [] { return static_cast<FUnknown*>(static_cast<IComponent*>(new Burner(microseconds(1000)))); }},
         {burnTwoId, kVstAudioEffectClass, "Test Burn 2 ms", "Fx",
          [] { return static_cast<FUnknown*>(static_cast<IComponent*>(new Burner(microseconds(2000)))); }}});
}

} // namespace
} // namespace TestPlugins

CADENZIO_TEST_PLUGIN_MODULE(TestPlugins::makeFactory)
