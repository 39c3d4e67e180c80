// The declarations of the dispatcher's commands: every code of the command language has one
// (or belongs to the script-only commands), each says the thread, the permission and the
// rules of the arguments that the fixture's contract gives, and the rules refuse what they
// must.
#include "commands/commanddeclaration.h"
#include "commands/commanddispatcher.h"
#include "script/myscriptaction.h"
#include "script/scriptkeywords.h"

#include "commandfixture.h"
#include "commandwords.h"
#include "testmain.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>

namespace {

// The codes of one set of the contract fixture.
QSet<int32_t> contractSet(const QByteArray& set)
{
    // CADENZIO_TEST_DATA has to expand to a string literal, since it is joined with the rest of
    // the path at compile time.
    QFile file(QStringLiteral(CADENZIO_TEST_DATA "/commands/commandsets.txt"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture commandsets.txt missing");
    QSet<int32_t> codes;
    // A line counts when it has exactly three fields split by single spaces and the first is the
    // set asked for; the second is the code. Comment lines, blank lines and lines with a doubled
    // space are passed over without a message.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (!line.startsWith('#') && fields.size() == 3 && fields.at(0) == set)
            codes.insert(fields.at(1).toInt());
    }
    // An empty set ends the run. The tests loop over the set, so with a misspelt set name they
    // would otherwise pass without having checked a single command.
    if (codes.isEmpty())
        qFatal("fixture set %s is empty", set.constData());
    return codes;
}

// The action a script line compiles to; "^LF^" in an argument stands for a line break,
// which no script line can hold but an OSC message can.
MyScriptAction compiled(const QString& line)
{
    MyScriptAction action = CommandFixture::compile(line);
    // The marker is replaced after compiling, on a copy of the argument that setArgument() then
    // stores. A real line break in the script text would not reach the argument.
    for (int i = 0; i < action.argumentCount; ++i)
        action.setArgument(i, QByteArray(action.arguments[size_t(i)]).replace("^LF^", "\n"));
    return action;
}

} // namespace

// Three sources are held against each other: keywordCodes() lists the codes of the language,
// contractSet() gives what the fixture file expects, and findCommandDeclaration() gives what the
// dispatcher declares. Membership is checked both ways, so a command missing from a set is found
// as well as one that is wrongly in it.
class TestCommandDeclarations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The dispatcher declares exactly the codes the script-only commands do not own.
    void everyCodeIsDeclaredOnce()
    {
        const QSet<int32_t> scriptOnly = contractSet("scriptOnly");
        for (const int32_t code : keywordCodes()) {
            const CommandDeclaration* declaration = findCommandDeclaration(code);
            // Comparing the two truth values covers both faults at once: a command without a
            // declaration, and a script-only command that has one.
            QVERIFY2(bool(declaration) == !scriptOnly.contains(code), commandWord(code));
            if (declaration) {
                QCOMPARE(declaration->code, code);
                QVERIFY2(declaration->run, commandWord(code));
            }
        }
        // The lookup must answer null for a code without a declaration and not hand back that of a
        // neighbouring command.
        for (const int32_t code : {-1, 0, 21, 275, 280})
            QVERIFY(!findCommandDeclaration(code));
    }

    void threadsAndPermissions_data()
    {
        // The value is both the set's name in commandsets.txt and the key by which the test body
        // picks its check; the row's title is just for reading.
        QTest::addColumn<QByteArray>("set");
        QTest::newRow("the GUI thread's list") << QByteArray("guiThread");
        QTest::newRow("widgets") << QByteArray("widgets");
        QTest::newRow("programs") << QByteArray("aside");
        QTest::newRow("engine fields") << QByteArray("engine");
        QTest::newRow("privileged") << QByteArray("privileged");
        QTest::newRow("ending a step") << QByteArray("endsStep");
    }

    // Each set of the contract holds for its commands: where they run, their permission
    // and the end of a script's step.
    void threadsAndPermissions()
    {
        QFETCH(QByteArray, set);
        for (const int32_t code : contractSet(set)) {
            const CommandDeclaration* declaration = findCommandDeclaration(code);
            QVERIFY2(declaration, commandWord(code));
            // The last branch takes whatever set is not named above it, at present "endsStep". A
            // row for a new set needs its own branch, or it would be tested for ending a step.
            if (set == "guiThread" || set == "widgets")
                QVERIFY2(declaration->thread == CommandThread::gui, commandWord(code));
            else if (set == "aside")
                QVERIFY2(declaration->thread == CommandThread::aside, commandWord(code));
            else if (set == "engine")
                QVERIFY2(declaration->thread == CommandThread::engine, commandWord(code));
            else if (set == "privileged")
                QVERIFY2(declaration->access == CommandAccess::privileged, commandWord(code));
            else
                QVERIFY2(declaration->endsStep, commandWord(code));
        }
    }

    // The other way round: a command outside the contract's privileged set is open, and
    // only the listed commands end a step.
    void onlyTheContractsCommandsArePrivileged()
    {
        const QSet<int32_t> privileged = contractSet("privileged");
        const QSet<int32_t> endsStep = contractSet("endsStep");
        for (const int32_t code : keywordCodes()) {
            if (const CommandDeclaration* declaration = findCommandDeclaration(code)) {
                QVERIFY2((declaration->access == CommandAccess::privileged) == privileged.contains(code),
                         commandWord(code));
                QVERIFY2(declaration->endsStep == endsStep.contains(code), commandWord(code));
            }
        }
    }

    // An empty fault means that the arguments are accepted. Otherwise the text is the beginning of
    // the expected message, in which arguments are counted from 1.
    void argumentRules_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("fault");
        // At 10240 characters the text is well over the 1024 bytes allowed for a name. The same
        // text passes for print, so the limit belongs to the rule of the argument and not to
        // commands in general.
        const QString tenKilobytes(10240, QLatin1Char('x'));
        QTest::newRow("a bar") << "setBar 12.5"
                               << "";
        QTest::newRow("a bar NaN") << "setBar nan"
                                   << "argument 1 is no finite number";
        QTest::newRow("a bar inf") << "setBar inf"
                                   << "argument 1 is no finite number";
        QTest::newRow("a bar 1e38") << "setBar 1e38"
                                    << "argument 1 is out of the range";
        QTest::newRow("a goto destination NaN") << "addGoToMarker 2 NaN"
                                                << "argument 2 is no finite number";
        // Text that is no number passes the rule, while "nan" and "inf" above are refused: those
        // do parse as numbers, but not as finite ones.
        QTest::newRow("a text for a number reads 0") << "setStartBar soon"
                                                     << "";
        QTest::newRow("a tempo") << "setTempo 97.5"
                                 << "";
        QTest::newRow("a negative tempo") << "setTempo \"-1\""
                                          << "argument 1 is out of the range";
        QTest::newRow("a gain") << "setLoopVolume Riff 0.5"
                                << "";
        QTest::newRow("a huge gain") << "setLoopVolume Riff 1e30"
                                     << "argument 2 is out of the range";
        QTest::newRow("a flag NaN") << "armRecord nan"
                                    << "argument 1 is no finite number";
        QTest::newRow("a name with a line break") << "setLoopName Riff a^LF^b"
                                                  << "argument 2 holds a control character";
        QTest::newRow("a 10 KB name") << "deleteLoop " + tenKilobytes << "argument 1 is longer than 1024 bytes";
        QTest::newRow("a 10 KB message") << "print " + tenKilobytes << "";
        QTest::newRow("a song name") << "loadSong Demo.xml"
                                     << "";
        QTest::newRow("a song outside") << "loadSong ../x"
                                        << "argument 1 is no plain file name of the folder \"Songs\"";
        // The messages of loadSong and saveSong go on differently after "is no plain file name";
        // this row checks the common beginning.
        QTest::newRow("a song by path") << "saveSong /tmp/x.xml"
                                        << "argument 1 is no plain file name";
        QTest::newRow("a chain file") << "loadTrack Drums.xml 1"
                                      << "";
        QTest::newRow("a script") << "loadScriptDynamic sub/x.cdzs"
                                  << "";
        const QString refused = QStringLiteral("is no script file of the Scripts folders");
        QTest::newRow("a script climbing out") << "loadScriptDynamic ../outside.cdzs"
                                               << "argument 1 " + refused;
        // After the C++ escapes the quoted argument reads sub\..\..\x.cdzs. It has to be refused
        // like its counterpart with forward slashes, on systems where a backslash is no separator
        // too.
        QTest::newRow("a script on a Windows path") << "loadScriptDynamic \"sub\\..\\..\\x.cdzs\""
                                                    << "argument 1 " + refused;
        QTest::newRow("a script by absolute path") << "loadScriptDynamic /etc/x.cdzs"
                                                   << "argument 1 " + refused;
        // An absolute path is accepted when it lies in the script folder that argumentRules()
        // passes in, /music/Cadenzio/Scripts, whereas /etc/x.cdzs above lies outside it.
        QTest::newRow("a script by its absolute path") << "loadScriptDynamic /music/Cadenzio/Scripts/sub/x.cdzs"
                                                       << "";
        QTest::newRow("a marker's script") << "addScriptMarker 2 go /any/absolute/path.txt"
                                           << "argument 3 " + refused;
        QTest::newRow("a spawned script") << "spawnScript \"../x.cdzs\" 2"
                                          << "argument 1 " + refused;
        // The number of arguments picks the form and with it the rules: with three the curve is
        // given by name alone, with five a chain and a loop come first. The next row's bad number
        // is therefore argument 5 and not 3.
        QTest::newRow("a form by count") << "addPointToAutomationCurve Volume 2 0.5"
                                         << "";
        QTest::newRow("the other form") << "addPointToAutomationCurve Drums Auto Volume 2 nan"
                                        << "argument 5 is no finite number";
        QTest::newRow("arguments past the rules") << "setAudioTapTo Drums Out^LF^1"
                                                  << "argument 2 holds a control";
        // A MIDI data byte has seven bits, so 127 is the largest value and 128 the first one
        // refused.
        QTest::newRow("a MIDI byte") << "sendMidiCC Out 7 128"
                                     << "argument 3 is out of the range";
    }

    void argumentRules()
    {
        QFETCH(QString, line);
        QFETCH(QString, fault);
        const MyScriptAction action = compiled(line);
        const CommandDeclaration* declaration = findCommandDeclaration(action.code);
        QVERIFY(declaration);
        // The script folders come through a callable. The fixed path given here keeps the result
        // independent of the folders of the machine that runs the test.
        const QString found =
            argumentFault(*declaration, action, [] { return QStringList{QStringLiteral("/music/Cadenzio/Scripts")}; });
        // The accepted case needs a comparison of its own: startsWith() is true for an empty text,
        // so a refusal would slip through the other branch.
        if (fault.isEmpty())
            QCOMPARE(found, QString());
        else
            QVERIFY2(found.startsWith(fault), qPrintable(found));
    }

    // The commands that wait for a program, and only they, run on a worker.
    void programsWaitAside()
    {
        const QSet<int32_t> aside = contractSet("aside");
        for (const int32_t code : keywordCodes()) {
            // The action holds a code and no arguments, so the answer has to come from the code
            // alone.
            MyScriptAction action;
            action.code = code;
            QVERIFY2(commandWaitsForProgram(action) == aside.contains(code), commandWord(code));
        }
    }
};

// No window is needed for the declarations, so a QCoreApplication is enough. The .moc file is
// included below because the class with Q_OBJECT is defined in this source file.
CADENZIO_TEST_MAIN_WITH_APPLICATION(TestCommandDeclarations, QCoreApplication)
#include "tst_commanddeclarations.moc"
