#include "engine/fxchain.h"

#include "engine/plugincatalogue.h"
#include "engine/pluginfx.h"
#include "engine/pluginrecycling.h"
#include "mainwindow/windowtarno2.h"

#include <algorithm>

namespace {

bool isInstrumentRecord(const PluginRecord& record)
{
    if (!record.userSubCategories.isEmpty())
        return record.userSubCategories.contains(QLatin1String("Instrument"))
            || record.userSubCategories.contains(QLatin1String("instrument"));
    return record.subCategories.contains(QLatin1String("Instrument"))
        || record.subCategories.contains(QLatin1String("instrument"));
}

} // namespace

FxChain::FxChain(Song* ownerSong, PluginCatalogue* pluginCatalogue) : catalogue(pluginCatalogue), song(ownerSong)
{
    Active = true;
}

FxChain::~FxChain()
{
    Active = false;
    for (PluginFx* plugin : plugins)
        releaseFromChain(plugin);
}

PluginFx* FxChain::addPlugin(const QString& name, bool recyclingAllowed, bool active)
{
    PluginFx* plugin = nullptr;
    if (recyclingAllowed && mainWindow && mainWindow->useRecycleBin && !isPluginRecyclingDisabled(name))
        plugin = takeRecycledPlugin(name);
    if (!plugin)
        plugin = new PluginFx(song, catalogue, name);
    ++livePluginCount;
    plugin->chain = this;
    plugin->setActive(active);
    plugins.push_back(plugin);
    updateInstrumentFlag();
    updateLastActivePlugin();
    return plugin;
}

bool FxChain::removePlugin(PluginFx* plugin)
{
    const auto found = std::find(plugins.begin(), plugins.end(), plugin);
    if (!plugin || found == plugins.end())
        return false;
    plugins.erase(found);
    releaseFromChain(plugin);
    updateInstrumentFlag();
    updateLastActivePlugin();
    return true;
}

void FxChain::updateInstrumentFlag()
{
    isInstrument = false;
    for (const PluginFx* plugin : plugins) {
        const PluginRecord* record = plugin->module && catalogue ? catalogue->findByName(plugin->Name, 0) : nullptr;
        if (record && isInstrumentRecord(*record))
            isInstrument = true;
    }
}

void FxChain::updateLastActivePlugin()
{
    lastActivePlugin = nullptr;
    for (PluginFx* plugin : plugins) {
        if (plugin->isActive())
            lastActivePlugin = plugin;
    }
}

bool FxChain::isActive() const
{
    return Active;
}
