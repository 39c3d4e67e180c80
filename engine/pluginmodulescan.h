#pragma once

#include "platform/vst3/modulescanreport.h"

#include <QString>

// Scanning one plug-in module in the scan helper program (cadenzio-pluginscan, beside
// the program), so that a module that hangs, crashes or ends its process while it loads
// takes only the helper with it.

// How the scan of one module ended.
struct ModuleScanOutcome {
    enum class Kind {
        reported,     // the helper gave a whole report (the module loaded, refused or threw)
        crashed,      // the helper died or exited otherwise before its report was whole
        timedOut,     // the module took longer than the time limit; the helper was killed
        badReport,    // what the helper wrote is no report (too long, damaged)
        stopped,      // the program is closing: the wait ended, the helper was killed
        helperFailed, // the helper program could not be started
    };

    Kind kind = Kind::helperFailed;
    VST3::Hosting::ModuleScanReport report; // when reported
    // Otherwise what went wrong, for the log: what the module did ("did not finish loading
    // within 30000 ms"), or the helper's path and why it did not start.
    QString problem;
};

// The helper program beside the running program.
QString defaultPluginScanHelper();

// Scans the module at modulePath in a new helper process and waits for its report, at
// most timeLimitMs; the helper is gone when this returns. Meanwhile the thread's events
// are served, user input aside (it waits until the scan ends): the window repaints, its
// timers run, and a close request (SIGTERM) ends the wait at once, as an exit of the
// application's event loops does (stopped). GUI thread.
ModuleScanOutcome scanModuleInHelper(const QString& helperProgram, const QString& modulePath, int timeLimitMs);
