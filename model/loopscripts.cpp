// Loop and marker scripts that the engine block starts, handed to a thread that may wait.
#include "model/loopscripts.h"

#include "script/myscript.h"
#include "script/myscriptengine.h"

#include <QMutexLocker>

ScriptHandOff scriptHandOff;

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
    return true;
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

void startScript(const HandedOffScript& request)
{
    QMutexLocker lock(&scriptEngineMutex);
    MyScript* script = scriptEngine.findScript(request.scriptId);
    if (!script)
        return;
    if (request.kind == HandedOffScript::Kind::marker) {
        scriptEngine.runScriptNow(script, true);
        return;
    }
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
    for (uint32_t t = tail.load(std::memory_order_relaxed); t != head.load(std::memory_order_acquire); ++t) {
        // Moved out, so the block finds the slot empty and frees nothing when it reuses it.
        const HandedOffScript request = std::move(waiting[t % capacity]);
        waiting[t % capacity] = HandedOffScript();
        tail.store(t + 1, std::memory_order_release);
        startScript(request);
        ++taken;
    }
    return taken;
}
