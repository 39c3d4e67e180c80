// Loop and marker scripts that the engine block starts, handed to a thread that may wait.
#include "model/loopscripts.h"

#include "script/myscript.h"
#include "script/myscriptengine.h"

#include <QMutexLocker>

#include <cerrno>
#include <ctime>

ScriptHandOff scriptHandOff;

ScriptHandOff::ScriptHandOff()
{
    sem_init(&workArrived, 0, 0);
}

ScriptHandOff::~ScriptHandOff()
{
    sem_destroy(&workArrived);
}

bool ScriptHandOff::handOff(HandedOffScript&& request)
{
    const uint32_t h = head.load(std::memory_order_relaxed);
    if (h - tail.load(std::memory_order_acquire) >= capacity) {
        dropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    // The slot was emptied by the consumer (its strings moved out), so nothing is freed here.
    waiting[h % capacity] = std::move(request);
    head.store(h + 1, std::memory_order_release);
    wake();
    return true;
}

void ScriptHandOff::wake()
{
    sem_post(&workArrived);
}

// Posts that found the queue already drained leave counts behind; they are taken
// together, so they cost one early return at most.
void ScriptHandOff::waitForWork(int timeoutMs)
{
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += long(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        ++deadline.tv_sec;
        deadline.tv_nsec -= 1000000000L;
    }
    while (sem_timedwait(&workArrived, &deadline) != 0 && errno == EINTR) {
    }
    while (sem_trywait(&workArrived) == 0) {
    }
}

QString defaultLoopScriptArguments(const HandedOffScript& request)
{
    const QString event =
        request.kind == HandedOffScript::Kind::loopEnter ? QStringLiteral("Enter") : QStringLiteral("Leave");
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(event, request.subjectLoopId, request.ownerLoopId, QString::asprintf("%f", request.subjectStart),
             QString::asprintf("%f", request.subjectEnd));
}

namespace {

// A marker's script runs as its concurrency mode says; a loop's is rewound and started
// with the event's arguments.
void startScript(const HandedOffScript& request)
{
    if (request.kind == HandedOffScript::Kind::marker) {
        scriptEngine.runScriptById(request.scriptId, true);
        return;
    }
    QMutexLocker stepping(&scriptSteppingMutex);
    MyScript* script = scriptEngine.findScript(request.scriptId);
    if (!script)
        return;
    script->setArguments(request.arguments.isEmpty() ? defaultLoopScriptArguments(request) : request.arguments);
    script->setVariable(QStringLiteral("loopEvent"), request.kind == HandedOffScript::Kind::loopEnter
                                                         ? QStringLiteral("Enter")
                                                         : QStringLiteral("Leave"));
    script->setVariable(QStringLiteral("eventLoopID"), request.subjectLoopId);
    script->setVariable(QStringLiteral("scriptLoopID"), request.ownerLoopId);
    scriptEngine.runScriptNow(script, true);
}

} // namespace

int ScriptHandOff::runWaiting()
{
    int taken = 0;
    HandedOffScript request;
    while (takeNext(request)) {
        startScript(request);
        ++taken;
    }
    return taken;
}

// The lock is not held while the script runs: a consumer waiting for it could be the
// thread the script waits for.
bool ScriptHandOff::takeNext(HandedOffScript& request)
{
    const std::lock_guard<std::mutex> consumer(consumerMutex);
    const uint32_t t = tail.load(std::memory_order_relaxed);
    if (t == head.load(std::memory_order_acquire))
        return false;
    // Moved out, so the block finds the slot empty and frees nothing when it reuses it.
    request = std::move(waiting[t % capacity]);
    waiting[t % capacity] = HandedOffScript();
    tail.store(t + 1, std::memory_order_release);
    return true;
}
