#pragma once

#include <cstdint>

class FxChain;

// The process channels a chain's plug-ins need: 4 while one of them has a sidechain
// source (its signal comes in on channels 2 and 3), else 2. A source that is going
// (goingSource) is not counted. Under engineMutex while the engine runs, or on the GUI
// thread, the one that changes the sources.
int32_t inputChannelsForSidechains(const FxChain& chain, const FxChain* goingSource = nullptr);
