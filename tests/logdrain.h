#pragma once

#include "mainwindow/windowtarno2.h"

#include <QSignalSpy>
#include <QStringList>

// The log lines the main window hands on at one tick of its drain.
inline QStringList drainLogLines(WindowTarno2* window)
{
    QSignalSpy spy(window, &WindowTarno2::logLineReady);
    window->updateTransportButtons();
    QStringList lines;
    for (const QList<QVariant>& arguments : spy)
        lines.append(arguments.at(0).toString());
    return lines;
}
