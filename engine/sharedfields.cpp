/*
 * Reads and writes single chain and plug-in fields, each call in its own hold of engineMutex. Two
 * calls in a row are two holds, so a value may change between them.
 */
#include "engine/sharedfields.h"

#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "model/enginelocks.h"

#include <QMutexLocker>

float chainVolume(const FxChain& chain)
{
    const QMutexLocker locker(&engineMutex);
    return chain.Volume;
}

void setChainVolume(FxChain& chain, float gain)
{
    const QMutexLocker locker(&engineMutex);
    chain.Volume = gain;
}

std::pair<int32_t, int32_t> monitorModesOf(const FxChain& chain)
{
    const QMutexLocker locker(&engineMutex);
    // Both modes are copied in one hold and so match.
    return {chain.monitorModePlayRec, chain.monitorModePause};
}

bool pluginSwitchedOn(const PluginFx& plugin)
{
    const QMutexLocker locker(&engineMutex);
    return plugin.Active;
}

bool pluginRuns(const PluginFx& plugin)
{
    const QMutexLocker locker(&engineMutex);
    return plugin.isActive();
}
