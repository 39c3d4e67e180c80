#include "platform/instanceguard.h"

#include "startedprogram.h"
#include "testmain.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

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
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        environment.remove("XDG_CONFIG_HOME");
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/cadenzio-test-bus");
        QProcess first;
        first.setProcessEnvironment(environment);
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(program);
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
