#pragma once

class MyScript;
class MyScriptAction;
class ScriptHost;
class VariableStore;

// Stepping a running script: one call runs its actions from the current one on until the
// script waits, yields, ends or stops. Each action runs on a working copy: variables are
// substituted, inline expressions evaluated and quotes removed there; the compiled
// program never changes. Script-only commands run here (executeActionForScriptOnly),
// the others go to the host's command dispatcher.
//
// Threads: the GUI thread's passes and the script thread's synchronous runs call it,
// under scriptSteppingMutex (taken here too). An action that must run on the GUI thread
// (a GUI-thread command or shortcut, a built-in variable only the GUI thread may read) is
// left for the next step there, and the step returns false before it.

// The actions a script tree (scripttree.h) runs or passes over in one stepping pass before
// it gives way: its scripts go on at the next pass, and the thread that steps them (the GUI
// thread's event loop, the script thread's queue) answers in between, so an endless loop
// never freezes the window and a stop request, the stop button or SIGTERM always get
// through. Every script of the tree draws on the same budget, whether the pass steps it or
// a step starts it and runs it at once (calls, children, spawned scripts, loads by a
// command), so a pass's whole work for a tree stays bounded however many scripts it makes.
// A pass over a skipped block counts one; reading a file counts as well.
constexpr int actionsPerStep = 1000;

// One step of the script, within its tree's budget (actionsPerStep); a script of a stopped
// tree is stopped and asked to go instead. True asks the caller to step
// the running scripts again at once (the script started or resumed another, or a child
// ended and its caller goes on); false when it waits, ends, stops or its budget is spent.
// Returns false at once for a script that is being stepped already.
bool executeOneScript(ScriptHost& host, MyScript* script);

// The innermost script being stepped on the calling thread; null outside any step. A
// script started while it runs is started by it (its nesting counts from it).
const MyScript* scriptSteppedOnThisThread();

// A script that ran past its last action ends: it is stopped and asked to go (unless
// resident), and the caller it ran for takes over its clock target and printing switch
// and goes on. True when there was such a caller.
bool endScriptRun(MyScript& script);

// The script clock now: baseBar plus the bars played at the song's tempo since
// baseTimeMs. numerator below 1 leaves it at baseBar.
float scriptClockBar(const MyScript& script, double tempo, int numerator);

// The variables of the working copy, from argument 0 on: "$x" is x's value, "$$x" the value
// of the variable x names, and "@x" x's value split into words that become arguments of
// their own. Unknown names read "0". False, with nothing changed that matters, when a name
// is a built-in variable that only the GUI thread may read and this is another thread.
bool substituteVariables(MyScriptAction& action, const MyScript& script, const VariableStore* builtins,
                         bool onGuiThread);

// Evaluates the one-character operators of the working copy in four passes ("&", then "*"
// and "/", then "+" and "-", then ">", "<" and "="), each from left to right; a result
// takes its left operand's place.
void evaluateExpressions(MyScriptAction& action);
