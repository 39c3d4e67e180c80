/*
 * Each frame, step rounds the time since the last restart to a frame number and turns that into a
 * predicted beat. Checks for a stop, unsteady rounding, a jump, a stall and drift come before the
 * prediction is shown, and each failure sets a new origin through restartAfterFault. step must
 * also be called while stopped, so that wasRunning catches the next start.
 */
#include "looperview/playheadfollower.h"

#include <algorithm>
#include <cmath>

void PlayheadFollower::restart(double tick, int64_t nowNs)
{
    timerOriginNs = nowNs;
    frameTimerStartTick = tick;
    lastEngineTick = tick;
    lastFrameNs = 0;
    lastFrameIndex = 0;
    framesSinceEngineMoved = 0;
}

void PlayheadFollower::restartAfterFault(double tick, int64_t nowNs)
{
    restart(tick, nowNs);
    regularFrames = 0;
}

void PlayheadFollower::step(const Frame& frame, View& view, const ScrollTarget& target)
{
    if (!frame.running || !wasRunning) {
        view.displayTick = frame.tick;
        restartAfterFault(frame.tick, frame.nowNs);
        wasRunning = frame.running;
        return;
    }
    const double rate = frame.refreshRate < 1.0 ? 60.0 : frame.refreshRate;
    const double period = frame.swapInterval * 1e9 / rate;
    const int64_t t = frame.nowNs - timerOriginNs;
    const double dt = double(t - lastFrameNs);
    lastFrameNs = t;

    regularFrames = std::abs(dt - period) <= 0.2 * period ? std::min(regularFrames + 1, 5) : 0;
    // Halfway between two frame numbers the rounding below could go either way from frame
    // to frame; start counting again instead.
    const int64_t roundedPeriod = std::llround(period);
    if (regularFrames >= 5 && roundedPeriod > 0) {
        const double phase = double(t % roundedPeriod);
        // At 60 Hz the period is about 16.67 ms, so this catches phases within 1.67 ms of 8.33 ms.
        if (std::abs(phase - roundedPeriod / 2.0) <= 0.1 * roundedPeriod) {
            restartAfterFault(frame.tick, frame.nowNs);
            return;
        }
    }

    const int64_t n = std::llround(double(t) / period);
    const int64_t m = lastFrameIndex;
    lastFrameIndex = n;

    const double moved = frame.tick - lastEngineTick;
    if (std::abs(moved) > 1e-9) {
        framesSinceEngineMoved = 0;
        // At 120 beats per minute and 60 Hz, three frames make 0.1 beat, so the 0.25 floor
        // decides; it leaves room for large audio blocks.
        const double blockStepLimit = std::max(3.0 * frame.tempo * dt / (60.0 * 1e9), 0.25);
        if (std::abs(moved) > blockStepLimit) {
            view.displayTick = frame.tick;
            restartAfterFault(frame.tick, frame.nowNs);
            return;
        }
    } else if (n > m) {
        framesSinceEngineMoved = int(std::min<int64_t>(framesSinceEngineMoved + (n - m), stallFrames));
    }
    lastEngineTick = frame.tick;

    if (framesSinceEngineMoved >= stallFrames) {
        view.displayTick = frame.tick;
        restartAfterFault(frame.tick, frame.nowNs);
        return;
    }
    const double beatsPerFrame = frame.tempo * frame.swapInterval / (rate * 60.0);
    const double predicted = double(n) * beatsPerFrame + frameTimerStartTick;
    // At 120 beats per minute and 60 Hz a frame is 1/30 beat, so a drift beyond a third of a beat
    // restarts.
    if (std::abs(frame.tick - predicted) > 10.0 * beatsPerFrame) {
        // Keep the picture where it is: the scroll moves with the play head's jump.
        const double shift =
            view.beatsPerBar > 0 ? (frame.tick - view.displayTick) * view.pixelsPerBar / view.beatsPerBar : 0.0;
        view.displayTick = frame.tick;
        view.displayOffsetX += shift;
        view.smoothedOffsetX += shift;
        restartAfterFault(frame.tick, frame.nowNs);
    } else {
        view.displayTick = predicted;
    }
    // A second call within the same frame number must not smooth the scroll twice.
    if (n > m)
        followScroll(view, target);
}

void PlayheadFollower::followScroll(View& view, const ScrollTarget& target) const
{
    double wanted = target(view);
    // Within a window's width the scroll covers a tenth of the way: from 1000 towards 1100 gives
    // 1010. Farther targets are taken at once.
    if (std::abs(view.displayOffsetX - wanted) <= view.windowWidth)
        wanted = 0.9 * view.smoothedOffsetX + 0.1 * wanted;
    view.displayOffsetX = std::max(wanted, 0.0);
    view.smoothedOffsetX = view.displayOffsetX;
}
