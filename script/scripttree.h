#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdint>

// A script tree: a script started from outside any script (a button, a key, a marker, a
// command from OSC or an interface), with every script it starts while it is stepped
// (calls, children, loaded and spawned scripts) and those they start in turn, for as long
// as any of them lives. A script someone else wrote can make its tree grow without end
// (a script that spawns itself twice, a loop that doubles a variable), so the tree as a
// whole runs on budgets: steps per pass, scripts at once, bytes of variables. A tree that
// spends one stops whole, with one line naming its first script and the budget.
//
// Threads: a tree is read and changed under scriptSteppingMutex, by the thread that steps
// its scripts.

// The scripts of one tree listed at once (running, waiting or ended in this pass).
constexpr int maximumScriptsPerTree = 256;
// What the values and names of the variables of a tree's scripts may hold in all.
constexpr qint64 treeVariableBudgetBytes = qint64(16) << 20;
// What the global variables of all scripts may hold in all.
constexpr qint64 globalVariableBudgetBytes = qint64(16) << 20;
// Reading a file costs a tree's budget of steps one action, and one more per this many
// bytes read, so that loads cannot stand in for actions.
constexpr qint64 bytesPerReadStep = 4096;

struct ScriptTree {
    explicit ScriptTree(QString firstScript);

    // Opens the pass's budget once per pass: a budget overdrawn by reading files is paid
    // back first.
    void beginPass(uint64_t passNumber);
    // Takes one action from the pass's budget; false, taking nothing, when it is spent
    // (the script goes on at the next pass) or the tree is stopped.
    bool takeAction();
    // Files read cost the budget (it may go below zero).
    void chargeRead(qint64 bytes);
    // Marks the tree stopped for the reason ("ran more than 256 scripts at once"); the
    // first reason is logged, naming the tree's first script. The scripts see it at their
    // next action, and the engine stops and removes them. True when it was running.
    bool stop(const QString& reason);

    QString firstScript;   // the name of the script that began the tree
    int listedScripts = 0; // scripts of the tree listed and not ended
    int actionsLeft;       // in this pass; below zero, a debt of reading
    uint64_t pass = 0;     // the pass actionsLeft belongs to
    qint64 variableBytes = 0;
    bool stopped = false;
};

// A stepping pass on the calling thread: the outermost one opens a new round of the trees'
// budgets, nested ones (a script run at once inside a pass) belong to it.
class ScriptPassScope {
public:
    ScriptPassScope();
    ~ScriptPassScope();
    ScriptPassScope(const ScriptPassScope&) = delete;
    ScriptPassScope& operator=(const ScriptPassScope&) = delete;

    // The number of the pass open on this thread; 0 outside any.
    static uint64_t current();
};

// The tree of the script stepped on the calling thread; null outside any step.
ScriptTree* steppedScriptTree();

// Admits a change of delta bytes to the variables of a script (the tree stepped on this
// thread pays) or to the global variables (isGlobal, which have a budget of their own).
// False, with nothing charged, when it would pass a budget; a stepped tree then stops.
bool admitVariableBytes(qint64 delta, bool isGlobal);
// Gives back bytes of a script's variables to its tree, as they go.
void releaseVariableBytes(ScriptTree& tree, qint64 bytes);
