#include "platform/process.h"

#include <QProcess>

namespace {

constexpr uint32_t signalExitBase = 128;

} // namespace

ProcessOutcome createProcessAndWait(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // The child reads nothing from us; what it prints goes to our own streams.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments, QIODevice::ReadOnly);

    ProcessOutcome outcome;
    if (!process.waitForStarted(-1)) {
        outcome.errorText = process.errorString();
        return outcome;
    }
    outcome.started = true;
    process.waitForFinished(-1);
    // Qt reports the signal number as the exit code of a crashed child; the shell's
    // convention keeps it apart from a regular exit code.
    outcome.exitCode = process.exitStatus() == QProcess::CrashExit ? signalExitBase + uint32_t(process.exitCode())
                                                                   : uint32_t(process.exitCode());
    return outcome;
}

ProcessOutcome createShellProcessAndWait(const QString& command)
{
    return createProcessAndWait(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
}
