#pragma once

#include <vector>

class EngineContext;
class FxChain;

// Deletes the chains of a list from its end: each leaves the list and every other chain's
// links in a short hold of engineMutex of its own (the buffers of chains that lose their
// last sidechain source with it made before the hold), and is destroyed (its plug-ins,
// buffers and loops freed) after it, when no block can reach it any more. A dying chain's
// track looks at the other chains, so the chains go one at a time. GUI thread.
void deleteChainsOf(EngineContext& context, std::vector<FxChain*>& chains);
