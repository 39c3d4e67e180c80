#include "remote/qmlwatchdog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QtQml/qqml.h>

#include <atomic>

namespace {

// The watched engine the GUI thread last said it works for, and how often it said so:
// a count that stands still while the engine is named means the GUI thread is still
// inside that one event or call.
std::atomic<QQmlEngine*> currentEngine{nullptr};
std::atomic<uint64_t> workNotes{0};

QPointer<QmlWatchdog> theWatchdog;

// The note must stand this long at a check: the next check would come after the budget.
constexpr auto stuckLimit = QmlWatchdog::javaScriptBudget - QmlWatchdog::checkPeriod;

// Qt.callLater queues its calls on an object of the engine's JavaScript side, a member of
// it, with no parent and no QML context to find the engine by; the engine's handle is that
// side's address. The largest handle at or below the queue's address, and near it, is its
// engine's.
constexpr char deferredCallQueueClass[] = "QQmlDelayedCallQueue";
constexpr quintptr handleReach = 64 * 1024;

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
    : thread([this] { run(); })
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
    if (auto* incubation = dynamic_cast<QObject*>(engine->incubationController()))
        hostEngines.insert(incubation, engine);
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
    if (engines.contains(engine))
        return engine;
    if (receiver && !receiver->parent() && qstrcmp(receiver->metaObject()->className(), deferredCallQueueClass) == 0)
        return engineOfDeferredCalls(receiver);
    return nullptr;
}

QQmlEngine* QmlWatchdog::engineOfDeferredCalls(const QObject* queue) const
{
    const auto address = reinterpret_cast<quintptr>(queue);
    QQmlEngine* owner = nullptr;
    quintptr ownerHandle = 0;
    for (QQmlEngine* engine : engines) {
        const auto handle = reinterpret_cast<quintptr>(engine->handle());
        if (handle <= address && address - handle < handleReach && handle > ownerHandle) {
            owner = engine;
            ownerHandle = handle;
        }
    }
    return owner;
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
// engine. An idle GUI thread answers at once, one stuck in JavaScript never does. The time
// counts from the check before the first that saw the note, so that the whole freeze stays
// within the budget.
void QmlWatchdog::run()
{
    std::unique_lock lock(mutex);
    uint64_t seen = workNotes;
    // A note first seen at a check was made after the check before it.
    auto lastCheck = std::chrono::steady_clock::now();
    auto seenAt = lastCheck;
    bool probed = false;
    auto nextCheck = std::chrono::steady_clock::now() + checkPeriod;
    while (!stopping) {
        if (watched.isEmpty()) {
            wakeUp.wait(lock, [this] { return stopping || !watched.isEmpty(); });
            lastCheck = std::chrono::steady_clock::now();
            nextCheck = lastCheck + checkPeriod;
            continue;
        }
        if (wakeUp.wait_until(lock, nextCheck) != std::cv_status::timeout)
            continue;
        nextCheck = std::chrono::steady_clock::now() + checkPeriod;
        const uint64_t notes = workNotes;
        QQmlEngine* engine = currentEngine;
        const auto now = std::chrono::steady_clock::now();
        if (!engine || !watched.contains(engine) || notes != seen) {
            seen = notes;
            seenAt = lastCheck;
            probed = false;
        } else if (!probed) {
            QMetaObject::invokeMethod(
                this, [] {}, Qt::QueuedConnection);
            probed = true;
        } else if (now - seenAt >= stuckLimit) {
            interruptStuckEngine(engine);
            probed = false;
        }
        lastCheck = now;
    }
}

// Under the mutex, so that the engine is still watched, hence alive.
void QmlWatchdog::interruptStuckEngine(QQmlEngine* engine)
{
    if (engine->isInterrupted())
        return;
    engine->setInterrupted(true);
    QMetaObject::invokeMethod(
        this, [this, engine] { reportInterruption(engine); }, Qt::QueuedConnection);
}

void QmlWatchdog::reportInterruption(QQmlEngine* engine)
{
    if (engines.contains(engine))
        Q_EMIT interrupted(engine);
}
