#include "engine/chaindeletion.h"

#include "engine/chainbufferrefit.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "model/enginelocks.h"

#include <QMutexLocker>

// Only this thread changes the lists and the sidechain sources: what is read before the
// hold still holds in it.
void deleteChainsOf(EngineContext& context, std::vector<FxChain*>& chains)
{
    while (!chains.empty()) {
        FxChain* chain = chains.back();
        ChainBufferRefit refit = context.refitWithoutSource(chain);
        {
            const QMutexLocker locker(&engineMutex);
            chains.pop_back();
            chain->detach();
            context.forgetChainReferences(chain, refit);
        }
        delete chain;
    }
}
