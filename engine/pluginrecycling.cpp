/*
 * Decides what becomes of a plug-in instance once its chain lets it go, and hands parked ones out
 * again by name. releaseFromChain parks, deletes or keeps the instance; takeRecycledPlugin later
 * searches the pool and brings what it finds to the engine's current format. The built-in lists
 * match by substring, the editable set by whole name. The clean-up functions at the end rely on
 * the destructor removing its own pool entry.
 */
#include "engine/pluginrecycling.h"

#include "app/messagelog.h"
#include "engine/asiodriverstate.h"
#include "engine/audioclient.h"
#include "engine/pluginfx.h"

#include <algorithm>
#include <iterator>

std::vector<PluginFx*> pluginRecyclingPool;
int32_t livePluginCount = 0;
QSet<QString> noRecyclePluginNames;

namespace {

// One contained entry is enough, so the entry "bx_" covers any name with that text in it, such as
// "bx_console".
bool containsAnEntry(const QString& text, const QStringList& entries)
{
    return std::any_of(entries.begin(), entries.end(), [&](const QString& entry) { return text.contains(entry); });
}

} // namespace

bool isBlacklistedPlugin(const QString& name)
{
    static const QStringList blacklist{QStringLiteral("Moss Equalizer"),
                                       QStringLiteral("Add other plugin name here!!!!")};
    return containsAnEntry(name, blacklist);
}

const QStringList& keepAlivePluginNames()
{
    static const QStringList names{
        QStringLiteral("MRecorder"),
        QStringLiteral("MTuner"),
        QStringLiteral("Marvel GEQ"),
        QStringLiteral("TDR VOS SlickEQ"),
        QStringLiteral("bx_"),
        QStringLiteral("Ampeg"),
        QStringLiteral("Black Box Analog Design"),
        QStringLiteral("RVox"),
        QStringLiteral("** Add plugin name here!!!! Each line must end with a coma (,) except this one!")};
    return names;
}

const QStringList& keepAliveVendors()
{
    static const QStringList vendors{
        QStringLiteral("Fanan"),
        QStringLiteral("Novation"),
        QStringLiteral("TBProAudio"),
        QStringLiteral("ML Sound Lab"),
        QStringLiteral("Blue Cat Audio"),
        QStringLiteral("IK Multimedia"),
        QStringLiteral("--MeldaProduction"),
        QStringLiteral("BlauKraut Engineering"),
        QStringLiteral("4Front Technologies"),
        QStringLiteral("Auburn Sounds"),
        QStringLiteral("apulSoft"),
        QStringLiteral("Plugin Alliance"),
        QStringLiteral("PreSonus"),
        QStringLiteral("George Yohng"),
        QStringLiteral("Smaolab"),
        QStringLiteral("CWITEC"),
        QStringLiteral("** Add vendor name here!!!!Each line must end with a coma (,) except this one!")};
    return vendors;
}

bool isPluginRecyclingDisabled(const QString& name)
{
    return noRecyclePluginNames.contains(name);
}

void disablePluginRecycling(const QString& name)
{
    // A name already listed returns before the limit is tested, so repeating it while the set is
    // full logs nothing.
    if (name.isEmpty() || noRecyclePluginNames.contains(name))
        return;
    if (noRecyclePluginNames.size() >= maxNoRecyclePluginNames) {
        // The name goes in last, so a "%1" inside it is not replaced by the number, and it is cut
        // to 200 characters to keep the log line short.
        logMessage(QStringLiteral("disablePluginRecycling: %1 names are listed already, \"%2\" is not added")
                       .arg(maxNoRecyclePluginNames)
                       .arg(name.left(200)),
                   true);
        return;
    }
    noRecyclePluginNames.insert(name);
}

void enablePluginRecycling(const QString& name)
{
    if (!name.isEmpty())
        noRecyclePluginNames.remove(name);
}

PluginFx* takeRecycledPlugin(const QString& name)
{
    const auto found = std::find_if(pluginRecyclingPool.begin(), pluginRecyclingPool.end(),
                                    [&](const PluginFx* plugin) { return plugin->Name == name; });
    if (found == pluginRecyclingPool.end())
        return nullptr;
    PluginFx* plugin = *found;
    // Must leave the pool before it is handed on, or the next request for this name would find the
    // same instance again.
    removeFromRecyclingPool(plugin);
    plugin->recycled = true;
    // Learned controls belong to the chain the instance served before.
    plugin->midiAssignments.clear();
    // The engine's format may have changed while the instance was parked; an instance whose audio
    // client set-up failed has nothing to update.
    if (plugin->audioClient) {
        plugin->audioClient->setSamplerate(asioDriverState.sampleRate);
        plugin->audioClient->setBlockSize(asioDriverState.blockSize);
    }
    return plugin;
}

void removeFromRecyclingPool(PluginFx* plugin)
{
    // The remaining entries keep their order, so the pool stays oldest first; an instance that is
    // not in it changes nothing.
    pluginRecyclingPool.erase(std::remove(pluginRecyclingPool.begin(), pluginRecyclingPool.end(), plugin),
                              pluginRecyclingPool.end());
}

namespace {

std::vector<PluginFx*>& keptAliveList()
{
    static auto* const kept = new std::vector<PluginFx*>; // never freed, see the header
    return *kept;
}

} // namespace

const std::vector<PluginFx*>& keptAlivePlugins()
{
    return keptAliveList();
}

void forgetKeptAlivePlugin(PluginFx* plugin)
{
    std::erase(keptAliveList(), plugin);
}

void releaseFromChain(PluginFx* plugin)
{
    plugin->setActive(false);
    const bool parked = plugin->parkForRecycling();
    // A parked instance is still referenced by the pool, so deletion is considered only when
    // parking was refused.
    if (!parked && plugin->isSafeToDelete())
        delete plugin;
    else if (!parked)
        keptAliveList().push_back(plugin);
    // Counts down whichever way the instance went, and stops at zero: from 0, max(-1, 0) gives 0.
    livePluginCount = std::max(livePluginCount - 1, 0);
}

void deleteRecycledPlugins()
{
    while (!pluginRecyclingPool.empty())
        delete pluginRecyclingPool.front(); // its destructor leaves the pool
}

void deleteRecycledPluginsOf(const EngineContext* context)
{
    // The matches are copied out first because each delete erases from the pool, which would
    // invalidate iterators of a loop running over it.
    std::vector<PluginFx*> owned;
    std::copy_if(pluginRecyclingPool.begin(), pluginRecyclingPool.end(), std::back_inserter(owned),
                 [context](const PluginFx* plugin) { return plugin->context == context; });
    for (PluginFx* plugin : owned)
        delete plugin; // its destructor leaves the pool
}
