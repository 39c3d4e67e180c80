#pragma once

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <sys/prctl.h>

#include <csignal>

// A JACK dummy server of a test's own, which it may stop and reconfigure without
// disturbing the server the other tests share, or run with real-time priority as a stage
// machine does.
class OwnJackServer {
public:
    // Named prefix-<the test's process id>.
    explicit OwnJackServer(const QString& prefix)
        : name(QStringLiteral("%1-%2").arg(prefix).arg(QCoreApplication::applicationPid()))
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("JACK_DEFAULT_SERVER", name);
        environment.insert("JACK_NO_AUDIO_RESERVATION", "1");
        jackd.setProcessEnvironment(environment);
        jackd.setProcessChannelMode(QProcess::MergedChannels);
        // The server dies with this test whatever ends it (a failed check, a kill): a server
        // left behind counts against JACK's small limit of servers and fails later tests.
        jackd.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    }
    ~OwnJackServer()
    {
        stop();
        removeSharedMemory();
    }
    OwnJackServer(const OwnJackServer&) = delete;
    OwnJackServer& operator=(const OwnJackServer&) = delete;

    // How the server runs: without real-time priority (a test machine's), or with it, its
    // cycles and its clients' process threads first-in-first-out as a stage machine's.
    enum class Priority { normal, realTime };

    bool start(int period, int capturePorts, int playbackPorts, Priority priority = Priority::normal)
    {
        removeSharedMemory();
        QStringList arguments{"-n", name};
        arguments << (priority == Priority::realTime ? QStringList{"-R", "-P", "70"} : QStringList{"--no-realtime"});
        arguments << QStringList{"-d", "dummy", "-r", "48000", "-p", QString::number(period),
                                 "-C", QString::number(capturePorts), "-P", QString::number(playbackPorts)};
        jackd.start("jackd", arguments);
        if (!jackd.waitForStarted(5000))
            return false;
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (run("jack_lsp", {}))
                return true;
            QTest::qWait(50);
        }
        qWarning().noquote() << "jackd did not answer:" << jackd.readAll();
        return false;
    }

    void stop()
    {
        if (jackd.state() == QProcess::NotRunning)
            return;
        jackd.terminate();
        if (!jackd.waitForFinished(10000))
            jackd.kill();
        jackd.waitForFinished(5000);
    }

    // Runs a JACK tool against this server; true when it succeeded.
    bool run(const QString& program, const QStringList& arguments)
    {
        QProcess tool;
        tool.setProcessEnvironment(jackd.processEnvironment());
        tool.start(program, arguments);
        return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

    const QString name;

private:
    void removeSharedMemory()
    {
        const QDir shm("/dev/shm");
        for (const QString& file : shm.entryList({"jack_" + name + "*"}, QDir::Files))
            QFile::remove(shm.filePath(file));
    }

    QProcess jackd;
};
