#pragma once

#include <cstdint>

class FxChain;

// The process channels a chain's plug-ins need: 4 while one of them has a sidechain
// source (its signal comes in on channels 2 and 3), else 2. Under engineMutex while the
// engine runs.
int32_t inputChannelsForSidechains(const FxChain& chain);
