#pragma once

#include <QString>

#include <atomic>

class WindowTarno2;

// When set, every log line starts with the local date and time ("2026-03-01 09:05:07: ").
extern std::atomic<bool> logTimeStamps;

// The one way every subsystem reports: formats the line and appends it to the main
// window's messageQueue, which the GUI timer drains into the error console. Callable from
// any thread; it never waits for the GUI. It formats a string, so the audio path uses it
// for rare events only, never once per block. Error lines start with "ERROR: "; while the
// window's printingError is off, errors and lines naming an ERROR are dropped. Without a
// main window (before it is built) the line goes to standard error.
void logMessage(WindowTarno2* window, const QString& text, bool isError = false);

// The formatted line of logMessage, without queueing it.
QString formatLogLine(const QString& text, bool isError);
