/*
 * Reads POSIX clocks as whole nanoseconds and scales them for the callers. Thread CPU clocks are
 * passed as plain ints.
 */
#include "platform/clock.h"

#include <pthread.h>

#include <ctime>

namespace {

constexpr int64_t nanosecondsPerSecond = 1000000000;

int64_t nanosecondsOf(clockid_t clock)
{
    // Zeroed first, so a clock that cannot be read gives 0.
    timespec now{};
    clock_gettime(clock, &now);
    return int64_t(now.tv_sec) * nanosecondsPerSecond + now.tv_nsec;
}

int64_t monotonicNanoseconds()
{
    return nanosecondsOf(CLOCK_MONOTONIC);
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
    // The counter already counts nanoseconds, so its frequency is their number per second.
    return nanosecondsPerSecond;
}

int currentThreadCpuClock()
{
    clockid_t clock{};
    return pthread_getcpuclockid(pthread_self(), &clock) == 0 ? int(clock) : -1;
}

int64_t threadCpuNanoseconds(int cpuClock)
{
    return cpuClock == -1 ? 0 : nanosecondsOf(clockid_t(cpuClock));
}
