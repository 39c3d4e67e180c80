#include "engine/chaindeletion.h"

#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "model/enginelocks.h"

#include <QMutexLocker>

void deleteChainsOf(EngineContext& context, std::vector<FxChain*>& chains)
{
    for (;;) {
        FxChain* chain = nullptr;
        {
            const QMutexLocker locker(&engineMutex);
            if (chains.empty())
                return;
            chain = chains.back();
            chains.pop_back();
            chain->detach();
            context.removeChainReferences(chain);
        }
        delete chain;
    }
}
