/*
 * Reads the machine's memory figures anew on each call, from /proc/meminfo and sysconf, and
 * derives from them the largest size one request may have. Zero means an unknown figure
 * throughout: the readers return it on failure, and the grant treats it as absent, not as no
 * memory.
 */
#include "platform/systemmemory.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>

#include <unistd.h>

namespace {

// "MemAvailable:   123456 kB" of /proc/meminfo, in bytes; 0 when there is none.
uint64_t memAvailableOfKernel()
{
    QFile info(QStringLiteral("/proc/meminfo"));
    if (!info.open(QIODevice::ReadOnly))
        return 0;
    // A blank line still carries its newline, so an empty array means the end or a read error.
    for (QByteArray line = info.readLine(); !line.isEmpty(); line = info.readLine()) {
        if (!line.startsWith("MemAvailable:"))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool ok = false;
        const uint64_t kilobytes = fields.size() >= 2 ? fields[1].toULongLong(&ok) : 0;
        return ok ? kilobytes * 1024 : 0;
    }
    return 0;
}

} // namespace

uint64_t availableMemoryBytes()
{
    if (const uint64_t available = memAvailableOfKernel())
        return available;
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
}

uint64_t physicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
}

uint64_t memoryGrantBytes(uint64_t physical, uint64_t available)
{
    // With 16 GiB physical and 5 GiB available the share is 8 GiB and the grant 5 GiB; with
    // available unknown it is 8 GiB.
    const uint64_t share = physical / 2;
    if (share == 0 || available == 0)
        return std::max(share, available);
    return std::min(share, available);
}

uint64_t memoryGrantBytes()
{
    return memoryGrantBytes(physicalMemoryBytes(), availableMemoryBytes());
}
