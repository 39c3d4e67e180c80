#pragma once

// liblo's oscsend and oscdump as real OSC peers of the tests, on 127.0.0.1 only. A test
// that needs them skips when they are missing, and fails under CI=true, where they must
// be installed (Debian's liblo-tools). oscdump dies with the test whatever ends it.

#include "platform/udpportowners.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>
#include <QUdpSocket>

#include <sys/prctl.h>

#include <csignal>

// The tool's path, searched in CADENZIO_OSC_TOOLS_DIR when that is set (a test of the
// missing tools points it at an empty folder), else in PATH; empty when it is missing.
inline QString oscTool(const QString& name)
{
    const QString folder = qEnvironmentVariable("CADENZIO_OSC_TOOLS_DIR");
    return folder.isEmpty() ? QStandardPaths::findExecutable(name) : QStandardPaths::findExecutable(name, {folder});
}

inline bool oscToolsInstalled()
{
    return !oscTool(QStringLiteral("oscsend")).isEmpty() && !oscTool(QStringLiteral("oscdump")).isEmpty();
}

// In a test function: skips it when the tools are missing; under CI=true it fails.
#define REQUIRE_OSC_TOOLS()                                                                                            \
    do {                                                                                                               \
        if (!oscToolsInstalled()) {                                                                                    \
            const char* missing = "No liblo tools to test against: oscsend and oscdump (liblo-tools) are missing";     \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                                                   \
                QFAIL(missing);                                                                                        \
            QSKIP(missing);                                                                                            \
        }                                                                                                              \
    } while (false)

// This process's name as /proc gives it (what names the holder of a port).
inline QString ownProcessName()
{
    QFile comm(QStringLiteral("/proc/self/comm"));
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
}

// A port of 127.0.0.1 that no socket holds now (the system's choice, so tests running
// side by side do not meet).
inline quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress);
    return probe.localPort();
}

// Sends one message with oscsend to 127.0.0.1:port: the address, then the type letters
// and the values as oscsend takes them. True when it sent.
inline bool oscSend(quint16 port, const QString& address, const QString& types = QString(),
                    const QStringList& values = {})
{
    QProcess send;
    send.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    QStringList arguments{QStringLiteral("127.0.0.1"), QString::number(port), address};
    if (!types.isEmpty())
        arguments << types << values;
    send.start(oscTool(QStringLiteral("oscsend")), arguments);
    return send.waitForFinished(10000) && send.exitStatus() == QProcess::NormalExit && send.exitCode() == 0;
}

// oscdump listening on 127.0.0.1:port: every message it hears is one line, "/address
// types values" ("/tempo s "120"").
class OscDumpPeer {
public:
    explicit OscDumpPeer(quint16 port)
        : port(port)
    {
        dump.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        dump.start(oscTool(QStringLiteral("oscdump")), {QStringLiteral("-L"), QString::number(port)});
    }
    ~OscDumpPeer()
    {
        dump.kill();
        dump.waitForFinished(5000);
    }
    OscDumpPeer(const OscDumpPeer&) = delete;
    OscDumpPeer& operator=(const OscDumpPeer&) = delete;

    // Waits until it holds its port, so that nothing sent to it is lost.
    bool waitUntilListening()
    {
        return QTest::qWaitFor([&] { return findUdpPortUse(port).held; }, 10000);
    }

    // The lines printed so far, each without its leading time stamp.
    QStringList messages()
    {
        text += QString::fromUtf8(dump.readAllStandardOutput());
        QStringList lines;
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            lines << line.section(QLatin1Char(' '), 1);
        return lines;
    }

    // Waits until the line was printed.
    bool waitForMessage(const QString& line)
    {
        return QTest::qWaitFor([&] { return messages().contains(line); }, 10000);
    }

private:
    quint16 port;
    QProcess dump;
    QString text;
};
