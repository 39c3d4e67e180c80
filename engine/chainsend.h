#pragma once

class FxChain;

// A link along which a chain of the kind "output to other chain" sends its result into
// another chain's receive buffers, at a gain. Kept by the sending chain (FxChain::sends);
// changed under engineMutex, read by the engine block.
struct ChainSend {
    FxChain* target = nullptr;
    float gain = 1.0f;
};
