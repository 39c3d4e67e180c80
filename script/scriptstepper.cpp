#include "script/scriptstepper.h"

#include "app/callerpermission.h"
#include "app/textfunctions.h"
#include "app/timebase.h"
#include "script/myscript.h"
#include "script/myscriptengine.h"
#include "script/scriptawait.h"
#include "script/scripthost.h"
#include "script/scriptkeywords.h"
#include "script/scriptmessages.h"
#include "script/scriptonlycommands.h"
#include "script/scriptthread.h"
#include "script/scripttree.h"

#include <QMutexLocker>

#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace {

// What became of one action.
enum class ActionOutcome {
    done,       // ran; the step goes on
    endsStep,   // ran; the step ends here
    retry,      // runs again at the next step (a wait, or work it waits for)
    leftForGui, // not run: the GUI thread runs it at its next step
};

bool isOperator(const QByteArray& argument, std::string_view operators)
{
    return argument.size() == 1 && operators.find(argument.at(0)) != std::string_view::npos;
}

double readNumber(const QByteArray& text)
{
    return std::strtod(text.constData(), nullptr);
}

bool isWholeNumber(const QByteArray& text)
{
    char* end = nullptr;
    std::strtod(text.constData(), &end);
    return !text.isEmpty() && end == text.constData() + text.size();
}

QByteArray unquoted(const QByteArray& text)
{
    return text.size() >= 2 && text.startsWith('"') && text.endsWith('"') ? text.mid(1, text.size() - 2) : text;
}

// Argument index takes a text; its value is the text's reading unless given.
void placeArgument(MyScriptAction& action, int index, const QByteArray& text)
{
    action.arguments[size_t(index)] = text;
    action.values[size_t(index)] = float(readNumber(text));
    action.isNumber[size_t(index)] = isWholeNumber(text);
    action.wasQuoted[size_t(index)] = false;
}

void clearArgument(MyScriptAction& action, int index)
{
    action.arguments[size_t(index)].clear();
    action.values[size_t(index)] = 0.0f;
    action.isNumber[size_t(index)] = false;
    action.wasQuoted[size_t(index)] = false;
}

void copyArgument(MyScriptAction& action, int to, int from)
{
    action.arguments[size_t(to)] = action.arguments[size_t(from)];
    action.values[size_t(to)] = action.values[size_t(from)];
    action.isNumber[size_t(to)] = action.isNumber[size_t(from)];
    action.wasQuoted[size_t(to)] = action.wasQuoted[size_t(from)];
}

// Arguments after index move by delta places (texts, values and flags); what would move
// past the last slot is dropped, and freed slots at the end become empty.
void shiftArgumentsAfter(MyScriptAction& action, int index, int delta)
{
    constexpr int last = MyScriptAction::maxArguments - 1;
    if (delta > 0) {
        for (int to = last; to > index + delta; --to)
            copyArgument(action, to, to - delta);
    } else if (delta < 0) {
        for (int to = index + 1; to <= last; ++to) {
            if (to - delta <= last)
                copyArgument(action, to, to - delta);
            else
                clearArgument(action, to);
        }
    }
}

// --- Expressions ---

QByteArray generalNumber(double value)
{
    return QByteArray::number(value, 'g', 6);
}

bool comparesEqual(const QByteArray& left, const QByteArray& right)
{
    if (isWholeNumber(left) && isWholeNumber(right))
        return readNumber(left) == readNumber(right);
    if (left == right)
        return true;
    if (left.startsWith('"') || right.startsWith('"'))
        return unquoted(left) == unquoted(right);
    return false;
}

// The result of "left op right" into the left operand's slot.
void applyOperator(MyScriptAction& action, int leftIndex, char op)
{
    const QByteArray& left = action.arguments[size_t(leftIndex)];
    const QByteArray& right = action.arguments[size_t(leftIndex) + 2];
    if (op == '&') {
        placeArgument(action, leftIndex, unquoted(left) + unquoted(right));
        return;
    }
    if (op == '=' || op == '<' || op == '>') {
        bool truth = false;
        if (op == '=')
            truth = comparesEqual(left, right);
        else
            truth = op == '<' ? readNumber(left) < readNumber(right) : readNumber(left) > readNumber(right);
        placeArgument(action, leftIndex, truth ? QByteArray("1") : QByteArray("0"));
        return;
    }
    const double a = readNumber(left);
    const double b = readNumber(right);
    if (op == '/' && b == 0.0) {
        placeArgument(action, leftIndex, QByteArray("#DIV/0"));
        action.values[size_t(leftIndex)] = 0.0f;
        return;
    }
    double result = 0.0;
    switch (op) {
    case '*':
        result = a * b;
        break;
    case '/':
        result = a / b;
        break;
    case '+':
        result = a + b;
        break;
    default:
        result = a - b;
        break;
    }
    placeArgument(action, leftIndex, generalNumber(result));
    action.values[size_t(leftIndex)] = float(result);
}

void evaluatePass(MyScriptAction& action, std::string_view operators)
{
    for (int k = 1; k < action.argumentCount - 1;) {
        const QByteArray& argument = action.arguments[size_t(k)];
        if (!isOperator(argument, operators)) {
            ++k;
            continue;
        }
        applyOperator(action, k - 1, argument.at(0));
        shiftArgumentsAfter(action, k - 1, -2);
        action.argumentCount -= 2;
    }
}

// --- One step ---

bool branchNotTaken(const IfRecord& record)
{
    return (record.kind == 1 && !record.value) || (record.kind == 2 && record.value);
}

// Whether the command just run left its block to be skipped: an if, ifNot or else whose
// branch is not taken, a while whose condition failed, a for or forEach that finished.
// Skipped blocks are never entered, so only the innermost if can be the one that skips.
bool leavesBlockSkipped(const MyScript& script, int32_t code)
{
    if (code == scriptCode("while"))
        return script.whileSkipDepth != -1;
    if (code == scriptCode("for") || code == scriptCode("forEach"))
        return script.forSkipDepth != -1;
    if (code == scriptCode("if") || code == scriptCode("ifNot") || code == scriptCode("else"))
        return !script.ifStack.empty() && branchNotTaken(script.ifStack.back());
    return false;
}

// A skipped block is passed over in one move, to the command that ends it (compiled into
// blockEnd), which then runs and closes the skip: the commands inside it, nested blocks
// included, are never visited. Without an end the script runs out.
void passOverSkippedBlock(MyScript& script, const MyScriptAction& compiled)
{
    if (leavesBlockSkipped(script, compiled.code))
        script.actionIndex = compiled.blockEnd >= 0 ? compiled.blockEnd : script.actionCount();
}

bool isNextBarOrBeatWait(int32_t code)
{
    return code == scriptCode("waitTilNextBar") || code == scriptCode("waitTilNextBeat");
}

// A wait for the next bar or beat that names none waits for the one after the song
// position at which the stepper first reaches it; its retries keep that target.
float nextBarOrBeatTarget(MyScript& script, int32_t code, const SongTiming& timing)
{
    if (const auto kept = script.waitTargets.constFind(script.actionIndex); kept != script.waitTargets.constEnd())
        return *kept;
    const double bar = timing.currentBar();
    float target = 0.0f;
    if (code == scriptCode("waitTilNextBar"))
        target = float(int(bar + 1.0));
    else if (timing.numerator > 0)
        target = float(std::floor(bar * timing.numerator + 1.0) / timing.numerator);
    script.waitTargets.insert(script.actionIndex, target);
    return target;
}

void printNewVariables(const MyScript& script, size_t before)
{
    for (size_t i = before; i < script.variables.size(); ++i)
        logScriptMessage(script.variables[i].variable + QStringLiteral(": ") + script.variables[i].replacement, false);
}

// A command that waits for a program runs on a worker with a copy of the script's
// variables; the script retries it until the copy, with the results, comes back.
bool awaitCommandAside(ScriptHost& host, MyScript& script, const MyScriptAction& action, bool& handled)
{
    if (!script.pendingWork) {
        auto work = std::make_shared<ScriptPendingWork>();
        work->actionIndex = script.actionIndex;
        work->variables = script.variables;
        script.pendingWork = work;
        host.runAside([&host, work, copy = action, ns = script.namespaceString,
                       privileged = script.privilegedAllowed]() mutable {
            const CallerPermissionScope permission(privileged, PermissionSource::caller);
            if (!work->cancelled)
                work->handled = host.executeActionForScriptAndOSC(work->variables, {}, &copy, ns);
            work->done = true;
        });
        return false;
    }
    if (!script.pendingWork->done)
        return false;
    script.variables = std::move(script.pendingWork->variables);
    handled = script.pendingWork->handled;
    script.pendingWork.reset();
    return true;
}

ActionOutcome runAction(ScriptHost& host, MyScript& script, const MyScriptAction& compiled, bool onGui, bool& result)
{
    MyScriptAction action = compiled;
    if (isNextBarOrBeatWait(compiled.code) && compiled.argumentCount == 0) {
        const float target = nextBarOrBeatTarget(script, compiled.code, host.songTiming());
        action.argumentCount = 1;
        placeArgument(action, 0, generalNumber(target));
        action.values[0] = target;
    }
    if (action.hasVariables && !substituteVariables(action, script, host.builtInVariables(), onGui))
        return ActionOutcome::leftForGui;
    if (action.hasExpression)
        evaluateExpressions(action);
    // A quoted argument's number is read again without its quotes: quotes are how a script
    // writes a negative number as one argument ("-1"). Expressions have read it before.
    for (int i = 0; i < action.argumentCount; ++i) {
        const QByteArray& argument = action.arguments[size_t(i)];
        const bool quoted = argument.size() >= 2 && argument.startsWith('"') && argument.endsWith('"');
        if (quoted)
            placeArgument(action, i, unquoted(argument));
        action.wasQuoted[size_t(i)] = quoted;
    }
    // A command that reaches another (a registered command by key or id) is judged by what
    // its substituted arguments reach.
    if (!onGui && host.commandNeedsGuiThread(action))
        return ActionOutcome::leftForGui;

    const size_t variablesBefore = script.variables.size();
    // The dispatcher judges the command by the caller that started the script, whatever
    // the step runs in (a peer's box's loop).
    const CallerPermissionScope permission(script.privilegedAllowed, PermissionSource::caller);
    bool increaseIteratorForNextAction = true;
    bool mustCallExecuteScriptAgain = result;
    if (host.commandWaitsForProgram(action)) {
        bool handled = true;
        if (!awaitCommandAside(host, script, action, handled))
            return ActionOutcome::retry;
        if (!handled)
            logScriptMessage(QStringLiteral("Script action not found : ") + QString::number(action.code), true);
    } else if (!executeActionForScriptOnly(host, &script, &action, increaseIteratorForNextAction,
                                           mustCallExecuteScriptAgain)
               && !host.executeActionForScriptAndOSC(script.variables, {}, &action, script.namespaceString)) {
        logScriptMessage(QStringLiteral("Script action not found : ") + QString::number(action.code), true);
    }
    if (script.printNewVariablesInConsole)
        printNewVariables(script, std::min(variablesBefore, script.variables.size()));
    if (!increaseIteratorForNextAction)
        return ActionOutcome::retry;
    if (isNextBarOrBeatWait(compiled.code))
        script.waitTargets.remove(script.actionIndex);
    ++script.actionIndex;
    if (host.commandEndsStep(compiled))
        return ActionOutcome::endsStep;
    result = mustCallExecuteScriptAgain;
    return ActionOutcome::done;
}

// The innermost script being stepped on this thread.
thread_local MyScript* steppedScript = nullptr;

// A script of a stopped tree stops and goes (a resident one stays, stopped).
void stopWithItsTree(MyScript& script)
{
    script.state = MyScript::stopped;
    QMutexLocker lock(&scriptEngineMutex);
    script.flags |= MyScript::stopRequest | (script.keepAfterStop ? 0 : MyScript::removeRequest);
}

bool stepScript(ScriptHost& host, MyScript& script)
{
    bool result = false;
    if (script.state == MyScript::running) {
        result = true;
        const bool onGui = isGuiThread();
        while (script.actionIndex < script.actionCount()) {
            const MyScriptAction& compiled = script.program()[size_t(script.actionIndex)];
            if (!onGui && (scriptOnlyCommandNeedsGuiThread(compiled.code) || host.commandNeedsGuiThread(compiled)))
                return false;
            if (!script.tree->takeAction())
                return false;
            const SongTiming timing = host.songTiming();
            script.scriptBar = scriptClockBar(script, timing.tempo, timing.numerator);
            if (script.scriptBar < script.waitUntilBar) {
                result = false;
                break;
            }
            script.waitUntilBar = 0.0f;
            const ActionOutcome outcome = runAction(host, script, compiled, onGui, result);
            if (outcome == ActionOutcome::leftForGui || outcome == ActionOutcome::endsStep)
                return false;
            if (outcome == ActionOutcome::retry) {
                result = false;
                break;
            }
            passOverSkippedBlock(script, compiled);
            if (script.state != MyScript::running)
                return result;
        }
    }
    if (script.state == MyScript::running && script.actionIndex >= script.actionCount())
        return endScriptRun(script);
    return result;
}

} // namespace

// The elapsed time counts from baseTimeMs across the 32-bit wrap of the clock.
float scriptClockBar(const MyScript& script, double tempo, int numerator)
{
    if (numerator < 1)
        return script.baseBar;
    const uint32_t elapsed = uint32_t(clockNowMs()) - uint32_t(script.baseTimeMs);
    return float(double(script.baseBar) + tempo * double(elapsed) / (double(numerator) * 60.0 * 1000.0));
}

bool executeOneScript(ScriptHost& host, MyScript* script)
{
    if (!script)
        return false;
    QMutexLocker stepping(&scriptSteppingMutex);
    if (script->stepping)
        return false;
    const ScriptPassScope pass;
    // The tree is held: the step may move the script to another (a command restarts it).
    const std::shared_ptr<ScriptTree> tree = script->tree;
    tree->beginPass(ScriptPassScope::current());
    bool result = false;
    if (!tree->stopped) {
        MyScript* const outer = steppedScript;
        steppedScript = script;
        script->stepping = true;
        result = stepScript(host, *script);
        script->stepping = false;
        steppedScript = outer;
    }
    if (!tree->stopped)
        return result;
    stopWithItsTree(*script);
    return false;
}

const MyScript* scriptSteppedOnThisThread()
{
    return steppedScript;
}

bool endScriptRun(MyScript& script)
{
    script.state = MyScript::stopped;
    if (std::exchange(script.countedInTree, false))
        --script.tree->listedScripts;
    {
        QMutexLocker lock(&scriptEngineMutex);
        script.flags |= MyScript::stopRequest | (script.keepAfterStop ? 0 : MyScript::removeRequest);
    }
    MyScript* parent = script.parent;
    if (!parent)
        return false;
    parent->waitUntilBar = script.waitUntilBar;
    parent->printing = script.printing;
    parent->state = MyScript::running;
    parent->child = nullptr;
    return true;
}

bool substituteVariables(MyScriptAction& action, const MyScript& script, const VariableStore* builtins,
                         bool onGuiThread)
{
    const int depth = int(script.namespaceStack.size());
    for (int i = 0; i < action.argumentCount;) {
        const QByteArray argument = action.arguments[size_t(i)];
        if (argument.startsWith('"') || argument.size() < 2) {
            ++i;
            continue;
        }
        int indirections = 0;
        while (indirections < argument.size() - 1
               && (argument.at(indirections) == '$' || argument.at(indirections) == '@'))
            ++indirections;
        if (indirections == 0) {
            ++i;
            continue;
        }
        QString value = QString::fromUtf8(argument.mid(indirections));
        bool found = false;
        for (int round = 0; round < indirections; ++round) {
            if (!onGuiThread && builtins && builtins->answersOnGuiThreadOnly(value.toUtf8()))
                return false;
            value = script.resolveVariable(value, script.namespaceStack, depth, builtins, &found);
        }
        std::vector<QByteArray> words;
        if (argument.left(indirections).contains('@')) {
            for (const std::string& word : tokenizeCommandLine(value.toStdString(), false, true))
                words.push_back(QByteArray::fromStdString(word));
        } else {
            words.push_back(value.toUtf8());
        }
        const int count = int(words.size());
        // No word at all removes the argument itself.
        shiftArgumentsAfter(action, count == 0 ? i - 1 : i, count == 0 ? -1 : count - 1);
        for (int w = 0; w < count && i + w < MyScriptAction::maxArguments; ++w)
            placeArgument(action, i + w, found ? words[size_t(w)] : QByteArray("0"));
        action.argumentCount = std::min(action.argumentCount + count - 1, MyScriptAction::maxArguments);
        i += count;
    }
    return true;
}

void evaluateExpressions(MyScriptAction& action)
{
    evaluatePass(action, "&");
    evaluatePass(action, "*/");
    evaluatePass(action, "+-");
    evaluatePass(action, "><=");
}
