/*
 * A worker loop that starts scripts away from the GUI thread. It sleeps until woken or for
 * idleWaitMs, runs posted work in order of arrival, then the handed-off scripts; an offline render
 * holds back only the latter.
 */
#include "script/scriptthread.h"

#include "engine/enginecontext.h"
#include "model/loopscripts.h"

namespace {

// Long enough to cost nothing, short enough for a stop to be quick.
constexpr int idleWaitMs = 50;

bool offlineRendering()
{
    const EngineContext* context = EngineContext::current();
    return context && context->asioDeviceManager.offlineMode;
}

} // namespace

ScriptThread::~ScriptThread()
{
    stop();
}

void ScriptThread::start()
{
    if (thread.joinable())
        return;
    stopping = false;
    thread = std::thread([this] { run(); });
}

void ScriptThread::stop()
{
    if (!thread.joinable())
        return;
    // Set before the wake, so that the woken loop sees it and leaves; the join then waits for work
    // still in progress.
    stopping = true;
    scriptHandOff.wake();
    thread.join();
    const std::lock_guard<std::mutex> lock(postedMutex);
    posted.clear();
}

void ScriptThread::post(std::function<void()> work)
{
    {
        const std::lock_guard<std::mutex> lock(postedMutex);
        posted.push_back(std::move(work));
    }
    scriptHandOff.wake();
}

void ScriptThread::run()
{
    while (!stopping) {
        scriptHandOff.waitForWork(idleWaitMs);
        if (stopping)
            break;
        servePosted();
        if (!offlineRendering())
            served += uint64_t(scriptHandOff.runWaiting());
    }
}

void ScriptThread::servePosted()
{
    while (true) {
        std::function<void()> work;
        {
            const std::lock_guard<std::mutex> lock(postedMutex);
            if (posted.empty())
                return;
            work = std::move(posted.front());
            posted.pop_front();
        }
        // Runs with postedMutex released, so that work may itself call post without a deadlock.
        work();
        ++served;
    }
}
