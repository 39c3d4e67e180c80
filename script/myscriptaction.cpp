#include "script/myscriptaction.h"

#include "app/messagelog.h"
#include "app/textfunctions.h"
#include "script/scriptkeywords.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>

namespace {

// Codes whose commands open windows, create or delete widgets, start programs, touch the
// audio driver or the live recorder, load and save songs and chains, push undo records or
// touch the looper view and the song-structure view, which the GUI thread owns.
constexpr std::array guiThreadCodes{
    scriptCode("addChain"),
    scriptCode("addAutomationLoop"),
    scriptCode("addChangeTempoMarker"),
    scriptCode("addCustomGridLine"),
    scriptCode("addFunctionMarker"),
    scriptCode("addFunctionToMarker"),
    scriptCode("addGoToMarker"),
    scriptCode("addJamMarker"),
    scriptCode("addPauseMarker"),
    scriptCode("addPlayLoop"),
    scriptCode("addPlugin"),
    scriptCode("addRecordLoop"),
    scriptCode("addScriptMarker"),
    scriptCode("addSectionMarker"),
    scriptCode("addSongLine"),
    scriptCode("addStopMarker"),
    scriptCode("addTemporaryFunctionMarker"),
    scriptCode("addTemporarySectionMarker"),
    scriptCode("clearSelectedLoops"),
    scriptCode("controlLiveAudioRecorder"),
    scriptCode("createOscConnection"),
    scriptCode("cutLoop"),
    scriptCode("deleteAllLoops"),
    scriptCode("deleteAllMarkers"),
    scriptCode("deleteLoop"),
    scriptCode("deleteMarker"),
    scriptCode("deleteSelectedLoops"),
    scriptCode("deleteSelectedMarkers"),
    scriptCode("deleteTrack"),
    scriptCode("duplicateTrack"),
    scriptCode("execShellCommand"),
    scriptCode("execSystemCommand"),
    scriptCode("hideWidget"),
    scriptCode("killScript"),
    scriptCode("launchFactoryQmlInterface"),
    scriptCode("launchQmlInterface"),
    scriptCode("loadPreset"),
    scriptCode("loadSong"),
    scriptCode("loadChain"),
    scriptCode("loadTrack"),
    scriptCode("printInBlockingMessageBox"),
    scriptCode("printInInformationLabel"),
    scriptCode("printInMessageBox"),
    scriptCode("printTemporaryMessage"),
    scriptCode("removeAllCustomGridLines"),
    scriptCode("removeCustomGridLine"),
    scriptCode("removeFunctionFromMarker"),
    scriptCode("reorderChains"),
    scriptCode("resetLooperMode"),
    scriptCode("restartASIODriver"),
    scriptCode("saveChain"),
    scriptCode("saveSong"),
    scriptCode("saveTrack"),
    scriptCode("selectLiveAudioRecorderOutputs"),
    scriptCode("selectLoop"),
    scriptCode("selectMarker"),
    scriptCode("selectTrack"),
    scriptCode("sendMidiRawBytes"),
    scriptCode("setAudioEngineMode"),
    scriptCode("setAutoTrackBar"),
    scriptCode("setBar"),
    scriptCode("setGridLinesVisibility"),
    scriptCode("setLiveAudioRecorderDuration"),
    scriptCode("setLogConsoleFont"),
    scriptCode("setLoopStartAndEnd"),
    scriptCode("setLooperMode"),
    scriptCode("setSongBarBetweenChords"),
    scriptCode("setSongFirstChordPosition"),
    scriptCode("setSongSymbol"),
    scriptCode("setSongTextScaleFactor"),
    scriptCode("setUserArgs"),
    scriptCode("shareChain"),
    scriptCode("shareTrack"),
    scriptCode("showErrorAndLogConsole"),
    scriptCode("showLiveAudioRecorder"),
    scriptCode("showWidget"),
    scriptCode("unselectAllLoops"),
    scriptCode("unselectAllMarkers"),
    scriptCode("unshareChain"),
    scriptCode("variableInputPrompt"),
};

// Codes that run programs, load scripts, QML, songs or chains (their plug-ins and
// scripts), write files or change settings: a remote peer may send them only over a
// connection that allows it.
constexpr std::array privilegedCodes{
    scriptCode("addVirtualMidiDevice"),
    scriptCode("createOscConnection"),
    scriptCode("deleteVirtualMidiDevice"),
    scriptCode("disablePluginRecycling"),
    scriptCode("enablePluginRecycling"),
    scriptCode("execShellCommand"),
    scriptCode("execSystemCommand"),
    scriptCode("launchFactoryQmlInterface"),
    scriptCode("launchQmlInterface"),
    scriptCode("loadChain"),
    scriptCode("loadScriptDynamic"),
    scriptCode("loadSong"),
    scriptCode("loadTrack"),
    scriptCode("persistentVariable"),
    scriptCode("removePersistentVariable"),
    scriptCode("saveChain"),
    scriptCode("saveSong"),
    scriptCode("saveTestResults"),
    scriptCode("saveTrack"),
    scriptCode("setAudioEngineMode"),
    scriptCode("setAutoSavePeriod"),
    scriptCode("setBufferTransitionWidth"),
    scriptCode("setClearAllLoopsAtStartRecordBar1"),
    scriptCode("setLogConsoleFont"),
    scriptCode("setMasterTapeContinousRecording"),
    scriptCode("setMetronomeAllSongsVolume"),
    scriptCode("setTimeStampOff"),
    scriptCode("setTimeStampOn"),
    scriptCode("shareChain"),
    scriptCode("shareTrack"),
    scriptCode("spawnScript"),
};

// Commands that take long or change what other scripts see: the step gives way after them.
constexpr std::array stepEndingCodes{
    scriptCode("createOscConnection"), scriptCode("execShellCommand"),  scriptCode("execSystemCommand"),
    scriptCode("killScript"),          scriptCode("restartASIODriver"), scriptCode("sendMidiRawBytes"),
};

constexpr std::array programCodes{scriptCode("execShellCommand"), scriptCode("execSystemCommand")};

// Which argument of a command is the name of a script file; -1 for none.
int fileNameArgument(int32_t code)
{
    if (code == scriptCode("loadScriptDynamic") || code == scriptCode("waitForScriptCompletion")
        || code == scriptCode("killScript"))
        return 0;
    return code == scriptCode("spawnScript") ? 1 : -1;
}

template <size_t size>
bool hasCode(const std::array<int32_t, size>& codes, const MyScriptAction* action)
{
    return action && std::find(codes.begin(), codes.end(), action->code) != codes.end();
}

bool isOperatorToken(const QByteArray& token)
{
    return token.size() == 1 && QByteArrayView("&+-*/><=").contains(token.at(0));
}

} // namespace

bool MyScriptAction::parseCommandName(const QByteArray& word, const QString& sourceFileName, int32_t lineNumber,
                                      bool reportUnknown)
{
    commandName = word;
    this->lineNumber = lineNumber;
    code = lookUpScriptCode(std::string_view(word.constData(), size_t(word.size())));
    if (code == -1) {
        code = 0;
        if (reportUnknown) {
            const QString message = QStringLiteral("Script command not supported: %1 (source: %2 line number: %3)")
                                        .arg(QString::fromUtf8(word), sourceFileName)
                                        .arg(lineNumber);
            qDebug("%s command = [%s]", qUtf8Printable(message), word.constData());
            // The error line shows the error console without raising it.
            logMessage(message, true);
        }
        return false;
    }
    return code != scriptCode("alias") && code != scriptCode("endScript") && code != scriptCode("doNothing");
}

void MyScriptAction::setArgument(int index, const QByteArray& token)
{
    arguments[index] = token;
    char* end = nullptr;
    values[index] = float(std::strtod(token.constData(), &end));
    isNumber[index] = !token.isEmpty() && end == token.constData() + token.size();
    wasQuoted[index] = false;
    hasExpression = hasExpression || isOperatorToken(token);
    hasVariables = hasVariables || token.startsWith('$') || token.startsWith('@');
}

bool MyScriptAction::needsGuiThread(const MyScriptAction* action)
{
    return hasCode(guiThreadCodes, action);
}

bool MyScriptAction::isPrivileged(const MyScriptAction* action)
{
    return hasCode(privilegedCodes, action);
}

bool MyScriptAction::endsStep(const MyScriptAction* action)
{
    return hasCode(stepEndingCodes, action);
}

bool MyScriptAction::runsAside(const MyScriptAction* action)
{
    return hasCode(programCodes, action);
}

// The tokens before the file name and the file name are taken at blanks only; what
// follows the file name is cut as any command line.
std::vector<std::string> MyScriptAction::tokenizeCommand(const std::string& line)
{
    std::vector<std::string> words = tokenizeCommandLine(line, true, true);
    const int32_t code = words.empty() ? -1 : lookUpScriptCode(words.front());
    const int fileArgument = fileNameArgument(code);
    if (fileArgument < 0 || words.size() <= size_t(fileArgument) + 1)
        return tokenizeCommandLine(line, true, false);
    std::vector<std::string> tokens;
    for (size_t i = 0; i <= size_t(fileArgument); ++i) {
        for (std::string& token : tokenizeCommandLine(words[i], true, false))
            tokens.push_back(std::move(token));
    }
    tokens.push_back(words[size_t(fileArgument) + 1]);
    std::string rest;
    for (size_t i = size_t(fileArgument) + 2; i < words.size(); ++i)
        rest += words[i] + ' ';
    for (std::string& token : tokenizeCommandLine(rest, true, false))
        tokens.push_back(std::move(token));
    return tokens;
}
