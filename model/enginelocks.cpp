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
            end = LockHoldProbe::now();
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
        holdStart = LockHoldProbe::now();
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

TrackedRecursiveMutex::HoldStart LockHoldProbe::now()
{
    TrackedRecursiveMutex::HoldStart point;
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    point.voluntarySwitches = usage.ru_nvcsw;
    point.involuntarySwitches = usage.ru_nivcsw;
    point.cpuNs = clockNs(CLOCK_THREAD_CPUTIME_ID);
    point.wallNs = clockNs(CLOCK_MONOTONIC);
    return point;
}

void LockHoldProbe::record(const TrackedRecursiveMutex::HoldStart& start, const TrackedRecursiveMutex::HoldStart& end)
{
    const bool onlyPreempted =
        end.voluntarySwitches == start.voluntarySwitches && end.involuntarySwitches != start.involuntarySwitches;
    const std::chrono::nanoseconds length(onlyPreempted ? end.cpuNs - start.cpuNs : end.wallNs - start.wallNs);
    ++holds;
    if (length <= longest)
        return;
    longest = length;
    stackDepth = backtrace(stack.data(), int(stack.size()));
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
    longest = std::chrono::nanoseconds(0);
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
