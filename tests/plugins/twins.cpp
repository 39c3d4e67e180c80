// Test plug-in module "CadenzioTwins": a stereo processor that is its own edit controller,
// whose parameter titles mislead a host that finds parameters by title: two differ only
// in letter case, one repeats an earlier title, and one reads as the number of another
// parameter's id. It passes its audio through untouched.

#include "tests/plugins/pluginkit.h"

#include <algorithm>

namespace TestPlugins {
namespace {

constexpr Uid twinsId = Uid::fromWords(0xC4D50001, 0x7A1B2C3D, 0x4E5F6071, 0x8293A4B5);

class Twins : public TableController<TestComponent<Twins, IEditController>> {
public:
    Twins()
        : TableController({{0, u"Level", 0, 0.25, ParameterInfo::kCanAutomate},
                           {1, u"level", 0, 0.5, ParameterInfo::kCanAutomate},
                           {2, u"Level", 0, 0.75, ParameterInfo::kCanAutomate},
                           {3, u"7", 0, 0.1, ParameterInfo::kCanAutomate},
                           {7, u"Seven", 0, 0.9, ParameterInfo::kCanAutomate}},
                          std::vector<BusSpec>{{kAudio, kInput, 2, u"Stereo In", kMain, kDefaultActive},
                                               {kAudio, kOutput, 2, u"Stereo Out", kMain, kDefaultActive}})
    {
    }

    tresult initialize(FUnknown*) override { return kResultOk; }
    tresult terminate() override { return kResultOk; }
    tresult setComponentState(IBStream*) override { return kResultOk; }
    tresult setState(IBStream*) override { return kResultOk; }
    tresult getState(IBStream*) override { return kResultOk; }
    tresult processAudio(ProcessData& data)
    {
        if (data.numInputs < 1 || data.numOutputs < 1)
            return kResultOk;
        for (int32_t c = 0; c < 2; ++c)
            std::copy_n(data.inputs[0].channelBuffers32[c], data.numSamples, data.outputs[0].channelBuffers32[c]);
        return kResultOk;
    }
};

IPluginFactory* makeFactory()
{
    return new Factory("Cadenzio Test Plug-ins",
                       {{twinsId, kVstAudioEffectClass, "Test Twins", "Fx",
                         [] { return static_cast<FUnknown*>(static_cast<IComponent*>(new Twins)); }}});
}

} // namespace
} // namespace TestPlugins

CADENZIO_TEST_PLUGIN_MODULE(TestPlugins::makeFactory)
