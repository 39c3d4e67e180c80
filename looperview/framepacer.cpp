#include "looperview/framepacer.h"

bool FramePacer::shouldDraw(const Tick& tick)
{
    const bool draw = tick.moving || tick.requested || tick.key != drawnKey || refreshDue(tick.nowNs);
    if (draw) {
        drawnOnce = true;
        drawnKey = tick.key;
        drawnNs = tick.nowNs;
    }
    return draw;
}
