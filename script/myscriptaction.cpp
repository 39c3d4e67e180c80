#include "script/myscriptaction.h"

#include "app/textfunctions.h"
#include "script/scriptkeywords.h"
#include "script/scriptmessages.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Which argument of a command is the name of a script file; -1 for none.
int fileNameArgument(int32_t code)
{
    if (code == scriptCode("loadScriptDynamic") || code == scriptCode("waitForScriptCompletion")
        || code == scriptCode("killScript"))
        return 0;
    return code == scriptCode("spawnScript") ? 1 : -1;
}

// Which argument of the line's command is taken whole, at blanks only: a script file's
// name, or an OSC address, whose slashes divide nothing; -1 for none.
int wholeArgument(const std::vector<std::string>& words)
{
    const int32_t code = words.empty() ? -1 : lookUpScriptCode(words.front());
    if (code == scriptCode("sendOscMessage"))
        return words.size() > 2 && words[2].starts_with('/') ? 1 : -1;
    return fileNameArgument(code);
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
                                        .arg(quotedForMessage(QString::fromUtf8(word)), sourceFileName)
                                        .arg(lineNumber);
            // The error line shows the error console without raising it.
            logScriptMessage(message, true);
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

// The tokens before a whole argument (a file name, an OSC address) and that argument are
// taken at blanks only; what follows it is cut as any command line.
std::vector<std::string> MyScriptAction::tokenizeCommand(const std::string& line)
{
    std::vector<std::string> words = tokenizeCommandLine(line, true, true);
    const int fileArgument = wholeArgument(words);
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

MyScriptAction MyScriptAction::fromCommandLine(const QString& command, const QString& parameters, int* droppedArguments)
{
    std::vector<std::string> tokens = tokenizeCommand((command + u' ' + parameters).toStdString());
    if (!tokens.empty())
        tokens.erase(tokens.begin());
    MyScriptAction action;
    const int count = int(tokens.size());
    action.argumentCount = std::min(count, maxArguments);
    if (droppedArguments)
        *droppedArguments = count - action.argumentCount;
    for (int i = 0; i < action.argumentCount; ++i)
        action.setArgument(i, QByteArray::fromStdString(tokens[size_t(i)]));
    action.parseCommandName(command.toUtf8(), QString(), 0, false);
    return action;
}
