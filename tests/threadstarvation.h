#pragma once

// The engine thread of the "Null" driver runs without real-time priority: on a busy machine
// it waits for a processor while it should be polling engineMutex, and plays the block as
// silence although no one held the lock for long. The kernel counts that waiting (the
// second field of a thread's schedstat: nanoseconds spent runnable but not running), so a
// test can tell a starved engine from a lock held too long.

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>

// Nanoseconds the process's thread of that name has waited for a processor so far; -1
// when there is no such thread or the kernel does not count it.
inline int64_t runQueueWaitNs(const QString& threadName)
{
    const QString tasks = QStringLiteral("/proc/self/task");
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + '/' + task + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly) || QString::fromUtf8(comm.readAll()).trimmed() != threadName)
            continue;
        QFile stat(tasks + '/' + task + QStringLiteral("/schedstat"));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
        bool ok = false;
        const int64_t waited = fields.size() >= 2 ? fields[1].toLongLong(&ok) : -1;
        return ok ? waited : -1;
    }
    return -1;
}

// How long a named thread waited for a processor between its making and now.
class RunQueueWatch {
public:
    explicit RunQueueWatch(const QString& threadName)
        : name(threadName)
        , before(runQueueWaitNs(threadName))
    {
    }
    // Nanoseconds waited since the watch was made; -1 when not known.
    int64_t waitedNs() const
    {
        const int64_t now = runQueueWaitNs(name);
        return before < 0 || now < 0 ? -1 : now - before;
    }

private:
    const QString name;
    const int64_t before;
};
