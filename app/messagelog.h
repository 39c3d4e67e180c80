#pragma once

#include "app/messagequeue.h"

#include <QString>
#include <QStringList>

#include <atomic>

// When set, every log line starts with the local date and time ("2026-03-01 09:05:07: ").
extern std::atomic<bool> logTimeStamps;

// The program's one message log: lines from every thread wait in a bounded queue until
// its reader (the main window's refresh timer, which hands them to the error console)
// takes them. It needs no window: while no reader is attached, a line goes to standard
// error at once instead (before the main window exists, after it is gone).
class MessageLog {
public:
    // logMessage's work. Any thread; never waits for the reader.
    void log(const QString& text, bool isError);
    // Reader's thread: every queued line, oldest first (see MessageQueue::takeAll).
    QStringList takeAll() { return queue.takeAll(); }
    bool isEmpty() const { return queue.isEmpty(); }
    // The reader comes (true) or goes (false; what it left unread goes to standard
    // error, so that no line is lost). GUI thread.
    void setReaderAttached(bool attached);

    // While off, error lines and lines naming an ERROR are dropped (script command
    // "printingError").
    std::atomic<bool> printingError{true};

private:
    MessageQueue queue;
    std::atomic<bool> readerAttached{false};
};

// The program's message log.
MessageLog& messageLog();

// The one way every subsystem reports: formats the line and queues it in the message
// log. Callable from any thread; it never waits for the GUI. It formats a string, so the
// audio path uses it for rare events only, never once per block. Error lines start with
// "ERROR: ".
void logMessage(const QString& text, bool isError = false);

// A line the performer should notice without it being an error of the program (audio
// played as silence, say): it starts with "WARNING: " and the error console marks it,
// but does not pop up for it as it does for errors.
void logWarning(const QString& text);

// The formatted line of logMessage, without queueing it.
QString formatLogLine(const QString& text, bool isError);
