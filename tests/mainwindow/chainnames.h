#pragma once

// The names of a rack's chains and of a chain's plug-ins, in order, for comparisons.

#include "engine/fxchain.h"
#include "engine/pluginfx.h"

#include <QStringList>

#include <vector>

inline QStringList chainNames(const std::vector<FxChain*>& chains)
{
    QStringList names;
    for (const FxChain* chain : chains)
        names.append(chain->Name);
    return names;
}

inline QStringList pluginNames(const FxChain* chain)
{
    QStringList names;
    for (const PluginFx* plugin : chain->plugins)
        names.append(plugin->Name);
    return names;
}
