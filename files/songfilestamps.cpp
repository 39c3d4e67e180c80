/*
 * Remembers file stamps for one document at a time and compares them with the disk later. Taking
 * stamps replaces the earlier set; a comparison for another document, or after clearing, reports
 * nothing.
 */
#include "files/songfilestamps.h"

#include "app/filehelpers.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString absoluteDocument(const QString& path)
{
    return QDir::cleanPath(inDataFolder(path));
}

} // namespace

void SongFileStamps::take(const QString& documentPath)
{
    clear();
    document = absoluteDocument(documentPath);
    QFileInfoList files{QFileInfo(document)};
    const QString folder = withoutExtension(document);
    if (folder != document) {
        for (const QString& place : {folder, folder + QStringLiteral("/Records")})
            files += QDir(place).entryInfoList(QDir::Files | QDir::Hidden);
    }
    for (const QFileInfo& file : files) {
        // The key must have the same cleaned form that changedSince looks up; targets are cleaned
        // there but not made absolute, so callers pass absolute paths.
        const QString path = QDir::cleanPath(file.absoluteFilePath());
        if (const std::optional<FileStamp> stamp = fileStampOf(path))
            stamps.insert(path, *stamp);
    }
}

void SongFileStamps::clear()
{
    document.clear();
    stamps.clear();
}

QStringList SongFileStamps::changedSince(const QString& documentPath, const QStringList& targets) const
{
    QStringList changed;
    if (document.isEmpty() || absoluteDocument(documentPath) != document)
        return changed;
    for (const QString& target : targets) {
        const QString path = QDir::cleanPath(target);
        const std::optional<FileStamp> now = fileStampOf(path);
        // A target without a stamp now is skipped, even if it had one when the stamps were taken.
        if (!now)
            continue;
        const auto stamp = stamps.constFind(path);
        const bool asRead = stamp != stamps.constEnd() && *stamp == *now;
        // A file that appeared since has no stored stamp and counts as changed, unless its present
        // stamp equals that of the program's own save.
        if (!asRead && ownSaveStamp(path) != now)
            changed.append(target);
    }
    return changed;
}
