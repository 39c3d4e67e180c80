// The system, text, variable, script, engine-mode and test commands of scripts, OSC and
// QML: external programs, conversions, variables, scripts, registered commands, the
// engine's real-time and offline modes and the regression tests' settings.
#include "mainwindow/windowtarno2.h"

#include "app/commandrunner.h"
#include "app/messagelog.h"
#include "app/numberfunctions.h"
#include "app/textfunctions.h"
#include "commands/commandcall.h"
#include "midi/midiinputlog.h"
#include "model/enginelocks.h"
#include "model/enginemode.h"
#include "script/myscript.h"
#include "script/myscriptaction.h"
#include "script/myscriptengine.h"
#include "script/scriptkeywords.h"

#include <QMutexLocker>
#include <QTimer>

#include <cmath>
#include <cstdlib>

namespace {

constexpr std::array<float, 5> defaultTestThresholds{0.0002f, 0.01f, 0.05f, 0.15f, 400.0f};
// Offline, the engine renders without a driver for as long as scripts step it.
constexpr double offlineRenderBars = 1.0e9;
constexpr int realTimeScriptTimerMs = 5;
constexpr int offlineScriptTimerMs = 1;

} // namespace

bool WindowTarno2::runSystemCommand(CommandCall& call)
{
    switch (call.code()) {
    case scriptCode("execShellCommand"):
    case scriptCode("execSystemCommand"):
        execCommand(call);
        return true;
    case scriptCode("convertDBToLinear"):
        call.storeNumber(0, std::pow(10.0f, call.number(1) / 20.0f));
        return true;
    case scriptCode("convertLinearToDB"):
        call.storeNumber(0, 20.0f * std::log10(call.number(1)));
        return true;
    case scriptCode("convertLinearToQuadratic"):
        call.storeNumber(0, call.number(1) * call.number(1));
        return true;
    case scriptCode("convertDecimalsToHex"):
        call.storeText(0, QString::fromStdString(decimalsToHexBytes(call.bytes(1).toStdString())));
        return true;
    case scriptCode("convertStringToHex"):
        call.storeText(0, QString::fromStdString(bytesToHex(call.bytes(1).toStdString())));
        return true;
    case scriptCode("getCharacterAt"):
        if (const int index = call.integer(2) - 1; index >= 0 && index < call.bytes(1).size())
            call.storeText(0, QString::fromUtf8(call.bytes(1).mid(index, 1)));
        return true;
    case scriptCode("getNbCharacters"):
        call.storeInteger(0, call.bytes(1).size());
        return true;
    case scriptCode("regexReplace"): {
        std::string output;
        regexReplace(call.bytes(1).toStdString(), output, call.bytes(2).toStdString(), call.bytes(3).toStdString());
        call.storeText(0, QString::fromStdString(output));
        return true;
    }
    default:
        return runVariableCommand(call) || runEngineCommand(call);
    }
}

bool WindowTarno2::runVariableCommand(CommandCall& call)
{
    switch (call.code()) {
    case scriptCode("globalVariable"):
        setScriptVariable(globalVariables, call.text(0), call.text(1), true, false, call.namespaceText(),
                          call.number(2));
        return true;
    case scriptCode("persistentVariable"):
        setPersistentVariable(call.text(0), call.text(1), call.namespaceText(), call.number(2));
        return true;
    case scriptCode("removePersistentVariable"):
        removePersistentVariable(call.text(0));
        return true;
    case scriptCode("printSystemVariables"): {
        const QString listing = variableStore.listVariables(call.flag(0), true);
        qDebug("%s", qUtf8Printable(listing));
        logMessage(listing);
        return true;
    }
    case scriptCode("getScriptState"): {
        const QMutexLocker locker(&scriptEngineMutex);
        const MyScript* script = scriptEngine.findScript(call.text(1));
        call.storeInteger(0, script ? script->state + 1 : 0);
        return true;
    }
    case scriptCode("killScript"):
        if (!scriptEngine.stopScript(call.text(0)))
            scriptEngine.stopScriptsByFile(call.text(0));
        return true;
    case scriptCode("loadScriptDynamic"):
    case scriptCode("spawnScript"):
        loadScriptDynamicParse(call.oscAddresses(), nullptr, call.action());
        return true;
    case scriptCode("shortcut"):
        executeShortcut(call.text(0));
        return true;
    case scriptCode("shortcutByID"):
        executeShortcutById(call.integer(0));
        return true;
    case scriptCode("userShortcut"):
        executeUserShortcut(call.text(0));
        return true;
    default:
        return false;
    }
}

bool WindowTarno2::runEngineCommand(CommandCall& call)
{
    switch (call.code()) {
    case scriptCode("setAudioEngineMode"):
        switchAudioEngineMode(call.integer(0));
        return true;
    case scriptCode("resetOfflineTime"):
        resetOfflineTime();
        return true;
    case scriptCode("restartASIODriver"):
        restartAsioDriver();
        return true;
    case scriptCode("activeAnalyseCpuUsage"):
        cpuAnalysisEnabled = call.flag(0);
        return true;
    case scriptCode("printCpuUsage"):
        printCpuUsage();
        return true;
    case scriptCode("resetCpuUsage"):
        on_actionReset_all_meter_max_values_triggered();
        return true;
    case scriptCode("compareSongs"): {
        float totalSumError = 0.0f, maxSumError = 0.0f;
        const int differences = compareSongs(call.text(0), call.text(1), totalSumError, maxSumError);
        qInfo(differences < 1 ? "Song are identical!" : "Songs are different!");
        qInfo("totalSumError = %f maxSumError = %f", double(totalSumError), double(maxSumError));
        return true;
    }
    case scriptCode("saveTestResults"):
        saveTestResults(call.flag(0));
        return true;
    case scriptCode("setTestName"):
        testName = call.text(0);
        return true;
    case scriptCode("setThresholds"):
    case scriptCode("resetThresholds"):
        setTestThresholds(call);
        return true;
    default:
        return false;
    }
}

// The shell form goes through /bin/sh -c; the other starts the program with its
// arguments. The GUI thread waits; the script stepper runs both aside.
void WindowTarno2::execCommand(CommandCall& call)
{
    const bool shell = call.code() == scriptCode("execShellCommand");
    const QString command = shell ? QStringLiteral("execShellCommand") : QStringLiteral("execSystemCommand");
    if (call.count() < 1) {
        logMessage(command + QStringLiteral(": no command provided"), true);
        return;
    }
    std::string output;
    const std::string line = call.bytes(0).toStdString();
    const bool succeeded = shell ? runShellCommand(line, output) : runCommand(line, output);
    if (succeeded || (call.count() != 1 && !call.flag(1)))
        return;
    qInfo(shell ? "launchCmdHidden failed" : "launchHiddenWithoutCmd failed");
    logMessage(command + QStringLiteral(": ") + QString::fromStdString(output) + QStringLiteral(" Arg: \"")
                   + call.text(0) + QLatin1Char('"'),
               true);
}

void WindowTarno2::setTestThresholds(CommandCall& call)
{
    const bool reset = call.code() == scriptCode("resetThresholds");
    std::array<float*, 5> thresholds{&testsSizeThreshold, &testsNbSamplesThreshold, &testsIntegralThreshold,
                                     &testsMinMaxThreshold, &testsSumErrorThreshold};
    for (size_t k = 0; k < thresholds.size(); ++k) {
        const float given = reset ? 0.0f : call.number(int(k));
        *thresholds[k] = offlineEngineMode() ? 0.0f : (given != 0.0f ? given : defaultTestThresholds[k]);
    }
}

// Real time (1) lets the driver run the engine; offline (2) steps it from the script timer
// with ids and random values that repeat from run to run.
void WindowTarno2::switchAudioEngineMode(int mode)
{
    const int current = int(audioEngineMode());
    if (mode == current) {
        if (mode == int(AudioEngineMode::offline))
            resetOfflineTime();
        return;
    }
    if (mode == int(AudioEngineMode::realTime)) {
        asioDeviceManager.endOfflineRender();
        setAllPluginsOfflineProcessing(false);
        asioDeviceManager.openCurrentDriver();
        setAudioEngineMode(AudioEngineMode::realTime);
    } else if (mode == int(AudioEngineMode::offline)) {
        qInfo("Audio Engine mode set to Offline");
        asioDeviceManager.stopDriver();
        makeUniqueId();
        seedRand15(2);
        asioDeviceManager.startOfflineRender(offlineRenderBars);
        setAllPluginsOfflineProcessing(true);
        setAudioEngineMode(AudioEngineMode::offline);
    }
    if (mode == int(AudioEngineMode::realTime) || mode == int(AudioEngineMode::offline)) {
        scriptTimer->setInterval(mode == int(AudioEngineMode::offline) ? offlineScriptTimerMs : realTimeScriptTimerMs);
        if (scriptTimer->isActive())
            scriptTimer->start();
    }
    resetMidiInputLog();
}
