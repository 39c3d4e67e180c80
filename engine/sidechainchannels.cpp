#include "engine/sidechainchannels.h"

#include "engine/fxchain.h"
#include "engine/pluginfx.h"

#include <algorithm>

namespace {

constexpr int32_t stereoChannels = 2;
constexpr int32_t sidechainChannels = 4;

} // namespace

int32_t inputChannelsForSidechains(const FxChain& chain)
{
    const bool fed = std::any_of(chain.plugins.begin(), chain.plugins.end(),
                                 [](const PluginFx* plugin) { return !plugin->sidechainChains.empty(); });
    return fed ? sidechainChannels : stereoChannels;
}
