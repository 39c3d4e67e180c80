// Test plug-in module "CadenzioThrower": a stereo processor without controller that
// throws from activateBus (a standard exception for its input bus, an int for its
// output bus), from process and from terminate, so that the host's guards can be seen
// at work.

#include "tests/plugins/pluginkit.h"

#include <stdexcept>

namespace TestPlugins {
namespace {

constexpr Uid throwerId = Uid::fromWords(0xC4D40001, 0x01020304, 0x05060708, 0x090A0B0C);

class Thrower : public TestComponent<Thrower> {
public:
    Thrower()
        : TestComponent({{kAudio, kInput, 2, u"Stereo In", kMain, kDefaultActive},
                         {kAudio, kOutput, 2, u"Stereo Out", kMain, kDefaultActive}})
    {
    }

    tresult activateBus(MediaType type, BusDirection direction, int32_t index, TBool state) override
    {
        TestComponent::activateBus(type, direction, index, state);
        if (direction == kInput)
            throw std::runtime_error("activateBus refused");
        throw 42;
    }
    tresult terminate() override { throw std::logic_error("terminate refused"); }
    tresult processAudio(ProcessData&) { throw std::runtime_error("process refused"); }
};

IPluginFactory* makeFactory()
{
    return new Factory("Cadenzio Test Plug-ins",
                       {{throwerId, kVstAudioEffectClass, "Test Thrower", "Fx",
                         [] { return static_cast<FUnknown*>(static_cast<IComponent*>(new Thrower)); }}});
}

} // namespace
} // namespace TestPlugins

CADENZIO_TEST_PLUGIN_MODULE(TestPlugins::makeFactory)
