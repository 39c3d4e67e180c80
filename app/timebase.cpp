#include "app/timebase.h"

#include "platform/clock.h"

std::atomic<ClockNowMsFunction> clockNowMsFunction{realTimeClockNowMs};
std::atomic<ClockNowMsPreciseFunction> clockNowMsPreciseFunction{realTimeClockNowMsPrecise};
std::atomic<int32_t> clockStartMs{0};
std::atomic<double> clockStartMsPrecise{0.0};
std::atomic<double> playStartMsPrecise{0.0};
std::atomic<double> offlineBlockMs{0.0};
std::atomic<double> offlineClockMs{0.0};

namespace {

double performanceCounterFactor()
{
    static const double factor = 1000.0 / double(queryPerformanceFrequency());
    return factor;
}

} // namespace

int32_t realTimeClockNowMs()
{
    return int32_t(timeGetTime());
}

double realTimeClockNowMsPrecise()
{
    return double(queryPerformanceCounter()) * performanceCounterFactor();
}

int32_t offlineClockNowMs()
{
    return int32_t(offlineClockMs.load());
}

double offlineClockNowMsPrecise()
{
    return offlineClockMs;
}

int32_t clockNowMs()
{
    return clockNowMsFunction.load()();
}

double clockNowMsPrecise()
{
    return clockNowMsPreciseFunction.load()();
}

int32_t clockMsSinceStart()
{
    // Unsigned subtraction: defined across the wrap, where signed overflow is not.
    return int32_t(uint32_t(clockNowMs()) - uint32_t(clockStartMs));
}

void startClock()
{
    clockStartMs = clockNowMs();
    clockStartMsPrecise = clockNowMsPrecise();
}

void useOfflineClock(double sampleRate, int blockSize)
{
    clockNowMsFunction = offlineClockNowMs;
    clockNowMsPreciseFunction = offlineClockNowMsPrecise;
    offlineBlockMs = double(blockSize) * 1000.0 / (sampleRate > 0.0 ? sampleRate : fallbackSampleRate);
    offlineClockMs = 0.0;
    clockStartMs = 0;
    clockStartMsPrecise = 0.0;
    playStartMsPrecise = 0.0;
}

double setOfflineClockBlocks(int blocks)
{
    const double now = double(blocks) * offlineBlockMs;
    offlineClockMs = now;
    return now;
}

double useRealTimeClock()
{
    clockNowMsFunction = realTimeClockNowMs;
    clockNowMsPreciseFunction = realTimeClockNowMsPrecise;
    clockStartMs = realTimeClockNowMs();
    const double now = realTimeClockNowMsPrecise();
    clockStartMsPrecise = now;
    playStartMsPrecise = now;
    return now;
}
