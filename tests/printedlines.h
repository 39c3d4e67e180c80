#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

// Every message written to Qt's message output while an object of this class lives, from
// any thread (scripts print from theirs), passed on to the handler before it as well; one
// at a time.
class PrintedLines {
public:
    PrintedLines()
    {
        current() = this;
        previous = qInstallMessageHandler(&PrintedLines::handle);
    }
    ~PrintedLines()
    {
        qInstallMessageHandler(previous);
        current() = nullptr;
    }
    PrintedLines(const PrintedLines&) = delete;
    PrintedLines& operator=(const PrintedLines&) = delete;

    bool contains(const QString& text) const
    {
        QMutexLocker locker(&mutex);
        return lines.contains(text);
    }
    void clear()
    {
        QMutexLocker locker(&mutex);
        lines.clear();
    }

private:
    static PrintedLines*& current()
    {
        static PrintedLines* printed = nullptr;
        return printed;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        PrintedLines* printed = current();
        if (!printed)
            return;
        {
            QMutexLocker locker(&printed->mutex);
            printed->lines.append(message);
        }
        printed->previous(type, context, message);
    }

    mutable QMutex mutex;
    QStringList lines;
    QtMessageHandler previous = nullptr;
};
