/*
 * Formats log lines and sends each to the queue while a reader is attached, otherwise to standard
 * error. logMessage and logWarning both go through the one MessageLog, which drops error lines
 * while printingError is off.
 */
#include "app/messagelog.h"

#include <QDateTime>

#include <cstdio>

std::atomic<bool> logTimeStamps{false};

QString formatLogLine(const QString& text, bool isError)
{
    QString line;
    if (logTimeStamps)
        line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss: "));
    if (isError)
        line += QStringLiteral("ERROR: ");
    return line + text;
}

void MessageLog::log(const QString& text, bool isError)
{
    const bool namesError = isError || text.contains(QStringLiteral("ERROR"));
    if (!printingError && namesError)
        return;
    const QString line = formatLogLine(text, isError);
    if (readerAttached)
        queue.append(line);
    else
        std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

void MessageLog::setReaderAttached(bool attached)
{
    // Cleared before the queue is drained, so lines logged from here on bypass it.
    readerAttached = attached;
    if (!attached) {
        for (const QString& line : queue.takeAll())
            std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    }
}

MessageLog& messageLog()
{
    // Built on first use, which C++ makes thread-safe, so any thread may log first.
    static MessageLog log;
    return log;
}

void logMessage(const QString& text, bool isError)
{
    messageLog().log(text, isError);
}

void logWarning(const QString& text)
{
    messageLog().log(QStringLiteral("WARNING: ") + text, false);
}
