#include "platform/clock.h"

#include <ctime>

namespace {

constexpr int64_t nanosecondsPerSecond = 1000000000;

int64_t monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * nanosecondsPerSecond + now.tv_nsec;
}

} // namespace

uint32_t timeGetTime()
{
    // Truncation to 32 bits is the wrap callers are written for.
    return uint32_t(monotonicNanoseconds() / 1000000);
}

int64_t queryPerformanceCounter()
{
    return monotonicNanoseconds();
}

int64_t queryPerformanceFrequency()
{
    return nanosecondsPerSecond;
}
