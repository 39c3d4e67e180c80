/*
 * Only a tick that draws moves the stored key and time, so skipped ticks stay compared with the
 * last drawn frame.
 */
#include "looperview/framepacer.h"

bool FramePacer::changed(const Tick& tick) const
{
    return !drawnOnce || tick.moving || tick.requested || tick.key != drawnKey;
}

bool FramePacer::shouldDraw(const Tick& tick)
{
    const bool draw = changed(tick) || tick.nowNs - drawnNs >= idleRefreshNs;
    if (draw) {
        drawnOnce = true;
        drawnKey = tick.key;
        drawnNs = tick.nowNs;
    }
    return draw;
}
