#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class QQmlEngine;

// Interrupts the JavaScript of a QML interface's engine that holds the GUI thread too long.
// The GUI thread notes which watched engine it works for at the start of every event
// (an application event filter: the receiver is one of the engine's objects, its view, the
// incubation controller that builds its asynchronous loaders' objects between frames, or
// the queue of its deferred calls, Qt.callLater), and around the program's own calls into
// an engine (Scope: loading and compiling a file among them); one thread for every
// interface sees the same note unchanged for the budget in wall time, the event loop
// silent meanwhile (a probe posted to it stays unanswered), and interrupts that engine,
// which is thread-safe: the window is never frozen longer than the budget by an
// interface. The interfaces hear of it on the GUI thread through interrupted(). The thread
// wakes every checkPeriod while an engine is watched, and never otherwise.
class QmlWatchdog : public QObject {
    Q_OBJECT

public:
    // How long, in wall time, an interface's work (JavaScript, loading) may keep the GUI
    // thread without returning to the event loop.
    static constexpr std::chrono::milliseconds javaScriptBudget{3000};
    // How often the watchdog looks: an interruption comes within the budget.
    static constexpr std::chrono::milliseconds checkPeriod{100};

    // Marks the GUI thread as working for the engine (null: for none, e.g. while a
    // command that QML asked for runs) until it ends, then as before. GUI thread.
    class Scope {
    public:
        explicit Scope(QQmlEngine* engine);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        QQmlEngine* previous;
    };

    // The one watchdog, made on first use; it goes with the application object.
    static QmlWatchdog& instance();
    ~QmlWatchdog() override;

    // Watches the engine; events to the hosts (its view, or its widget and the widget's
    // window), to its incubation controller and to its deferred calls count as its work.
    // The engine is forgotten when the first host is destroyed, before the engine it owns.
    // GUI thread.
    void watch(QQmlEngine* engine, const QList<QObject*>& hosts);
    void forget(QQmlEngine* engine);
    // forget() on the watchdog, if one was made.
    static void forgetEngine(QQmlEngine* engine);

    bool eventFilter(QObject* receiver, QEvent* event) override;

Q_SIGNALS:
    // The engine was interrupted; emitted on the GUI thread once it runs events again.
    void interrupted(QQmlEngine* engine);

private:
    QmlWatchdog();

    QQmlEngine* engineOf(QObject* receiver) const;
    QQmlEngine* engineOfDeferredCalls(const QObject* queue) const;
    void run();
    void interruptStuckEngine(QQmlEngine* engine);
    void reportInterruption(QQmlEngine* engine);

    // GUI thread only.
    QHash<const QObject*, QQmlEngine*> hostEngines;
    QSet<QQmlEngine*> engines;

    // Shared with the thread, under the mutex.
    std::mutex mutex;
    std::condition_variable wakeUp;
    QSet<QQmlEngine*> watched;
    bool stopping = false;
    std::thread thread;
};
