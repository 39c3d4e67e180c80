#include "engine/chaindeletion.h"

#include "engine/chainbufferrefit.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "model/enginelocks.h"
#include "model/markerorder.h"
#include "model/song.h"

#include <QMutexLocker>

// Only this thread changes the lists and the sidechain sources: what is read before the
// hold still holds in it. The Jam markers let go of a chain after the hold, in short holds
// of their own (a song of 20 000 markers took 2 ms per chain in one): out of the lists,
// the chain can be taken by no marker again, and it lives until none refers to it.
void deleteChainsOf(EngineContext& context, std::vector<FxChain*>& chains)
{
    while (!chains.empty()) {
        FxChain* chain = chains.back();
        ChainBufferRefit refit = context.refitWithoutSource(chain);
        {
            const QMutexLocker locker(&engineMutex);
            chains.pop_back();
            chain->detach(false);
            context.forgetChainReferences(chain, refit);
        }
        if (chain->song)
            visitMarkersInSteps(chain->song->copyOfMarkerList(),
                                [chain](size_t, EventMarker* marker) { chain->releaseJamMarker(marker); });
        delete chain;
    }
}
