#include "model/enginelocks.h"

#include <QStringList>
#include <QThread>

#include <cxxabi.h>
#include <execinfo.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>

TrackedRecursiveMutex engineMutex;
TrackedRecursiveMutex loopBufferMutex;

namespace {

int64_t clockNs(clockid_t clock)
{
    timespec time{};
    clock_gettime(clock, &time);
    return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// "module(mangled+0x1f) [0x...]" as "demangled (module)".
QString readableFrame(const char* symbol)
{
    const QString text = QString::fromLocal8Bit(symbol);
    const qsizetype open = text.indexOf(QLatin1Char('('));
    const qsizetype plus = text.indexOf(QLatin1Char('+'), open);
    if (open < 0 || plus <= open + 1)
        return text;
    const QByteArray mangled = text.mid(open + 1, plus - open - 1).toLocal8Bit();
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status), &std::free);
    return status == 0 ? QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(name.get()), text.left(open)) : text;
}

} // namespace

void TrackedRecursiveMutex::lock()
{
    QRecursiveMutex::lock();
    noteLocked();
}

bool TrackedRecursiveMutex::tryLock(int timeoutMs)
{
    if (!QRecursiveMutex::tryLock(timeoutMs))
        return false;
    noteLocked();
    return true;
}

bool TrackedRecursiveMutex::tryLockFor(std::chrono::microseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::microseconds pause(20);
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!QRecursiveMutex::tryLock(0)) {
        const Clock::duration left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, left));
    }
    noteLocked();
    return true;
}

void TrackedRecursiveMutex::unlock()
{
    Q_ASSERT(isHeldByCurrentThread());
    LockHoldProbe* watcher = nullptr;
    HoldStart start;
    HoldStart end;
    if (--depth == 0) {
        holder.store(nullptr, std::memory_order_relaxed);
        if (std::exchange(measuring, false) && (watcher = probe.load(std::memory_order_acquire))) {
            start = holdStart;
            end = LockHoldProbe::holdEnd();
        }
    }
    QRecursiveMutex::unlock();
    // Recorded after the release: what the probe does is not part of the hold.
    if (watcher)
        watcher->record(start, end);
}

// A thread reads back its own last store to holder, so it never mistakes a stale value for
// its own id; other threads' answers do not matter.
bool TrackedRecursiveMutex::isHeldByCurrentThread() const
{
    return holder.load(std::memory_order_relaxed) == QThread::currentThreadId();
}

void TrackedRecursiveMutex::noteLocked()
{
    if (depth++ != 0)
        return;
    const Qt::HANDLE self = QThread::currentThreadId();
    holder.store(self, std::memory_order_relaxed);
    // Only the watched thread touches the probe itself; the others compare an id.
    if (watchedThread.load(std::memory_order_acquire) == self && probe.load(std::memory_order_acquire)) {
        measuring = true;
        holdStart = LockHoldProbe::holdStart();
    }
}

LockHoldProbe::LockHoldProbe(TrackedRecursiveMutex& mutex)
    : mutex(mutex)
{
    mutex.watchedThread.store(QThread::currentThreadId(), std::memory_order_release);
    mutex.probe.store(this, std::memory_order_release);
}

LockHoldProbe::~LockHoldProbe()
{
    mutex.probe.store(nullptr, std::memory_order_release);
    mutex.watchedThread.store(nullptr, std::memory_order_release);
}

void LockHoldProbe::takeSwitches(TrackedRecursiveMutex::HoldStart& point)
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    point.voluntarySwitches = usage.ru_nvcsw;
    point.involuntarySwitches = usage.ru_nivcsw;
}

// The clocks innermost: the system calls that count the switches are no part of the hold.
TrackedRecursiveMutex::HoldStart LockHoldProbe::holdStart()
{
    TrackedRecursiveMutex::HoldStart point;
    takeSwitches(point);
    point.cpuNs = clockNs(CLOCK_THREAD_CPUTIME_ID);
    point.wallNs = clockNs(CLOCK_MONOTONIC);
    return point;
}

TrackedRecursiveMutex::HoldStart LockHoldProbe::holdEnd()
{
    TrackedRecursiveMutex::HoldStart point;
    point.wallNs = clockNs(CLOCK_MONOTONIC);
    point.cpuNs = clockNs(CLOCK_THREAD_CPUTIME_ID);
    takeSwitches(point);
    return point;
}

void LockHoldProbe::record(const TrackedRecursiveMutex::HoldStart& start, const TrackedRecursiveMutex::HoldStart& end)
{
    // A thread that never gave the processor up was running or ready all along: what it
    // did in the hold is the shorter of its CPU time and the wall-clock time (a virtual
    // machine's host may charge its own stalls to either). Once it slept or waited, the
    // wall-clock time counts.
    const bool waited = end.voluntarySwitches != start.voluntarySwitches;
    const int64_t wall = end.wallNs - start.wallNs;
    const std::chrono::nanoseconds length(waited ? wall : std::min(wall, end.cpuNs - start.cpuNs));
    ++holds;
    total += length;
    if (length <= longest)
        return;
    longest = length;
    longestStart = start;
    longestEnd = end;
    stackDepth = backtrace(stack.data(), int(stack.size()));
}

QString LockHoldProbe::longestHoldDetails() const
{
    return QStringLiteral("%1 us wall, %2 us CPU, %3 voluntary and %4 involuntary switches")
        .arg(double(longestEnd.wallNs - longestStart.wallNs) / 1000.0, 0, 'f', 0)
        .arg(double(longestEnd.cpuNs - longestStart.cpuNs) / 1000.0, 0, 'f', 0)
        .arg(longestEnd.voluntarySwitches - longestStart.voluntarySwitches)
        .arg(longestEnd.involuntarySwitches - longestStart.involuntarySwitches);
}

QString LockHoldProbe::longestHoldStack() const
{
    if (stackDepth <= 0)
        return {};
    const std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(stack.data(), stackDepth), &std::free);
    QStringList frames;
    // The first frames are the probe's and the mutex's own.
    for (int i = 2; symbols && i < stackDepth; ++i)
        frames.append(readableFrame(symbols.get()[i]));
    return frames.join(QLatin1Char('\n'));
}

void LockHoldProbe::reset()
{
    longest = total = std::chrono::nanoseconds(0);
    longestStart = longestEnd = {};
    holds = 0;
    stackDepth = 0;
}

void LockIf::unlockFor(std::chrono::milliseconds pause)
{
    if (mutex)
        mutex->unlock();
    std::this_thread::sleep_for(pause);
    if (mutex)
        mutex->lock();
}
