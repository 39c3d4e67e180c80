/*
 * Runs external programs and turns their outcome into a success flag plus a reason. Both ways of
 * starting one wait for the outcome and pass it to the same final step, which also stores the exit
 * code in a value shared by the whole process.
 */
#include "app/commandrunner.h"

#include "platform/process.h"

#include <QProcess>
#include <QString>

#include <algorithm>
#include <atomic>

namespace {

std::atomic<uint32_t> lastExitCodeValue{0};

// Records the exit code of a program that ran; false with the reason otherwise.
bool finishRun(const ProcessOutcome& outcome, const char* nonZeroText, std::string& result)
{
    if (!outcome.started) {
        result = outcome.errorText.toStdString();
        return false;
    }
    // Stored before the check for zero, so a failing program's code is kept as well.
    lastExitCodeValue = outcome.exitCode;
    if (outcome.exitCode != 0) {
        result = nonZeroText + std::to_string(outcome.exitCode) + ".";
        return false;
    }
    return true;
}

// A fixed set instead of std::isspace, which depends on the locale and is undefined for negative
// char values, as UTF-8 bytes can be.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

bool runShellCommand(const std::string& command, std::string& result)
{
    const ProcessOutcome outcome = createShellProcessAndWait(QString::fromStdString(command));
    return finishRun(outcome, "Command returned non-zero exit code ", result);
}

bool runCommand(const std::string& commandLine, std::string& result)
{
    if (commandLine.empty()) {
        result = "Empty command string.";
        return false;
    }
    std::string program;
    size_t rest = 0;
    // For "/opt/my app/run" -v the closing quote is at 16, so the program is the 15 characters
    // between the quotes and the arguments start at 18.
    if (commandLine.front() == '"') {
        const size_t closing = commandLine.find('"', 1);
        if (closing == std::string::npos) {
            result = "Unmatched quote in command.";
            return false;
        }
        program = commandLine.substr(1, closing - 1);
        rest = closing + 1;
    } else {
        // Without a space find returns npos, which min cuts to the length: "ls" gives rest 2 and
        // no arguments.
        rest = std::min(commandLine.find(' '), commandLine.size());
        program = commandLine.substr(0, rest);
    }
    while (rest < commandLine.size() && isBlank(commandLine[rest]))
        ++rest;
    const QStringList arguments = QProcess::splitCommand(QString::fromStdString(commandLine.substr(rest)));
    const ProcessOutcome outcome = createProcessAndWait(QString::fromStdString(program), arguments);
    return finishRun(outcome, "Command returned exit code ", result);
}

uint32_t lastExitCode()
{
    return lastExitCodeValue;
}
