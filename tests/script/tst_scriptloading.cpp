// Reading script files (line ends, comments, aliases, directives, inclusion, functions)
// and compiling them into programs; each fixture script under data/script shows one rule.
#include "script/myscript.h"
#include "script/scriptfiles.h"

#include "logreader.h"
#include "scriptfixture.h"
#include "testfiles.h"
#include "testmain.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace {

QString fixturePath(const QString& name)
{
    return scriptFixtureFolder() + u'/' + name;
}

// A script file of the given text in the folder, loaded and compiled by its name.
std::unique_ptr<MyScript> loadText(const QTemporaryDir& folder, const QByteArray& text, bool* loaded = nullptr)
{
    writeFile(folder.filePath(QStringLiteral("script.cdzs")), text);
    return loadFixtureScript(QStringLiteral("script.cdzs"), folder.path(), loaded);
}

// The fixture read into a script without compiling: its stored lines stay.
std::unique_ptr<MyScript> readFixture(const QString& name)
{
    auto script = std::make_unique<MyScript>();
    script->loadScript(QString(), scriptFixtureFolder(), name, false, true, {"test"});
    return script;
}

} // namespace

class TestScriptLoading : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Indentation is free, and a file with CR LF line ends reads like one with LF ends.
    void lineEndsAndIndentation()
    {
        const QStringList expected{"2:print(one)", "3:setTempo(120)", "4:if($x)", "5:print(\"two words\")",
                                   "6:endIf()"};
        bool loaded = false;
        QCOMPARE(describeProgram(*loadFixtureScript("lineends.cdzs", scriptFixtureFolder(), &loaded)), expected);
        QVERIFY(loaded);
        QTemporaryDir folder;
        const QByteArray crlf = fileContent(fixturePath("lineends.cdzs")).replace("\n", "\r\n");
        QVERIFY(crlf.contains("\r\n"));
        QCOMPARE(describeProgram(*loadText(folder, crlf, &loaded)), expected);
        QVERIFY(loaded);
    }

    void aByteOrderMarkIsSkipped()
    {
        QTemporaryDir folder;
        QCOMPARE(describeProgram(*loadText(folder, "\xEF\xBB\xBFprint one\n")), QStringList{"1:print(one)"});
    }

    // Comment lines count, "//" after a blank ends its tab-separated segment, after a tab
    // the rest of the line, and never inside quotes.
    void commentsAndTokens()
    {
        QCOMPARE(describeProgram(*loadFixtureScript("comments.cdzs")),
                 (QStringList{"3:print(3|comments.cdzs)", "6:print(a|/|b)", "7:print(a)", "8:print(a|c)", "9:print(a)",
                              "10:print(\"x // y\"|\"a + b\")"}));
    }

    // Aliases replace whole tokens while the file is read, again over their values (21
    // passes at most); a value split at operators keeps them as words.
    void aliases()
    {
        QCOMPARE(describeSourceLines(*readFixture("aliases.cdzs")),
                 (QStringList{"aliases.cdzs:2 print 3", "aliases.cdzs:5 print 7", "aliases.cdzs:7 print a + b",
                              "aliases.cdzs:9 print \"hello there\"", "aliases.cdzs:11 print X",
                              "aliases.cdzs:13 print", "aliases.cdzs:16 print 3"}));
        const std::unique_ptr<MyScript> script = loadFixtureScript("aliases.cdzs");
        QCOMPARE(describeProgram(*script),
                 (QStringList{"2:print(3)", "5:print(7)", "7:print(a|+|b)", "9:print(\"hello there\")", "11:print(X)",
                              "13:print()", "16:print(3)"}));
        QVERIFY(script->program()[2].hasExpression);
        QVERIFY(!script->program()[1].hasExpression);
    }

    // A file that includes itself is read ten times in all, whether or not it skips when
    // already loaded (a file counts as loaded only once it was read to its end); the
    // include that would go deeper is refused, naming its line.
    void aFileIncludingItselfIsReadTenTimes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("includeLine");
        QTest::newRow("plain") << "selfinclude.cdzs"
                               << "1:print(1)" << 2;
        QTest::newRow("skipping when loaded") << "selfinclude-skip.cdzs"
                                              << "2:print(2)" << 3;
    }
    void aFileIncludingItselfIsReadTenTimes()
    {
        QFETCH(QString, name);
        QFETCH(QString, action);
        QFETCH(int, includeLine);
        ScopedLogReader log;
        const std::unique_ptr<MyScript> script = loadFixtureScript(name);
        QCOMPARE(describeProgram(*script), QStringList(10, action));
        QCOMPARE(script->openedFiles.size(), 10);
        QCOMPARE(log.take(), QStringList{QString("ERROR: loadScript %1 not read: included files nest 10 deep at most "
                                                 "(source: %1 line number: %2)")
                                             .arg(name)
                                             .arg(includeLine)});
    }

    // A common file included under one name by two files of one load joins once.
    void skipIfAlreadyLoaded()
    {
        QCOMPARE(describeSourceLines(*readFixture("include-twice.cdzs")),
                 (QStringList{"common.cdzs:2 print common", "parts/first.cdzs:2 print first",
                              "parts/second.cdzs:2 print second", "include-twice.cdzs:3 print main"}));
    }

    // An included name keeps its "/" and "-"; names are compared by their key, so a
    // Windows separator and a "./" step name the file that a "/" names.
    void includedNamesCompareByTheirKey()
    {
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir("lib"));
        writeFile(folder.filePath("lib/my-common.cdzs"), "skipIfAlreadyLoaded\nprint common\n");
        const std::unique_ptr<MyScript> script = loadText(
            folder, "loadScript lib/my-common.cdzs\nloadScript lib\\my-common.cdzs\nloadScript ./lib/my-common.cdzs\n");
        QCOMPARE(describeProgram(*script), QStringList{"2:print(common)"});
        QCOMPARE(scriptFileKey("lib\\my-common.cdzs"), scriptFileKey("./lib//my-common.cdzs"));
        QVERIFY(scriptFileKey("lib/my-common.cdzs") != scriptFileKey(folder.filePath("lib/my-common.cdzs")));
    }

    // Namespaces qualify aliases and functions from the line after they open; one without
    // a name opens nothing, yet its end closes the namespace around it.
    void namespaces()
    {
        const std::unique_ptr<MyScript> script = loadFixtureScript("namespaces.cdzs");
        QCOMPARE(describeProgram(*script),
                 (QStringList{"2:namespace(A)", "4:print(inA)", "8:namespace(B)", "9:print(inA)", "10:endNamespace()",
                              "11:endNamespace()", "12:print(top)", "16:namespace(A)", "17:namespace()",
                              "18:endNamespace()", "19:print(top)", "20:endNamespace()"}));
        QCOMPARE(script->functions.size(), size_t(2));
        const FunctionEntry& inA = script->functions[0];
        QCOMPARE(inA.name, QString("f"));
        QCOMPARE(inA.namespaceString, QString("A::"));
        QCOMPARE(inA.body->fileName, QString("[Function: A::f]"));
        QVERIFY(inA.body->isFunction);
        QCOMPARE(inA.body->parent, script.get());
        QCOMPARE(describeProgram(*inA.body), QStringList{"6:print(A|f)"});
        const FunctionEntry& top = script->functions[1];
        QCOMPARE(top.namespaceString, QString());
        QCOMPARE(top.body->fileName, QString("[Function: f]"));
        QCOMPARE(describeProgram(*top.body), QStringList{"14:print(top|f)"});
        QVERIFY(script->namespaceStack.isEmpty());
    }

    // A function inside a function is dropped and its lines stay with the outer one; a
    // nameless or repeated function is refused.
    void functionFaults()
    {
        ScopedLogReader log;
        const std::unique_ptr<MyScript> script = loadFixtureScript("nestedfunction.cdzs");
        QCOMPARE(log.take(),
                 (QStringList{"ERROR: Already in a function. Nested function not allowed! inner",
                              "ERROR: Command function needs at least one argument!", "ERROR: Error in line function",
                              "ERROR: A function with the same name has already been defined! functionName = outer in "
                              "script nestedfunction.cdzs",
                              "ERROR: Error in line function outer"}));
        QCOMPARE(describeProgram(*script), QStringList{"6:print(after)"});
        QCOMPARE(script->functions.size(), size_t(1));
        QCOMPARE(describeProgram(*script->functions[0].body), (QStringList{"2:print(1)", "4:print(2)"}));
    }

    // endScript ends the reading of its own file; the compilation stops there, and the
    // lines after it are not checked.
    void endScriptInAnIncludedFile()
    {
        bool loaded = false;
        const std::unique_ptr<MyScript> script =
            loadFixtureScript("endscript-include.cdzs", scriptFixtureFolder(), &loaded);
        QVERIFY(loaded);
        QCOMPARE(describeProgram(*script), (QStringList{"1:print(before)", "1:print(part)"}));
        QCOMPARE(describeSourceLines(*script),
                 (QStringList{"endscript-include.cdzs:3 print after", "endscript-include.cdzs:4 if 1"}));
    }

    void loadScriptTakesNoArguments()
    {
        ScopedLogReader log;
        const std::unique_ptr<MyScript> script = loadFixtureScript("loadscript-arguments.cdzs");
        QCOMPARE(log.take(), QStringList{"ERROR: loadScript can not process argument! Use loadScriptDynamic instead."});
        QCOMPARE(describeProgram(*script), QStringList{"1:print(part)"});
    }

    // Unknown and mis-cased words are reported with their place and dropped; the rest
    // compiles.
    void unknownWords()
    {
        ScopedLogReader log;
        bool loaded = false;
        const std::unique_ptr<MyScript> script = loadFixtureScript("unknownwords.cdzs", scriptFixtureFolder(), &loaded);
        QVERIFY(loaded);
        QCOMPARE(describeProgram(*script), (QStringList{"1:print(first)", "5:print(fourth)"}));
        QCOMPARE(log.take(),
                 (QStringList{"ERROR: Script command not supported: Print (source: unknownwords.cdzs line number: 2)",
                              "ERROR: Script command not supported: prnt (source: unknownwords.cdzs line number: 3)"}));
    }

    void argumentLimit()
    {
        ScopedLogReader log;
        const std::unique_ptr<MyScript> script = loadFixtureScript("arguments.cdzs");
        QCOMPARE(script->actionCount(), 2);
        for (const MyScriptAction& action : script->program()) {
            QCOMPARE(action.argumentCount, 16);
            QCOMPARE(action.arguments[15], QByteArray("16"));
            QCOMPARE(action.values[15], 16.0f);
            QVERIFY(action.isNumber[15]);
        }
        QCOMPARE(log.take(), QStringList{"ERROR: Too many arguments: print 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 "
                                         "17. Maximum allowed is 16"});
    }

    // A loop whose end directly follows it would spin for ever; it is found also as the
    // first command of a script.
    void anEmptyWhileAtTheStart()
    {
        ScopedLogReader log;
        bool loaded = true;
        const std::unique_ptr<MyScript> script = loadFixtureScript("emptywhile.cdzs", scriptFixtureFolder(), &loaded);
        QVERIFY(!loaded);
        QCOMPARE(script->actionCount(), 0);
        QCOMPARE(log.take(), QStringList{"ERROR: Empty while loop detected in emptywhile.cdzs! Command index: 0"});
    }

    void blocks_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("compiled");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("balanced") << QByteArray("while 1\nif 1\nprint\nelse\nendIf\nendWhile\n") << true
                                  << QStringList();
        QTest::newRow("if over") << QByteArray("if 1\nif 1\nendIf\n") << false
                                 << QStringList{"ERROR: Nb of if and endIf are different! Delta: 1 if over"};
        QTest::newRow("endif over") << QByteArray("if 1\nendIf\nendIf\nendIf\n") << false
                                    << QStringList{"ERROR: Nb of if and endIf are different! Delta: 2 endif over"};
        QTest::newRow("ends before openings balance")
            << QByteArray("endWhile\nprint\nwhile 1\n") << true << QStringList();
        QTest::newRow("every kind, in order")
            << QByteArray("namespace a\nif 1\nforEach x a\nfor i 1 2\nwhile 1\n") << false
            << QStringList{"ERROR: Nb of while and endWhile are different! Delta: 1",
                           "ERROR: Nb of for and endFor are different! Delta: 1",
                           "ERROR: Nb of forEach and endForEach are different! Delta: 1",
                           "ERROR: Nb of context and endNamespace are different! Delta: 1",
                           "ERROR: Nb of if and endIf are different! Delta: 1 if over"};
        QTest::newRow("empty while") << QByteArray("print\nwhile 1\nendWhile\n") << false
                                     << QStringList{
                                            "ERROR: Empty while loop detected in script.cdzs! Command index: 1"};
        QTest::newRow("empty for") << QByteArray("print\nfor i 1 2\nendFor\n") << false
                                   << QStringList{"ERROR: Empty for loop detected in script.cdzs! Command index: 1"};
        QTest::newRow("empty forEach") << QByteArray("forEach x a b\nendForEach\n") << false
                                       << QStringList{
                                              "ERROR: Empty forEach loop detected in script.cdzs! Command index: 0"};
        QTest::newRow("nested empty loops pass")
            << QByteArray("while 1\nwhile 1\nendWhile\nendWhile\n") << true << QStringList();
        QTest::newRow("lines after endScript are not checked")
            << QByteArray("print\nendScript\nif 1\n") << true << QStringList();
    }
    void blocks()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, compiled);
        QFETCH(QStringList, messages);
        ScopedLogReader log;
        QTemporaryDir folder;
        bool loaded = !compiled;
        const std::unique_ptr<MyScript> script = loadText(folder, text, &loaded);
        QCOMPARE(loaded, compiled);
        QCOMPARE(log.take(), messages);
        QCOMPARE(script->actionCount() > 0, compiled);
    }

    void argumentFlags()
    {
        QTemporaryDir folder;
        const std::unique_ptr<MyScript> script = loadText(folder, "print \"x\" + 1\nprint $a\nprint a$\n");
        QCOMPARE(describeProgram(*script), (QStringList{"1:print(\"x\"|+|1)", "2:print($a)", "3:print(a$)"}));
        const ScriptActions& program = script->program();
        QVERIFY(program[0].hasExpression && !program[0].hasVariables);
        QVERIFY(program[1].hasVariables && !program[1].hasExpression);
        QVERIFY(!program[2].hasVariables);
        QVERIFY(program[0].isNumber[2] && !program[0].isNumber[0]);
    }

    // A completed compilation uses up the stored lines; with none it keeps the program.
    void compilingUsesUpTheLines()
    {
        const std::unique_ptr<MyScript> script = loadFixtureScript("lineends.cdzs");
        QVERIFY(script->sourceLines.empty());
        const auto program = script->actions;
        QVERIFY(script->compile());
        QCOMPARE(script->actions, program);
    }

    // A missing file: quiet without a warning; with one, every place tried, and the line
    // that asked for it.
    void missingFiles()
    {
        ScopedLogReader log;
        QTemporaryDir folder;
        MyScript quiet;
        QVERIFY(!quiet.loadScript(folder.path(), QString(), "absent.cdzs", true, false, {"test"}));
        QVERIFY(log.take().isEmpty());

        MyScript warned;
        QVERIFY(!warned.loadScript(folder.filePath("default"), folder.path(), "absent.cdzs", true, true, {"test"}));
        QCOMPARE(log.take(), QStringList{QStringLiteral("ERROR: Unable to read script file. Tried the following "
                                                        "locations: \"%1/absent.cdzs\" and \"%1/default/absent.cdzs\"")
                                             .arg(folder.path())});

        const std::unique_ptr<MyScript> including = loadText(folder, "print one\nloadScript absent.cdzs\n");
        QCOMPARE(describeProgram(*including), QStringList{"1:print(one)"});
        QCOMPARE(log.take(), QStringList{QStringLiteral("ERROR: Unable to read script file \"%1/absent.cdzs\"\n"
                                                        "    source: script.cdzs line number: 2")
                                             .arg(folder.path())});
    }

    // A script beyond the size cap is not read; the refusal names its size and the cap.
    void anOversizeScriptIsRefusedNamingTheCap()
    {
        ScopedLogReader log;
        QTemporaryDir folder;
        bool loaded = true;
        const std::unique_ptr<MyScript> script =
            loadText(folder, QByteArray(largestScriptFileBytes, '\n') + "print x\n", &loaded);
        QVERIFY(!loaded);
        QCOMPARE(script->actionCount(), 0);
        QCOMPARE(log.take(),
                 QStringList{QString("ERROR: Script %1/script.cdzs is 257 KB; scripts above 256 KB are not loaded")
                                 .arg(folder.path())});
    }

    // A message quotes a huge line or word of a script shortened, with its length.
    void aHugeLineIsQuotedShortened()
    {
        ScopedLogReader log;
        QTemporaryDir folder;
        loadText(folder, QByteArray(20000, 'x') + "\nprint" + QByteArray(" 1").repeated(5000) + "\n");
        QCOMPARE(log.take(),
                 (QStringList{"ERROR: Script command not supported: " + QString(200, 'x')
                                  + "... (20000 characters) (source: script.cdzs line number: 1)",
                              "ERROR: Too many arguments: print" + QString(" 1").repeated(97)
                                  + " ... (10005 characters). Maximum allowed is 16"}));
    }

    // The script's own folder comes before the default one; names may be file URLs or use
    // Windows separators.
    void findingFiles()
    {
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkpath("default/sub") && QDir(folder.path()).mkpath("current"));
        writeFile(folder.filePath("default/sub/x.cdzs"), "print default\n");
        const QString defaultDir = folder.filePath("default");
        const QString currentDir = folder.filePath("current");

        ScriptFileSearch search = findScriptFile(defaultDir, currentDir, "sub\\x.cdzs");
        QCOMPARE(search.path, folder.filePath("default/sub/x.cdzs"));
        QCOMPARE(search.tried, QStringList{folder.filePath("current/sub/x.cdzs")});
        QCOMPARE(search.nameUsed, QString("sub\\x.cdzs"));

        writeFile(folder.filePath("current/x.cdzs"), "print current\n");
        search = findScriptFile(folder.filePath("default/sub"), currentDir, "x.cdzs");
        QCOMPARE(search.path, folder.filePath("current/x.cdzs"));
        QVERIFY(search.tried.isEmpty());

        search =
            findScriptFile(defaultDir, currentDir, QUrl::fromLocalFile(folder.filePath("current/x.cdzs")).toString());
        QCOMPARE(search.nameUsed, folder.filePath("current/x.cdzs"));
        QCOMPARE(search.path, folder.filePath("current/x.cdzs"));

        search = findScriptFile(defaultDir, currentDir, QString());
        QVERIFY(search.tried.isEmpty());
        QVERIFY(search.path.isEmpty());
        QCOMPARE(search.refusal, QString("the name is empty"));
    }

    // A name from outside stays inside the folders of its load: subfolders are fine, a
    // climb out with ".." (either separator) and a path elsewhere are refused, with one
    // log line naming the caller and the name.
    void scriptNamesStayInTheirFolders_data()
    {
        QTest::addColumn<QString>("name");  // "{root}" stands for the temporary folder
        QTest::addColumn<QString>("found"); // below the temporary folder; empty when refused
        QTest::addColumn<QString>("refusal");
        const QString climbs = QStringLiteral("the name climbs out of the script folder with \"..\"");
        const QString outside = QStringLiteral("the path lies outside the script folders");
        QTest::newRow("plain") << "x.cdzs"
                               << "Scripts/x.cdzs" << QString();
        QTest::newRow("subfolder") << "sub/x.cdzs"
                                   << "Scripts/sub/x.cdzs" << QString();
        QTest::newRow("subfolder, Windows separator") << "sub\\x.cdzs"
                                                      << "Scripts/sub/x.cdzs" << QString();
        QTest::newRow("a step back that stays inside") << "sub/../x.cdzs"
                                                       << "Scripts/x.cdzs" << QString();
        QTest::newRow("climbing out") << "../outside.cdzs" << QString() << climbs;
        QTest::newRow("climbing out, Windows separator") << "..\\outside.cdzs" << QString() << climbs;
        QTest::newRow("climbing out through a subfolder") << "sub/../../outside.cdzs" << QString() << climbs;
        QTest::newRow("absolute outside") << "{root}/outside.cdzs" << QString() << outside;
        QTest::newRow("absolute inside") << "{root}/Scripts/sub/x.cdzs"
                                         << "Scripts/sub/x.cdzs" << QString();
        QTest::newRow("absolute, climbing out") << "{root}/Scripts/../outside.cdzs" << QString() << outside;
        QTest::newRow("absolute, a folder of the same prefix") << "{root}/Scripts2/x.cdzs" << QString() << outside;
        QTest::newRow("file URL outside") << "file://{root}/outside.cdzs" << QString() << outside;
        QTest::newRow("empty") << QString() << QString() << "the name is empty";
        QTest::newRow("line break") << "x.cdzs\nprint" << QString()
                                    << "the name holds a line break or another control character";
        QTest::newRow("NUL") << QString("x.cdzs") + QChar(0) << QString()
                             << "the name holds a line break or another control character";
    }
    void scriptNamesStayInTheirFolders()
    {
        QFETCH(QString, name);
        QFETCH(QString, found);
        QFETCH(QString, refusal);
        QTemporaryDir root;
        for (const char* file : {"Scripts/x.cdzs", "Scripts/sub/x.cdzs", "Scripts2/x.cdzs", "outside.cdzs"}) {
            QVERIFY(QDir().mkpath(QFileInfo(root.filePath(file)).absolutePath()));
            writeFile(root.filePath(file), "print ran\n");
        }
        name.replace("{root}", root.path());
        const QString scripts = root.path() + "/./Scripts";
        ScopedLogReader log;

        const ScriptFileSearch search = resolveScriptFile(scripts, QString(), name, {"loadScriptDynamic"});
        QCOMPARE(search.refusal, refusal);
        QCOMPARE(QDir::cleanPath(search.path), found.isEmpty() ? QString() : root.filePath(found));
        QCOMPARE(isConfinedScriptName(name, {scripts}), refusal.isEmpty());
        const QStringList lines = log.take();
        if (refusal.isEmpty()) {
            QVERIFY(lines.isEmpty());
        } else {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines[0].startsWith("ERROR: loadScriptDynamic: refused the script file name \"")
                         && lines[0].endsWith(refusal) && !lines[0].contains(u'\n'),
                     qPrintable(lines[0]));
        }
    }

    // Without a folder no name is taken, not even one of the process's current folder.
    void withoutFoldersNothingIsFound()
    {
        QTemporaryDir root;
        writeFile(root.filePath("x.cdzs"), "print ran\n");
        QCOMPARE(findScriptFile(QString(), QString(), root.filePath("x.cdzs")).refusal,
                 QString("there is no script folder to look in"));
        QCOMPARE(findScriptFile(QString(), QString(), "x.cdzs").refusal,
                 QString("there is no script folder to look in"));
    }

    // A song's marker and loop scripts may name a file of the song folder by its path;
    // a relative name is not looked up there, so a song's file never stands in for one of
    // the Scripts folder.
    void aSongsOwnScriptsMayLieInItsFolder()
    {
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.filePath("Scripts")) && QDir().mkpath(root.filePath("Song")));
        writeFile(root.filePath("Song/marker.cdzs"), "print song\n");
        const QString scripts = root.filePath("Scripts");
        const QString inSong = root.filePath("Song/marker.cdzs");
        const ScriptLoadOrigin marker{"Script marker", root.filePath("Song")};
        ScopedLogReader log;
        QCOMPARE(resolveScriptFile(scripts, QString(), inSong, marker).path, inSong);
        QCOMPARE(resolveScriptFile(scripts, QString(), "marker.cdzs", marker).path,
                 root.filePath("Scripts/marker.cdzs"));
        QVERIFY(log.take().isEmpty());
        QVERIFY(resolveScriptFile(scripts, QString(), inSong, {"Script marker"}).path.isEmpty());
        QCOMPARE(log.take(),
                 QStringList{QStringLiteral("ERROR: Script marker: refused the script file name \"%1\": the path lies "
                                            "outside the script folders")
                                 .arg(inSong)});
    }

    // An included file climbing out of the folders is not read: the line is logged and the
    // including script keeps its own lines.
    void anIncludeCannotClimbOut()
    {
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.filePath("Scripts")));
        writeFile(root.filePath("outside.cdzs"), "print outside\n");
        writeFile(root.filePath("Scripts/main.cdzs"), "loadScript ../outside.cdzs\nprint main\n");
        ScopedLogReader log;
        MyScript script;
        QVERIFY(script.loadScript(root.filePath("Scripts"), QString(), "main.cdzs", true, true, {"test"}));
        QCOMPARE(describeProgram(script), QStringList{"2:print(main)"});
        QCOMPARE(log.take(),
                 QStringList{"ERROR: loadScript: refused the script file name \"../outside.cdzs\": the name "
                             "climbs out of the script folder with \"..\""});
    }

    // Loads never move the process's current folder, so loads on two threads at once each
    // find the files next to their own script.
    void loadsOnTwoThreadsFindTheirOwnFiles()
    {
        QTemporaryDir folder;
        const QString before = QDir::currentPath();
        for (const char* name : {"one", "two"}) {
            QVERIFY(QDir(folder.path()).mkdir(name));
            writeFile(folder.filePath(QStringLiteral("%1/main.cdzs").arg(name)), "loadScript part.cdzs\n");
            writeFile(folder.filePath(QStringLiteral("%1/part.cdzs").arg(name)), QByteArray("print ") + name + "\n");
        }
        std::atomic<int> wrong{0};
        const auto loadRepeatedly = [&](const QString& name) {
            for (int i = 0; i < 200; ++i) {
                MyScript script;
                script.loadScript(QString(), folder.filePath(name), "main.cdzs", true, false, {"test"});
                if (describeProgram(script) != QStringList{"1:print(" + name + ")"})
                    ++wrong;
            }
        };
        std::thread one(loadRepeatedly, QStringLiteral("one"));
        std::thread two(loadRepeatedly, QStringLiteral("two"));
        one.join();
        two.join();
        QCOMPARE(wrong.load(), 0);
        QCOMPARE(QDir::currentPath(), before);
    }
};

CADENZIO_TEST_MAIN_WITH_APPLICATION(TestScriptLoading, QCoreApplication)
#include "tst_scriptloading.moc"
