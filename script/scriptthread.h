#pragma once

#include "app/guithread.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The non-real-time thread that runs the scripts the engine block starts (marker scripts,
// loop enter and leave scripts) and the script links of other threads: it takes them from
// the block's lock-free hand-off queue and from its own request queue, and runs each at
// once until it waits; the GUI thread's script timer steps them on from there. It never
// holds up the block, and the block never waits for it.
//
// During an offline render the renderer runs the handed-off scripts itself after each
// block, so that a render repeats exactly; the thread leaves them alone then.
class ScriptThread {
public:
    ScriptThread() = default;
    ~ScriptThread();
    ScriptThread(const ScriptThread&) = delete;
    ScriptThread& operator=(const ScriptThread&) = delete;

    void start();
    // Finishes the script it runs (if any) and ends. Safe to call twice.
    void stop();
    // Runs work (starting a script) on this thread soon. Any thread but the audio thread
    // (it takes a lock for a moment). Work left when the thread stops is dropped.
    void post(std::function<void()> work);
    // Scripts started since the start: handed-off ones and posted work.
    uint64_t servedCount() const { return served.load(std::memory_order_relaxed); }

private:
    void run();
    void servePosted();

    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<uint64_t> served{0};
    std::mutex postedMutex; // guards posted
    std::deque<std::function<void()>> posted;
};
