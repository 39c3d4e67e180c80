#include "remote/qmlwatchdog.h"

#include "platform/clock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QtQml/qqml.h>

#include <atomic>

namespace {

// The watched engine the GUI thread last said it works for, and how often it said so:
// a count that stands still while the engine is named means the GUI thread is still
// inside that one event or call.
std::atomic<QQmlEngine*> currentEngine{nullptr};
std::atomic<uint64_t> workNotes{0};

QPointer<QmlWatchdog> theWatchdog;

// Two checks a budget, so that an interruption comes at most half a budget late.
constexpr std::chrono::milliseconds checkPeriod = QmlWatchdog::javaScriptBudget / 2;
constexpr int64_t budgetNs = std::chrono::nanoseconds(QmlWatchdog::javaScriptBudget).count();

QQmlEngine* noteWork(QQmlEngine* engine)
{
    QQmlEngine* previous = currentEngine.exchange(engine);
    workNotes.fetch_add(1);
    return previous;
}

} // namespace

QmlWatchdog::Scope::Scope(QQmlEngine* engine)
    : previous(noteWork(engine))
{
}

QmlWatchdog::Scope::~Scope()
{
    noteWork(previous);
}

QmlWatchdog& QmlWatchdog::instance()
{
    if (!theWatchdog) {
        theWatchdog = new QmlWatchdog;
        theWatchdog->setParent(QCoreApplication::instance());
    }
    return *theWatchdog;
}

void QmlWatchdog::forgetEngine(QQmlEngine* engine)
{
    if (theWatchdog)
        theWatchdog->forget(engine);
}

QmlWatchdog::QmlWatchdog()
    : guiCpuClock(currentThreadCpuClock())
    , thread([this] { run(); })
{
}

QmlWatchdog::~QmlWatchdog()
{
    {
        const std::lock_guard lock(mutex);
        stopping = true;
    }
    wakeUp.notify_all();
    thread.join();
}

void QmlWatchdog::watch(QQmlEngine* engine, const QList<QObject*>& hosts)
{
    if (!engine || engines.contains(engine))
        return;
    engines.insert(engine);
    for (QObject* host : hosts)
        hostEngines.insert(host, engine);
    if (!hosts.isEmpty())
        connect(hosts.first(), &QObject::destroyed, this, [this, engine] { forget(engine); });
    if (engines.size() == 1)
        QCoreApplication::instance()->installEventFilter(this);
    {
        const std::lock_guard lock(mutex);
        watched.insert(engine);
    }
    wakeUp.notify_all();
}

void QmlWatchdog::forget(QQmlEngine* engine)
{
    if (!engines.remove(engine))
        return;
    hostEngines.removeIf([engine](const auto& host) { return host.value() == engine; });
    {
        const std::lock_guard lock(mutex);
        watched.remove(engine);
    }
    if (engines.isEmpty())
        QCoreApplication::instance()->removeEventFilter(this);
}

QQmlEngine* QmlWatchdog::engineOf(QObject* receiver) const
{
    if (const auto host = hostEngines.constFind(receiver); host != hostEngines.cend())
        return *host;
    QQmlEngine* engine = qmlEngine(receiver);
    return engines.contains(engine) ? engine : nullptr;
}

// Every event of the GUI thread passes here while an engine is watched: a hash lookup
// and two atomic writes.
bool QmlWatchdog::eventFilter(QObject* receiver, QEvent* event)
{
    Q_UNUSED(event);
    noteWork(engineOf(receiver));
    return false;
}

// The probe is an empty call posted to the GUI thread: answered, it notes work for no
// engine. An idle GUI thread answers at once, one stuck in JavaScript never does. The CPU
// time counts from the first check that saw the note.
void QmlWatchdog::run()
{
    std::unique_lock lock(mutex);
    uint64_t seen = workNotes;
    int64_t cpuAtSeen = threadCpuNanoseconds(guiCpuClock);
    bool probed = false;
    auto nextCheck = std::chrono::steady_clock::now() + checkPeriod;
    while (!stopping) {
        if (watched.isEmpty()) {
            wakeUp.wait(lock, [this] { return stopping || !watched.isEmpty(); });
            nextCheck = std::chrono::steady_clock::now() + checkPeriod;
            continue;
        }
        if (wakeUp.wait_until(lock, nextCheck) != std::cv_status::timeout)
            continue;
        nextCheck = std::chrono::steady_clock::now() + checkPeriod;
        const uint64_t notes = workNotes;
        QQmlEngine* engine = currentEngine;
        if (!engine || !watched.contains(engine) || notes != seen) {
            seen = notes;
            cpuAtSeen = threadCpuNanoseconds(guiCpuClock);
            probed = false;
        } else if (!probed) {
            QMetaObject::invokeMethod(this, [] {}, Qt::QueuedConnection);
            probed = true;
        } else if (threadCpuNanoseconds(guiCpuClock) - cpuAtSeen >= budgetNs) {
            interruptStuckEngine(engine);
            probed = false;
        }
    }
}

// Under the mutex, so that the engine is still watched, hence alive.
void QmlWatchdog::interruptStuckEngine(QQmlEngine* engine)
{
    if (engine->isInterrupted())
        return;
    engine->setInterrupted(true);
    QMetaObject::invokeMethod(this, [this, engine] { reportInterruption(engine); }, Qt::QueuedConnection);
}

void QmlWatchdog::reportInterruption(QQmlEngine* engine)
{
    if (engines.contains(engine))
        Q_EMIT interrupted(engine);
}
