#pragma once

#include <QFile>
#include <QList>
#include <QString>

#include <cstdint>

#include <unistd.h>

// The memory of a process as the kernel counts it (/proc/<pid>/...), this one by default.

// Its resident memory in bytes; 0 when it cannot be read (the process is gone).
inline uint64_t residentBytes(qint64 pid = 0)
{
    QFile statm(pid > 0 ? QStringLiteral("/proc/%1/statm").arg(pid) : QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toULongLong() * uint64_t(sysconf(_SC_PAGESIZE)) : 0;
}

// The most resident memory it had since its start or the last resetPeakResident; 0 when it
// cannot be read.
inline uint64_t peakResidentBytes(qint64 pid = 0)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toULongLong() * 1024;
    }
    return 0;
}

// Starts the peak over from the resident memory now (the kernel's clear_refs, value 5).
inline bool resetPeakResident(qint64 pid = 0)
{
    QFile clearRefs(pid > 0 ? QStringLiteral("/proc/%1/clear_refs").arg(pid) : QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}
