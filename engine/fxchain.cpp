#include "engine/fxchain.h"

bool FxChain::isActive() const
{
    return Active;
}
