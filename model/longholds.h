#pragma once

#include <QString>

#include <chrono>

// Once an audio block has run in the process, engineMutex measures every hold by a thread
// other than the audio block's in that thread's CPU time (so that a loaded machine, which
// takes the thread away, does not count; the wall-clock time counts once the thread slept
// or waited inside the hold, as LockHoldProbe measures) and reports each hold longer than
// longHoldLimit with its call site, once it is told where to report. The measurement's
// system calls come before the outermost lock and after the last unlock: inside the hold,
// which the audio block may wait for, it reads the wall clock only.

// Above this the audio block, which waits about half a block period for the lock, loses
// blocks of 64 frames.
constexpr std::chrono::microseconds longHoldLimit{500};

// A long hold as the lock reports it.
struct LongHold {
    std::chrono::nanoseconds length{0};
    QString details;           // wall-clock and CPU time, context switches
    QString stack;             // the call stack that released the lock, one frame a line
    const void* site = nullptr; // where the outermost lock was taken (a return address)
};

// Called on the thread that held the lock, after it released it.
using LongHoldReport = void (*)(const LongHold& hold);

// Where engineMutex reports long holds from now on (null: nowhere, and it measures
// nothing); returns where it reported before. Any thread.
LongHoldReport reportLongEngineHolds(LongHoldReport report);
// The same unless a report is set already; whether it was set here.
bool reportLongEngineHoldsFirst(LongHoldReport report);

// Called on the thread that held the lock, after it released it, for every hold the lock
// measured (long or not) before a long one is reported: site is where its outermost lock
// was taken.
using EngineHoldCount = void (*)(const void* site);

// Where engineMutex counts the holds it measures from now on (null: nowhere); returns where
// it counted before. For a check that tells one hold from another by its place among the
// holds of its call site. Any thread.
EngineHoldCount countEngineHolds(EngineHoldCount count);

// Unless something receives them already (a test's check), long holds go to the log as
// warnings naming their call site, one a second at most. Any thread.
void logLongEngineHolds();

// Marks the calling thread as the audio block's while it lives: the block holds
// engineMutex for all of its work by design, so the holds it takes (or joins, when the
// offline renderer runs it inside a hold of its own) are not reported.
class AudioBlockScope {
public:
    AudioBlockScope();
    ~AudioBlockScope();
    AudioBlockScope(const AudioBlockScope&) = delete;
    AudioBlockScope& operator=(const AudioBlockScope&) = delete;

    // Whether the calling thread runs an audio block now.
    static bool active();
};
