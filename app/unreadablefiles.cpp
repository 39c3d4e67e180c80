#include "app/unreadablefiles.h"

#include "app/fileaccess.h"
#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "app/stagedsave.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <utility>

#include <unistd.h>

namespace {

struct RefusedState {
    qint64 size = 0;
    QDateTime modified;
};

QMutex refusedMutex;
QHash<QString, RefusedState> refusedFiles; // by canonical path
QStringList keptReport;

// Empty for a file that does not exist: nothing is left to protect.
QString identity(const QString& path)
{
    return QFileInfo(QString::fromStdString(resolvePath(path.toStdString()))).canonicalFilePath();
}

// Copies source to target through a temporary file (staged while a save is open), in
// pieces: a loop's audio may take gigabytes.
bool copyThroughSaveFile(const QString& source, const QString& target)
{
    QFile from(source);
    LoggedSaveFile to(target, QStringLiteral("Cannot copy \"%1\" to \"%2\": ").arg(source, target));
    if (!from.open(QIODevice::ReadOnly))
        return to.fail(from.errorString());
    if (!to.open())
        return false;
    constexpr qint64 piece = qint64(1) << 20;
    bool written = true;
    while (written && !from.atEnd()) {
        const QByteArray bytes = from.read(piece);
        written = !bytes.isEmpty() && to.file.write(bytes) == bytes.size();
    }
    return to.commit(written);
}

} // namespace

void noteUnreadableFile(const QString& path)
{
    const QString key = identity(path);
    if (key.isEmpty())
        return;
    const QFileInfo file(key);
    const QMutexLocker locker(&refusedMutex);
    refusedFiles.insert(key, {file.size(), file.lastModified()});
}

void forgetUnreadableFile(const QString& path)
{
    const QString key = identity(path);
    const QMutexLocker locker(&refusedMutex);
    refusedFiles.remove(key);
}

bool isKeptUnreadableFile(const QString& path)
{
    const QString key = identity(path);
    if (key.isEmpty())
        return false;
    const QFileInfo file(key);
    const QMutexLocker locker(&refusedMutex);
    const auto found = refusedFiles.constFind(key);
    return found != refusedFiles.constEnd() && found->size == file.size() && found->modified == file.lastModified();
}

std::optional<bool> keepUnreadableFile(const QString& target, const QString& source)
{
    if (isKeptUnreadableFile(target)) {
        reportKeptFile(target);
        return true;
    }
    if (source.isEmpty() || !isKeptUnreadableFile(source))
        return std::nullopt;
    if (!copyThroughSaveFile(source, target))
        return false;
    const QString absolute = inDataFolder(target);
    StagedSave::whenInPlace(absolute, [absolute] { noteUnreadableFile(absolute); });
    reportKeptFile(target);
    return true;
}

bool setAsideUnreadableFile(const QString& path)
{
    if (!isKeptUnreadableFile(path))
        return true;
    const QString resolved = QString::fromStdString(resolvePath(path.toStdString()));
    QString aside = resolved + QStringLiteral(".damaged");
    for (int number = 2; QFileInfo::exists(aside); ++number)
        aside = resolved + QStringLiteral(".damaged%1").arg(number);
    const bool kept = ::link(QFile::encodeName(resolved).constData(), QFile::encodeName(aside).constData()) == 0
                      || QFile::copy(resolved, aside);
    if (!kept) {
        logMessage(QStringLiteral("The unreadable \"%1\" could not be kept beside as \"%2\"; it is not replaced")
                       .arg(resolved, aside),
                   true);
        return false;
    }
    logMessage(QStringLiteral("The unreadable %1 is kept as %2").arg(resolved, aside), true);
    forgetUnreadableFile(resolved);
    return true;
}

void reportKeptFile(const QString& path)
{
    const QString absolute = inDataFolder(path);
    const QMutexLocker locker(&refusedMutex);
    if (!keptReport.contains(absolute))
        keptReport.append(absolute);
}

QStringList takeKeptFileReport()
{
    const QMutexLocker locker(&refusedMutex);
    return std::exchange(keptReport, {});
}
