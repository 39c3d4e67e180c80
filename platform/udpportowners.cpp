/*
 * Finds the holders of a UDP port in two passes over /proc: the socket tables give the inodes of
 * the sockets on that port, then the open descriptors of the processes are searched for links to
 * those inodes. The second, costlier pass is skipped when the first finds nothing. What cannot be
 * read adds no result, so a port may be held with no owners listed.
 */
#include "platform/udpportowners.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>

#include <unistd.h>

namespace {

// The socket inodes of the table's lines whose local address ends in the port
// ("0100007F:1F90": the port in hexadecimal after the colon).
QSet<QString> socketInodesOnPort(const QString& table, uint16_t port)
{
    QSet<QString> inodes;
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return inodes;
    file.readLine(); // the heading
    while (!file.atEnd()) {
        // Columns are padded with spaces, so empty parts are dropped; field 1 is then the local
        // address and field 9 the inode.
        const QStringList fields = QString::fromLatin1(file.readLine()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() < 10)
            continue;
        const qsizetype colon = fields[1].lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        // "1F90" read in base 16 is port 8080.
        const uint portRead = fields[1].mid(colon + 1).toUInt(&ok, 16);
        if (colon >= 0 && ok && portRead == port)
            inodes.insert(fields[9]);
    }
    return inodes;
}

QString processName(const QString& pid)
{
    QFile comm(QStringLiteral("/proc/") + pid + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(comm.readAll()).trimmed();
}

bool holdsSocket(const QString& pid, const QSet<QString>& inodes)
{
    const QDir fds(QStringLiteral("/proc/") + pid + QStringLiteral("/fd"));
    // QDir::System is needed: a socket link's target is no existing file, and such links are
    // otherwise left out.
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        char target[64];
        // readlink() adds no terminating zero, so the returned size bounds the text; a failure
        // gives an empty link, which matches nothing.
        const ssize_t size = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
        // "socket:[12345]"
        const QByteArray link(target, size > 0 ? qsizetype(size) : 0);
        // Of the 14 characters of "socket:[12345]", mid(8, 5) leaves the inode 12345.
        if (link.startsWith("socket:[") && link.endsWith(']')
            && inodes.contains(QString::fromLatin1(link.mid(8, link.size() - 9))))
            return true;
    }
    return false;
}

} // namespace

UdpPortUse findUdpPortUse(uint16_t port)
{
    UdpPortUse use;
    QSet<QString> inodes = socketInodesOnPort(QStringLiteral("/proc/net/udp"), port);
    inodes.unite(socketInodesOnPort(QStringLiteral("/proc/net/udp6"), port));
    if (inodes.isEmpty())
        return use;
    use.held = true;
    QList<qint64> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (isPid && holdsSocket(entry, inodes))
            pids.append(pid);
    }
    // The folder listing is sorted as text, where "1000" comes before "999".
    std::sort(pids.begin(), pids.end());
    for (const qint64 pid : pids)
        use.owners.append({pid, processName(QString::number(pid))});
    return use;
}
