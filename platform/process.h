#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// Process creation in the shape the command runner expects of CreateProcess: start a
// program with its arguments in the caller's environment and current folder, with no
// console and no inherited standard streams, and wait for it without a time limit.

struct ProcessOutcome {
    bool started = false;  // false: errorText says why the program could not run
    uint32_t exitCode = 0; // valid when started; 128 + the signal for a crashed child
    QString errorText;
};

ProcessOutcome createProcessAndWait(const QString& program, const QStringList& arguments);

// The shell form: the command reaches /bin/sh -c exactly as given.
ProcessOutcome createShellProcessAndWait(const QString& command);
