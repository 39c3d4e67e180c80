#include "platform/crashhandler.h"
#include "platform/instanceguard.h"

#include "startedprogram.h"
#include "testmain.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <csignal>

#include <unistd.h>

namespace {

const QString instanceHelper = QStringLiteral(CADENZIO_BUILD_DIR "/tests/helper_instance");
const QString crashHelper = QStringLiteral(CADENZIO_BUILD_DIR "/tests/helper_crash");
const QString program = QStringLiteral(CADENZIO_BUILD_DIR "/cadenzio");

bool waitForLine(QProcess& process, const QByteArray& line, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (process.canReadLine()) {
            if (process.readLine().trimmed() == line)
                return true;
            continue;
        }
        process.waitForReadyRead(100);
        QCoreApplication::processEvents();
    }
    return false;
}

// The program as a user starts it, from a home and a runtime folder of the test's own,
// outside any desktop session, its output and errors read together. (A QProcess kills
// what it started when it goes, so no exit path of a test leaves the program running.)
void startProgram(QProcess& process, const QString& home, const QString& runtime)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("XDG_RUNTIME_DIR", runtime);
    environment.remove("XDG_CONFIG_HOME");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/cadenzio-test-bus");
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program);
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A lock file in the guard's format that names a process of our choosing.
void writeLockFile(const QString& folder, qint64 pid)
{
    QFile lock(folder + "/helper_instance.lock");
    QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lock.write(QByteArray::number(pid) + "\nhelper_instance\n" + QSysInfo::machineHostName().toUtf8() + "\n");
}

bool isRunning(qint64 pid)
{
    return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// The crash file's root type and song tempo, or empty texts when it is not whole.
QPair<QString, QString> readCrashFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    QString type;
    QString tempo;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("Cadenzio")) {
            type = xml.attributes().value("type").toString();
            continue;
        }
        if (xml.name() == QLatin1String("ProjectInfo"))
            tempo = xml.attributes().value("tempo").toString();
        xml.skipCurrentElement();
    }
    return xml.hasError() ? QPair<QString, QString>() : qMakePair(type, tempo);
}

} // namespace

class TestProcessGuards : public QObject {
    Q_OBJECT

private:
    // A lock naming the process is not honoured: it is neither an instance nor ended.
    void verifyNeverTaken(QProcess& process)
    {
        QTemporaryDir folder;
        writeLockFile(folder.path(), process.processId());
        InstanceGuard guard("helper_instance", "Cadenzio", folder.path());
        QVERIFY(!guard.isAnotherInstanceRunning(true));
        QCOMPARE(guard.endOtherInstance(500), InstanceGuard::EndResult::failed);
        QVERIFY(isRunning(process.processId()));
        process.kill();
        process.waitForFinished();
    }

    // This process is the instance now: the lock names it.
    void verifyThisProcessHoldsTheLock(const QString& folder)
    {
        qint64 holder = 0;
        QString host;
        QString application;
        QVERIFY(QLockFile(folder + "/helper_instance.lock").getLockInfo(&holder, &host, &application));
        QCOMPARE(holder, QCoreApplication::applicationPid());
    }

private Q_SLOTS:
    // The first instance is asked to close and closes as the user would close it.
    void secondStartIsDetectedRaisesAndClosesTheFirst()
    {
        QTemporaryDir folder;
        QProcess first;
        first.start(instanceHelper, {folder.path()});
        QVERIFY(waitForLine(first, "first"));

        InstanceGuard guard("helper_instance", "Cadenzio", folder.path());
        QVERIFY(guard.isAnotherInstanceRunning(false));
        QVERIFY(guard.isAnotherInstanceRunning(true));
        QVERIFY2(waitForLine(first, "shown"), "the first instance did not show its window");

        QCOMPARE(guard.endOtherInstance(10000), InstanceGuard::EndResult::closed);
        QVERIFY(first.state() == QProcess::NotRunning || first.waitForFinished(5000));
        QVERIFY(first.readAllStandardOutput().contains("closing"));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(!guard.isAnotherInstanceRunning(false));
        verifyThisProcessHoldsTheLock(folder.path());
    }

    // One that does not close within the wait is ended by force.
    void anInstanceThatDoesNotCloseIsEndedByForce()
    {
        QTemporaryDir folder;
        QProcess first;
        first.start(instanceHelper, {folder.path(), "stubborn"});
        QVERIFY(waitForLine(first, "first"));

        InstanceGuard guard("helper_instance", "Cadenzio", folder.path());
        QCOMPARE(guard.endOtherInstance(500), InstanceGuard::EndResult::killed);
        QVERIFY(first.state() == QProcess::NotRunning || first.waitForFinished(5000));
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);
        QVERIFY(first.readAllStandardOutput().contains("closing"));
        QVERIFY(!guard.isAnotherInstanceRunning(false));
        verifyThisProcessHoldsTheLock(folder.path());
    }

    // A rebuild or an upgrade replaces the program file under the running instance: it is
    // still the instance.
    void anInstanceWhoseProgramWasReplacedIsStillFound()
    {
        QTemporaryDir folder;
        QTemporaryDir programFolder;
        const QString copy = programFolder.filePath("helper_instance");
        QVERIFY(QFile::copy(instanceHelper, copy));
        QProcess first;
        first.start(copy, {folder.path()});
        QVERIFY(waitForLine(first, "first"));
        QVERIFY(QFile::remove(copy));
        QVERIFY(QFileInfo(QStringLiteral("/proc/%1/exe").arg(first.processId())).symLinkTarget().endsWith("(deleted)"));

        InstanceGuard guard("helper_instance", "Cadenzio", folder.path());
        QVERIFY(guard.isAnotherInstanceRunning(false));
        QCOMPARE(guard.endOtherInstance(10000), InstanceGuard::EndResult::closed);
        QVERIFY(first.state() == QProcess::NotRunning || first.waitForFinished(5000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    }

    // The program itself, asked by a later start, closes as the user would close it: it
    // saves its configuration and ends normally, long before the force would come.
    void theProgramClosesWhenALaterStartAsks()
    {
        QTemporaryDir home;
        QTemporaryDir runtime;
        const QString userFolder = prepareReturningUser(home.path());
        QVERIFY(!userFolder.isEmpty());
        QProcess first;
        startProgram(first, home.path(), runtime.path());
        // Written when its window is up, just before its event loop runs.
        QVERIFY2(waitForLine(first, "Qt Version: " QT_VERSION_STR, 60000), "the program did not start");

        InstanceGuard guard("cadenzio", "Cadenzio", runtime.path());
        // Closed, not killed: it ended by itself before the force came.
        QCOMPARE(guard.endOtherInstance(15000), InstanceGuard::EndResult::closed);
        QVERIFY(first.state() == QProcess::NotRunning || first.waitForFinished(5000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        const QByteArray output = first.readAll();
        QVERIFY2(!output.contains("unique connections"), output.constData());
        QFile configuration(userFolder + "/MyConf.xml");
        QVERIFY(configuration.open(QIODevice::ReadOnly));
        QVERIFY(configuration.readAll().contains("nbOfExecutions=\"1\""));
    }

    // The logout's SIGTERM closes the program without a question: the unsaved take goes to
    // its backup (the untitled song's, or the titled song's beside its document, which
    // stays as saved), noted for the next start, which offers it back although the
    // configuration was written after the backup.
    void aTakeLeftAtATerminationIsOfferedAtTheNextStart_data()
    {
        QTest::addColumn<QString>("song");
        QTest::addColumn<QString>("backup");
        QTest::newRow("untitled") << QString() << "Songs/NewSongAutoSave.cdzbackup";
        QTest::newRow("titled") << "Live"
                                << "Songs/Live/Live.cdzbackup";
    }
    void aTakeLeftAtATerminationIsOfferedAtTheNextStart()
    {
        QFETCH(QString, song);
        QFETCH(QString, backup);
        QTemporaryDir home;
        QTemporaryDir runtime;
        const QDir user(prepareReturningUser(home.path()));
        QVERIFY(user.mkpath("Songs") && user.mkpath("Scripts"));
        const QString document = user.filePath("Songs/" + song + ".xml");
        const QByteArray saved = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Cadenzio version=\"3.10.2\" "
                                 "type=\"Project\">\n\t<ProjectInfo Name=\"Live.xml\" numChains=\"0\"/>\n</Cadenzio>\n";
        // The user's start-up script makes the take: a section marker in the song (opened
        // first when titled), after a pause that lets the start end (a new song's first
        // chain leaves the song unmodified); its line, shown once the console is, tells
        // that the take is made.
        QByteArray script =
            "waitDeltaTime 500\naddSectionMarker 5 Verse\nshowErrorAndLogConsole\nprint The take is made\n";
        if (!song.isEmpty()) {
            QVERIFY(writeFile(document, saved));
            script.prepend("loadSong " + song.toUtf8() + " 1\n");
        }
        QVERIFY(writeFile(user.filePath("Scripts/autoStart.cdzs"), script));

        QProcess first;
        startProgram(first, home.path(), runtime.path());
        QVERIFY2(waitForLine(first, "The take is made", 60000), "the start-up script made no take");
        QCOMPARE(::kill(pid_t(first.processId()), SIGTERM), 0);
        QVERIFY(first.waitForFinished(30000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        const QString backupPath = user.filePath(backup);
        QVERIFY2(fileContent(backupPath).contains("markerName=\"Verse\""), qPrintable(backupPath));
        QCOMPARE(fileContent(user.filePath("Songs/UnsavedWork.txt")), backupPath.toUtf8() + '\n');
        // The configuration is written as the program ends: after the backup.
        QVERIFY(QFileInfo(user.filePath("MyConf.xml")).lastModified() >= QFileInfo(backupPath).lastModified());
        if (!song.isEmpty())
            QCOMPARE(fileContent(document), saved);

        QVERIFY(QFile::remove(user.filePath("Scripts/autoStart.cdzs")));
        QProcess second;
        startProgram(second, home.path(), runtime.path());
        const QByteArray offer = "Offering the unsaved song of a previous session: " + backupPath.toUtf8();
        QVERIFY2(waitForLine(second, offer, 60000), "the next start did not offer the take back");
        // Offered once: the note is gone with the offer.
        QVERIFY(!QFileInfo::exists(user.filePath("Songs/UnsavedWork.txt")));
        // The question stays open; nothing more is wanted of this start.
        second.kill();
        QVERIFY(second.waitForFinished(10000));
    }

    void noOtherInstanceMakesThisOneTheInstance()
    {
        QTemporaryDir folder;
        InstanceGuard guard("helper_instance", "Cadenzio", folder.path());
        QVERIFY(!guard.isAnotherInstanceRunning(true));
        QCOMPARE(guard.endOtherInstance(500), InstanceGuard::EndResult::failed);
        QVERIFY(!guard.isAnotherInstanceRunning(false));
    }

    void crashedInstanceLeavesNoGuardBehind()
    {
        QTemporaryDir folder;
        QProcess first;
        first.start(instanceHelper, {folder.path()});
        QVERIFY(waitForLine(first, "first"));
        first.kill();
        QVERIFY(first.waitForFinished());
        InstanceGuard guard("helper_instance", "Cadenzio", folder.path());
        QVERIFY(!guard.isAnotherInstanceRunning(false));
    }

    // A process of another program named in the lock (a reused pid) is neither taken for
    // an instance nor ended.
    void anotherProgramIsNeverTouched()
    {
        QProcess sleeper;
        sleeper.start("sleep", {"30"});
        QVERIFY(sleeper.waitForStarted());
        verifyNeverTaken(sleeper);
    }

    void anotherUsersInstanceIsNeverTouched()
    {
        if (getuid() != 0)
            QSKIP("starting a process as another user needs root");
        // A program named like the instance, run by "nobody" from a folder it may read.
        QTemporaryDir shared;
        QFile::setPermissions(shared.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                 | QFileDevice::ReadOther | QFileDevice::ExeOther);
        const QString impostor = shared.path() + "/helper_instance";
        QVERIFY(QFile::copy("/bin/sleep", impostor));
        QProcess other;
        other.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", impostor, "30"});
        QVERIFY(other.waitForStarted());
        QTest::qWait(200);
        QVERIFY2(isRunning(other.processId()), "setpriv could not start the process");

        verifyNeverTaken(other);
    }

    void crashLeavesACompleteCrashFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("segmentation fault") << "segv";
        QTest::newRow("abort") << "abort";
        QTest::newRow("uncaught exception") << "throw";
        QTest::newRow("arithmetic fault") << "fpe";
    }
    void crashLeavesACompleteCrashFile()
    {
        QFETCH(QString, how);
        QTemporaryDir folder;
        QProcess crasher;
        crasher.setProcessChannelMode(QProcess::ForwardedChannels);
        crasher.start(crashHelper, {how, folder.path()});
        QVERIFY(crasher.waitForFinished(20000));
        QCOMPARE(crasher.exitStatus(), QProcess::CrashExit);
        QCOMPARE(readCrashFile(folder.filePath("crashFile.xml")), qMakePair(QString("Project"), QString("97.000000")));
        // Written under another name and renamed: nothing else is left in the folder.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"crashFile.xml"});
    }

    // Another thread holds the allocator's lock, which the crash file's writing waits for:
    // the process still ends, with its crash's signal, once the handler's time is up.
    void aCrashInsideTheAllocatorStillEnds()
    {
        QTemporaryDir folder;
        QProcess crasher;
        QElapsedTimer elapsed;
        elapsed.start();
        crasher.start(crashHelper, {"allocator", folder.path()});
        const int deadlineMs = int(std::chrono::milliseconds(crashCallbackDeadline).count());
        const bool ended = crasher.waitForFinished(deadlineMs + slowMachineTimeoutMs);
        if (!ended)
            crasher.kill();
        QVERIFY2(ended, qPrintable(QString("still running after %1 ms").arg(elapsed.elapsed())));
        QCOMPARE(crasher.exitStatus(), QProcess::CrashExit);
        QCOMPARE(crasher.exitCode(), SIGSEGV);
    }

    void crashDuringTheWriteKeepsThePreviousCrashFile()
    {
        QTemporaryDir folder;
        const QByteArray previous = "<?xml version=\"1.0\"?><Cadenzio type=\"Project\"/>";
        QFile old(folder.filePath("crashFile.xml"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(previous);
        old.close();

        QProcess crasher;
        crasher.start(crashHelper, {"midwrite", folder.path()});
        QVERIFY(crasher.waitForFinished(20000));
        QCOMPARE(crasher.exitStatus(), QProcess::CrashExit);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), previous);
    }
};

CADENZIO_TEST_MAIN(TestProcessGuards)
#include "tst_processguards.moc"
