// Running scripts: one step's actions, substitution and inline expressions, the blocks
// and loops, functions and sub-scripts, the waits on the offline engine's clock, the
// script settings, the engine's starts, stops, concurrency modes and flags pass, the
// watched scripts, the one-command scripts and the stepping passes. Scripts print into
// the message log; the commands of the dispatcher are recorded by the test's host.
#include "script/myscriptaction.h"
#include "script/scriptstepper.h"

#include "processmemory.h"
#include "scripthostfixture.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <thread>

Q_DECLARE_METATYPE(SongTiming)

namespace {

// A step of every script and the flags pass, as the script timer's pass does it.
bool pass(TestScriptHost& host)
{
    return executeScripts(host);
}

MyScript* scriptOf(const QString& id)
{
    return scriptEngine.findScript(id);
}

QString variableOf(const MyScript& script, const QString& name)
{
    return script.resolveVariable(name, script.namespaceStack, int(script.namespaceStack.size()), nullptr);
}

} // namespace

class TestScriptRuntime : public QObject {
    Q_OBJECT

private:
    // The lines printed (logged) since the last call.
    QStringList printed() { return log.take(); }

    ScopedLogReader log;

private Q_SLOTS:
    void init()
    {
        messageLog().printingError = true;
        log.take();
    }

    // --- One step ---

    // A step runs every action it can; a wait ends it, and the clock lets the next run.
    void aStepRunsUntilTheScriptWaits()
    {
        OfflineScriptClock clock;
        TestScriptHost host;
        ScriptFolder folder;
        const QString id = folder.run("print one\nprint two\nwaitDelta 1\nprint three\n");
        QVERIFY(!id.isEmpty());
        QCOMPARE(printed(), (QStringList{"one", "two"}));
        clock.setMs(1990);
        pass(host);
        QCOMPARE(printed(), QStringList());
        clock.setMs(2000);
        pass(host);
        QCOMPARE(printed(), QStringList{"three"});
        // The transient script ended and went at the same pass.
        QVERIFY(!scriptOf(id));
    }

    void substitutionAndExpressions_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("unknown variable") << QByteArray("print $undefinedName") << QStringList{"0"};
        QTest::newRow("indirection") << QByteArray("variable x y\nvariable y 5\nprint $$x") << QStringList{"5"};
        QTest::newRow("quoted names stay") << QByteArray("variable x 5\nprint \"$x\" \"@x\"") << QStringList{"$x @x"};
        QTest::newRow("division by zero") << QByteArray("print 1 / 0") << QStringList{"#DIV/0"};
        QTest::newRow("products first") << QByteArray("print 2 * 3 + 1") << QStringList{"7"};
        QTest::newRow("left to right") << QByteArray("print 10 - 2 - 3") << QStringList{"5"};
        QTest::newRow("greater") << QByteArray("print 7 > 5") << QStringList{"1"};
        QTest::newRow("less") << QByteArray("print 7 < 5") << QStringList{"0"};
        QTest::newRow("equal words") << QByteArray("print abc = abc") << QStringList{"1"};
        QTest::newRow("equal numbers") << QByteArray("print 0.10 = 0.1") << QStringList{"1"};
        QTest::newRow("unequal words") << QByteArray("print abc = abd") << QStringList{"0"};
        QTest::newRow("joined") << QByteArray("print \"a\" & \"b\"") << QStringList{"ab"};
        QTest::newRow("joined before sums") << QByteArray("print 1 + 2 & 3") << QStringList{"24"};
        QTest::newRow("quoted number reads 0") << QByteArray("print \"5\" + 1") << QStringList{"1"};
        QTest::newRow("quoted side unquoted") << QByteArray("print \"abc\" = abc") << QStringList{"1"};
        QTest::newRow("six digits") << QByteArray("print 1000 * 1000") << QStringList{"1e+06"};
        QTest::newRow("variables in sums")
            << QByteArray("variable i 4\nvariable i $i + 1\nprint $i") << QStringList{"5"};
        QTest::newRow("operator at the end stays") << QByteArray("print 3 +") << QStringList{"3 +"};
    }

    void substitutionAndExpressions()
    {
        QFETCH(QByteArray, script);
        QFETCH(QStringList, expected);
        TestScriptHost host;
        ScriptFolder folder;
        folder.run(script);
        QCOMPARE(printed(), expected);
    }

    // "@x" makes one argument of every word of x's value; the commands of other
    // subsystems reach the dispatcher with the arguments as substituted.
    void wordsOfAValueBecomeArguments_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("command");
        QTest::newRow("three words") << QByteArray("\"a b c\"") << QString("setTempo(first|a|b|c|last)");
        QTest::newRow("one word") << QByteArray("a") << QString("setTempo(first|a|last)");
        QTest::newRow("no word") << QByteArray("\"\"") << QString("setTempo(first|last)");
    }

    void wordsOfAValueBecomeArguments()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, command);
        TestScriptHost host;
        ScriptFolder folder;
        folder.run("variable x " + value + "\nsetTempo first @x last\n");
        QCOMPARE(host.takeCommands(), QStringList{command});
    }

    // A code that neither dispatcher knows is logged; the script goes on.
    void anUnhandledCommandIsLogged()
    {
        TestScriptHost host;
        host.commandHandler = [](ScriptVariableList&, MyScriptAction&, const QString&) { return false; };
        ScriptFolder folder;
        folder.run("setTempo 100\nprint after\n");
        QCOMPARE(printed(), (QStringList{"ERROR: Script action not found : 247", "after"}));
    }

    // Results the dispatcher stores are the script's variables; with the console switch
    // each new one is printed.
    void newVariablesArePrintedWhenAsked()
    {
        TestScriptHost host;
        host.commandHandler = [](ScriptVariableList& variables, MyScriptAction& action, const QString& ns) {
            setScriptVariable(variables, QString::fromUtf8(action.arguments[0]), "120", false, false, ns, 0.0f);
            return true;
        };
        QVERIFY(executeCommandScript("getTempo", "t", true));
        pass(host);
        QCOMPARE(printed(), QStringList{"t: 120"});
    }

    // --- Printing and settings ---

    void printingFollowsItsSwitches()
    {
        TestScriptHost host;
        ScriptFolder folder;
        host.outputShown = false;
        folder.run(
            "print hidden\nprint an ERROR shows\nsetPrintingErrorOff\nprint another ERROR\nsetPrintingErrorOn\n");
        QCOMPARE(printed(), QStringList{"an ERROR shows"});
        host.outputShown = true;
        folder.run("setPrintingOff\nprint off\nsetPrintingOn\nprint on\n");
        QCOMPARE(printed(), QStringList{"on"});
        QVERIFY(messageLog().printingError);
    }

    // Offline, every printed line starts with the engine's block count.
    void offlinePrintsStartWithTheBlockCount()
    {
        TestScriptHost host;
        ScriptFolder folder;
        setAudioEngineMode(AudioEngineMode::offline);
        folder.run("print hello world\n");
        setAudioEngineMode(AudioEngineMode::realTime);
        QCOMPARE(printed(), QStringList{"7 - hello world"});
    }

    void messageBoxes()
    {
        TestScriptHost host;
        ScriptFolder folder;
        const QString id =
            folder.run("printInMessageBox\nprintInMessageBox a b\nprintInBlockingMessageBox c\nprint d\n");
        QCOMPARE(host.messages, QStringList{"box: a b"});
        // The blocking box is shown from the event loop; the script waits until it closes.
        QCOMPARE(printed(), QStringList());
        pass(host);
        QCOMPARE(printed(), QStringList());
        QCOMPARE(host.runGuiWork(), 1);
        QCOMPARE(host.messages, (QStringList{"box: a b", "blocking: c"}));
        pass(host);
        QCOMPARE(printed(), QStringList{"d"});
        QVERIFY(!scriptOf(id));
    }

    void scriptSettings()
    {
        TestScriptHost host;
        ScriptFolder folder;
        const QString id = folder.run("setScriptName Show\nsetScriptStopMode 1\nsetScriptConcurrencyMode 2\n"
                                      "setScriptConcurrencyMode 3\nsetAutoTrackBar 1\nwaitDelta 100\nprint late\n");
        const MyScript* script = scriptOf(id);
        QVERIFY(script);
        QCOMPARE(scriptEngine.scriptDisplayName(id), QString("Show"));
        QVERIFY(scriptEngine.isManualStopMode(id));
        QCOMPARE(script->concurrencyMode, 2);
        QCOMPARE(printed(), QStringList{"setScriptConcurrencyMode: need one argument (0, 1 or 2)"});
        QVERIFY(host.autoTrackBar);
        const QString unnamed = folder.run("setScriptName\nwaitDelta 100\nprint late\n", "unnamed.cdzs");
        QCOMPARE(scriptEngine.scriptDisplayName(unnamed), folder.path() + "/unnamed.cdzs");
        QCOMPARE(scriptEngine.scriptDisplayName("no such id"), QString());
    }

    // The prompt's answer, confirmed, becomes the variable; words are kept as one.
    void variableInputPrompt_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("word") << "fast" << true << "fast";
        QTest::newRow("two words") << "two words" << true << "\"two words\"";
        QTest::newRow("cancelled") << "late" << false << "before";
        QTest::newRow("empty") << "" << true << "before";
    }

    void variableInputPrompt()
    {
        QFETCH(QString, answer);
        QFETCH(bool, confirmed);
        QFETCH(QString, stored);
        TestScriptHost host;
        host.inputAnswer = answer;
        host.inputConfirmed = confirmed;
        ScriptFolder folder;
        const QString id = folder.run("variable v before\nvariableInputPrompt v \"How fast?\"\nvariableInputPrompt "
                                      "w\nwaitDelta 100\nprint late\n");
        QCOMPARE(host.prompts, QStringList());
        QCOMPARE(host.runGuiWork(), 1);
        pass(host);
        QCOMPARE(host.runGuiWork(), 1);
        pass(host);
        QCOMPARE(host.prompts, (QStringList{"How fast?", "Enter a value or text:"}));
        QCOMPARE(variableOf(*scriptOf(id), "v"), stored);
    }

    // --- Blocks and loops ---

    void blocksAndLoops_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("if 0 takes else") << QByteArray("if 0\nprint a\nelse\nprint b\nendIf\nprint c")
                                         << QStringList{"b", "c"};
        QTest::newRow("ifNot 0") << QByteArray("ifNot 0\nprint a\nelse\nprint b\nendIf") << QStringList{"a"};
        QTest::newRow("word is true") << QByteArray("if abc\nprint a\nendIf") << QStringList{"a"};
        QTest::newRow("nested in false") << QByteArray(
            "if 0\nif 1\nprint a\nendIf\nprint b\nelse\nprint c\nendIf\nprint d")
                                         << QStringList{"c", "d"};
        QTest::newRow("while counts") << QByteArray("variable i 0\nwhile $i < 3\nprint $i\nvariable i $i + 1\nendWhile")
                                      << QStringList{"0", "1", "2"};
        QTest::newRow("while 0 skips nested")
            << QByteArray("while 0\nwhile 1\nprint a\nendWhile\nprint b\nendWhile\nprint c") << QStringList{"c"};
        QTest::newRow("for up") << QByteArray("for i 1 3\nprint $i\nendFor") << QStringList{"1", "2", "3"};
        // A negative number is one argument in quotes, or the result of an expression.
        QTest::newRow("for down") << QByteArray("for i 3 1 \"-1\"\nprint $i\nendFor") << QStringList{"3", "2", "1"};
        QTest::newRow("for down by a difference")
            << QByteArray("for i 2 1 0 - 1\nprint $i\nendFor") << QStringList{"2", "1"};
        QTest::newRow("unquoted minus is an operator") << QByteArray("for i 3 1 -1\nprint $i\nendFor") << QStringList();
        QTest::newRow("zero step is 1") << QByteArray("for i 1 2 0\nprint $i\nendFor") << QStringList{"1", "2"};
        QTest::newRow("tenths") << QByteArray("variable n 0\nfor i 0 1 0.1\nvariable n $n + 1\nendFor\nprint $n $i")
                                << QStringList{"11 1"};
        QTest::newRow("beyond float counting")
            << QByteArray("variable n 0\nfor i 16777216 16777218\nvariable n $n + 1\nendFor\nprint $n")
            << QStringList{"3"};
        QTest::newRow("forEach items") << QByteArray("forEach x a;b c\nprint $x\nendForEach")
                                       << QStringList{"a", "b", "c"};
        QTest::newRow("forEach quoted") << QByteArray("forEach x \"a;b\"\nprint $x\nendForEach") << QStringList{"a;b"};
        QTest::newRow("nested loops") << QByteArray("for i 1 2\nforEach x p q\nprint $i $x\nendForEach\nendFor")
                                      << QStringList{"1 p", "1 q", "2 p", "2 q"};
        QTest::newRow("for without end") << QByteArray("for i\nprint a\nendFor\nprint b")
                                         << QStringList{"ERROR! forEach -  need at least 2 arguments", "a", "b"};
    }

    void blocksAndLoops()
    {
        QFETCH(QByteArray, script);
        QFETCH(QStringList, expected);
        TestScriptHost host;
        ScriptFolder folder;
        const QString id = folder.run(script);
        QCOMPARE(printed(), expected);
        pass(host);
        QVERIFY(!scriptOf(id));
    }

    // Every round of a loop replays the script's timeline from the bar it was entered at.
    void aLoopWithAWaitTakesABarPerRound()
    {
        OfflineScriptClock clock;
        TestScriptHost host;
        ScriptFolder folder;
        folder.run("for i 1 3\nprint $i\nwaitDelta 1\nendFor\nprint end\n");
        QCOMPARE(printed(), QStringList{"1"});
        for (const auto& [ms, line] : {std::pair{2000, "2"}, {4000, "3"}, {6000, "end"}}) {
            clock.setMs(ms - 10);
            pass(host);
            QCOMPARE(printed(), QStringList());
            clock.setMs(ms);
            pass(host);
            QCOMPARE(printed(), QStringList{line});
        }
    }

    // A loop without end runs a step's budget of actions at a time: the step returns with
    // the script still running, the next pass goes on from there, and a stop request (the
    // stop command, the stop button) ends it at the next flags pass. "for" to 1e30 is such a
    // loop as much as "while 1".
    void anEndlessLoopRunsABudgetPerStep_data()
    {
        QTest::addColumn<QByteArray>("loop");
        QTest::newRow("while 1") << QByteArray("while 1\nsetTempo 1\nendWhile\n");
        QTest::newRow("for to 1e30") << QByteArray("for i 0 1e30\nsetTempo $i\nendFor\n");
    }

    void anEndlessLoopRunsABudgetPerStep()
    {
        QFETCH(QByteArray, loop);
        TestScriptHost host;
        std::atomic<int> commands{0};
        host.countCommandsStoppingAfter(commands, 20 * actionsPerStep);
        ScriptFolder folder;
        const QString id = folder.run(loop);
        QVERIFY(!id.isEmpty());
        const int first = commands;
        QVERIFY2(first > 0 && first <= actionsPerStep, qPrintable(QString::number(first)));
        QCOMPARE(scriptEngine.isScriptRunning(id), int(MyScript::running));
        pass(host);
        const int second = commands - first;
        QVERIFY2(second > 0 && second <= actionsPerStep, qPrintable(QString::number(second)));
        QVERIFY(scriptEngine.requestStopScript(id));
        pass(host);
        QVERIFY(!scriptOf(id));
        const int stoppedAt = commands;
        pass(host);
        QCOMPARE(commands.load(), stoppedAt);
    }

    // A loop whose bound is no number would never end (or never start) without a word: it
    // is refused with an error naming the line, its body skipped, and the script goes on.
    void aLoopWithoutNumericBoundsIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bounds");
        QTest::newRow("end nan") << QByteArray("0 nan");
        QTest::newRow("start nan") << QByteArray("nan 5");
        QTest::newRow("step nan") << QByteArray("0 5 nan");
        QTest::newRow("end inf") << QByteArray("0 inf");
        QTest::newRow("start beyond a float") << QByteArray("1e40 0");
    }

    void aLoopWithoutNumericBoundsIsRefused()
    {
        QFETCH(QByteArray, bounds);
        TestScriptHost host;
        std::atomic<int> commands{0};
        host.countCommandsStoppingAfter(commands, 20 * actionsPerStep);
        ScriptFolder folder;
        const QString id = folder.run("print before\nfor i " + bounds + "\nsetTempo $i\nendFor\nprint after\n");
        QCOMPARE(printed(), (QStringList{"before",
                                         "ERROR: for " + bounds
                                             + ": start, end and step must be numbers; the loop is "
                                               "skipped ("
                                             + folder.path() + "/script.cdzs line 2)",
                                         "after"}));
        QCOMPARE(commands.load(), 0);
        pass(host);
        QVERIFY(!scriptOf(id));
    }

    // Skipping a block goes straight to its end, however deep the blocks inside it nest:
    // the step visits a handful of actions, not the block's lines, and the script loads
    // (and compiles) all of them.
    void aSkippedBlockIsPassedOverInOneMove_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QStringList>("expected");
        constexpr int depth = 3000;
        const auto nested = [](const QByteArray& outer, const QByteArray& opening, const QByteArray& closing,
                               const QByteArray& tail) {
            return outer + "\n" + opening.repeated(depth) + "print never\n" + closing.repeated(depth) + tail;
        };
        QTest::newRow("for") << nested("for i 1 0", "for j 1 2\nforEach y a b\n", "endForEach\nendFor\n",
                                       "endFor\nprint after\n")
                             << QStringList{"after"};
        QTest::newRow("while") << nested("while 0", "while 1\n", "endWhile\n", "endWhile\nprint after\n")
                               << QStringList{"after"};
        QTest::newRow("if") << nested("if 0", "if 1\n", "endIf\n", "else\nprint else\nendIf\nprint after\n")
                            << QStringList{"else", "after"};
        QTest::newRow("else") << nested("if 1\nprint then\nelse", "ifNot 0\n", "endIf\n", "endIf\nprint after\n")
                              << QStringList{"then", "after"};
    }

    void aSkippedBlockIsPassedOverInOneMove()
    {
        QFETCH(QByteArray, script);
        QFETCH(QStringList, expected);
        TestScriptHost host;
        ScriptFolder folder;
        const QString id = folder.run(script);
        QVERIFY(!id.isEmpty());
        QCOMPARE(printed(), expected);
        QVERIFY2(host.timingReads <= 8, qPrintable(QString::number(host.timingReads)));
    }

    // --- Waits ---

    void clockWaits_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("readyMs");
        QTest::newRow("waitDelta 2 from 1.5") << QByteArray("setScriptBar 1.5\nwaitDelta 2\nprint go") << 4000;
        QTest::newRow("waitDeltaTime 500") << QByteArray("waitDeltaTime 500\nprint go") << 500;
        QTest::newRow("setScriptBar 10, bar 11")
            << QByteArray("setScriptBar 10\nwaitTilScriptBar 11\nprint go") << 2000;
        QTest::newRow("bar already passed") << QByteArray("waitTilScriptBar 0\nprint go") << 0;
    }

    void clockWaits()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, readyMs);
        OfflineScriptClock clock;
        TestScriptHost host;
        ScriptFolder folder;
        folder.run(script);
        if (readyMs > 0) {
            QCOMPARE(printed(), QStringList());
            clock.setMs(readyMs - 10);
            pass(host);
            QCOMPARE(printed(), QStringList());
            clock.setMs(readyMs);
            pass(host);
        }
        QCOMPARE(printed(), QStringList{"go"});
    }

    // Waits on the song: each is tried again at every step while its condition holds.
    void songWaits_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<SongTiming>("waiting");
        QTest::addColumn<SongTiming>("ready");
        const SongTiming at16{.beats = 16.0};
        const SongTiming before16{.beats = 15.9};
        QTest::newRow("waitTilSongBar 5") << QByteArray("waitTilSongBar 5") << before16 << at16;
        QTest::newRow("waitForSongStop") << QByteArray("waitForSongStop") << SongTiming{.running = true}
                                         << SongTiming{};
        QTest::newRow("waitForSongPause")
            << QByteArray("waitForSongPause") << SongTiming{} << SongTiming{.paused = true};
        QTest::newRow("waitForSection") << QByteArray("waitForSection") << SongTiming{.pendingSectionBar = 9.0f}
                                        << SongTiming{};
        QTest::newRow("waitTilNextBeat 2.5")
            << QByteArray("waitTilNextBeat 2.5") << SongTiming{.beats = 5.5} << SongTiming{.beats = 6.0};
    }

    void songWaits()
    {
        QFETCH(QByteArray, command);
        QFETCH(SongTiming, waiting);
        QFETCH(SongTiming, ready);
        TestScriptHost host;
        ScriptFolder folder;
        host.setTiming(waiting);
        folder.run(command + "\nprint go\n");
        pass(host);
        pass(host);
        QCOMPARE(printed(), QStringList());
        host.setTiming(ready);
        pass(host);
        QCOMPARE(printed(), QStringList{"go"});
    }

    // Without a bar, the wait takes the next bar (or beat) after the song position at which
    // the stepper first reaches it, and keeps it while it is retried; the next time the
    // command is reached it takes its own next bar.
    void nextBarAndBeatTargets_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("stillWaiting");
        QTest::addColumn<double>("target");
        QTest::newRow("next bar") << QByteArray("waitTilNextBar") << 6.0 << 7.9 << 8.0;
        QTest::newRow("next beat") << QByteArray("waitTilNextBeat") << 5.5 << 5.9 << 6.0;
    }

    void nextBarAndBeatTargets()
    {
        QFETCH(QByteArray, command);
        QFETCH(double, start);
        QFETCH(double, stillWaiting);
        QFETCH(double, target);
        TestScriptHost host;
        ScriptFolder folder;
        host.setTiming({.beats = start});
        folder.run("for i 1 2\n" + command + "\nprint $i\nendFor\n");
        host.setTiming({.beats = stillWaiting});
        pass(host);
        QCOMPARE(printed(), QStringList());
        host.setTiming({.beats = target});
        pass(host);
        // The second round waits for the next bar or beat after the target.
        QCOMPARE(printed(), QStringList{"1"});
        host.setTiming({.beats = target + (target - start) * 0.5});
        pass(host);
        QCOMPARE(printed(), QStringList());
        host.setTiming({.beats = target * 2.0});
        pass(host);
        QCOMPARE(printed(), QStringList{"2"});
    }

    void waitForScriptCompletionByIdAndFile()
    {
        TestScriptHost host;
        ScriptFolder folder;
        host.setTiming({.running = true});
        const QString other = folder.run("waitForSongStop\n", "sub/other.cdzs");
        QCOMPARE(scriptEngine.findScriptByFileName(folder.path() + "/sub/../sub/other.cdzs"), scriptOf(other));
        folder.run("variable id " + other.toUtf8()
                   + "\nwaitForScriptCompletion $id\nprint byId\n"
                     "waitForScriptCompletion "
                   + folder.path().toUtf8()
                   + "/sub/other.cdzs\nprint byFile\n"
                     "waitForScriptCompletion nothing\nprint none\n");
        pass(host);
        QCOMPARE(printed(), QStringList());
        host.setTiming({});
        pass(host);
        pass(host);
        QCOMPARE(printed(), (QStringList{"byId", "byFile", "none"}));
    }

    // --- Functions and sub-scripts ---

    void functionsRunAsChildrenOfTheirCaller()
    {
        OfflineScriptClock clock;
        TestScriptHost host;
        ScriptFolder folder;
        folder.run("function f\nprint $arg1 $arg2 $nbArgs\nwaitDelta 2\nendFunction\n"
                   "function g\nprint g\nexitFunction\nprint never\nendFunction\n"
                   "callFunction f 10 abc\nprint after\ncallFunction g\nprint end\n");
        QCOMPARE(printed(), QStringList{"10 abc 2"});
        // The caller takes the bar the function waited for, in its own clock.
        clock.setMs(3990);
        pass(host);
        QCOMPARE(printed(), QStringList());
        clock.setMs(4000);
        pass(host);
        pass(host);
        QCOMPARE(printed(), (QStringList{"after", "g", "end"}));
    }

    void endScriptDynamicEndsTheCallersOfAFunction()
    {
        TestScriptHost host;
        ScriptFolder folder;
        folder.run("function inner\nprint inner\nendScriptDynamic\nprint never\nendFunction\n"
                   "function outer\ncallFunction inner\nprint never\nendFunction\n"
                   "callFunction outer\nprint never\n");
        pass(host);
        pass(host);
        QCOMPARE(printed(), QStringList{"inner"});
        QVERIFY(scriptEngine.runningScriptIds(false).isEmpty());
    }

    // A child loaded by name (a path with "/") runs at once with its arguments while its
    // parent waits; the parent goes on when it ends.
    void loadScriptDynamicRunsAChild()
    {
        OfflineScriptClock clock;
        TestScriptHost host;
        ScriptFolder folder;
        folder.write("sub/child.cdzs",
                     "print child $arg1 $nbArgs $oscNbLevels $oscFullAddress\nwaitDelta 1\nprint child end\n");
        folder.run("variable x parent\nloadScriptDynamic sub/child.cdzs 7\nprint $x back\n");
        QCOMPARE(printed(), QStringList{"child 7 1 0 /"});
        clock.setMs(2000);
        pass(host);
        pass(host);
        QCOMPARE(printed(), (QStringList{"child end", "parent back"}));
    }

    void aChildThatCannotBeReadEndsAtOnce()
    {
        TestScriptHost host;
        ScriptFolder folder;
        folder.run("loadScriptDynamic missing.cdzs\nprint back\n");
        QStringList lines = printed();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith("ERROR: Unable to read script file"));
        QCOMPARE(lines[1], QString("back"));
    }

    // A spawned script runs beside its spawner, which does not wait for it.
    void spawnScriptRunsBeside()
    {
        OfflineScriptClock clock;
        TestScriptHost host;
        ScriptFolder folder;
        // A spawned script has no parent: it is looked for in the user's scripts folder.
        host.dataFolder = folder.path();
        folder.write("Scripts/other.cdzs", "print spawned $arg1 $nbArgs\nwaitDelta 1\nprint spawned end\n");
        const QString id = folder.run("spawnScript child other.cdzs 5\nprint spawner $child\nspawnScript x\n");
        const QStringList lines = printed();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QString("spawned 5 1"));
        QVERIFY(lines[1].startsWith("spawner "));
        const MyScript* child = scriptOf(lines[1].mid(8));
        QVERIFY(child);
        QVERIFY(!child->parent);
        QCOMPARE(lines[2], QString("ERROR : Command spawnScript needs at least 2 arguments!"));
        pass(host);
        QVERIFY(!scriptOf(id));
        clock.setMs(2000);
        pass(host);
        QCOMPARE(printed(), QStringList{"spawned end"});
    }

    // The commands that load a script file reach the Scripts folders and their subfolders
    // only: a file elsewhere, which would set the tempo if it ran, is not read, and the
    // refusal names the command and the name.
    void scriptCommandsStayInTheScriptsFolders_data()
    {
        QTest::addColumn<QString>("line");    // "{root}" stands for the user folder
        QTest::addColumn<QString>("refused"); // the log line's start; empty when the file runs
        QTest::newRow("loadScriptDynamic, a subfolder") << "loadScriptDynamic sub/inside.cdzs" << QString();
        QTest::newRow("loadScriptDynamic, climbing out")
            << "loadScriptDynamic ../outside.cdzs"
            << "ERROR: loadScriptDynamic: refused the script file name \"../outside.cdzs\"";
        QTest::newRow("loadScriptDynamic, climbing out with \\")
            << "loadScriptDynamic ..\\outside.cdzs"
            << "ERROR: loadScriptDynamic: refused the script file name \"..\\outside.cdzs\"";
        QTest::newRow("loadScriptDynamic, a path elsewhere")
            << "loadScriptDynamic {root}/outside.cdzs"
            << "ERROR: loadScriptDynamic: refused the script file name \"{root}/outside.cdzs\"";
        QTest::newRow("spawnScript, a subfolder") << "spawnScript id sub/inside.cdzs" << QString();
        QTest::newRow("spawnScript, climbing out")
            << "spawnScript id ../outside.cdzs"
            << "ERROR: spawnScript: refused the script file name \"../outside.cdzs\"";
        QTest::newRow("spawnScript, a path elsewhere")
            << "spawnScript id {root}/outside.cdzs"
            << "ERROR: spawnScript: refused the script file name \"{root}/outside.cdzs\"";
    }
    void scriptCommandsStayInTheScriptsFolders()
    {
        QFETCH(QString, line);
        QFETCH(QString, refused);
        TestScriptHost host;
        ScriptFolder folder;
        host.dataFolder = folder.path();
        folder.write("outside.cdzs", "setTempo 99\n");
        folder.write("Scripts/sub/inside.cdzs", "setTempo 99\n");
        line.replace("{root}", folder.path());
        refused.replace("{root}", folder.path());
        folder.write("Scripts/main.cdzs", line.toUtf8() + "\nprint after\n");
        printed();
        QVERIFY(!loadScriptFile(folder.path() + "/./Scripts", QString(), "main.cdzs", QString(), true, false, "test")
                     .isEmpty());
        pass(host);
        QCOMPARE(host.takeCommands().contains("setTempo(99)"), refused.isEmpty());
        const QStringList lines = printed();
        if (refused.isEmpty()) {
            QCOMPARE(lines, QStringList{"after"});
        } else {
            QCOMPARE(lines.size(), 2);
            QVERIFY2(lines[0].startsWith(refused), qPrintable(lines[0]));
            QCOMPARE(lines[1], QString("after"));
        }
    }

    // A command from outside a script (OSC, QML) looks in the user's Scripts folder alone.
    void aLoadFromOutsideAScriptStaysInTheScriptsFolder()
    {
        TestScriptHost host;
        ScriptFolder folder;
        host.dataFolder = folder.path();
        folder.write("outside.cdzs", "setTempo 99\n");
        folder.write("Scripts/inside.cdzs", "setTempo 98\n");
        for (const QString& name :
             {QString("../outside.cdzs"), folder.path() + "/outside.cdzs", QString("inside.cdzs")}) {
            MyScriptAction action;
            QVERIFY(action.parseCommandName("loadScriptDynamic", "test", 1, true));
            action.setArgument(0, name.toUtf8());
            action.argumentCount = 1;
            loadScriptDynamicParse(host, {}, nullptr, action);
        }
        pass(host);
        QCOMPARE(host.takeCommands(), QStringList{"setTempo(98)"});
        QCOMPARE(printed().filter("ERROR: loadScriptDynamic: refused the script file name").size(), 2);
    }

    void parentVariableSetsTheCallersVariable()
    {
        TestScriptHost host;
        ScriptFolder folder;
        folder.write("child.cdzs", "parentVariable result 42\n");
        folder.run("loadScriptDynamic child.cdzs\nprint $result\n");
        QCOMPARE(printed(), QStringList{"42"});
    }

    // A script that starts itself, in any of the ways a script starts another at once, is
    // refused at the nesting limit with an error naming it; the levels before it end as
    // their scripts do, and nothing is left running.
    void selfStartingScriptsStopAtTheNestingLimit_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("refused");
        QTest::newRow("callFunction") << QByteArray("function f\ncallFunction f\nendFunction\ncallFunction f\n")
                                      << "[Function: f]";
        QTest::newRow("loadScriptDynamic") << QByteArray("loadScriptDynamic script.cdzs\n") << "script.cdzs";
        QTest::newRow("spawnScript") << QByteArray("spawnScript child script.cdzs\n") << "script.cdzs";
        // The default script's key, pressed by its own script through a command.
        QTest::newRow("default script by a command") << QByteArray("userShortcut \"Ctrl+]\"\n") << "defaultScript.txt";
    }

    void selfStartingScriptsStopAtTheNestingLimit()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, refused);
        TestScriptHost host;
        ScriptFolder folder;
        host.dataFolder = folder.path();
        host.commandHandler = [&host](ScriptVariableList&, MyScriptAction& action, const QString&) {
            if (action.code == scriptCode("userShortcut"))
                loadDefaultScript(host);
            return true;
        };
        // A spawned script is looked for in the Scripts folder, a child beside its parent.
        folder.write("Scripts/defaultScript.txt", script);
        folder.write("Scripts/script.cdzs", script);
        if (refused == "defaultScript.txt")
            QVERIFY(!loadDefaultScript(host).isEmpty());
        else
            folder.run(script);
        const QStringList errors = printed().filter("not run: scripts started from scripts nest");
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith("ERROR: Script ") && errors[0].contains(refused)
                     && errors[0].contains(QString("nest %1 deep at most").arg(maximumScriptNesting)),
                 qPrintable(errors[0]));
        pass(host);
        QVERIFY(scriptEngine.runningScriptIds(false).isEmpty());
    }

    // A script tree that makes ever more work for itself, in each of the ways a script can,
    // stops whole once it spends a budget of the tree: one line says what and why, every
    // pass meanwhile stays short (the window answers between two), memory stays bounded,
    // and nothing is left running. The file runs as bomb.cdzs, from where it includes and
    // spawns itself.
    void aScriptTreeStopsWhenItSpendsABudget_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("line"); // the start of the one line that tells
        QTest::addColumn<QString>("why");  // what it says of the budget
        const QByteArray spawnTwice = "spawnScript a bomb.cdzs\nspawnScript b bomb.cdzs\n";
        QTest::newRow("spawns itself twice") << spawnTwice << "ERROR: Script bomb.cdzs not run"
                                             << QString("nest %1 deep at most").arg(maximumScriptNesting);
        QTest::newRow("spawns itself twice after a wait")
            << "waitDelta 0.01\n" + spawnTwice << "ERROR: Scripts stopped: \""
            << QString("ran more than %1 scripts at once").arg(maximumScriptsPerTree);
        QTest::newRow("doubles a variable")
            << QByteArray("variable s x\nwhile 1\nvariable s $s & $s\nendWhile\n") << "ERROR: Scripts stopped: \""
            << QString("would hold more than %1 MB in variables").arg(treeVariableBudgetBytes >> 20);
        QTest::newRow("makes ever more variables")
            << QByteArray("variable s 0123456789\nfor k 1 14\nvariable s $s & $s\nendFor\n"
                          "for i 0 1e9\nvariable $i $s\nendFor\n")
            << "ERROR: Scripts stopped: \""
            << QString("would hold more than %1 MB in variables").arg(treeVariableBudgetBytes >> 20);
        QTest::newRow("includes itself five times a line")
            << QByteArray("loadScript bomb.cdzs\n").repeated(5) + "print never\n"
            << "ERROR: Script load stopped at" << QString("one load reads %1 files").arg(filesPerLoad);
        QTest::newRow("includes itself ten times and one more line")
            << QByteArray("loadScript bomb.cdzs\n").repeated(10) + "print never\n"
            << "ERROR: Script load stopped at" << QString("one load reads %1 files").arg(filesPerLoad);
    }

    void aScriptTreeStopsWhenItSpendsABudget()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, line);
        QFETCH(QString, why);
        OfflineScriptClock clock;
        TestScriptHost host;
        ScriptFolder folder;
        host.dataFolder = folder.path();
        folder.write("Scripts/bomb.cdzs", script);
        QVERIFY(resetPeakResident());
        const uint64_t memoryBefore = residentBytes();
        QElapsedTimer slowest;
        qint64 slowestMs = 0;
        slowest.start();
        folder.run(script, "bomb.cdzs");
        slowestMs = slowest.elapsed();
        for (int round = 1; round <= 200 && !scriptEngine.runningScriptIds(false).isEmpty(); ++round) {
            clock.setMs(round * 10);
            slowest.restart();
            pass(host);
            slowestMs = std::max(slowestMs, slowest.elapsed());
        }
        pass(host);
        const QStringList lines = printed();
        QVERIFY2(scriptEngine.runningScriptIds(false).isEmpty(), qPrintable(lines.join('\n').left(2000)));
        QVERIFY(!scriptEngine.hasListedScripts());
        const QStringList told = lines.filter(why);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].startsWith(line) && told[0].contains("bomb.cdzs"), qPrintable(told[0]));
        QVERIFY(!lines.contains("never"));
        // A second, and as much again for a busy machine: the window answers between passes.
        QVERIFY2(slowestMs < 2000, qPrintable(QString("a pass took %1 ms").arg(slowestMs)));
        const uint64_t grown = peakResidentBytes() - std::min(peakResidentBytes(), memoryBefore);
        QVERIFY2(grown < (uint64_t(768) << 20), qPrintable(QString("%1 MB more at most").arg(grown >> 20)));
        qInfo("at most %d MB more, the slowest pass %lld ms", int(grown >> 20), slowestMs);
    }

    // --- Threads ---

    // A step on another thread leaves a GUI-thread command (print reads whether the console
    // shows), and a built-in only the GUI thread may read, to the next step on the GUI
    // thread, in order.
    void guiWorkWaitsForTheGuiThread()
    {
        TestScriptHost host;
        host.builtins.registerGetter("selection", [](const QByteArray&) { return QString("gui"); });
        host.builtins.registerGetter(
            "clock", [](const QByteArray&) { return QString("any"); }, VariableStore::GetterThreads::any);
        ScriptFolder folder;
        const QString path = folder.write(
            "s.cdzs",
            "variable c $clock\nprint $c\nprintInMessageBox box\nvariableInputPrompt v\nprint $selection $v\n");
        host.inputAnswer = "typed";
        auto* script = new MyScript;
        QVERIFY(script->loadScript(QString(), folder.path(), path, true, true, {"test"}));
        std::thread([script] { scriptEngine.runScriptNow(script, true); }).join();
        QCOMPARE(printed(), QStringList());
        QCOMPARE(script->state.load(), int(MyScript::running));
        QVERIFY(host.messages.isEmpty());
        // The prompt is a dialog too: it is asked from the GUI thread's event loop.
        pass(host);
        QCOMPARE(printed(), QStringList{"any"});
        QCOMPARE(host.messages, QStringList{"box: box"});
        QVERIFY(host.prompts.isEmpty());
        QCOMPARE(host.runGuiWork(), 1);
        QCOMPARE(host.prompts, QStringList{"Enter a value or text:"});
        pass(host);
        QCOMPARE(printed(), QStringList{"gui typed"});
    }

    // A command that waits for a program runs away from the stepping: the pass returns
    // while it runs, and the script goes on once it has finished.
    void programsRunAside()
    {
        TestScriptHost host;
        std::atomic<bool> finished{false};
        host.commandHandler = [&finished](ScriptVariableList& variables, MyScriptAction& action, const QString& ns) {
            if (action.code == scriptCode("execShellCommand")) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                setScriptVariable(variables, "ran", "yes", false, false, ns, 0.0f);
                finished = true;
            }
            return true;
        };
        ScriptFolder folder;
        QElapsedTimer timer;
        timer.start();
        folder.run("execShellCommand \"sleep 1\"\nprint $ran\n");
        QVERIFY(timer.elapsed() < 250);
        QCOMPARE(printed(), QStringList());
        pass(host);
        QVERIFY(!finished);
        // printed() takes the lines it returns, so they are gathered across the tries.
        QStringList lines;
        QTRY_COMPARE_WITH_TIMEOUT((pass(host), lines += printed(), lines), QStringList{"yes"}, 5000);
        QVERIFY(finished);
        QCOMPARE(host.takeCommands(), QStringList{"execShellCommand(sleep 1)"});
    }

    // --- The engine ---

    void concurrencyModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("runningAfterSecond");
        QTest::addColumn<bool>("startsAgainAfterThird");
        QTest::newRow("0 another instance") << 0 << 2 << false;
        QTest::newRow("1 ignored") << 1 << 1 << false;
        QTest::newRow("2 rewinds") << 2 << 0 << true;
    }

    void concurrencyModes()
    {
        QFETCH(int, mode);
        QFETCH(int, runningAfterSecond);
        QFETCH(bool, startsAgainAfterThird);
        TestScriptHost host;
        ScriptFolder folder;
        host.dataFolder = folder.path();
        const QString path = folder.write("Scripts/linked.cdzs", "setScriptConcurrencyMode " + QByteArray::number(mode)
                                                                     + "\nwaitDelta 100\nprint late\n");
        const QString id = scriptEngine.loadLinkedScript(path, "a b", false, 1, {"Script marker"});
        QVERIFY(!id.isEmpty());
        QVERIFY(scriptEngine.runScriptById(id, true));
        QCOMPARE(variableOf(*scriptOf(id), "arg2"), QString("b"));
        QCOMPARE(scriptEngine.runningScriptIds(false).size(), 1);
        QVERIFY(!scriptEngine.runScriptById(id, true));
        QCOMPARE(scriptEngine.runningScriptIds(false).size(), runningAfterSecond);
        QCOMPARE(scriptEngine.runScriptById(id, true), startsAgainAfterThird);
        QCOMPARE(scriptEngine.isScriptRunning(id) != 0, mode != 2 || startsAgainAfterThird);
        QVERIFY(!scriptEngine.runScriptById("no such id", true));
    }

    // The flags pass: a start wins over a removal raised with it; a resident script
    // stopped stays listed, a transient one goes; manual stop mode spares a script from
    // "stop all" unless the song's scripts are stopped.
    void theFlagsPass()
    {
        TestScriptHost host;
        ScriptFolder folder;
        host.dataFolder = folder.path();
        const QString path = folder.write("Scripts/wait.cdzs", "waitDelta 100\nprint late\n");
        const QString resident = scriptEngine.loadLinkedScript(path, QString(), false, 1, {"Script marker"});
        const QString transient = folder.run("waitDelta 100\nprint late\n");
        const QString manual = folder.run("setScriptStopMode 1\nwaitDelta 100\nprint late\n");
        QVERIFY(scriptEngine.runScriptById(resident, true));
        QVERIFY(scriptEngine.stopAllScripts(false, true));
        pass(host);
        QVERIFY(scriptOf(resident) && scriptOf(resident)->state == MyScript::stopped);
        QVERIFY(!scriptOf(transient));
        QVERIFY(scriptOf(manual) && scriptEngine.isScriptRunning(manual));
        scriptOf(manual)->songSpecific = true;
        QVERIFY(scriptEngine.stopAllScripts(true, true));
        pass(host);
        QVERIFY(!scriptOf(manual));

        MyScript* both = scriptOf(resident);
        both->flags |= MyScript::startRequest | MyScript::removeRequest;
        pass(host);
        QCOMPARE(scriptOf(resident), both);
        QCOMPARE(both->state.load(), int(MyScript::running));
        QVERIFY(scriptEngine.stopScript(resident));
        QVERIFY(!scriptEngine.stopScript("no such id"));
        pass(host);
        QVERIFY(!scriptOf(resident));
    }

    // Removing a parent that waits for its child removes the child too, and no script
    // keeps a link to either.
    void removingAParentRemovesItsChild()
    {
        TestScriptHost host;
        ScriptFolder folder;
        folder.write("child.cdzs", "waitDelta 100\nprint late\n");
        const QString parent = folder.run("loadScriptDynamic child.cdzs\n");
        MyScript* child = scriptOf(parent)->child;
        QVERIFY(child);
        const QString childId = child->id;
        QCOMPARE(scriptOf(parent)->state.load(), int(MyScript::waitingForChild));
        QVERIFY(scriptEngine.requestStopScript(parent));
        pass(host);
        QVERIFY(!scriptOf(parent));
        QVERIFY(scriptOf(childId) == nullptr || scriptOf(childId)->parent == nullptr);
        pass(host);
        QVERIFY(!scriptOf(childId));
        QVERIFY(scriptEngine.runningScriptIds(false).isEmpty());
    }

    void stopScriptsByFileComparesNormalisedNames()
    {
        TestScriptHost host;
        ScriptFolder folder;
        folder.run("waitDelta 100\nprint late\n", "sub/x.cdzs");
        QVERIFY(!scriptEngine.stopScriptsByFile(QString()));
        QVERIFY(!scriptEngine.stopScriptsByFile(folder.path() + "/sub/y.cdzs"));
        QVERIFY(scriptEngine.stopScriptsByFile(folder.path() + "\\sub\\x.cdzs"));
        pass(host);
        QVERIFY(scriptEngine.runningScriptIds(false).isEmpty());
    }

    // A watched script is reloaded from its file: a new one at once, a running one once it
    // has stopped.
    void watchedScriptsReloadFromTheirFile()
    {
        OfflineScriptClock clock;
        TestScriptHost host;
        ScriptFolder folder;
        host.dataFolder = folder.path();
        const QString path = folder.write("Scripts/marker.cdzs", "print first\nwaitDelta 1\n");
        QString id;
        QVERIFY(scriptEngine.reloadScriptFromFile(id, path, "a", {"Script marker"}));
        QVERIFY(!id.isEmpty());
        QCOMPARE(describeActions(*scriptOf(id)), QStringList({"print", "waitDelta"}));
        QVERIFY(scriptEngine.runScriptById(id, true));
        QCOMPARE(printed(), QStringList{"first"});
        folder.write("Scripts/marker.cdzs", "print second\n");
        const QString kept = id;
        QVERIFY(scriptEngine.reloadScriptFromFile(id, path, "b", {"Script marker"}));
        QCOMPARE(id, kept);
        pass(host); // the stop request
        QCOMPARE(scriptOf(id)->state.load(), int(MyScript::stopped));
        QTRY_COMPARE(describeActions(*scriptOf(id)), QStringList{"print"});
        QCOMPARE(scriptOf(id)->arguments, QString("b"));
        QVERIFY(scriptEngine.runScriptById(id, true));
        QCOMPARE(printed(), QStringList{"second"});
    }

    // --- Where scripts enter ---

    void oneCommandScripts()
    {
        TestScriptHost host;
        QVERIFY(executeCommandScript("setTempo", "120", false));
        QCOMPARE(host.takeCommands(), QStringList());
        pass(host);
        QCOMPARE(host.takeCommands(), QStringList{"setTempo(120)"});
        QVERIFY(!executeCommandScript("noSuchCommand", "1", false));
        pass(host);
        QCOMPARE(host.takeCommands(), QStringList());
        QCOMPARE(printed(), QStringList{"ERROR: Script command not supported: noSuchCommand (source: Command script "
                                        "line number: 1)"});
        QStringList many;
        for (int i = 1; i <= 17; ++i)
            many.append(QString::number(i));
        QVERIFY(executeCommandScript("setTempo", many.join(' '), false));
        QCOMPARE(printed(), QStringList{"ERROR: Too many arguments: " + many.join(' ') + ". Maximum allowed is 16"});
        pass(host);
        QCOMPARE(host.takeCommands(), QStringList{"setTempo(" + many.mid(0, 16).join('|') + ")"});
        // A script's file name keeps its "/".
        QVERIFY(executeCommandScript("killScript", "sub/x.cdzs", false));
        pass(host);
        QCOMPARE(host.takeCommands(), QStringList{"killScript(sub/x.cdzs)"});
    }

    void anEmptyFileStartsNothing()
    {
        TestScriptHost host;
        ScriptFolder folder;
        QVERIFY(folder.run("// nothing\n").isEmpty());
        QVERIFY(loadScriptFile(QString(), folder.path(), QString(), QString(), true, false, "test").isEmpty());
        std::vector<MyScript*> listed;
        scriptEngine.listedScripts(listed);
        QVERIFY(listed.empty());
    }

    void theDefaultScriptComesFromTheScriptsFolder()
    {
        TestScriptHost host;
        ScriptFolder folder;
        host.dataFolder = folder.path();
        folder.write("Scripts/defaultScript.txt", "print default $arg1\n");
        QVERIFY(!loadDefaultScript(host).isEmpty());
        QCOMPARE(printed(), QStringList{"default 0"});
    }

    void isScriptCommand()
    {
        QVERIFY(::isScriptCommand("setTempo"));
        QVERIFY(::isScriptCommand("doNothing"));
        QVERIFY(!::isScriptCommand("alias"));
        QVERIFY(!::isScriptCommand("noSuchCommand"));
    }

    // --- The passes ---

    // With a numerator of 0 nothing advances, but requests are carried out.
    void aZeroNumeratorStepsNothing()
    {
        TestScriptHost host;
        ScriptFolder folder;
        host.setTiming({.numerator = 0});
        const QString stopped = folder.run("waitForSongPause\n");
        QVERIFY(executeCommandScript("setTempo", "90", false));
        QVERIFY(scriptEngine.requestStopScript(stopped));
        pass(host);
        QCOMPARE(host.takeCommands(), QStringList());
        QVERIFY(!scriptOf(stopped));
        host.setTiming({});
        pass(host);
        QCOMPARE(host.takeCommands(), QStringList{"setTempo(90)"});
    }

    // The stop-script button follows the running top-level scripts every 50th pass.
    void theStopButtonIsRefreshedEveryFiftiethPass()
    {
        TestScriptHost host;
        ScriptFolder folder;
        while (host.stopButtonShown.isEmpty())
            pass(host);
        host.stopButtonShown.clear();
        folder.run("waitDelta 100\nprint late\n");
        for (int i = 0; i < 49; ++i)
            pass(host);
        QCOMPARE(host.stopButtonShown, QList<bool>());
        pass(host);
        QCOMPARE(host.stopButtonShown, QList<bool>{true});
    }

    // A step of a script that is being stepped returns at once.
    void aScriptIsNotSteppedTwice()
    {
        TestScriptHost host;
        MyScript script;
        script.state = MyScript::running;
        script.stepping = true;
        QVERIFY(!executeOneScript(host, &script));
        QCOMPARE(script.actionIndex, 0);
    }

private:
    static QStringList describeActions(const MyScript& script)
    {
        QStringList words;
        for (const MyScriptAction& action : script.program())
            words.append(QString::fromUtf8(action.commandName));
        return words;
    }
};

CADENZIO_TEST_MAIN(TestScriptRuntime)
#include "tst_scriptruntime.moc"
