#pragma once

#include <cstdint>

class MyScript;
class MyScriptAction;
class ScriptHost;

// The commands that make sense only inside a running script: condition and loop blocks,
// functions and namespaces, sub-scripts, script variables, waits, printing and the
// script's own settings. The stepper offers every action here first.
//
// The action is the working copy, its arguments substituted, evaluated and unquoted. The
// two flags arrive as true and as the step's result: a command clears
// increaseIteratorForNextAction to be tried again at the next step (a wait that goes on),
// and sets or clears mustCallExecuteScriptAgain to ask for another step at once or to end
// the step.
//
// Returns true when the code is one of these commands, whatever the command's outcome;
// false for any other code and for a missing script or action. On the thread that steps
// the script, under scriptSteppingMutex.
bool executeActionForScriptOnly(ScriptHost& host, MyScript* script, MyScriptAction* action,
                                bool& increaseIteratorForNextAction, bool& mustCallExecuteScriptAgain);

// The script-only commands that must run on the GUI thread: the looper view's following,
// the markers with their undo records, the input prompt. A script stepped on another
// thread leaves them to the GUI thread.
bool scriptOnlyCommandNeedsGuiThread(int32_t code);
