// The loops and markers of the block act here; until the loop engine is in the block they
// do nothing, and the song plays what the chains' live inputs and plug-ins give.
#include "engine/loopstages.h"

#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "model/enginelocks.h"

void fireMarkersRt(EngineContext& context, const EngineBlock& block)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
}

void clearPendingJumpRt(EngineContext& context)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
}

bool jumpPendingInBlockRt(const EngineContext& context, const EngineBlock& block)
{
    return false;
}

bool executePendingJumpRt(EngineContext& context, const EngineBlock& block)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    return false;
}

void runTrackLoopsRt(EngineContext& context, FxChain& chain, const ChainBlock& chainBlock)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
}

void applyArmedLoopStatesRt(EngineContext& context, FxChain& chain, const ChainBlock& chainBlock)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
}

void resetLoopsAtStopRt(EngineContext& context)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
}
