#pragma once

#include <QString>

#include <semaphore.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

class Loop;
class EventMarker;

// A script the engine block wants started: a loop's enter or leave script, or a marker's
// script. Everything the script is given is copied when the block asks (strings by
// reference count only), so the loop or marker may be gone when the script starts.
struct HandedOffScript {
    enum class Kind { marker, loopEnter, loopLeave };
    Kind kind = Kind::marker;
    QString scriptId{};
    QString arguments{}; // the owner's own argument line; empty: the default line
    QString subjectLoopId{};
    QString ownerLoopId{};
    double subjectStart = 0.0; // the subject loop's bars
    double subjectEnd = 0.0;
};

// The scripts started by the engine block wait here for a thread that may run them (the
// script thread; the offline renderer after each block): the block never takes a script
// lock nor waits for a script. One producer (the block, under engineMutex); consumers
// take turns under a lock of their own, which the block never sees. Fixed room: the block
// never allocates here, and a request that finds no room is counted and dropped. A
// request wakes the consumer through a semaphore, whose post never blocks.
class ScriptHandOff {
public:
    static constexpr uint32_t capacity = 64;

    ScriptHandOff();
    ~ScriptHandOff();
    ScriptHandOff(const ScriptHandOff&) = delete;
    ScriptHandOff& operator=(const ScriptHandOff&) = delete;

    // Audio thread. False (counted in dropped) when the queue is full.
    bool handOff(HandedOffScript&& request);
    // Starts every waiting script in order through the script engine. Not the audio
    // thread. Returns how many requests it took.
    int runWaiting();
    // Waits until a request arrives or wake is called, at most timeoutMs. Consumer side.
    void waitForWork(int timeoutMs);
    // Ends a waitForWork at once. Any thread; never blocks.
    void wake();
    // Requests dropped for want of room, for the GUI to report and clear.
    std::atomic<uint32_t>& droppedCount() { return dropped; }

private:
    // The oldest request, taken out of the queue; false when none waits.
    bool takeNext(HandedOffScript& request);

    std::array<HandedOffScript, capacity> waiting;
    std::atomic<uint32_t> head{0}; // next slot the block writes
    std::atomic<uint32_t> tail{0}; // next slot a consumer reads
    std::atomic<uint32_t> dropped{0};
    std::mutex consumerMutex; // one consumer takes a request at a time
    sem_t workArrived;
};

// The argument line a loop script gets when its loop has none of its own: the event, the
// subject's and the owner's ids, the subject's start and end bar ("%f"), blank separated.
QString defaultLoopScriptArguments(const HandedOffScript& request);

// The process's one queue, as the script engine is one.
extern ScriptHandOff scriptHandOff;
