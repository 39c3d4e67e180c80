#pragma once

#include "script/scriptvariables.h"

#include <QString>

#include <atomic>
#include <cstdint>

// Work that a script's command waits for away from the stepping: a modal dialog shown
// from the GUI thread's event loop, or a program run on a worker thread. No stepping
// lock is held while it runs, so other scripts go on and the dialog's own event loop
// never runs a stepping pass inside another. The script retries the command at every
// step until done is set, then takes the outcome and goes on.
//
// The record is shared by the script and the work: a script stopped or deleted meanwhile
// leaves it to the work, which sees cancelled and does nothing more.
struct ScriptPendingWork {
    int32_t actionIndex = 0;       // the command that waits
    std::atomic<bool> done{false}; // set last by the work, once its results are in place
    std::atomic<bool> cancelled{false};
    bool accepted = false;        // a dialog was confirmed
    QString text;                 // a dialog's answer
    bool handled = true;          // a command of the dispatcher knew its code
    ScriptVariableList variables; // a command's variables: a copy of the script's, then its result
};
