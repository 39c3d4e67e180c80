/*
 * Keeps the budgets that the scripts of one tree share: actions per stepping pass and bytes held
 * in variables. A thread's outermost pass scope draws a new number, by which beginPass knows when
 * to refill the actions. Bytes are charged to the tree of the script being stepped on the calling
 * thread, global ones to a total for all trees. Exceeding a byte budget stops the tree; spent
 * actions only make it wait for later passes.
 */
#include "script/scripttree.h"

#include "script/myscript.h"
#include "script/scriptmessages.h"
#include "script/scriptstepper.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

std::atomic<uint64_t> passesOpened{0};
thread_local uint64_t openPass = 0;
thread_local int passDepth = 0;

// Global variables are written by the thread that steps scripts and by the workers that
// run a script's waiting commands.
std::atomic<qint64> globalVariableBytes{0};

QString megabytes(qint64 bytes)
{
    return QString::number(bytes >> 20) + QStringLiteral(" MB");
}

} // namespace

ScriptTree::ScriptTree(QString firstScript)
    : firstScript(std::move(firstScript))
    , actionsLeft(actionsPerStep)
{
}

void ScriptTree::beginPass(uint64_t passNumber)
{
    if (pass == passNumber)
        return;
    pass = passNumber;
    // A debt left by chargeRead is paid off pass by pass: from -2500 the refills give -1500, -500
    // and 500, so the tree runs again in the third pass. Unused actions are not saved up beyond
    // actionsPerStep.
    actionsLeft = std::min(actionsLeft + actionsPerStep, actionsPerStep);
}

bool ScriptTree::takeAction()
{
    if (stopped || actionsLeft <= 0)
        return false;
    --actionsLeft;
    return true;
}

void ScriptTree::chargeRead(qint64 bytes)
{
    const qint64 cost = 1 + bytes / bytesPerReadStep;
    // The floor keeps the value within int and limits the debt to 1000 passes' worth of actions.
    actionsLeft = int(std::max<qint64>(qint64(actionsLeft) - cost, -qint64(actionsPerStep) * 1000));
}

bool ScriptTree::stop(const QString& reason)
{
    if (stopped)
        return false;
    stopped = true;
    const QString first = firstScript.isEmpty() ? QStringLiteral("a script") : firstScript;
    logScriptMessage(QStringLiteral("Scripts stopped: %1 and the scripts it started %2").arg(first, reason), true);
    return true;
}

ScriptPassScope::ScriptPassScope()
{
    // Only the outermost scope takes a number, so steps nested in a pass keep its number and bring
    // no second refill. Numbers start at 1; 0 means no open pass.
    if (passDepth++ == 0)
        openPass = ++passesOpened;
}

ScriptPassScope::~ScriptPassScope()
{
    if (--passDepth == 0)
        openPass = 0;
}

uint64_t ScriptPassScope::current()
{
    return openPass;
}

ScriptTree* steppedScriptTree()
{
    const MyScript* script = scriptSteppedOnThisThread();
    return script ? script->tree.get() : nullptr;
}

bool admitVariableBytes(qint64 delta, bool isGlobal)
{
    ScriptTree* tree = steppedScriptTree();
    if (isGlobal) {
        qint64 held = globalVariableBytes.load();
        while (true) {
            if (delta > 0 && held + delta > globalVariableBudgetBytes) {
                if (tree)
                    tree->stop(QStringLiteral("would hold more than %1 in global variables")
                                   .arg(megabytes(globalVariableBudgetBytes)));
                return false;
            }
            // A failed exchange reloads held, so the limit is checked again against what another
            // thread has just stored.
            if (globalVariableBytes.compare_exchange_weak(held, std::max<qint64>(held + delta, 0)))
                return true;
        }
    }
    if (!tree)
        return true;
    if (delta > 0 && tree->variableBytes + delta > treeVariableBudgetBytes) {
        tree->stop(QStringLiteral("would hold more than %1 in variables").arg(megabytes(treeVariableBudgetBytes)));
        return false;
    }
    tree->variableBytes = std::max<qint64>(tree->variableBytes + delta, 0);
    return true;
}

void releaseVariableBytes(ScriptTree& tree, qint64 bytes)
{
    tree.variableBytes = std::max<qint64>(tree.variableBytes - bytes, 0);
}
