#pragma once

#include <cstdint>
#include <vector>

class FxChain;
class PluginFx;

// The process channels a chain's plug-ins need: 4 while one of them has a sidechain
// source (its signal comes in on channels 2 and 3), else 2. A source that is going
// (goingSource) is not counted. Under engineMutex while the engine runs, or on the GUI
// thread, the one that changes the sources.
int32_t inputChannelsForSidechains(const FxChain& chain, const FxChain* goingSource = nullptr);

// The process channels the chain needs once its plug-in changed takes changedSources in
// place of the ones it has: worked out before the new sources are swapped in, so that
// buffers of that count can be made aside. GUI thread.
int32_t inputChannelsForSidechains(const FxChain& chain, const PluginFx& changed,
                                   const std::vector<FxChain*>& changedSources);
