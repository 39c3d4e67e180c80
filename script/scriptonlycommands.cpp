/*
 * Carries out the commands that act on the running script itself: conditions, loops, sub-scripts,
 * functions, waits, variables, printing and script settings. executeActionForScriptOnly wraps its
 * arguments in a Command and offers the action's code to the waits and then to four switch groups,
 * until one of them knows it. Commands steer the script by changing its actionIndex, its loop and
 * if stacks, its clock fields and the caller's two flags. A command that has to wait does not
 * block the thread: it ends the step and is either passed by the script's clock or run again at
 * the next step.
 */
#include "script/scriptonlycommands.h"

#include "app/messagelog.h"
#include "app/textfunctions.h"
#include "app/timebase.h"
#include "model/enginemode.h"
#include "script/myscript.h"
#include "script/myscriptengine.h"
#include "script/scriptawait.h"
#include "script/scriptfunctions.h"
#include "script/scripthost.h"
#include "script/scriptkeywords.h"
#include "script/scriptloaders.h"
#include "script/scriptmessages.h"
#include "script/scriptstepper.h"

#include <QMutexLocker>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// What a command sees: the host, the script and its working copy, and the two flags.
struct Command {
    // The members are references, so what a command writes reaches the script and the caller's
    // flags directly.
    ScriptHost& host;
    MyScript& script;
    MyScriptAction& action;
    // Cleared by retryWhile to keep the script on this action; otherwise it stays as the caller
    // set it.
    bool& increaseIteratorForNextAction;
    // False ends the current step, true lets the script go on with its next action at once.
    bool& mustCallExecuteScriptAgain;

    QString text(int index) const { return QString::fromUtf8(action.arguments[size_t(index)]); }
    float value(int index) const { return action.values[size_t(index)]; }
    int count() const { return action.argumentCount; }

    // The script's clock waits; the step ends.
    void waitUntil(float bar)
    {
        // The iterator flag is left alone, so the script goes on with the following action once
        // its clock reaches the bar.
        script.waitUntilBar = bar;
        mustCallExecuteScriptAgain = false;
    }
    // The command runs again at the next step while the condition holds.
    void retryWhile(bool condition)
    {
        // When the condition no longer holds, neither flag is touched and the script moves on as
        // after an ordinary command.
        if (!condition)
            return;
        increaseIteratorForNextAction = false;
        mustCallExecuteScriptAgain = false;
    }
};

// A condition is argument 0 as a decimal integer, or else its length.
bool conditionOf(const Command& command)
{
    // "0" is false and "2" is true. An empty text has length 0 and is false, while "abc" is true
    // by its length 3, and so is "0.0", which is no integer.
    const QByteArray& text = command.action.arguments[0];
    bool isInteger = false;
    const int number = text.toInt(&isInteger, 10);
    return (isInteger ? number : int(text.size())) != 0;
}

// The clock restarts at the bar at which a loop was entered: every round replays it.
void rebaseToLoopEntry(MyScript& script, float entryBar)
{
    // Resetting waitUntilBar matters as much as the base: a body entered at bar 3 that ran
    // "waitDelta 1" leaves it at 4, and the next round would be held by that old target.
    script.baseBar = entryBar;
    script.baseTimeMs = clockNowMs();
    script.waitUntilBar = entryBar;
}

// --- Conditions ---

void runIf(Command& command, bool negated)
{
    // A record is pushed whatever the condition is, so that the matching endIf has one to pop. Its
    // depth is its 1-based position on the stack: an if inside another if gets 2.
    std::vector<IfRecord>& stack = command.script.ifStack;
    const bool condition = conditionOf(command);
    stack.push_back({int32_t(stack.size()) + 1, 1, negated ? !condition : condition});
}

void runElse(Command& command)
{
    // The condition stays as the if found it; kind 2 alone marks that the else branch has begun.
    // An else without an open if is ignored.
    if (!command.script.ifStack.empty())
        command.script.ifStack.back().kind = 2;
}

void runEndIf(Command& command)
{
    if (!command.script.ifStack.empty())
        command.script.ifStack.pop_back();
}

// --- While loops ---

void runWhile(Command& command)
{
    MyScript& script = command.script;
    std::vector<WhileLoopRecord>& loops = script.whileLoops;
    // The command is reached again on each round. When the innermost record already belongs to
    // this action, it is a further round and nothing is pushed, so entryBar stays that of the
    // first entry.
    if (loops.empty() || loops.back().actionIndex != script.actionIndex)
        loops.push_back({command.action.arguments[0], script.actionIndex, script.scriptBar, int32_t(loops.size()) + 1});
    // A skip depth of -1 means that no loop body is being skipped. An outer loop's skip is not
    // overwritten by an inner loop, or the inner end would cancel it too early.
    if (!conditionOf(command) && script.whileSkipDepth == -1)
        script.whileSkipDepth = loops.back().depth;
}

// A loop's end goes back to the loop's command while the loop runs; once its body is
// skipped (the loop finished), the end leaves the loop.
template <typename Loops>
void runLoopEnd(MyScript& script, Loops& loops, int32_t& skipDepth)
{
    // An end without an open loop does nothing.
    if (loops.empty())
        return;
    if (skipDepth == -1) {
        // The index is set one before the loop command because the usual advance after this action
        // adds one: for a loop at index 5 it is set to 4.
        script.actionIndex = loops.back().actionIndex - 1;
        rebaseToLoopEntry(script, loops.back().entryBar);
        return;
    }
    // Only the end of the loop that began the skip clears it. With loop 1 skipped and loop 2
    // inside it, the end at depth 2 just pops its record, and the end at depth 1 sets the depth
    // back to -1 and pops.
    if (loops.back().depth == skipDepth)
        skipDepth = -1;
    loops.pop_back();
}

void runEndWhile(Command& command)
{
    runLoopEnd(command.script, command.script.whileLoops, command.script.whileSkipDepth);
}

// --- For and forEach loops ---

// The items of a forEach: its arguments, each unquoted one holding ";" split there.
std::vector<QByteArray> forEachItems(const MyScriptAction& action)
{
    std::vector<QByteArray> items;
    // Argument 0 is the variable name, so items start at 1. The arguments a;b "c;d" give the three
    // items a, b and c;d, since quotes protect the separator.
    for (int i = 1; i < action.argumentCount; ++i) {
        const QByteArray& argument = action.arguments[size_t(i)];
        if (action.wasQuoted[size_t(i)] || !argument.contains(';')) {
            items.push_back(argument);
            continue;
        }
        for (const std::string& piece : splitOnChar(argument.toStdString(), ';', false))
            items.push_back(QByteArray::fromStdString(piece));
    }
    return items;
}

ForLoopRecord newForLoop(const Command& command, bool forEach)
{
    const MyScript& script = command.script;
    ForLoopRecord record;
    record.variableName = command.action.arguments[0];
    record.actionIndex = script.actionIndex;
    record.entryBar = script.scriptBar;
    record.depth = int32_t(script.forLoops.size()) + 1;
    if (forEach) {
        record.items = forEachItems(command.action);
        // The loop counts item indices, so end is the last index: 2 for three items. With no items
        // it is -1, and isFinished ends the loop before an item is read.
        record.end = double(record.items.size()) - 1.0;
    } else {
        record.start = command.value(1);
        record.end = command.value(2);
        record.step = command.value(3);
    }
    record.current = record.start;
    // A step of zero would never advance the loop, so it counts as 1. A step that is not a number
    // fails this comparison and is left for hasFiniteBounds to refuse.
    if (std::abs(record.step) < 0.000001)
        record.step = 1.0;
    return record;
}

bool isFinished(const ForLoopRecord& loop)
{
    // Half a step of tolerance absorbs rounding in the repeated additions. From 0 to 1 by 0.1 the
    // limit is 1.05, so a current value slightly above 1 still runs and 1.1 does not. From 3 to 1
    // by -1 the limit is 0.5, so 1 runs and 0 ends the loop.
    const double limit = loop.end + loop.step / 2.0;
    return loop.step > 0.0 ? loop.current > limit : loop.current < limit;
}

// A bound that is no number (a variable that held none, 1e40 beyond a float's range)
// would make a loop that never ends or never starts without saying why: the loop is
// refused and skipped. A finite count, however large, runs, a step's budget at a time,
// until it ends or the script is stopped, as "while 1" does.
bool hasFiniteBounds(const Command& command, const ForLoopRecord& loop)
{
    if (std::isfinite(loop.start) && std::isfinite(loop.end) && std::isfinite(loop.step))
        return true;
    QStringList bounds;
    // Only the bounds the script gave are quoted, at most arguments 1 to 3.
    for (int i = 1; i < std::min(command.count(), 4); ++i)
        bounds.append(command.text(i));
    logScriptMessage(QStringLiteral("for %1: start, end and step must be numbers; the loop is skipped (%2 line %3)")
                         .arg(bounds.join(u' '), command.script.fileName)
                         .arg(command.action.lineNumber),
                     true);
    return false;
}

void runFor(Command& command, bool forEach)
{
    MyScript& script = command.script;
    if (command.count() < 2) {
        logScriptMessage(QStringLiteral("ERROR! forEach -  need at least 2 arguments"), false);
        return;
    }
    std::vector<ForLoopRecord>& loops = script.forLoops;
    // As in runWhile, the action index tells a first entry, which pushes a record, from a further
    // round, which adds the step to the current value. The bounds are therefore read once, on
    // entry.
    const bool entering = loops.empty() || loops.back().actionIndex != script.actionIndex;
    if (entering)
        loops.push_back(newForLoop(command, forEach));
    else
        loops.back().current += loops.back().step;
    // The reference is taken only after the push, which may move the vector's elements.
    ForLoopRecord& loop = loops.back();
    // Bounds are checked on entry alone, so a refused loop logs once. The record of a refused or
    // finished loop stays on the stack, because the matching end is what removes it and clears the
    // skip.
    if ((entering && !forEach && !hasFiniteBounds(command, loop)) || isFinished(loop)) {
        if (script.forSkipDepth == -1)
            script.forSkipDepth = loop.depth;
        return;
    }
    const QString name = QString::fromUtf8(loop.variableName);
    if (forEach)
        script.setVariable(name, QString::fromUtf8(loop.items[size_t(loop.current)]));
    else
        script.setVariable(name, QString::number(loop.current, 'g', 6));
}

void runEndFor(Command& command)
{
    runLoopEnd(command.script, command.script.forLoops, command.script.forSkipDepth);
}

// --- Sub-scripts ---

void runSpawnScript(Command& command)
{
    if (command.count() < 2) {
        logScriptMessage(QStringLiteral("ERROR : Command spawnScript needs at least 2 arguments!"), false);
        return;
    }
    MyScript& script = command.script;
    // The null parent makes the child independent: the calling script does not wait for it, and
    // parentVariable has no effect in it. Printing and namespaces are therefore copied by hand
    // below.
    MyScript* child = loadScriptDynamic(command.host, command.text(1), nullptr, QStringLiteral("spawnScript"));
    child->state = MyScript::running;
    child->printing = script.printing;
    child->namespaceString = script.namespaceString;
    child->namespaceStack.append(script.namespaceStack);
    // Argument 0 is the variable for the id and 1 is the file, so "v f.txt a b" gives the child
    // arg1 = a, arg2 = b and nbArgs = 2.
    for (int k = 2; k < command.count(); ++k)
        child->setArgument(k - 1, command.text(k));
    child->setVariable(QStringLiteral("nbArgs"), QString::number(command.count() - 2));
    // The id is stored before the hand-over to the engine, while the child pointer is still ours
    // to read. The script can later pass it to waitForScriptCompletion.
    script.setVariable(command.text(0), child->id);
    scriptEngine.addScript(child, true, false);
    command.mustCallExecuteScriptAgain = true;
}

// Ending a function instance ends the scripts it was called from as well, up the chain of
// callers as long as each was itself a function instance.
void runEndScriptDynamic(Command& command)
{
    MyScript* script = &command.script;
    script->actionIndex = script->actionCount();
    // Each caller's index is set before the loop tests it, so the first caller that is no function
    // instance is ended too. An index equal to actionCount lies past the last action.
    while (script->isFunction && script->parent) {
        script = script->parent;
        script->actionIndex = script->actionCount();
    }
}

// --- Functions and namespaces ---

void runExitFunction(Command& command)
{
    // Unlike endScriptDynamic, this ends the function instance alone and leaves its callers
    // running.
    if (command.script.isFunction)
        command.script.actionIndex = command.script.actionCount();
    else
        logScriptMessage(QStringLiteral("ERROR! exitFunction command must only be used in a function!"), false);
    // The step ends here in both cases, also when the command was used outside a function.
    command.mustCallExecuteScriptAgain = false;
}

void runMarkerFunctionCommand(Command& command, int32_t code)
{
    Song* song = command.host.scriptSong();
    // Without a song the command does nothing, yet it still counts as handled.
    if (!song)
        return;
    if (code == scriptCode("removeFunctionFromMarker")) {
        removeFunctionFromMarker(*song, command.text(0));
    } else if (code == scriptCode("addFunctionToMarker")) {
        addFunctionToMarker(*song, &command.script, command.text(0), command.text(1), command.text(2));
    } else {
        addFunctionMarker(*song, &command.script, command.value(0), command.text(1), command.text(2), command.text(3),
                          code == scriptCode("addTemporaryFunctionMarker"), command.value(4) != 0.0f);
    }
}

// --- Waits ---

bool isScriptUnfinished(const QString& idOrFile)
{
    // An id is tried before a file name. A name that matches no script counts as finished, so a
    // wait for it ends instead of holding the script for good.
    const MyScript* other = scriptEngine.findScript(idOrFile);
    if (!other)
        other = scriptEngine.findScriptByFileName(idOrFile);
    return other && other->state != MyScript::stopped;
}

// The song reaches the start of the 1-based bar.
bool isBeforeBar(const SongTiming& timing, float bar)
{
    // With 4 beats per bar, bar 3 starts at beat 8: beat 7.9 is still before it, beat 8 is not.
    return timing.beats < double(float(timing.numerator) * (bar - 1.0f));
}

void runWait(Command& command, int32_t code)
{
    // There are two kinds of wait. Those on the script's clock set a target bar once through
    // waitUntil; the others test a condition and are run again at each step through retryWhile.
    MyScript& script = command.script;
    if (code == scriptCode("waitDelta")) {
        command.waitUntil(script.scriptBar + command.value(0));
        return;
    }
    if (code == scriptCode("waitTilScriptBar")) {
        command.waitUntil(command.value(0));
        return;
    }
    if (code == scriptCode("waitForScriptCompletion")) {
        command.retryWhile(isScriptUnfinished(command.text(0)));
        return;
    }
    // The timing is fetched only for the waits that need it, since songTiming may take
    // engineMutex.
    const SongTiming timing = command.host.songTiming();
    if (code == scriptCode("waitDeltaTime")) {
        // Milliseconds become bars at the present tempo: at 120 beats per minute and 4 beats per
        // bar, 1000 ms is 120 * 1000 / (4 * 60000) = 0.5 bar. The target is fixed here, so a later
        // tempo change does not move it. A numerator of 0 gives no wait and avoids the division.
        const double bars =
            timing.numerator > 0 ? timing.tempo * double(command.value(0)) / (timing.numerator * 60000.0) : 0.0;
        command.waitUntil(script.scriptBar + float(bars));
    } else if (code == scriptCode("waitForSection")) {
        command.retryWhile(timing.pendingSectionBar != 0.0f);
    } else if (code == scriptCode("waitForSongPause")) {
        command.retryWhile(!timing.paused);
    } else if (code == scriptCode("waitForSongStop")) {
        command.retryWhile(timing.running);
    } else {
        // waitTilSongBar, waitTilNextBar, waitTilNextBeat
        command.retryWhile(isBeforeBar(timing, command.value(0)));
    }
}

// --- Variables ---

// The prompt is shown from the GUI thread's event loop; the command is retried until
// the answer is in. A text with a blank is kept as one word, in quotes.
void runVariableInputPrompt(Command& command)
{
    MyScript& script = command.script;
    // The first run posts the work, later runs only look at it. The pointer is shared with the
    // posted function, so the work outlives the script if the script goes first.
    if (!script.pendingWork) {
        auto work = std::make_shared<ScriptPendingWork>();
        work->actionIndex = script.actionIndex;
        script.pendingWork = work;
        const QString label = command.text(1).isEmpty() ? QStringLiteral("Enter a value or text:") : command.text(1);
        ScriptHost& host = command.host;
        host.runOnGuiThreadLater([&host, work, label] {
            // A cancelled request shows no prompt, but is still marked done.
            if (!work->cancelled)
                work->accepted = host.askForScriptInput(label, work->text);
            // done is set last, because the retried command reads accepted and text as soon as it
            // sees it.
            work->done = true;
        });
        command.retryWhile(true);
        return;
    }
    if (!script.pendingWork->done) {
        command.retryWhile(true);
        return;
    }
    // The move empties script.pendingWork, so the next prompt of this script starts afresh.
    const std::shared_ptr<ScriptPendingWork> work = std::move(script.pendingWork);
    // A cancelled prompt or an empty answer leaves the variable as it was.
    if (!work->accepted || work->text.isEmpty())
        return;
    const QString text = work->text.contains(u' ') ? u'"' + work->text + u'"' : work->text;
    script.setVariable(command.text(0), text, false, false, command.value(2));
}

// --- Printing ---

QString printedText(const Command& command)
{
    QStringList words;
    for (int i = 0; i < command.count(); ++i)
        words.append(command.text(i));
    QString text = words.join(u' ');
    // While rendering offline, the tick count goes in front: at tick 512, "hello" becomes "512 -
    // hello".
    if (offlineEngineMode())
        text = QString::number(command.host.offlineTickCount()) + QStringLiteral(" - ") + text;
    return text;
}

void runPrint(Command& command)
{
    const QString text = printedText(command);
    // A text with "ERROR" anywhere in it, in capitals, is governed by the log's printingError flag
    // alone; the script's own printing switch and a visible console count only for other texts.
    const bool shown = text.contains(QStringLiteral("ERROR"))
                           ? messageLog().printingError.load()
                           : command.script.printing && command.host.isScriptOutputShown();
    if (shown)
        logScriptMessage(text, false);
}

// The modal box is run from the GUI thread's event loop; the script waits until it closes.
void runBlockingMessageBox(Command& command)
{
    MyScript& script = command.script;
    if (!script.pendingWork) {
        // The text is built once, on the first run, so variables that change while the box is open
        // do not alter it.
        const QString text = printedText(command);
        // An empty text posts nothing and asks for no retry, so the script simply goes on.
        if (text.isEmpty())
            return;
        auto work = std::make_shared<ScriptPendingWork>();
        work->actionIndex = script.actionIndex;
        script.pendingWork = work;
        ScriptHost& host = command.host;
        host.runOnGuiThreadLater([&host, work, text] {
            if (!work->cancelled)
                host.showMessageDialog(text, true);
            work->done = true;
        });
    }
    if (!script.pendingWork->done) {
        command.retryWhile(true);
        return;
    }
    // Without this reset, the next blocking box would find the finished work and pass without
    // being shown.
    script.pendingWork.reset();
}

void runMessageBox(Command& command)
{
    const QString text = printedText(command);
    if (!text.isEmpty())
        command.host.showMessageDialog(text, false);
}

// --- Script settings ---

void runSetConcurrencyMode(Command& command)
{
    // The value is cut to a whole number before the check, so 1.9 counts as 1. A refused value
    // leaves the mode as it was.
    const int mode = int(command.value(0));
    if (command.count() != 1 || mode < 0 || mode > 2) {
        logScriptMessage(QStringLiteral("setScriptConcurrencyMode: need one argument (0, 1 or 2)"), false);
        return;
    }
    command.script.concurrencyMode = mode;
}

void runSetStopMode(Command& command)
{
    // The write is made under the engine's mutex, so a thread that reads the field under the same
    // mutex cannot meet it half-way.
    QMutexLocker lock(&scriptEngineMutex);
    command.script.stopMode = command.value(0) != 0.0f;
}

void runSetScriptName(Command& command)
{
    QMutexLocker lock(&scriptEngineMutex);
    // An empty name brings back the file name.
    command.script.scriptName = command.text(0).isEmpty() ? command.script.fileName : command.text(0);
}

void runSetScriptBar(Command& command)
{
    // Both base values change together, so that the script's clock counts on from the given bar as
    // of now. Unlike rebaseToLoopEntry, this leaves waitUntilBar alone.
    command.script.baseTimeMs = clockNowMs();
    command.script.baseBar = command.value(0);
}

// --- The dispatch ---

bool runBlockCommand(Command& command, int32_t code)
{
    // In this and the next three functions, true means that the code belongs to the group, even if
    // the command refused its arguments; false passes the code on to the next group.
    switch (code) {
    case scriptCode("if"):
        runIf(command, false);
        return true;
    case scriptCode("ifNot"):
        runIf(command, true);
        return true;
    case scriptCode("else"):
        runElse(command);
        return true;
    case scriptCode("endIf"):
        runEndIf(command);
        return true;
    case scriptCode("while"):
        runWhile(command);
        return true;
    case scriptCode("endWhile"):
        runEndWhile(command);
        return true;
    case scriptCode("for"):
        runFor(command, false);
        return true;
    case scriptCode("forEach"):
        runFor(command, true);
        return true;
    // Both ends share one stack with for and forEach, so either word closes the innermost of these
    // loops.
    case scriptCode("endFor"):
    case scriptCode("endForEach"):
        runEndFor(command);
        return true;
    default:
        return false;
    }
}

bool runScriptCommand(Command& command, int32_t code)
{
    switch (code) {
    case scriptCode("loadScriptDynamic"):
        // A script has no OSC address to pass on, so the child sees oscNbLevels 0 and
        // oscFullAddress "/". The calling script waits until the child ends.
        loadScriptDynamicParse(command.host, {}, &command.script, command.action);
        return true;
    case scriptCode("spawnScript"):
        runSpawnScript(command);
        return true;
    case scriptCode("endScriptDynamic"):
        runEndScriptDynamic(command);
        return true;
    case scriptCode("callFunction"):
        callFunction(&command.script, &command.script, command.action, command.script.namespaceStack,
                     int(command.script.namespaceStack.size()));
        return true;
    case scriptCode("exitFunction"):
        runExitFunction(command);
        return true;
    case scriptCode("namespace"):
        command.script.pushNamespace(command.text(0));
        return true;
    case scriptCode("endNamespace"):
        command.script.popNamespace();
        return true;
    case scriptCode("addFunctionMarker"):
    case scriptCode("addTemporaryFunctionMarker"):
    case scriptCode("addFunctionToMarker"):
    case scriptCode("removeFunctionFromMarker"):
        runMarkerFunctionCommand(command, code);
        return true;
    default:
        return false;
    }
}

bool runVariableOrPrintCommand(Command& command, int32_t code)
{
    MyScript& script = command.script;
    switch (code) {
    case scriptCode("variable"):
        script.setVariable(command.text(0), command.text(1), false, false, command.value(2));
        return true;
    case scriptCode("parentVariable"):
        // In a script without a parent, the command is accepted and does nothing.
        if (script.parent)
            script.parent->setVariable(command.text(0), command.text(1), false, false, command.value(2));
        return true;
    case scriptCode("variableInputPrompt"):
        runVariableInputPrompt(command);
        return true;
    case scriptCode("print"):
        runPrint(command);
        return true;
    case scriptCode("printInBlockingMessageBox"):
        runBlockingMessageBox(command);
        return true;
    case scriptCode("printInMessageBox"):
        runMessageBox(command);
        return true;
    case scriptCode("setPrintingOn"):
    case scriptCode("setPrintingOff"):
        script.printing = code == scriptCode("setPrintingOn");
        return true;
    case scriptCode("setPrintingErrorOn"):
    case scriptCode("setPrintingErrorOff"):
        // This switch belongs to the message log, not to the script, so it also governs the error
        // prints of other scripts.
        messageLog().printingError = code == scriptCode("setPrintingErrorOn");
        return true;
    default:
        return false;
    }
}

bool runSettingCommand(Command& command, int32_t code)
{
    switch (code) {
    case scriptCode("setScriptBar"):
        runSetScriptBar(command);
        return true;
    case scriptCode("setScriptConcurrencyMode"):
        runSetConcurrencyMode(command);
        return true;
    case scriptCode("setScriptName"):
        runSetScriptName(command);
        return true;
    case scriptCode("setScriptStopMode"):
        runSetStopMode(command);
        return true;
    case scriptCode("setAutoTrackBar"):
        command.host.setAutoTrackBar(command.value(0) != 0.0f);
        return true;
    default:
        return false;
    }
}

bool isWaitCode(int32_t code)
{
    // The test relies on the numbering of the keyword codes: the wait commands must stay together,
    // with waitDelta first and waitTilSongBar last. Another command numbered between them would
    // land in runWait and be taken for a wait for a song bar.
    return code >= scriptCode("waitDelta") && code <= scriptCode("waitTilSongBar");
}

} // namespace

bool scriptOnlyCommandNeedsGuiThread(int32_t code)
{
    // A new command that must run on the GUI thread has to be added here as well as to its switch
    // group, because an unlisted code answers false.
    switch (code) {
    case scriptCode("setAutoTrackBar"):
    case scriptCode("addFunctionMarker"):
    case scriptCode("addTemporaryFunctionMarker"):
    case scriptCode("addFunctionToMarker"):
    case scriptCode("removeFunctionFromMarker"):
    case scriptCode("variableInputPrompt"):
        return true;
    default:
        return false;
    }
}

bool executeActionForScriptOnly(ScriptHost& host, MyScript* script, MyScriptAction* action,
                                bool& increaseIteratorForNextAction, bool& mustCallExecuteScriptAgain)
{
    if (!script || !action)
        return false;
    Command command{host, *script, *action, increaseIteratorForNextAction, mustCallExecuteScriptAgain};
    const int32_t code = action->code;
    // The waits are tested first, by range. After them, the || chain stops at the first group that
    // knows the code, and false comes back when none does.
    if (isWaitCode(code)) {
        runWait(command, code);
        return true;
    }
    return runBlockCommand(command, code) || runScriptCommand(command, code) || runVariableOrPrintCommand(command, code)
           || runSettingCommand(command, code);
}
