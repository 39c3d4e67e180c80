/*
 * Reads JACK's clock between two readings of the monotonic clock, up to eight times, and keeps the
 * offset from the tightest pair.
 */
#include "platform/jack/jackclock.h"

#include "platform/clock.h"

#include <jack/jack.h>

int64_t jackClockOffsetNs()
{
    constexpr int attempts = 8;
    constexpr int64_t tightNs = 20000;
    int64_t best = 0;
    int64_t bestSpan = -1;
    for (int i = 0; i < attempts; ++i) {
        const int64_t before = queryPerformanceCounter();
        const auto jack = int64_t(jack_get_time());
        const int64_t after = queryPerformanceCounter();
        const int64_t span = after - before;
        if (bestSpan < 0 || span < bestSpan) {
            bestSpan = span;
            // JACK's reading is taken to fall midway: 1000 ns and 3000 ns around 1 µs give 2000 -
            // 1000 = 1000.
            best = before + span / 2 - jack * 1000;
        }
        if (span < tightNs)
            break;
    }
    return best;
}
