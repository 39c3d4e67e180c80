#include "looperview/framepacer.h"

bool FramePacer::changed(const Tick& tick) const
{
    return !drawnOnce || tick.moving || tick.requested || tick.signature != drawnSignature;
}

bool FramePacer::shouldDraw(const Tick& tick)
{
    const bool draw = changed(tick) || tick.nowNs - drawnNs >= idleRefreshNs;
    if (draw) {
        drawnOnce = true;
        drawnSignature = tick.signature;
        drawnNs = tick.nowNs;
    }
    return draw;
}
