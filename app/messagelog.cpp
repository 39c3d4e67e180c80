#include "app/messagelog.h"

#include "mainwindow/windowtarno2.h"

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

void logMessage(WindowTarno2* window, const QString& text, bool isError)
{
    const bool namesError = isError || text.contains(QStringLiteral("ERROR"));
    if (window && !window->printingError && namesError)
        return;
    const QString line = formatLogLine(text, isError);
    if (window)
        window->messageQueue.append(line);
    else
        std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}
