/*
 * Keeps each chain beside its new buffers; swapping leaves the old ones there, so a second swapIn
 * would restore them.
 */
#include "engine/chainbufferrefit.h"

void ChainBufferRefit::add(FxChain& chain, int32_t blockSize, int32_t channelCount)
{
    refits.push_back({&chain, std::make_unique<FxChain::BlockBuffers>(blockSize, channelCount)});
}

void ChainBufferRefit::swapIn()
{
    for (Refit& refit : refits)
        refit.chain->exchangeBlockBuffers(*refit.buffers);
}
