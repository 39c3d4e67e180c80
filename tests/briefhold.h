#pragma once

#include "model/enginelocks.h"

#include "longholdcheck.h"

#include <QString>

#include <chrono>

// How long a test lets one hold of engineMutex by the GUI side last: the half millisecond
// an audio block of 64 frames can wait for it. Sanitizer builds (Debug, every access
// checked) run the same code many times slower, so there the limit only catches holds
// that would be long in any build: edits of 10 000 notes that stay within the limit
// here were measured at 7 ms under AddressSanitizer and 21 ms under ThreadSanitizer.
#if defined(__SANITIZE_THREAD__)
inline constexpr std::chrono::microseconds briefEngineHold{50000};
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr std::chrono::microseconds briefEngineHold{10000};
#else
inline constexpr std::chrono::microseconds briefEngineHold{500};
#endif

// The longest hold a probe saw and the call stack that ended it, for a failing check.
inline QString longestHoldReport(const LockHoldProbe& probe)
{
    return probe.longestHoldDetails() + QLatin1Char('\n') + probe.longestHoldStack();
}

// Whether a hold a test measured passes: one shorter than the limit (briefEngineHold, or
// the test's own for a step it allows longer) does; a longer one fails the test unless the
// run leaves it to a run again of the test function, as it does the lock's own reports
// (LongHoldCheck): a stall of the machine does not come back at the same measurement, a
// path that holds long does.
inline bool briefHold(std::chrono::nanoseconds held, std::chrono::nanoseconds limit = briefEngineHold)
{
    return LongHoldCheck::measuredHoldPasses(held, limit);
}
