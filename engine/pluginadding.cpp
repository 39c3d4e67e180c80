/*
 * Obtains a plug-in instance, parked or newly built, and then enters it into a chain;
 * livePluginCount rises only at that second step.
 */
#include "engine/pluginadding.h"

#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "engine/pluginrecycling.h"

PluginFx* makeChainPlugin(const FxChain& chain, const QString& name, bool recyclingAllowed)
{
    PluginFx* plugin = nullptr;
    if (recyclingAllowed && chain.context && chain.context->useRecycleBin && !isPluginRecyclingDisabled(name))
        plugin = takeRecycledPlugin(name);
    // Also reached when recycling was tried but gave no instance.
    if (!plugin)
        plugin = new PluginFx(chain.context, chain.catalogue, name);
    return plugin;
}

PluginFx* adoptChainPlugin(FxChain& chain, PluginFx* plugin, bool active)
{
    ++livePluginCount;
    plugin->chain = &chain;
    plugin->setActive(active);
    chain.plugins.push_back(plugin);
    chain.updateInstrumentFlag();
    chain.updateLastActivePlugin();
    return plugin;
}
