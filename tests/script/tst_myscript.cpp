// The script object: its state, its instances and their shared program, arguments,
// variables and aliases through namespaces and parents, and script functions with the
// markers that run them.
#include "model/eventmarker.h"
#include "model/modelfixture.h"
#include "script/myscript.h"
#include "script/myscriptengine.h"
#include "script/scriptfunctions.h"
#include "script/scriptkeywords.h"

#include "scriptfixture.h"
#include "testfiles.h"
#include "testmain.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <type_traits>

namespace {

// A script loaded from text written into the folder.
std::unique_ptr<MyScript> scriptOfText(const QTemporaryDir& folder, const QByteArray& text)
{
    // The file name is fixed, so a second text written to the same folder replaces the first. A
    // reload test relies on this: it rewrites script.cdzs and loads it again by name.
    writeFile(folder.filePath(QStringLiteral("script.cdzs")), text);
    return loadFixtureScript(QStringLiteral("script.cdzs"), folder.path());
}

// Looks a name up as the script itself would at this moment, starting from its innermost
// namespace. The script's own getters answer too, but no built-in store takes part.
QString variableOf(const MyScript& script, const QString& name, bool* found = nullptr)
{
    // The stack size passed as depth starts the search in the innermost namespace, and the null
    // store leaves built-ins such as tempo out. An unknown name comes back as text, so a caller
    // that must tell the two apart passes found.
    return script.resolveVariable(name, script.namespaceStack, int(script.namespaceStack.size()), nullptr, found);
}

// The working copy of a callFunction command.
MyScriptAction callAction(const QList<QByteArray>& arguments)
{
    MyScriptAction action;
    action.parseCommandName("callFunction", QString(), 1, true);
    // The count includes the function's name, which is argument 0. With {"f", "10", "abc"} it is
    // 3, while the function run sees arg1 = 10, arg2 = abc and nbArgs = 2.
    action.argumentCount = int(arguments.size());
    for (qsizetype i = 0; i < arguments.size(); ++i)
        action.setArgument(int(i), arguments[i]);
    return action;
}

// callFunction from the running script, as the stepper calls it.
void call(MyScript& caller, const QList<QByteArray>& arguments)
{
    MyScriptAction action = callAction(arguments);
    // The whole stack depth is handed over, so the function is searched from the caller's
    // innermost namespace outwards. The result is read from the caller afterwards: its child
    // pointer and its state.
    callFunction(&caller, &caller, action, caller.namespaceStack, int(caller.namespaceStack.size()));
}

} // namespace

// The tests share two global objects, the list of global variables and the script engine. The
// first is emptied before a test or data row and the second after it, so rows do not depend on
// their order.
class TestMyScript : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // variableLookUp fills this list and leaves it filled. Without the clearing, the "global a" of
    // one row would still be there in the row "parent in namespace" and would win over the
    // expected "parent a".
    void init() { globalVariables.clear(); }
    // Instances made by callFunction and by markers are registered in the engine and are not held
    // by the test's own variables, so they have to be removed here.
    void cleanup() { scriptEngine.deleteAllScripts(); }

    // Checks the starting values and that the variable store reads the script's fields live:
    // scriptBar set to 1.5 reads as "1.500000" with no update call between.
    void aNewScript()
    {
        MyScript script;
        QVERIFY(script.printing);
        QVERIFY(script.useMidiEventAsArguments);
        QCOMPARE(script.concurrencyMode, 0);
        // -1 means that no loop is being skipped. resetRunState returns both depths to this value,
        // so 0 must not be taken as the idle state.
        QCOMPARE(script.whileSkipDepth, -1);
        QCOMPARE(script.forSkipDepth, -1);
        QCOMPARE(script.state.load(), int(MyScript::stopped));
        QCOMPARE(script.id.size(), 20);
        QCOMPARE(script.actionCount(), 0);
        QCOMPARE(script.variableStore.getValue("scriptBar"), QString("0.000000"));
        QCOMPARE(script.variableStore.getValue("scriptID"), script.id);
        script.scriptName = "Intro";
        script.scriptBar = 1.5f;
        QCOMPARE(script.variableStore.getValue("scriptName"), QString("Intro"));
        QCOMPARE(script.variableStore.getValue("scriptBar"), QString("1.500000"));
        // The id must differ between scripts because the engine finds a script by it; the
        // temporary script exists just for this comparison.
        QVERIFY(MyScript().id != script.id);
    }

    void arguments_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("quoted words stay one") << "a \"b c\" d" << QStringList{"a", "b c", "d"};
        QTest::newRow("operators do not split") << "1-2 x+y" << QStringList{"1-2", "x+y"};
        QTest::newRow("empty") << "" << QStringList();
    }
    // The line is kept as typed in arguments and also split into arg1, arg2 and so on, numbered
    // from 1. For "1-2 x+y", nbArgs is 2, arg1 is "1-2", arg2 is "x+y" and arg3 does not exist.
    void arguments()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, values);
        MyScript script;
        script.setArguments(line);
        QCOMPARE(script.arguments, line);
        QCOMPARE(variableOf(script, "nbArgs"), QString::number(values.size()));
        for (qsizetype k = 0; k < values.size(); ++k)
            QCOMPARE(variableOf(script, "arg" + QString::number(k + 1)), values[k]);
        // Starting from true makes the check meaningful: the lookup has to write false itself for
        // the argument one past the last.
        bool found = true;
        variableOf(script, "arg" + QString::number(values.size() + 1), &found);
        QVERIFY(!found);
    }

    // An instance shares the program, takes the run position and some settings, and gets
    // its own id, variables, function bodies, and getters that answer for it.
    void anInstance()
    {
        QTemporaryDir folder;
        std::unique_ptr<MyScript> source =
            scriptOfText(folder, "print a\nfunction f\nprint f\nendFunction\nfunction g\nprint g\nendFunction\n");
        source->setArguments("1 2");
        source->concurrencyMode = 2;
        source->scriptName = "Source";
        source->actionIndex = 1;
        source->keepAfterStop = true;
        source->pushNamespace("n");
        auto instance = std::make_unique<MyScript>(*source);
        QVERIFY(instance->id != source->id);
        // This compares pointers, not contents: both scripts refer to one program object, so
        // making an instance copies no actions.
        QCOMPARE(instance->actions, source->actions);
        QCOMPARE(instance->arguments, QString("1 2"));
        // The argument line and its count carry over, but the variables split from it do not.
        // nbArgs is "2" although arg1 is unknown until arguments are set on the instance.
        QCOMPARE(variableOf(*instance, "nbArgs"), QString("2"));
        bool found = true;
        variableOf(*instance, "arg1", &found);
        QVERIFY(!found);
        QCOMPARE(instance->scriptName, QString());
        QCOMPARE(instance->concurrencyMode, 0);
        QCOMPARE(instance->actionIndex, 1);
        QVERIFY(instance->keepAfterStop);
        QCOMPARE(instance->namespaceString, QString("n::"));
        // The getter must be bound to the new object. Had it been copied along with the store, it
        // would go on answering with the source's id.
        QCOMPARE(instance->variableStore.getValue("scriptID"), instance->id);

        QCOMPARE(instance->functions.size(), size_t(2));
        for (size_t i = 0; i < 2; ++i) {
            // The body objects are separate because a body has one parent pointer, which has to
            // name the script it runs under. The actions inside the two bodies are still the same
            // shared program.
            QVERIFY(instance->functions[i].body != source->functions[i].body);
            QCOMPARE(instance->functions[i].body->actions, source->functions[i].body->actions);
            QCOMPARE(instance->functions[i].body->parent, instance.get());
        }
        // Deleting the instance must leave the source's bodies and the shared program intact,
        // which the next check reads back from g, the second function.
        instance.reset();
        QCOMPARE(describeProgram(*source->functions[1].body), QStringList{"6:print(g)"});
    }

    // A reload builds a new program; instances that run keep the one they started with.
    void reloadingLeavesRunningInstancesTheirProgram()
    {
        // Checked at compile time: the program is reached through a pointer to const. Code that
        // changed actions in place would change them for the instances sharing them, so a new
        // program has to be built instead.
        static_assert(std::is_const_v<std::remove_reference_t<decltype(*std::declval<MyScript>().actions)>>);
        QTemporaryDir folder;
        std::unique_ptr<MyScript> source = scriptOfText(folder, "print old\nprint older\n");
        // Made before the reload, so it refers to the old two-line program and must keep it alive
        // once the source has moved on to the new one.
        MyScript instance(*source);
        writeFile(folder.filePath("script.cdzs"), "print new\n");
        source->clear(true);
        QVERIFY(source->loadScript(QString(), folder.path(), "script.cdzs", true, true, {"test"}));
        QCOMPARE(describeProgram(*source), QStringList{"1:print(new)"});
        QCOMPARE(describeProgram(instance), (QStringList{"1:print(old)", "2:print(older)"}));
    }

    // The target of a wait for the next bar or beat is the instance's own.
    void waitTargetsBelongToTheRun()
    {
        MyScript source;
        source.waitTargets.insert(3, 5.0f);
        MyScript instance(source);
        // The same key is used on purpose. With a shared container this would overwrite the
        // source's 5 with 9, and resetting the source would empty the instance's targets as well.
        instance.waitTargets.insert(3, 9.0f);
        QCOMPARE(source.waitTargets.value(3), 5.0f);
        source.resetRunState();
        QVERIFY(source.waitTargets.isEmpty());
        QCOMPARE(instance.waitTargets.value(3), 9.0f);
    }

    // clear(false) drops aliases, variables, open files and namespaces; clear(true) drops the
    // functions too. Neither touches the program, which a later load replaces.
    void clearingKeepsTheProgram()
    {
        QTemporaryDir folder;
        std::unique_ptr<MyScript> script =
            scriptOfText(folder, "alias x 1\nnamespace a\nprint x\nendNamespace\nfunction f\nprint f\nendFunction\n");
        script->setVariable("v", "1");
        script->pushNamespace("b");
        script->clear(false);
        // Seven lines are loaded but the script itself holds three actions. The print inside f
        // belongs to the function's own program and is not counted here.
        QCOMPARE(script->actionCount(), 3);
        QCOMPARE(script->functions.size(), size_t(1));
        QVERIFY(script->aliases.empty() && script->variables.empty() && script->openedFiles.isEmpty());
        QVERIFY(script->namespaceStack.isEmpty() && script->namespaceString.isEmpty());
        // Clearing the variables must not take the getters with them: scriptID is still answered
        // by the store afterwards.
        QCOMPARE(script->variableStore.getValue("scriptID"), script->id);
        script->clear(true);
        QVERIFY(script->functions.empty());
        QCOMPARE(script->actionCount(), 3);
    }

    // A file that ends inside a function body leaves nothing that a later load could
    // trip over once the functions are gone.
    void reloadingAfterAnOpenFunction()
    {
        QTemporaryDir folder;
        std::unique_ptr<MyScript> script = scriptOfText(folder, "print a\nfunction f\nprint f\n");
        // With no endFunction in the file, the script is still collecting f's body when loading
        // ends. clear(true) then removes f, so this state has to go with it, or the reloaded
        // "print a" could miss the script's own program.
        QVERIFY(script->collectingFunction);
        script->clear(true);
        QVERIFY(script->loadScript(QString(), folder.path(), "script.cdzs", true, true, {"test"}));
        QCOMPARE(describeProgram(*script), QStringList{"1:print(a)"});
    }

    // resetRunState rewinds a run without moving its origin: baseBar stays at 10 while scriptBar
    // goes from 12 back to 0.
    void rewindKeepsTheBase()
    {
        MyScript script;
        script.baseBar = 10.0f;
        script.scriptBar = 12.0f;
        script.state = MyScript::running;
        script.actionIndex = 4;
        script.flags = MyScript::stopRequest;
        script.whileSkipDepth = 2;
        script.ifStack.push_back({1, 1, true});
        script.loadedFiles.append("x.cdzs");
        script.resetRunState();
        QCOMPARE(script.baseBar, 10.0f);
        QCOMPARE(script.scriptBar, 0.0f);
        QCOMPARE(script.state.load(), int(MyScript::stopped));
        QCOMPARE(script.actionIndex, 0);
        // A stop requested during the old run must not remain set, or it would still be pending
        // when the script is started again.
        QCOMPARE(script.flags.load(), 0);
        QCOMPARE(script.whileSkipDepth, -1);
        QVERIFY(script.ifStack.empty() && script.loadedFiles.isEmpty());
    }

    // A name is looked up in the innermost namespace first, in the script and the global
    // list, then through the parents, then one namespace further out.
    void variableLookUp_data()
    {
        // The text before the bar is the namespace with its trailing "::", and nothing before it
        // means the top level. "a::|y=own a" is y in a, and "|y=own" is y outside any namespace.
        QTest::addColumn<QStringList>("own");     // "namespace|name=value" of the script
        QTest::addColumn<QStringList>("parents"); // of its parent
        QTest::addColumn<QStringList>("globals");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("found");
        QTest::newRow("own in namespace first")
            << QStringList{"a::|y=own a", "|y=own"} << QStringList{"a::|y=parent a"} << QStringList() << "y"
            << "own a" << true;
        // In namespace a the script has no y, and the global list is asked before the parent. The
        // script's own top-level y comes later still, although it is its own.
        QTest::newRow("global in namespace before the parent")
            << QStringList{"|y=own"} << QStringList{"a::|y=parent a"} << QStringList{"a::|y=global a"} << "y"
            << "global a" << true;
        QTest::newRow("parent in namespace")
            << QStringList{"|y=own"} << QStringList{"a::|y=parent a", "|y=parent"} << QStringList() << "y"
            << "parent a" << true;
        // Surprising but intended here: asking the parent includes the parent's top level, and
        // this happens before the script steps out of namespace a to its own top level. So
        // "parent" wins over "own".
        QTest::newRow("parent's top level hides own top level")
            << QStringList{"|y=own"} << QStringList{"|y=parent"} << QStringList() << "y"
            << "parent" << true;
        QTest::newRow("own top level last") << QStringList{"|y=own"} << QStringList() << QStringList() << "y"
                                            << "own" << true;
        QTest::newRow("leading :: reaches the top level")
            << QStringList{"a::|y=own a", "|y=own"} << QStringList() << QStringList() << "::y"
            << "own" << true;
        QTest::newRow("::a::y is a::y") << QStringList{"a::|y=own a"} << QStringList() << QStringList() << "::a::y"
                                        << "own a" << true;
        // The leading "::" is not part of the name handed back, so "::zz" yields "zz" with found
        // false.
        QTest::newRow("unknown gives the name") << QStringList() << QStringList() << QStringList() << "::zz"
                                                << "zz" << false;
    }
    void variableLookUp()
    {
        QFETCH(QStringList, own);
        QFETCH(QStringList, parents);
        QFETCH(QStringList, globals);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(bool, found);
        const auto fill = [](ScriptVariableList& list, const QStringList& entries) {
            for (const QString& entry : entries) {
                // For "a::|y=own a" the bar is at 3 and the equals sign at 5, which gives the name
                // "y", the value "own a" and the namespace "a::".
                const qsizetype bar = entry.indexOf('|');
                const qsizetype equals = entry.indexOf('=');
                list.push_back({entry.mid(bar + 1, equals - bar - 1), entry.mid(equals + 1), entry.left(bar), false});
            }
        };
        // Declared before the script that points to it, so it is destroyed after it and the raw
        // parent pointer stays valid throughout.
        MyScript parent;
        MyScript script;
        script.parent = &parent;
        script.pushNamespace("a");
        fill(script.variables, own);
        fill(parent.variables, parents);
        fill(globalVariables, globals);
        // Set to the opposite of the expected answer, so a lookup that forgets to write the flag
        // fails in found and not-found rows alike.
        bool answered = !found;
        QCOMPARE(variableOf(script, name, &answered), value);
        QCOMPARE(answered, found);
        // Aliases follow the same order through the parents (there is no global list).
        if (globals.isEmpty()) {
            // The same entries move over to the alias lists and the variable lists are emptied, so
            // a value found below can have come from the aliases alone. The depth of 1 stands for
            // the one pushed namespace.
            script.aliases = script.variables;
            parent.aliases = parent.variables;
            script.variables.clear();
            parent.variables.clear();
            answered = !found;
            QCOMPARE(script.resolveAlias(name, script.namespaceStack, 1, &answered), value);
            QCOMPARE(answered, found);
        }
    }

    // The built-in variables and the script's own getters come before its variables.
    void builtinsFirst()
    {
        VariableStore builtins;
        builtins.setValue("tempo", "120.000000");
        MyScript script;
        script.setVariable("tempo", "90");
        // Setting a variable under a getter's name is accepted but has no visible effect, since
        // the getter answers first.
        script.setVariable("scriptID", "mine");
        QCOMPARE(script.resolveVariable("tempo", {}, 0, &builtins), QString("120.000000"));
        QCOMPARE(script.resolveVariable("scriptID", {}, 0, &builtins), script.id);
        // Without a store the same name falls through to the script's variable, which shows that
        // "90" was hidden and not overwritten.
        QCOMPARE(script.resolveVariable("tempo", {}, 0, nullptr), QString("90"));
    }

    // One name in two namespaces is two variables.
    void variablesPerNamespace()
    {
        MyScript script;
        // The return value tells whether the variable already existed in the current namespace:
        // false for a new one, true when an old value was replaced. The top-level x therefore does
        // not count once a is pushed.
        QVERIFY(!script.setVariable("x", "top"));
        script.pushNamespace("a");
        QVERIFY(!script.setVariable("x", "in a"));
        QVERIFY(script.setVariable("x", "in a again"));
        QCOMPARE(script.variables.size(), size_t(2));
        QCOMPARE(variableOf(script, "x"), QString("in a again"));
        script.popNamespace();
        QCOMPARE(variableOf(script, "x"), QString("top"));
    }

    // callFunction looks in the caller's namespaces from the inside out, then in its
    // parents at the top level.
    void callingFunctions_data()
    {
        QTest::addColumn<QStringList>("callerNamespaces");
        QTest::addColumn<bool>("fromAChild");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("body"); // the program of the function run, empty for none
        QTest::newRow("top level") << QStringList() << false << QByteArray("f") << "7:print(top)";
        QTest::newRow("qualified") << QStringList() << false << QByteArray("A::f") << "3:print(inA)";
        QTest::newRow("inside the namespace") << QStringList{"A"} << false << QByteArray("f") << "3:print(inA)";
        QTest::newRow("inside, only at the top") << QStringList{"A"} << false << QByteArray("g") << "10:print(g)";
        QTest::newRow("::f from inside") << QStringList{"A"} << false << QByteArray("::f") << "7:print(top)";
        QTest::newRow("from a child") << QStringList() << true << QByteArray("g") << "10:print(g)";
        // The child has no namespace of its own, and h exists only inside A, so the bare name is
        // not found in the parent. The next row reaches it as "A::h".
        QTest::newRow("a child needs the full name") << QStringList() << true << QByteArray("h") << "";
        QTest::newRow("from a child, qualified") << QStringList() << true << QByteArray("A::h") << "14:print(h)";
        QTest::newRow("unknown") << QStringList() << false << QByteArray("nothing") << "";
    }
    void callingFunctions()
    {
        QFETCH(QStringList, callerNamespaces);
        QFETCH(bool, fromAChild);
        QFETCH(QByteArray, name);
        QFETCH(QString, body);
        ScopedLogReader log;
        QTemporaryDir folder;
        std::unique_ptr<MyScript> definer = scriptOfText(folder, "namespace A\nfunction f\nprint inA\nendFunction\n"
                                                                 "endNamespace\nfunction f\nprint top\nendFunction\n"
                                                                 "function g\nprint g\nendFunction\n"
                                                                 "namespace A\nfunction h\nprint h\nendFunction\n"
                                                                 "endNamespace\n");
        MyScript child;
        if (fromAChild)
            child.parent = definer.get();
        // A reference, not a copy: the call changes the caller's state and child, and these are
        // checked on the same object.
        MyScript& caller = fromAChild ? child : *definer;
        for (const QString& space : callerNamespaces)
            caller.pushNamespace(space);
        call(caller, {name, "10", "abc"});
        if (body.isEmpty()) {
            // A failed lookup leaves the caller's state alone. Were it set to waitingForChild with
            // no child, nothing would be there to end the wait.
            QCOMPARE(caller.state.load(), int(MyScript::stopped));
            QVERIFY(!caller.child);
            QCOMPARE(log.take(),
                     QStringList{"ERROR:  Function not found (callFunction) : " + QString::fromLatin1(name)});
            return;
        }
        QVERIFY(log.take().isEmpty());
        MyScript* instance = caller.child;
        QVERIFY(instance);
        QCOMPARE(scriptEngine.findScript(instance->id), instance);
        QCOMPARE(describeProgram(*instance), QStringList{body});
        QCOMPARE(caller.state.load(), int(MyScript::waitingForChild));
        QCOMPARE(instance->state.load(), int(MyScript::running));
        // The parent is the script that called, not the one that defines the function. In the
        // "from a child" rows that is child, through which the definer is still reachable.
        QCOMPARE(instance->parent, &caller);
        QVERIFY(instance->isFunction);
        QCOMPARE(variableOf(*instance, "arg1"), QString("10"));
        QCOMPARE(variableOf(*instance, "arg2"), QString("abc"));
        QCOMPARE(variableOf(*instance, "nbArgs"), QString("2"));
    }

    // A function whose body holds nothing runs nothing, and nothing is reported.
    void callingAnEmptyFunction()
    {
        ScopedLogReader log;
        QTemporaryDir folder;
        std::unique_ptr<MyScript> script = scriptOfText(folder, "function f\nendFunction\nprint x\n");
        call(*script, {"f"});
        QVERIFY(!script->child);
        // The caller must not wait here either, since no instance was made that could finish. The
        // empty log tells this case apart from an unknown function.
        QCOMPARE(script->state.load(), int(MyScript::stopped));
        QVERIFY(log.take().isEmpty());
    }

    void functionMarkers()
    {
        ModelFixture fixture;
        QTemporaryDir folder;
        std::unique_ptr<MyScript> script = scriptOfText(folder, "namespace A\nfunction f\nprint f\nendFunction\n"
                                                                "endNamespace\n");
        MyScript caller;
        caller.parent = script.get();
        // The last two flags are temporary and delete after use. Unlike callFunction, this lookup
        // finds f by its bare name although it is defined in namespace A and the caller is in
        // none.
        QVERIFY(addFunctionMarker(fixture.song, &caller, 2.0, "M", "f", "1 2", false, true));
        EventMarker* marker = fixture.song.markers.back();
        QCOMPARE(marker->markerType, int(EventMarker::functionMarker));
        QCOMPARE(marker->markerName, QString("M"));
        QCOMPARE(marker->trackName, QString("f"));
        QCOMPARE(marker->scriptArguments, QString("1 2"));
        QVERIFY(marker->deleteAfterUse);
        QVERIFY(fixture.song.undoList.canUndo());
        const MyScript* instance = scriptEngine.findScript(marker->scriptKey);
        QVERIFY(instance);
        QVERIFY(instance->keepAfterStop);
        QCOMPARE(instance->state.load(), int(MyScript::stopped));
        // The instance must not point back to the caller: it waits in the engine, stopped, for as
        // long as the marker refers to it, which may be longer than the caller exists.
        QVERIFY(!instance->parent);
        QCOMPARE(describeProgram(*instance), QStringList{"3:print(f)"});
        QCOMPARE(variableOf(*instance, "arg2"), QString("2"));
        QCOMPARE(variableOf(*instance, "nbArgs"), QString("2"));

        QVERIFY(addFunctionMarker(fixture.song, script.get(), 3.0, "T", "f", "", true, false));
        QCOMPARE(fixture.song.markers.back()->markerType, int(EventMarker::temporaryFunctionMarker));
        QVERIFY(!fixture.song.markers.back()->deleteAfterUse);

        // Discards what the steps above logged, so that the comparison below sees just the two
        // refusals.
        fixture.logReader.take();
        // Position 0.5 is refused although f exists, and the log uses the same "function not
        // found" text as for the unknown g. The message alone does not tell which of the two
        // happened.
        QVERIFY(!addFunctionMarker(fixture.song, script.get(), 0.5, "Early", "f", "", false, false));
        QVERIFY(!addFunctionMarker(fixture.song, script.get(), 2.0, "Unknown", "g", "", false, false));
        QCOMPARE(fixture.logReader.take(),
                 (QStringList{"ERROR! addFunctionMarker or addTemporaryFunctionMarker -  function not found : f",
                              "ERROR! addFunctionMarker or addTemporaryFunctionMarker -  function not found : g"}));
        QCOMPARE(fixture.song.markers.size(), size_t(2));
    }

    // A marker given another function stops the script it ran; removing the function
    // leaves the marker running nothing.
    void functionsOnAMarker()
    {
        ModelFixture fixture;
        QTemporaryDir folder;
        std::unique_ptr<MyScript> script =
            scriptOfText(folder, "function f\nprint f\nendFunction\nfunction g\nprint g\nendFunction\n");
        EventMarker* marker = fixture.song.addMarker("S", EventMarker::functionMarker, 2.0, true);
        QVERIFY(addFunctionToMarker(fixture.song, script.get(), marker->id, "f", "x"));
        // Copied before the next call, which writes the new script's id into the same field; the
        // old id is needed to check that the first script goes.
        const QString first = marker->scriptKey;
        QVERIFY(addFunctionToMarker(fixture.song, script.get(), marker->id, "g", "y z"));
        QCOMPARE(marker->trackName, QString("g"));
        QCOMPARE(marker->scriptArguments, QString("y z"));
        const MyScript* second = scriptEngine.findScript(marker->scriptKey);
        QVERIFY(second && second->id != first);
        QCOMPARE(describeProgram(*second), QStringList{"5:print(g)"});
        // Stopped and removed by the next flags pass.
        scriptEngine.processScriptFlags();
        QVERIFY(!scriptEngine.findScript(first));

        fixture.logReader.take();
        // An unknown marker and an unknown function share one message, and it names the function
        // in both cases, not the marker.
        QVERIFY(!addFunctionToMarker(fixture.song, script.get(), "no such id", "f", ""));
        QVERIFY(!addFunctionToMarker(fixture.song, script.get(), marker->id, "h", ""));
        QCOMPARE(fixture.logReader.take(),
                 (QStringList{"ERROR! addFunctionToMarker -  function or marker not found : f",
                              "ERROR! addFunctionToMarker -  function or marker not found : h"}));

        // Removal empties the marker's key at once, while the script itself leaves the engine in
        // the next flags pass, so the id is saved to look for it afterwards.
        const QString key = marker->scriptKey;
        removeFunctionFromMarker(fixture.song, marker->id);
        QVERIFY(marker->scriptKey.isEmpty());
        scriptEngine.processScriptFlags();
        QVERIFY(!scriptEngine.findScript(key));
        // The marker still exists but has no function left, which is reported as an error naming
        // the marker's id; a second removal is not silently accepted.
        removeFunctionFromMarker(fixture.song, marker->id);
        QCOMPARE(fixture.logReader.take(),
                 QStringList{"ERROR! removeFunctionFromMarker -  function or marker not found : " + marker->id});
    }
};

// These tests show no widgets, so a QCoreApplication is enough.
CADENZIO_TEST_MAIN_WITH_APPLICATION(TestMyScript, QCoreApplication)
#include "tst_myscript.moc"
