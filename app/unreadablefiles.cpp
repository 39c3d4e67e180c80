#include "app/unreadablefiles.h"

#include "app/filehelpers.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct RefusedState {
    qint64 size = 0;
    QDateTime modified;
};

QMutex refusedMutex;
QHash<QString, RefusedState> refusedFiles; // by canonical path

// Empty for a file that does not exist: nothing is left to protect.
QString identity(const QString& path)
{
    return QFileInfo(QString::fromStdString(resolvePath(path.toStdString()))).canonicalFilePath();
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
