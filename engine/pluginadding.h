#pragma once

#include <QString>

class FxChain;
class PluginFx;

// A plug-in joins a chain in two halves, so that the slow one runs without engineMutex
// (loading a module and setting an instance up takes milliseconds; the block waits for
// the lock only about half a block period).

// The slow half, without a lock: a parked instance of the name when recycling is allowed
// and on and the name is not excluded, else a new one, its module loaded and its class
// set up. The block cannot reach an instance that is in no chain. Never null (an instance
// that could not load becomes an inactive slot).
PluginFx* makeChainPlugin(const FxChain& chain, const QString& name, bool recyclingAllowed);

// The quick half, under engineMutex while the engine runs: the chain appends the instance.
PluginFx* adoptChainPlugin(FxChain& chain, PluginFx* plugin, bool active);
