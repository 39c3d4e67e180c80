#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class EngineContext;
class PluginFx;

// Creating a plug-in instance is slow and some plug-ins misbehave when they are
// destroyed. Removed instances are therefore parked in a pool and handed out again by
// name; instances of listed names and vendors are never deleted; blacklisted plug-ins are
// never loaded. The pool and the counts belong to the GUI thread; the PluginFx destructor
// leaves the pool under engineMutex.

// Parked instances, oldest first.
extern std::vector<PluginFx*> pluginRecyclingPool;
// Instances in chains: one more when a chain takes one, one less when one leaves a chain.
extern int32_t livePluginCount;
// Names that are never parked (script commands "disablePluginRecycling" and "enablePluginRecycling"),
// at most maxNoRecyclePluginNames of them: the commands are open to any caller.
extern QSet<QString> noRecyclePluginNames;
inline constexpr qsizetype maxNoRecyclePluginNames = 1024;

// True when the name contains an entry of the blacklist (case-sensitive).
bool isBlacklistedPlugin(const QString& name);
// Plug-in names and factory vendors whose instances are never deleted: an instance whose
// name, or whose factory vendor, contains an entry (case-sensitive).
const QStringList& keepAlivePluginNames();
const QStringList& keepAliveVendors();

bool isPluginRecyclingDisabled(const QString& name);
// Adds or removes a non-empty name; an empty one changes nothing.
void disablePluginRecycling(const QString& name);
void enablePluginRecycling(const QString& name);

// The first parked instance of exactly that name, taken out of the pool, flagged as
// recycled and given the engine's current sample rate and block size; null when none.
PluginFx* takeRecycledPlugin(const QString& name);
// Removes every pool entry of the instance.
void removeFromRecyclingPool(PluginFx* plugin);
// Instances that left their chain but may not be deleted: kept until the process ends.
// The list is never freed, so that they stay reachable to the end (a leak checker then
// tells them from lost memory). An instance deleted all the same leaves the list.
const std::vector<PluginFx*>& keptAlivePlugins();
void forgetKeptAlivePlugin(PluginFx* plugin);

// An instance leaving its chain: made inactive, then parked when it may be, else deleted
// when that is safe, else kept alive (keptAlivePlugins). The live count drops by one. Callers
// hold engineMutex while the engine may run, as for every edit of a chain's plug-ins.
void releaseFromChain(PluginFx* plugin);
// At exit, with recycling off: deletes the instances still parked.
void deleteRecycledPlugins();
// Deletes the parked instances made for this engine context: they keep a pointer to it
// and would outlive it, unowned, once it is gone.
void deleteRecycledPluginsOf(const EngineContext* context);
