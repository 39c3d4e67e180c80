/*
 * Reading resolves a path, opens a descriptor and checks that descriptor before a QFile takes it
 * over, so the file tested is the file read even if the path changes meanwhile. Failures travel as
 * a reason and an inaccessible flag, which refuseFile turns into a status and, for accessible
 * files, a logged line. Saving runs open, writes to the public file member, then commit. A
 * successful commit records the new file's stamp under a mutex, where ownSaveStamp looks it up by
 * the same cleaned path.
 */
#include "app/fileaccess.h"

#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "app/stagedsave.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

FileReadResult<> refusal(const QString& reason, bool inaccessible)
{
    FileReadResult<> result;
    result.error = reason;
    result.inaccessible = inaccessible;
    return result;
}

// Why the opened descriptor is no file to read; success for a regular file within the limit.
FileReadResult<> regularFileCheck(int descriptor, qint64 sizeLimit)
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0)
        return refusal(systemError(errno), true);
    // A folder could never be opened as a file: it counts as absent, not as damage.
    if (S_ISDIR(status.st_mode))
        return refusal(systemError(EISDIR), true);
    // A FIFO or device exists but is no file to read, so unlike a folder it is not marked
    // inaccessible.
    if (!S_ISREG(status.st_mode))
        return refusal(QStringLiteral("not a regular file"), false);
    // The limit itself is allowed: with a limit of 100, a file of 100 bytes passes and one of 101
    // is refused.
    if (status.st_size > sizeLimit)
        return refusal(
            QStringLiteral("%1 bytes, more than the %2 a file of its kind may have").arg(status.st_size).arg(sizeLimit),
            false);
    return {};
}

// Guards ownSaves, since saves and stamp lookups may run on different threads.
QMutex ownSavesMutex;
QHash<QString, FileStamp> ownSaves; // by absolute path: see ownSaveStamp

} // namespace

FileReadResult<> openForReading(QFile& file, const std::string& path, qint64 sizeLimit)
{
    const QByteArray localPath = QFile::encodeName(QString::fromStdString(resolvePath(path)));
    // Without O_NONBLOCK, opening a FIFO waits until something writes to it.
    const int descriptor = ::open(localPath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return refusal(systemError(errno), true);
    FileReadResult<> result = regularFileCheck(descriptor, sizeLimit);
    // The flag was needed only for the open. Masking the current flags clears it and keeps the
    // others, so later reads block normally.
    if (result.ok() && fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0)
        result = refusal(systemError(errno), true);
    if (result.ok() && !file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        result = refusal(file.errorString(), true);
    // QFile owns the descriptor only once its open succeeds; after any earlier failure it must be
    // closed here or it would leak.
    if (!result.ok())
        ::close(descriptor);
    return result;
}

FileReadResult<QByteArray> readWholeFile(const std::string& path, qint64 sizeLimit)
{
    FileReadResult<QByteArray> result;
    QFile file;
    // status() is the base part of the result, so this sets the error and flag and leaves data
    // alone.
    result.status() = openForReading(file, path, sizeLimit);
    if (!result.ok())
        return result;
    const qint64 size = file.size();
    result.data.resize(size);
    // The file may shrink after its size was taken, so a short count fails too, and the partial
    // bytes are dropped.
    if (file.read(result.data.data(), size) != size) {
        result.data.clear();
        result.error = file.errorString();
        result.inaccessible = true;
    }
    return result;
}

QString fileReadFaultLine(const char* kind, const std::string& path, const QString& fault)
{
    // One arg call fills all three places together, so a "%3" inside a path stays as text.
    return QStringLiteral("Cannot read %1 file \"%2\": %3")
        .arg(QLatin1String(kind), QString::fromStdString(path), fault);
}

void logFileReadFault(const char* kind, const std::string& path, const QString& fault)
{
    logMessage(fileReadFaultLine(kind, path, fault), true);
}

void refuseFile(FileReadStatus& status, const char* kind, const std::string& path, const QString& fault,
                bool inaccessible)
{
    status.error = fileReadFaultLine(kind, path, fault);
    status.inaccessible = inaccessible;
    if (!inaccessible)
        logMessage(status.error, true);
}

std::optional<FileStamp> fileStampOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // Seconds are widened to 64 bits before scaling: 2 s and 5 ns give 2000000005.
    return FileStamp{qint64(status.st_size), qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
                     quint64(status.st_ino)};
}

std::optional<FileStamp> ownSaveStamp(const QString& path)
{
    const QMutexLocker locker(&ownSavesMutex);
    // Keys are stored cleaned, so "/a/./b" finds the entry for "/a/b".
    const auto found = ownSaves.constFind(QDir::cleanPath(path));
    return found == ownSaves.constEnd() ? std::nullopt : std::optional<FileStamp>(*found);
}

LoggedSaveFile::LoggedSaveFile(const QString& path, const QString& faultPrefix)
    : file(StagedSave::writePath(inDataFolder(path)))
    , faultPrefix(faultPrefix)
    , target(QDir::cleanPath(inDataFolder(path)))
{
}

bool LoggedSaveFile::open(const QString& reason)
{
    if (file.open(QIODevice::WriteOnly))
        return true;
    return fail(reason.isEmpty() ? file.errorString() : reason);
}

bool LoggedSaveFile::fail(const QString& reason)
{
    logMessage(faultPrefix + reason, true);
    return false;
}

bool LoggedSaveFile::commit(bool written, const QString& reason)
{
    // QSaveFile's commit does not look at the flush of its last buffered bytes: a full
    // disk would put a cut-short file in the target's place. Flushing first catches it.
    if (written && file.flush() && file.commit()) {
        // A staged file keeps its inode and time when its rename puts it in place.
        if (const std::optional<FileStamp> stamp = fileStampOf(file.fileName())) {
            const QMutexLocker locker(&ownSavesMutex);
            ownSaves.insert(target, *stamp);
        }
        // The save counts as done even when no stamp could be taken; an earlier entry for target
        // then stays.
        return true;
    }
    // With written false, neither flush nor commit has run, so the target is untouched.
    return fail(reason.isEmpty() ? file.errorString() : reason);
}
