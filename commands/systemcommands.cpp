// The system, text, variable, script, engine-mode and test commands of scripts, OSC and
// QML: external programs, conversions, variables, scripts, registered commands, the
// engine's real-time and offline modes and the regression tests' settings.
#include "app/commandrunner.h"
#include "app/messagelog.h"
#include "app/numberfunctions.h"
#include "app/textfunctions.h"
#include "commands/commandcall.h"
#include "commands/commanddeclaration.h"
#include "commands/commandhost.h"
#include "engine/enginecontext.h"
#include "script/myscript.h"
#include "script/myscriptengine.h"
#include "script/scriptloaders.h"

#include <QMutexLocker>

#include <cmath>

namespace {

using enum CommandThread;
using enum CommandAccess;
using Rule = ArgumentRule;

// A number the conversions take.
constexpr Rule realArgument()
{
    // The bounds serve more than the conversions: variable values and test thresholds use this
    // rule too, so a change here reaches all of them.
    return Rule::number(-1.0e9, 1.0e9);
}

// The shell form goes through /bin/sh -c; the other starts the program with its
// arguments. Both wait for the program, on a worker.
void execCommand(CommandHost&, CommandCall& call)
{
    // One handler serves both declarations and tells them apart by the code of the name called; a
    // code other than execShellCommand's runs the program form.
    const bool shell = call.code() == scriptCode("execShellCommand");
    const QString command = shell ? QStringLiteral("execShellCommand") : QStringLiteral("execSystemCommand");
    if (call.count() < 1) {
        logMessage(command + QStringLiteral(": no command provided"), true);
        return;
    }
    std::string output;
    const std::string line = call.bytes(0).toStdString();
    const bool succeeded = shell ? runShellCommand(line, output) : runCommand(line, output);
    // A failure is reported when the line was the only argument or when argument 1 is set. So a
    // failing call with one argument is logged, one with a second argument of 0 ends silently, and
    // one with 1 is logged.
    if (succeeded || (call.count() != 1 && !call.flag(1)))
        return;
    qInfo(shell ? "launchCmdHidden failed" : "launchHiddenWithoutCmd failed");
    logMessage(command + QStringLiteral(": ") + QString::fromStdString(output) + QStringLiteral(" Arg: \"")
                   + call.text(0) + QLatin1Char('"'),
               true);
}

// The global variables belong to the stepping of scripts.
template <typename Edit>
void withScriptVariables(Edit edit)
{
    // The lock lasts until edit returns, so an edit from a command on another thread cannot
    // overlap stepping that holds the same mutex. Edits should stay short, as stepping waits for
    // them.
    const QMutexLocker stepping(&scriptSteppingMutex);
    edit();
}

// Stores the state plus one, so that a script in state 0, stored as 1, differs from one that is
// not found, stored as 0. Argument 1 is the name searched for.
void getScriptState(CommandHost&, CommandCall& call)
{
    // Held through the read of state as well as the search, because the found pointer leads to a
    // script of the engine and is used only under this lock.
    const QMutexLocker locker(&scriptEngineMutex);
    const MyScript* script = scriptEngine.findScript(call.text(1));
    call.storeInteger(0, script ? script->state + 1 : 0);
}

void compareSongs(CommandHost& host, CommandCall& call)
{
    float totalSumError = 0.0f, maxSumError = 0.0f;
    const int differences = host.compareSongs(call.text(0), call.text(1), totalSumError, maxSumError);
    qInfo(differences < 1 ? "Song are identical!" : "Songs are different!");
    qInfo("totalSumError = %f maxSumError = %f", double(totalSumError), double(maxSumError));
}

// --- What the commands that run other commands reach ---

ReachedCommand reachedByDefaultKey(const CommandHost& host, const MyScriptAction& action)
{
    // Finds the command that shortcut would run, taking argument 0 as a default key. The lookup
    // has to follow the same key assignment as executeShortcut; otherwise the command judged and
    // the command run could differ.
    return host.registeredCommand(host.shortcutIdByDefaultKey(QString::fromUtf8(action.arguments[0])));
}

ReachedCommand reachedById(const CommandHost& host, const MyScriptAction& action)
{
    const float id = action.values[0];
    // Casting NaN or an infinity to an integer is undefined in C++, so such an id gives an empty
    // ReachedCommand instead. A finite id loses its fraction: 12.9 looks up 12.
    return std::isfinite(id) ? host.registeredCommand(int32_t(id)) : ReachedCommand{};
}

ReachedCommand reachedByActiveKey(const CommandHost& host, const MyScriptAction& action)
{
    // The user's key assignment is searched here, not the default keys, to match
    // executeUserShortcut. The two lookups must not be swapped, because one key can lead to
    // different commands in each.
    return host.registeredCommand(host.userShortcutId(QString::fromUtf8(action.arguments[0])));
}

// Each entry gives the name, the thread, the access, the argument rules and the handler, in that
// order. Handlers read arguments by position, so changing a rule list means changing the indices
// in its handler. In the commands that give back a value, argument 0 names where it goes and the
// inputs start at 1: convertDBToLinear with -20 in argument 1 stores 0.1.
const CommandDeclaration systemCommands[] = {
    command("activeAnalyseCpuUsage", any, open, arguments(Rule::flag()),
            [](CommandHost& host, CommandCall& call) { host.commandEngine().cpuAnalysisEnabled = call.flag(0); }),
    // Reads two song documents and their audio: the files may lie anywhere.
    command("compareSongs", gui, privileged, arguments(Rule::text(), Rule::text()), compareSongs),
    command("convertDBToLinear", any, open, arguments(Rule::name(), realArgument()),
            [](CommandHost&, CommandCall& call) { call.storeNumber(0, std::pow(10.0f, call.number(1) / 20.0f)); }),
    command("convertDecimalsToHex", any, open, arguments(Rule::name(), Rule::text()),
            [](CommandHost&, CommandCall& call) {
                call.storeText(0, QString::fromStdString(decimalsToHexBytes(call.bytes(1).toStdString())));
            }),
    command("convertLinearToDB", any, open, arguments(Rule::name(), realArgument()),
            [](CommandHost&, CommandCall& call) { call.storeNumber(0, 20.0f * std::log10(call.number(1))); }),
    command("convertLinearToQuadratic", any, open, arguments(Rule::name(), realArgument()),
            [](CommandHost&, CommandCall& call) { call.storeNumber(0, call.number(1) * call.number(1)); }),
    command("convertStringToHex", any, open, arguments(Rule::name(), Rule::text()),
            [](CommandHost&, CommandCall& call) {
                call.storeText(0, QString::fromStdString(bytesToHex(call.bytes(1).toStdString())));
            }),
    command("execShellCommand", aside, privileged, arguments(Rule::text(), Rule::flag()), execCommand).endingStep(),
    command("execSystemCommand", aside, privileged, arguments(Rule::text(), Rule::flag()), execCommand).endingStep(),
    command("getCharacterAt", any, open, arguments(Rule::name(), Rule::text(), countArgument()),
            [](CommandHost&, CommandCall& call) {
                // Positions count from 1 and in bytes, as getNbCharacters counts them. With "abc",
                // 1 gives a and 3 gives c; 0 and 4 fall outside and store nothing.
                if (const int index = call.integer(2) - 1; index >= 0 && index < call.bytes(1).size())
                    call.storeText(0, QString::fromUtf8(call.bytes(1).mid(index, 1)));
            }),
    command("getNbCharacters", any, open, arguments(Rule::name(), Rule::text()),
            [](CommandHost&, CommandCall& call) { call.storeInteger(0, call.bytes(1).size()); }),
    command("regexReplace", any, open, arguments(Rule::name(), Rule::text(), Rule::text(), Rule::text()),
            [](CommandHost&, CommandCall& call) {
                std::string output;
                regexReplace(call.bytes(1).toStdString(), output, call.bytes(2).toStdString(),
                             call.bytes(3).toStdString());
                call.storeText(0, QString::fromStdString(output));
            }),

    // --- Variables and scripts ---

    command("getScriptState", any, open, arguments(Rule::name(), Rule::name()), getScriptState),
    command("globalVariable", any, open, arguments(Rule::name(), Rule::text(), realArgument()),
            [](CommandHost&, CommandCall& call) {
                // The lambda may capture call by reference because withScriptVariables runs it
                // before returning; an edit kept for later would need copies.
                withScriptVariables([&] {
                    setScriptVariable(globalVariables, call.text(0), call.text(1), true, false, call.namespaceText(),
                                      call.number(2));
                });
            }),
    command("killScript", gui, open, arguments(Rule::name()),
            [](CommandHost&, CommandCall& call) {
                // The argument is tried as a script's name first. Only when stopScript returns
                // false is it taken as a file, so a script name hides an equal file name.
                if (!scriptEngine.stopScript(call.text(0)))
                    scriptEngine.stopScriptsByFile(call.text(0));
            })
        .endingStep(),
    command("loadScriptDynamic", any, privileged, withRest(arguments(Rule::scriptFile()), Rule::text()),
            [](CommandHost& host, CommandCall& call) {
                host.loadScriptDynamicParse(call.oscAddresses(), nullptr, call.action());
            }),
    // Settings of the user, kept between runs.
    command("persistentVariable", any, privileged, arguments(Rule::name(), Rule::text(), realArgument()),
            [](CommandHost&, CommandCall& call) {
                withScriptVariables(
                    [&] { setPersistentVariable(call.text(0), call.text(1), call.namespaceText(), call.number(2)); });
            }),
    // Built-in variables read the window.
    command("printSystemVariables", gui, open, arguments(Rule::flag()),
            [](CommandHost& host, CommandCall& call) {
                const QString listing = host.listVariables(call.flag(0));
                // The listing is an argument of %s and not the format itself, so a percent sign in
                // a variable's name or value is printed as it is.
                qDebug("%s", qUtf8Printable(listing));
                logMessage(listing);
            }),
    command(
        "removePersistentVariable", any, privileged, arguments(Rule::name()),
        [](CommandHost&, CommandCall& call) { withScriptVariables([&] { removePersistentVariable(call.text(0)); }); }),
    // Through the dispatcher (OSC, QML) it loads the file of argument 0 as loadScriptDynamic
    // does; a script's own spawnScript names a variable first.
    command("spawnScript", any, privileged, withRest(arguments(Rule::scriptFile()), Rule::text()),
            [](CommandHost& host, CommandCall& call) {
                host.loadScriptDynamicParse(call.oscAddresses(), nullptr, call.action());
            }),

    // --- Registered commands: judged by the command they reach ---

    command("shortcut", any, open, arguments(Rule::name()),
            [](CommandHost& host, CommandCall& call) { host.executeShortcut(call.text(0)); })
        .reaching(reachedByDefaultKey),
    command("shortcutByID", any, open, arguments(countArgument(1.0e9)),
            [](CommandHost& host, CommandCall& call) { host.executeShortcutById(call.integer(0), false); })
        .reaching(reachedById),
    command("userShortcut", any, open, arguments(Rule::name()),
            [](CommandHost& host, CommandCall& call) { host.executeUserShortcut(call.text(0)); })
        .reaching(reachedByActiveKey),

    // --- The engine and the regression tests ---

    command("printCpuUsage", gui, open, arguments(), [](CommandHost& host, CommandCall&) { host.printCpuUsage(); }),
    command("resetCpuUsage", gui, open, arguments(), [](CommandHost& host, CommandCall&) { host.resetMeters(); }),
    command("resetOfflineTime", gui, open, arguments(),
            [](CommandHost& host, CommandCall&) { host.commandEngine().resetOfflineTime(); }),
    command("resetThresholds", gui, open, arguments(),
            [](CommandHost& host, CommandCall&) { host.setTestThresholds({}); }),
    command("restartASIODriver", gui, privileged, arguments(),
            [](CommandHost& host, CommandCall&) { host.restartAsioDriver(); })
        .endingStep(),
    command("saveTestResults", gui, privileged, arguments(Rule::flag()),
            [](CommandHost& host, CommandCall& call) { host.saveTestResults(call.flag(0)); }),
    command("setAudioEngineMode", gui, privileged, arguments(countArgument()),
            [](CommandHost& host, CommandCall& call) { host.switchAudioEngineMode(call.integer(0)); }),
    command("setTestName", gui, open, arguments(Rule::name()),
            [](CommandHost& host, CommandCall& call) { host.setTestName(call.text(0)); }),
    command("setThresholds", gui, open, withRest(arguments(), realArgument()),
            [](CommandHost& host, CommandCall& call) {
                // The rule accepts a list of numbers, but five positions are read, in this order,
                // and further numbers have no effect. resetThresholds uses the same setter with an
                // empty initialiser.
                host.setTestThresholds(
                    {call.number(0), call.number(1), call.number(2), call.number(3), call.number(4)});
            }),
};

} // namespace

// The span refers to the static table without copying it, so it stays valid while the program runs
// and its length follows the entries.
std::span<const CommandDeclaration> systemCommandDeclarations()
{
    return systemCommands;
}
