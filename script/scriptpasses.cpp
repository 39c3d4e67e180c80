/*
 * Drives script stepping from the GUI thread. A timer slot repeats passes while scripts ask for
 * more; each pass steps the listed scripts, then processes their flags, under one hold of the
 * stepping mutex. Offline, rendering alternates with the passes.
 */
#include "script/scriptpasses.h"

#include "model/enginemode.h"
#include "script/myscript.h"
#include "script/myscriptengine.h"
#include "script/scripthost.h"
#include "script/scriptstepper.h"
#include "script/scripttree.h"

#include <QMutexLocker>

#include <thread>
#include <vector>

namespace {

constexpr int stopButtonPasses = 50;
constexpr int offlineIdlePasses = 100;

// Shared by both pass functions, GUI thread only.
int passCount = 0;
// The thread that holds the stepping mutex can take it again, as executeOneScript does, so this
// flag is what turns a nested pass away.
bool passRunning = false;

void refreshStopButton(ScriptHost& host)
{
    if (passCount++ % stopButtonPasses == 0)
        host.showStopScriptButton(!scriptEngine.runningScriptIds(true).isEmpty());
}

} // namespace

bool executeScripts(ScriptHost& host)
{
    if (passRunning)
        return false;
    QMutexLocker stepping(&scriptSteppingMutex);
    const ScriptPassScope pass;
    passRunning = true;
    bool again = false;
    if (host.songTiming().numerator != 0) {
        // The scripts stay listed until the flags pass below: this thread holds the lock
        // that deletion needs.
        static std::vector<MyScript*> round;
        scriptEngine.listedScripts(round);
        const bool offline = offlineEngineMode();
        for (MyScript* script : round) {
            // The call stands left of the or: on the right, one script asking for another pass
            // would keep the rest from being stepped.
            again = executeOneScript(host, script) || again;
            if (!offline)
                std::this_thread::yield();
        }
    }
    scriptEngine.processScriptFlags();
    refreshStopButton(host);
    passRunning = false;
    return again;
}

void executeScriptForTimer(ScriptHost& host)
{
    if (!offlineEngineMode()) {
        for (int pass = 1; executeScripts(host) && pass < passesPerTimerSlot; ++pass)
            std::this_thread::yield();
        return;
    }
    int idle = 0;
    while (true) {
        const bool again = executeScripts(host);
        host.renderOfflineBlock();
        // Busy passes do not reset the count; the 101st idle one returns.
        if (!again && idle++ >= offlineIdlePasses)
            return;
    }
}
