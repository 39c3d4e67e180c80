#include "looperview/framepacer.h"

bool FramePacer::shouldDraw(const Tick& tick)
{
    const bool draw = !drawnOnce || tick.moving || tick.requested || tick.signature != drawnSignature
                      || tick.nowNs - drawnNs >= idleRefreshNs;
    if (draw) {
        drawnOnce = true;
        drawnSignature = tick.signature;
        drawnNs = tick.nowNs;
    }
    return draw;
}
