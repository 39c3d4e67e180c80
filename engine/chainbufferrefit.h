#pragma once

#include "engine/fxchain.h"

#include <cstdint>
#include <memory>
#include <vector>

// New block buffers for some chains, made aside with no lock held (allocating and zeroing
// a chain's buffers for long blocks takes milliseconds, which no block may wait for), then
// put in by swapIn in one short hold of engineMutex. The chains' old buffers stay in the
// set and are freed with it, after the hold. GUI thread: only it changes a chain's buffers.
class ChainBufferRefit {
public:
    // Buffers of channelCount process channels for blocks of blockSize frames, for the chain.
    void add(FxChain& chain, int32_t blockSize, int32_t channelCount);
    // Every chain added takes its new buffers. Under engineMutex while the engine runs.
    void swapIn();

private:
    struct Refit {
        FxChain* chain;
        std::unique_ptr<FxChain::BlockBuffers> buffers;
    };
    std::vector<Refit> refits;
};
