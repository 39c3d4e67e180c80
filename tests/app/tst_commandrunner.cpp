/*
 * Runs real child processes and checks the three things a caller gets: the returned success, the
 * text and lastExitCode. runShellCommand hands its line to the shell, while runCommand splits the
 * line into program and arguments itself, so nothing in it is expanded. The text is replaced on
 * failure and left alone on success. The exit code outlives the call, so it is checked right after
 * the run it belongs to.
 */
#include "app/commandrunner.h"

#include "testmain.h"

#include <QTemporaryDir>

class TestCommandRunner : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder;

    // A file that was never written gives "<missing>", which differs from an empty one.
    QString readFile(const QString& name)
    {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString("<missing>");
    }

private Q_SLOTS:
    void shellResults_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("result");
        QTest::addColumn<uint>("exitCode");
        QTest::newRow("success leaves the text") << "true" << true << "untouched" << 0u;
        QTest::newRow("exit code 3") << "exit 3" << false << "Command returned non-zero exit code 3." << 3u;
        // $$ is the shell's own process id, so the shell dies of signal 11, reported as 128 + 11 =
        // 139.
        QTest::newRow("crashed child") << "kill -SEGV $$" << false << "Command returned non-zero exit code 139."
                                       << 139u;
    }
    void shellResults()
    {
        QFETCH(QString, command);
        QFETCH(bool, ok);
        QFETCH(QString, result);
        QFETCH(uint, exitCode);
        std::string text = "untouched";
        QCOMPARE(runShellCommand(command.toStdString(), text), ok);
        QCOMPARE(QString::fromStdString(text), result);
        QCOMPARE(lastExitCode(), exitCode);
    }

    // Quotes, backslashes and non-Latin text reach the shell exactly as written.
    void shellCommandReachesTheShellUnmodified()
    {
        // After the C++ escapes the shell sees "a \"b\" c" in double quotes, which it turns into a
        // "b" c.
        const std::string command =
            "cd '" + folder.path().toStdString() + "' && printf '%s|%s' \"a \\\"b\\\" c\" 'Größe 日本' > out.txt";
        std::string text;
        QVERIFY(runShellCommand(command, text));
        QCOMPARE(readFile("out.txt"), QString::fromUtf8("a \"b\" c|Größe 日本"));
    }

    void commandLineErrors_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("result");
        QTest::newRow("empty") << ""
                               << "Empty command string.";
        QTest::newRow("lone quote") << "\""
                                    << "Unmatched quote in command.";
        QTest::newRow("unclosed quote") << "\"/bin/echo hello"
                                        << "Unmatched quote in command.";
    }
    void commandLineErrors()
    {
        QFETCH(QString, line);
        QFETCH(QString, result);
        std::string text;
        QVERIFY(!runCommand(line.toStdString(), text));
        QCOMPARE(QString::fromStdString(text), result);
    }

    // The three blanks after the program make no empty argument, and $HOME arrives as written
    // because no shell expands it.
    void quotedProgramWithBlanksGetsItsArguments()
    {
        const QString program = folder.filePath("with blank/write args");
        QVERIFY(QDir().mkpath(folder.filePath("with blank")));
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes beside itself, whatever the working directory, and ends with the code
        // in EXIT, inherited from this process.
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\nexit "
                     "\"$EXIT\"\n");
        // Closing flushes the text, and Linux refuses to execute a file still open for writing.
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);

        qputenv("EXIT", "0");
        std::string text = "untouched";
        QVERIFY(runCommand(("\"" + program + "\"   one \"two words\" $HOME").toStdString(), text));
        QCOMPARE(text, std::string("untouched"));
        QCOMPARE(readFile("with blank/args.txt"), QString("[one][two words][$HOME]"));

        qputenv("EXIT", "3");
        QVERIFY(!runCommand(("\"" + program + "\"").toStdString(), text));
        QCOMPARE(text, std::string("Command returned exit code 3."));
        QCOMPARE(lastExitCode(), 3u);
        qunsetenv("EXIT");
    }

    // The quoted part must arrive as one argument: split up, sh would run a bare exit with 7 as
    // its $0 and return 0.
    void unquotedProgramIsTheFirstWord()
    {
        std::string text;
        QVERIFY(runCommand("/bin/sh -c \"exit 0\"", text));
        QVERIFY(!runCommand("/bin/sh -c \"exit 7\"", text));
        QCOMPARE(lastExitCode(), 7u);
    }

    // A program that cannot be started has no exit code, so the 5 of the run before stays.
    void missingProgramKeepsTheLastExitCode()
    {
        std::string text;
        runShellCommand("exit 5", text);
        // The first run left its own message here, which would satisfy the check for a new one.
        text.clear();
        QVERIFY(!runCommand("/nonexistent/program arg", text));
        QVERIFY(!text.empty());
        QCOMPARE(lastExitCode(), 5u);
    }
};

CADENZIO_TEST_MAIN(TestCommandRunner)
#include "tst_commandrunner.moc"
