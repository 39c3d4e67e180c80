#include "script/myscriptaction.h"

#include "app/messagelog.h"
#include "script/scriptkeywords.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>

namespace {

// Codes whose commands open windows, start programs, touch the audio driver or the live
// recorder, or load and save songs and chains.
constexpr std::array guiThreadCodes{
    scriptCode("controlLiveAudioRecorder"),
    scriptCode("createOscConnection"),
    scriptCode("execShellCommand"),
    scriptCode("execSystemCommand"),
    scriptCode("killScript"),
    scriptCode("loadSong"),
    scriptCode("loadChain"),
    scriptCode("loadTrack"),
    scriptCode("printInBlockingMessageBox"),
    scriptCode("printInMessageBox"),
    scriptCode("restartASIODriver"),
    scriptCode("saveChain"),
    scriptCode("saveSong"),
    scriptCode("saveTrack"),
    scriptCode("selectLiveAudioRecorderOutputs"),
    scriptCode("sendMidiRawBytes"),
    scriptCode("setLiveAudioRecorderDuration"),
    scriptCode("showErrorAndLogConsole"),
    scriptCode("showLiveAudioRecorder"),
};

// Commands that take long or change what other scripts see: the step gives way after them.
constexpr std::array stepEndingCodes{
    scriptCode("createOscConnection"), scriptCode("execShellCommand"),  scriptCode("execSystemCommand"),
    scriptCode("killScript"),          scriptCode("restartASIODriver"), scriptCode("sendMidiRawBytes"),
};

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

bool MyScriptAction::endsStep(const MyScriptAction* action)
{
    return hasCode(stepEndingCodes, action);
}
