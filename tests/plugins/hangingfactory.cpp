// Test plug-in module "CadenzioHostile_hangingFactory": it loads and enters as a good
// module does, but its factory never answers when asked how many classes it has, as a
// module waiting for a licence server or a device that never comes does. Only the scan
// helper program loads it.

#include "tests/plugins/pluginkit.h"

#include <unistd.h>

namespace TestPlugins {
namespace {

class HangingFactory : public Factory {
public:
    using Factory::Factory;

    int32_t countClasses() override
    {
        for (;;)
            pause();
    }
};

IPluginFactory* makeFactory()
{
    return new HangingFactory("Cadenzio Test Plug-ins", {});
}

} // namespace
} // namespace TestPlugins

CADENZIO_TEST_PLUGIN_MODULE(TestPlugins::makeFactory)
