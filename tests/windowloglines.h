#pragma once

// The lines a main window's message log received since the last take: those its refresh
// timer already handed on (the timer runs whenever a test turns the event loop: a wait for
// a peer, for another thread, a QTRY) and those still queued, in order.

#include "app/messagelog.h"
#include "mainwindow/windowtarno2.h"

#include <QSignalSpy>
#include <QStringList>

class WindowLogLines {
public:
    explicit WindowLogLines(WindowTarno2* window)
        : drained(window, &WindowTarno2::logLineReady)
    {
        messageLog().takeAll();
    }

    QStringList take()
    {
        QStringList lines;
        for (const QList<QVariant>& arguments : std::as_const(drained))
            lines << arguments.at(0).toString();
        drained.clear();
        lines << messageLog().takeAll();
        return lines;
    }

private:
    QSignalSpy drained;
};
