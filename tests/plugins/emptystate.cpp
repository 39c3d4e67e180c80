// Test plug-in module "CadenzioEmptyState": a stereo processor that is its own edit
// controller and whose component and controller states are empty (zero bytes). Its
// factory's vendor contains "PreSonus", a vendor whose plug-ins the host keeps alive. Its
// second parameter's title has characters beyond Latin-1, for hosts that must keep UTF-16
// text whole.

#include "tests/plugins/pluginkit.h"

namespace TestPlugins {
namespace {

constexpr Uid emptyStateId = Uid::fromWords(0xC4D50001, 0x0F0E0D0C, 0x0B0A0908, 0x07060504);

class EmptyState : public TableController<TestComponent<EmptyState, IEditController>> {
public:
    EmptyState()
        : TableController({{0, u"Level", 0, 0.25, ParameterInfo::kCanAutomate},
                           {1, u"Tiefe \u2192 H\u00f6he", 0, 0.5, ParameterInfo::kCanAutomate}},
                          std::vector<BusSpec>{{kAudio, kInput, 2, u"Stereo In", kMain, kDefaultActive},
                                               {kAudio, kOutput, 2, u"Stereo Out", kMain, kDefaultActive}})
    {
    }

    tresult initialize(FUnknown*) override { return kResultOk; }
    tresult terminate() override { return kResultOk; }
    tresult setComponentState(IBStream*) override { return kResultOk; }
    tresult setState(IBStream*) override { return kResultOk; }
    tresult getState(IBStream*) override { return kResultOk; }
    tresult processAudio(ProcessData&) { return kResultOk; }
};

IPluginFactory* makeFactory()
{
    return new Factory("Cadenzio Tests after PreSonus",
                       {{emptyStateId, kVstAudioEffectClass, "Test Empty State", "Fx",
                         [] { return static_cast<FUnknown*>(static_cast<IComponent*>(new EmptyState)); }}});
}

} // namespace
} // namespace TestPlugins

CADENZIO_TEST_PLUGIN_MODULE(TestPlugins::makeFactory)
