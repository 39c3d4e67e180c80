#pragma once

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>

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
// GUI timer; the offline renderer after each block): the block never takes the script
// engine's lock nor waits for a script. One producer (the block, under engineMutex), one
// consumer. Fixed room: the block never allocates here, and a request that finds no room
// is counted and dropped.
class ScriptHandOff {
public:
    static constexpr uint32_t capacity = 64;

    // Audio thread. False (counted in dropped) when the queue is full.
    bool handOff(HandedOffScript&& request);
    // Starts every waiting script in order through the script engine. Not the audio
    // thread. Returns how many requests it took.
    int runWaiting();
    // Requests dropped for want of room, for the GUI to report and clear.
    std::atomic<uint32_t>& droppedCount() { return dropped; }

private:
    std::array<HandedOffScript, capacity> waiting;
    std::atomic<uint32_t> head{0}; // next slot the block writes
    std::atomic<uint32_t> tail{0}; // next slot the consumer reads
    std::atomic<uint32_t> dropped{0};
};

// The argument line a loop script gets when its loop has none of its own: the event, the
// subject's and the owner's ids, the subject's start and end bar ("%f"), blank separated.
QString defaultLoopScriptArguments(const HandedOffScript& request);

// The process's one queue, as the script engine is one.
extern ScriptHandOff scriptHandOff;
