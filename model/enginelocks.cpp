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

// How long letLockPollersIn pauses: a thread that is about to wait for the lock takes it meanwhile.
constexpr std::chrono::microseconds pollPause(20);

int64_t clockNs(clockid_t clock)
{
    timespec time{};
    clock_gettime(clock, &time);
    return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The monotonic clock's time after timeout, as the timed waits of pthread take it.
timespec deadlineAfter(std::chrono::microseconds timeout)
{
    const int64_t at = clockNs(CLOCK_MONOTONIC) + std::chrono::nanoseconds(timeout).count();
    return {time_t(at / 1000000000), long(at % 1000000000)};
}

// The thread's CPU time and context switches so far: system calls, made outside the hold.
template <typename Point>
void readThreadTimes(Point& point)
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    point.voluntarySwitches = usage.ru_nvcsw;
    point.involuntarySwitches = usage.ru_nivcsw;
    point.cpuNs = clockNs(CLOCK_THREAD_CPUTIME_ID);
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
std::atomic<EngineHoldCount> engineHoldCount{nullptr};
// The calling thread's holds are the audio block's (see AudioBlockScope).
thread_local int audioBlockDepth = 0;
// Holds matter once an audio block ran: before, none waits for the lock.
std::atomic<bool> audioBlockRan{false};

// How long a hold counts. A thread that never gave the processor up was running or ready
// all along: what it did in the hold is the shorter of its CPU time and the wall-clock
// time (a virtual machine's host may charge its own stalls to either). Once it slept or
// waited, the wall-clock time counts. The wall clock was read inside the hold; the CPU time
// and the switches around it, so they also count the lock and unlock themselves.
template <typename Point>
std::chrono::nanoseconds holdLength(const Point& start, const Point& end)
{
    // The wait for a contended lock counted one switch that may not have come: more than
    // that is a sleep inside the hold.
    const bool waited = end.voluntarySwitches > start.voluntarySwitches;
    const int64_t wall = end.wallNs - start.wallNs;
    return std::chrono::nanoseconds(waited ? wall : std::min(wall, end.cpuNs - start.cpuNs));
}

// A hold counts at most its wall-clock time: one that did not last longHoldLimit on the wall
// clock (read without a system call) is not long, and needs neither the thread's CPU clock
// nor its switch counts at its end.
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
// and the unlock's own two.
template <typename Point>
[[gnu::noinline]] void reportIfLong(LongHoldReport report, const Point& start, const Point& end, const void* site)
{
    const std::chrono::nanoseconds length = holdLength(start, end);
    if (length <= longHoldLimit)
        return;
    std::array<void*, 32> frames{};
    const int depth = backtrace(frames.data(), int(frames.size()));
    report({length, holdDetails(start, end), stackText(frames.data(), depth, 3), site});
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

EngineHoldCount countEngineHolds(EngineHoldCount count)
{
    return engineHoldCount.exchange(count, std::memory_order_acq_rel);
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

bool AudioBlockScope::active()
{
    return audioBlockDepth != 0;
}

TrackedRecursiveMutex::TrackedRecursiveMutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    // A kernel without priority-inheriting futexes refuses the protocol: the mutex then
    // works as a plain recursive one.
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init(&mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

TrackedRecursiveMutex::~TrackedRecursiveMutex()
{
    pthread_mutex_destroy(&mutex);
}

// The lock functions are never inlined: the return address is the call site of a hold.
[[gnu::noinline]] void TrackedRecursiveMutex::lock()
{
    [[maybe_unused]] const bool locked = acquire(Wait::unbounded, {}, __builtin_return_address(0));
    Q_ASSERT(locked);
}

[[gnu::noinline]] bool TrackedRecursiveMutex::tryLock(int timeoutMs)
{
    const Wait wait = timeoutMs < 0 ? Wait::unbounded : timeoutMs == 0 ? Wait::notAtAll : Wait::bounded;
    return acquire(wait, std::chrono::milliseconds(std::max(timeoutMs, 0)), __builtin_return_address(0));
}

[[gnu::noinline]] bool TrackedRecursiveMutex::tryLockFor(std::chrono::microseconds timeout)
{
    const Wait wait = timeout > std::chrono::microseconds::zero() ? Wait::bounded : Wait::notAtAll;
    return acquire(wait, timeout, __builtin_return_address(0));
}

bool TrackedRecursiveMutex::acquire(Wait wait, std::chrono::microseconds timeout, const void* site)
{
    const Qt::HANDLE self = QThread::currentThreadId();
    bool waited = false;
    if (holder.load(std::memory_order_relaxed) == self) {
        // A nested lock is part of the hold; the offline renderer runs blocks inside a hold
        // of its own, which is then theirs.
        acquireMutex(Wait::unbounded, {}, waited);
        ++depth;
        if (this == &engineMutex && audioBlockDepth != 0)
            reporting = false;
        return true;
    }
    bool reported = false;
    const bool measured = measuredHere(self, reported);
    HoldPoint start;
    if (measured)
        readThreadTimes(start);
    if (!acquireMutex(wait, timeout, waited))
        return false;
    holder.store(self, std::memory_order_relaxed);
    depth = 1;
    measuring = measured;
    reporting = reported;
    if (measured) {
        start.wallNs = clockNs(CLOCK_MONOTONIC);
        // The wait for the mutex slept once: that switch is no part of the hold.
        if (waited)
            ++start.voluntarySwitches;
        holdStart = start;
        holdSite = site;
    }
    return true;
}

// Asleep in the kernel while another thread holds the mutex, so that the holder inherits
// the priority of this one.
bool TrackedRecursiveMutex::acquireMutex(Wait wait, std::chrono::microseconds timeout, bool& waited)
{
    if (pthread_mutex_trylock(&mutex) == 0)
        return true;
    if (wait == Wait::notAtAll)
        return false;
    waited = true;
    if (wait == Wait::unbounded)
        return pthread_mutex_lock(&mutex) == 0;
    const timespec deadline = deadlineAfter(timeout);
    return pthread_mutex_clocklock(&mutex, CLOCK_MONOTONIC, &deadline) == 0;
}

// Whether the calling thread's next hold is measured: for the probe that watches it, or as
// a hold of engineMutex that counts (see longholds.h) when reported is set. Only the
// watched thread touches the probe itself; the others compare an id.
bool TrackedRecursiveMutex::measuredHere(Qt::HANDLE self, bool& reported) const
{
    reported = this == &engineMutex && audioBlockDepth == 0 && audioBlockRan.load(std::memory_order_relaxed)
               && engineHoldReport.load(std::memory_order_acquire);
    return reported || (watchedThread.load(std::memory_order_acquire) == self && probe.load(std::memory_order_acquire));
}

void TrackedRecursiveMutex::unlock()
{
    Q_ASSERT(isHeldByCurrentThread());
    if (--depth != 0 || !measuring) {
        if (depth == 0)
            holder.store(nullptr, std::memory_order_relaxed);
        pthread_mutex_unlock(&mutex);
        return;
    }
    holder.store(nullptr, std::memory_order_relaxed);
    measuring = false;
    const HoldPoint start = holdStart;
    const void* site = holdSite;
    const bool reported = std::exchange(reporting, false);
    HoldPoint end;
    end.wallNs = clockNs(CLOCK_MONOTONIC);
    pthread_mutex_unlock(&mutex);
    finishMeasuredHold(start, end, site, reported);
}

// After the release, on the thread that held the lock: what the measurement, the probe and
// the report do is no part of the hold. Never inlined, nor is what it calls to take a stack,
// so that the frames the stacks leave out are always these.
[[gnu::noinline]] void TrackedRecursiveMutex::finishMeasuredHold(HoldPoint start, HoldPoint end, const void* site, bool reported)
{
    LockHoldProbe* watcher = nullptr;
    if (watchedThread.load(std::memory_order_acquire) == QThread::currentThreadId())
        watcher = probe.load(std::memory_order_acquire);
    const LongHoldReport report = reported && mayBeLong(start, end) ? engineHoldReport.load(std::memory_order_acquire)
                                                                    : nullptr;
    if (watcher || report)
        readThreadTimes(end);
    if (reported) {
        if (const EngineHoldCount count = engineHoldCount.load(std::memory_order_acquire))
            count(site);
    }
    if (watcher)
        watcher->record(start, end);
    if (report)
        reportIfLong(report, start, end, site);
}

// A thread reads back its own last store to holder, so it never mistakes a stale value for
// its own id; other threads' answers do not matter.
bool TrackedRecursiveMutex::isHeldByCurrentThread() const
{
    return holder.load(std::memory_order_relaxed) == QThread::currentThreadId();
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

[[gnu::noinline]] void LockHoldProbe::record(const TrackedRecursiveMutex::HoldPoint& start, const TrackedRecursiveMutex::HoldPoint& end)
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
    return stackText(stack.data(), stackDepth, 3);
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
    // A waiter that came during the hold got the lock at the release; one that was about
    // to wait comes within the pause.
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
