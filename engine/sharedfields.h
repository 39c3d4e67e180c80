#pragma once

#include <cstdint>
#include <utility>

class FxChain;
class PluginFx;

// Fields of chains and plug-ins that the block reads and that scripts, learned controls and
// the strips change from their own threads belong to engineMutex: every reader and writer
// holds it. Outside a hold of the lock the GUI side reads and writes them through these,
// each in one short hold (a holder of the lock may call them too).

// A chain's volume (FxChain::Volume).
float chainVolume(const FxChain& chain);
void setChainVolume(FxChain& chain, float gain);
// A chain's monitoring modes while playing or recording and while stopped
// (monitorModePlayRec, monitorModePause).
std::pair<int32_t, int32_t> monitorModesOf(const FxChain& chain);
// Whether a plug-in is switched on (PluginFx::Active, stored in the song; PluginFx::setActive
// switches it under the lock), and whether the block runs it (PluginFx::isActive).
bool pluginSwitchedOn(const PluginFx& plugin);
bool pluginRuns(const PluginFx& plugin);
