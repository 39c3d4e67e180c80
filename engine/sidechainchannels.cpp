/*
 * Decides between two and four input channels for a chain: one plug-in with a sidechain source is
 * enough for four. One overload judges the sources as they stand, the other as they will be after
 * a change.
 */
#include "engine/sidechainchannels.h"

#include "engine/fxchain.h"
#include "engine/pluginfx.h"

#include <algorithm>

namespace {

constexpr int32_t stereoChannels = 2;
constexpr int32_t sidechainChannels = 4;

} // namespace

int32_t inputChannelsForSidechains(const FxChain& chain, const FxChain* goingSource)
{
    const bool fed = std::any_of(chain.plugins.begin(), chain.plugins.end(), [goingSource](const PluginFx* plugin) {
        return std::any_of(plugin->sidechainChains.begin(), plugin->sidechainChains.end(),
                           [goingSource](const FxChain* source) { return source != goingSource; });
    });
    return fed ? sidechainChannels : stereoChannels;
}

int32_t inputChannelsForSidechains(const FxChain& chain, const PluginFx& changed,
                                   const std::vector<FxChain*>& changedSources)
{
    const bool othersFed = std::any_of(chain.plugins.begin(), chain.plugins.end(), [&changed](const PluginFx* plugin) {
        // The changed plug-in's present sources are passed over, since changedSources takes their
        // place.
        return plugin != &changed && !plugin->sidechainChains.empty();
    });
    return othersFed || !changedSources.empty() ? sidechainChannels : stereoChannels;
}
