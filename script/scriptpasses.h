#pragma once

class ScriptHost;

// The script timer's work on the GUI thread (every 5 ms, 1 ms in offline mode): a
// stepping pass over the running scripts, then the flags pass that carries out the
// start, stop and remove requests.

// One stepping pass and the flags pass, under scriptSteppingMutex. With a song numerator
// of 0 nothing is stepped (the script clock divides by it), but the requests are carried
// out. Every 50th pass (the first included) shows or hides the stop-script button. True
// when a script asked to be stepped again at once. A pass that a command started inside
// another (a dialog's event loop) does nothing.
bool executeScripts(ScriptHost& host);

// The passes one slot of the script timer runs at most. A script can ask for another pass
// at every pass (a caller whose child ends each time, loads a new one and waits for it).
constexpr int passesPerTimerSlot = 16;

// The timer's slot: passes while a script asks for more, passesPerTimerSlot at most, so
// that the event loop runs between two slots whatever the scripts do. Offline, an engine
// block is rendered after each pass, and the slot returns at the first idle pass once 100
// idle passes were counted in this call.
void executeScriptForTimer(ScriptHost& host);
