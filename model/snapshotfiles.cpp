/*
 * Builds snapshot names and copies a song's files into a snapshot folder. acceptSnapshotName comes
 * before copySongFilesToSnapshot, which puts the name into paths as given. The copy goes through a
 * staging folder: Records first, then the song document, then one rename, with the staging folder
 * removed if a step fails.
 */
#include "model/snapshotfiles.h"

#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "model/loopdatapaths.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Copies every file and folder below source into destination (which exists); false at the
// first file or folder that could not be copied, logged.
bool copyTree(const QString& source, const QString& destination)
{
    // Folders are listed too, since QFile::copy makes none: each has to be created for the files
    // below it.
    QDirIterator entries(source, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
    const QDir from(QFileInfo(source).absoluteFilePath());
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        // The path below source is kept: "a/b.wav" under source becomes "a/b.wav" under
        // destination.
        const QString target = destination + QLatin1Char('/') + from.relativeFilePath(entry.absoluteFilePath());
        const bool copied = entry.isDir() ? QDir().mkpath(target) : QFile::copy(entry.filePath(), target);
        if (!copied) {
            logMessage(QStringLiteral("Unable to copy ") + entry.filePath() + QStringLiteral(" to ") + target, true);
            return false;
        }
    }
    return true;
}

} // namespace

QString defaultSnapshotName(const QDateTime& localTime)
{
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    // A time of 9:05:07 ends the name with "09h05m07s".
    return QStringLiteral("SS__%1_%2_%3__%4h%5m%6s")
        .arg(QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')), twoDigits(date.month()),
             twoDigits(date.day()), twoDigits(time.hour()), twoDigits(time.minute()), twoDigits(time.second()));
}

bool acceptSnapshotName(const QString& name)
{
    if (isPlainFileName(name))
        return true;
    logMessage(QStringLiteral("The snapshot name \"%1\" is not a plain folder name (no \"/\", \"\\\", \".\" or "
                              "\"..\"); nothing was done")
                   .arg(name),
               true);
    return false;
}

QString snapshotDocumentName(const QString& songPath)
{
    const QFileInfo song(songPath);
    // Only the last dot splits the name: "my.song.x" gives "my.song" and ".x". Without a suffix no
    // dot is added.
    const QString suffix = song.suffix().isEmpty() ? QString() : QLatin1Char('.') + song.suffix();
    return fittedFileName(QStringLiteral("Snapshot#") + song.completeBaseName(), suffix);
}

bool copySongFilesToSnapshot(const QString& songPath, const QString& snapshotName)
{
    const QString songFilename = inDataFolder(songPath);
    const QString folder = withoutExtension(songFilename);
    const QString snapshotFolder = folder + QLatin1Char('/') + snapshotName;
    // A path without an extension comes back unchanged and would name the song file itself as the
    // folder, so it is refused like a missing folder.
    if (folder == songFilename || !QFileInfo(folder).isDir()) {
        logMessage(QStringLiteral("Song not found: ") + songPath, true);
        return false;
    }
    const QString records = folder + QStringLiteral("/Records");
    // mkpath also succeeds when the folder exists. A song with no Records yet gets an empty one,
    // and its snapshot holds just the document.
    if (!QDir().mkpath(records)) {
        logMessage(QStringLiteral("Folder does not exists and unable to create it: ") + records, true);
        return false;
    }
    if (QFileInfo::exists(snapshotFolder)) {
        logMessage(QStringLiteral("Unable to create: ") + snapshotFolder
                       + QStringLiteral(" ! Maybe this snapshot already exists!"),
                   true);
        return false;
    }
    // The hidden staging folder is left out of later copies of the song folder's files.
    const QString staging = folder + QStringLiteral("/.") + snapshotName + QStringLiteral(".partial");
    // Clears what an interrupted copy left behind; otherwise mkdir would fail on the existing
    // folder.
    QDir(staging).removeRecursively();
    if (!QDir().mkdir(staging)) {
        logMessage(QStringLiteral("Unable to create: ") + staging, true);
        return false;
    }
    const QString document = staging + QLatin1Char('/') + snapshotDocumentName(songFilename);
    bool made = copyTree(records, staging);
    // QFile::copy never overwrites, so a file of the document's name already copied from Records
    // makes this step fail.
    if (made && !QFile::copy(songFilename, document)) {
        logMessage(QStringLiteral("Unable to copy ") + songFilename + QStringLiteral(" to ") + document, true);
        made = false;
    }
    // Both folders lie in the song folder, so the rename copies no file data.
    if (made && !QDir().rename(staging, snapshotFolder)) {
        logMessage(QStringLiteral("Unable to create: ") + snapshotFolder, true);
        made = false;
    }
    if (!made)
        QDir(staging).removeRecursively();
    return made;
}
