#pragma once

// A hold of engineMutex that a test takes on purpose, to show what waits for the lock
// while it is held (a command from another thread, a block that gives up, a driver that
// stops): the test's own, no path of the program, so engineMutex does not report it as a
// long hold. No other thread can take the lock meanwhile, so no hold of the program goes
// unreported. Locks for its scope, or until release().

#include "model/enginelocks.h"
#include "model/longholds.h"

class DeliberateEngineHold {
public:
    DeliberateEngineHold()
        : report(reportLongEngineHolds(nullptr))
    {
        engineMutex.lock();
    }
    ~DeliberateEngineHold() { release(); }
    DeliberateEngineHold(const DeliberateEngineHold&) = delete;
    DeliberateEngineHold& operator=(const DeliberateEngineHold&) = delete;

    void release()
    {
        if (!held)
            return;
        held = false;
        engineMutex.unlock();
        reportLongEngineHolds(report);
    }

private:
    LongHoldReport report;
    bool held = true;
};
