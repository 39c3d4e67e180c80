/*
 * Writes long holds of the engine's lock to the log, once logLongEngineHolds has registered
 * logLongHold as the receiver.
 */
#include "model/longholds.h"

#include "app/messagelog.h"

#include <QStringList>

#include <atomic>

namespace {

// The frames of the call site a warning names: the holder and its callers.
constexpr int loggedFrames = 6;

std::atomic<int64_t> lastLoggedNs{0};

void logLongHold(const LongHold& hold)
{
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    int64_t last = lastLoggedNs.load(std::memory_order_relaxed);
    // One second in nanoseconds. When several threads read the same last time, the exchange
    // succeeds for one of them, and the others drop their report instead of logging it twice.
    if (now - last < 1000000000 || !lastLoggedNs.compare_exchange_strong(last, now))
        return;
    logWarning(QStringLiteral("The engine's lock was held for %1 ms (%2), so the audio may have dropped out, at:\n%3")
                   .arg(double(hold.length.count()) / 1e6, 0, 'f', 1)
                   .arg(hold.details, hold.stack.split(QLatin1Char('\n')).mid(0, loggedFrames).join(QLatin1Char('\n'))));
}

} // namespace

void logLongEngineHolds()
{
    reportLongEngineHoldsFirst(&logLongHold);
}
