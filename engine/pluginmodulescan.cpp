#include "engine/pluginmodulescan.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>

namespace {

// A report of thousands of classes fits many times over.
constexpr qsizetype maximumReportBytes = 4 * 1024 * 1024;

// The helper process of one module, and why the wait for it ended.
class HelperRun {
public:
    HelperRun(const QString& helperProgram, const QString& modulePath)
    {
        // Modules print what they like; the program's standard error takes it, as it did
        // when modules loaded in the program.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A helper never outlives the program, however the program ends.
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process.setProgram(helperProgram);
        process.setArguments({modulePath});
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [this] { takeOutput(); });
        QObject::connect(&process, &QProcess::finished, &loop, [this] { end(Ending::finished); });
        QObject::connect(&limit, &QTimer::timeout, &loop, [this] { end(Ending::timedOut); });
        limit.setSingleShot(true);
    }
    ~HelperRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    HelperRun(const HelperRun&) = delete;
    HelperRun& operator=(const HelperRun&) = delete;

    ModuleScanOutcome run(int timeLimitMs)
    {
        process.start();
        // A module that reads its input reads its end at once instead of waiting.
        process.closeWriteChannel();
        if (!process.waitForStarted())
            return {ModuleScanOutcome::Kind::helperFailed, {},
                    QStringLiteral("\"%1\": %2").arg(process.program(), process.errorString())};
        limit.start(timeLimitMs);
        while (ending == Ending::none && process.state() != QProcess::NotRunning) {
            loop.exec(QEventLoop::ExcludeUserInputEvents);
            // The loop ended without a reason of ours: the application's loops were told
            // to exit, the program is closing.
            if (ending == Ending::none && process.state() != QProcess::NotRunning)
                ending = Ending::stopped;
        }
        if (ending == Ending::none)
            ending = Ending::finished;
        return outcome(timeLimitMs);
    }

private:
    enum class Ending { none, finished, timedOut, tooLong, stopped };

    void end(Ending why)
    {
        if (ending == Ending::none)
            ending = why;
        loop.quit();
    }
    void takeOutput()
    {
        output += process.readAllStandardOutput();
        if (output.size() > maximumReportBytes)
            end(Ending::tooLong);
    }
    ModuleScanOutcome outcome(int timeLimitMs)
    {
        switch (ending) {
        case Ending::timedOut:
            return {ModuleScanOutcome::Kind::timedOut, {},
                    QStringLiteral("did not finish loading within %1 ms").arg(timeLimitMs)};
        case Ending::tooLong:
            return {ModuleScanOutcome::Kind::badReport, {},
                    QStringLiteral("wrote a scan report of more than %1 bytes").arg(maximumReportBytes)};
        case Ending::stopped:
            return {ModuleScanOutcome::Kind::stopped, {}, QStringLiteral("was not scanned to its end: the program is closing")};
        default:
            return finishedOutcome();
        }
    }
    ModuleScanOutcome finishedOutcome()
    {
        output += process.readAllStandardOutput();
        if (process.exitStatus() != QProcess::NormalExit)
            return {ModuleScanOutcome::Kind::crashed, {}, QStringLiteral("crashed its scan helper")};
        if (process.exitCode() != 0)
            return {ModuleScanOutcome::Kind::crashed, {},
                    QStringLiteral("ended its scan helper with exit code %1").arg(process.exitCode())};
        ModuleScanOutcome result{ModuleScanOutcome::Kind::reported, {}, {}};
        std::string problem;
        if (!VST3::Hosting::readModuleScanReport(output, result.report, problem))
            return {ModuleScanOutcome::Kind::badReport, {},
                    QStringLiteral("gave a scan report that cannot be read: ") + QString::fromStdString(problem)};
        return result;
    }

    QProcess process;
    QEventLoop loop;
    QTimer limit;
    QByteArray output;
    Ending ending = Ending::none;
};

} // namespace

QString defaultPluginScanHelper()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/cadenzio-pluginscan");
}

ModuleScanOutcome scanModuleInHelper(const QString& helperProgram, const QString& modulePath, int timeLimitMs)
{
    HelperRun helper(helperProgram, modulePath);
    return helper.run(timeLimitMs);
}
