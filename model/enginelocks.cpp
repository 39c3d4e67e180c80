#include "model/enginelocks.h"

#include "model/longholds.h"

#include <QStringList>
#include <QThread>

#include <cxxabi.h>
#include <execinfo.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>

TrackedRecursiveMutex engineMutex;
TrackedRecursiveMutex loopBufferMutex;

namespace {

// How long tryLockFor sleeps between its tries.
constexpr std::chrono::microseconds pollPause(20);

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

std::atomic<LongHoldReport> engineHoldReport{nullptr};
// The calling thread's holds are the audio block's (see AudioBlockScope).
thread_local int audioBlockDepth = 0;
// Holds matter once an audio block ran: before, none waits for the lock.
std::atomic<bool> audioBlockRan{false};
// The calling thread's hold of engineMutex is reported when long: set at its outermost
// lock, read at its last unlock, both by the holder.
thread_local bool reportingEngineHold = false;

// How long a hold counts. A thread that never gave the processor up was running or ready
// all along: what it did in the hold is the shorter of its CPU time and the wall-clock
// time (a virtual machine's host may charge its own stalls to either). Once it slept or
// waited, the wall-clock time counts.
template <typename Point>
std::chrono::nanoseconds holdLength(const Point& start, const Point& end)
{
    const bool waited = end.voluntarySwitches != start.voluntarySwitches;
    const int64_t wall = end.wallNs - start.wallNs;
    return std::chrono::nanoseconds(waited ? wall : std::min(wall, end.cpuNs - start.cpuNs));
}

// A hold counts at most its wall-clock time: one that did not last longHoldLimit on the wall
// clock (read without a system call) is not long, and needs neither the thread's CPU clock
// nor its switch counts (system calls that cost several times a short hold) at its end.
template <typename Point>
bool mayBeLong(const Point& start, const Point& end)
{
    return end.wallNs - start.wallNs > std::chrono::nanoseconds(longHoldLimit).count();
}

template <typename Point>
QString holdDetails(const Point& start, const Point& end)
{
    return QStringLiteral("%1 us wall, %2 us CPU, %3 voluntary and %4 involuntary switches")
        .arg(double(end.wallNs - start.wallNs) / 1000.0, 0, 'f', 0)
        .arg(double(end.cpuNs - start.cpuNs) / 1000.0, 0, 'f', 0)
        .arg(end.voluntarySwitches - start.voluntarySwitches)
        .arg(end.involuntarySwitches - start.involuntarySwitches);
}

// The frames from first on, one a line.
QString stackText(void* const* frames, int depth, int first)
{
    if (depth <= first)
        return {};
    const std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, depth), &std::free);
    QStringList lines;
    for (int i = first; symbols && i < depth; ++i)
        lines.append(readableFrame(symbols.get()[i]));
    return lines.join(QLatin1Char('\n'));
}

// After the release, on the thread that held the lock; the stack leaves out this function
// and the unlock (never inlined, so that the frame it leaves out is its own).
template <typename Point>
[[gnu::noinline]] void reportIfLong(LongHoldReport report, const Point& start, const Point& end)
{
    const std::chrono::nanoseconds length = holdLength(start, end);
    if (length <= longHoldLimit)
        return;
    std::array<void*, 32> frames{};
    const int depth = backtrace(frames.data(), int(frames.size()));
    report({length, holdDetails(start, end), stackText(frames.data(), depth, 2)});
}

} // namespace

LongHoldReport reportLongEngineHolds(LongHoldReport report)
{
    return engineHoldReport.exchange(report, std::memory_order_acq_rel);
}

bool reportLongEngineHoldsFirst(LongHoldReport report)
{
    LongHoldReport none = nullptr;
    return engineHoldReport.compare_exchange_strong(none, report, std::memory_order_acq_rel);
}

AudioBlockScope::AudioBlockScope()
{
    ++audioBlockDepth;
    if (!audioBlockRan.load(std::memory_order_relaxed))
        audioBlockRan.store(true, std::memory_order_relaxed);
}

AudioBlockScope::~AudioBlockScope()
{
    --audioBlockDepth;
}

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
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!QRecursiveMutex::tryLock(0)) {
        const Clock::duration left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(pollPause, left));
    }
    noteLocked();
    return true;
}

void TrackedRecursiveMutex::unlock()
{
    Q_ASSERT(isHeldByCurrentThread());
    LockHoldProbe* watcher = nullptr;
    LongHoldReport report = nullptr;
    HoldStart start;
    HoldStart end;
    if (--depth == 0) {
        holder.store(nullptr, std::memory_order_relaxed);
        if (std::exchange(measuring, false)) {
            start = holdStart;
            const int64_t endWallNs = clockNs(CLOCK_MONOTONIC);
            end.wallNs = endWallNs;
            if (watchedThread.load(std::memory_order_acquire) == QThread::currentThreadId())
                watcher = probe.load(std::memory_order_acquire);
            if (this == &engineMutex && std::exchange(reportingEngineHold, false) && mayBeLong(start, end))
                report = engineHoldReport.load(std::memory_order_acquire);
            if (watcher || report) {
                end = LockHoldProbe::holdEnd();
                end.wallNs = endWallNs;
            }
        }
    }
    QRecursiveMutex::unlock();
    // Recorded after the release: what the probe and the report do is not part of the hold.
    if (watcher)
        watcher->record(start, end);
    if (report)
        reportIfLong(report, start, end);
}

// A thread reads back its own last store to holder, so it never mistakes a stale value for
// its own id; other threads' answers do not matter.
bool TrackedRecursiveMutex::isHeldByCurrentThread() const
{
    return holder.load(std::memory_order_relaxed) == QThread::currentThreadId();
}

void TrackedRecursiveMutex::noteLocked()
{
    const bool reported = this == &engineMutex;
    if (depth++ != 0) {
        // The offline renderer runs blocks inside a hold of its own: the hold is theirs.
        if (reported && audioBlockDepth != 0)
            reportingEngineHold = false;
        return;
    }
    const Qt::HANDLE self = QThread::currentThreadId();
    holder.store(self, std::memory_order_relaxed);
    if (reported)
        reportingEngineHold = audioBlockDepth == 0 && audioBlockRan.load(std::memory_order_relaxed)
                              && engineHoldReport.load(std::memory_order_acquire);
    // Only the watched thread touches the probe itself; the others compare an id.
    const bool probed = watchedThread.load(std::memory_order_acquire) == self && probe.load(std::memory_order_acquire);
    if (probed || (reported && reportingEngineHold)) {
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

// The CPU clock and the switch counts: the unlock read the wall clock first, to tell
// whether they are needed.
TrackedRecursiveMutex::HoldStart LockHoldProbe::holdEnd()
{
    TrackedRecursiveMutex::HoldStart point;
    point.cpuNs = clockNs(CLOCK_THREAD_CPUTIME_ID);
    takeSwitches(point);
    return point;
}

void LockHoldProbe::record(const TrackedRecursiveMutex::HoldStart& start, const TrackedRecursiveMutex::HoldStart& end)
{
    const std::chrono::nanoseconds length = holdLength(start, end);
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
    return holdDetails(longestStart, longestEnd);
}

// The first frames are the probe's and the mutex's own.
QString LockHoldProbe::longestHoldStack() const
{
    return stackText(stack.data(), stackDepth, 2);
}

void LockHoldProbe::reset()
{
    longest = total = std::chrono::nanoseconds(0);
    longestStart = longestEnd = {};
    holds = 0;
    stackDepth = 0;
}

void letLockPollersIn()
{
    // A poller that came during the hold wakes within one pause and takes the lock then.
    std::this_thread::sleep_for(3 * pollPause);
}

void LockIf::unlockFor(std::chrono::milliseconds pause)
{
    if (mutex)
        mutex->unlock();
    std::this_thread::sleep_for(pause);
    if (mutex)
        mutex->lock();
}
