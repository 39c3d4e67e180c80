/*
 * Collects a song save in a staging folder and puts it in place with renames, so that an
 * interruption leaves either the old document or the new one current. The constructor makes the
 * folder and registers itself in openSave, where writePath(), removeFile() and whenInPlace() look
 * to redirect writers that know nothing of the save. commit() writes the deletion list, renames
 * the folder, then the document, then moves the other files. finishInterruptedSave() tells from a
 * folder's name and content how far its save came, and runs the same last stage.
 */
#include "app/stagedsave.h"

#include "app/filehelpers.h"
#include "app/messagelog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>

namespace {

StagedSave* openSave = nullptr;

// The staging folder's name while it fills ends in ".part"; without it, it is whole, and
// whether its save was committed shows in the staged document: gone once renamed.
const QString stagingPrefix = QStringLiteral(".saving-");
const QString fillingSuffix = QStringLiteral(".part");
const QString stagedDocumentName = QStringLiteral("document");
const QString stagedFilesName = QStringLiteral("files");
const QString removalsName = QStringLiteral("removals.txt");

// stages() compares paths as plain text, so spellings such as "a/../b" and "b" must become one
// first.
QString absoluteClean(const QString& path)
{
    return QDir::cleanPath(inDataFolder(path));
}

// A document without an extension would share its path with its folder, so the answer is empty and
// callers stage nothing.
QString songFolderOf(const QString& document)
{
    const QString folder = withoutExtension(document);
    return folder == document ? QString() : folder;
}

// rename(2) replaces the target in one step, where QFile::rename refuses an existing one.
bool renameLogged(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    logMessage(QStringLiteral("Cannot move the saved file \"%1\" to \"%2\"").arg(from, to), true);
    return false;
}

// Counts a rename of a commit; false when a test stops the writer there.
bool renamedGoOn(int& renames)
{
    ++renames;
    return !StagedSave::afterRename || StagedSave::afterRename(renames);
}

// A missing list or an empty file gives no entries; an empty entry would stand for the song folder
// itself.
QStringList readRemovals(const QString& staging)
{
    QFile file(staging + QLatin1Char('/') + removalsName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The staged files of a committed save take their places in songFolder after the
// deletions it listed; false when a test stopped it, or a rename failed (logged; the
// staging stays for the next try).
bool finishStaging(const QString& staging, const QString& songFolder, int& renames)
{
    for (const QString& relative : readRemovals(staging)) {
        const QString target = songFolder + QLatin1Char('/') + relative;
        if (QFileInfo::exists(target) && !QFile::remove(target))
            logMessage(QStringLiteral("Cannot delete the stale file \"%1\"").arg(target), true);
    }
    const QString files = staging + QLatin1Char('/') + stagedFilesName;
    QDirIterator entries(files, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    bool whole = true;
    while (entries.hasNext()) {
        const QString from = entries.next();
        const QString target = songFolder + QLatin1Char('/') + QDir(files).relativeFilePath(from);
        // One failed move does not hold back the others; it only keeps the folder, so a later run
        // finds the rest.
        if (!renameLogged(from, target))
            whole = false;
        else if (!renamedGoOn(renames))
            return false;
    }
    if (whole)
        QDir(staging).removeRecursively();
    return whole;
}

} // namespace

StagedSave::StagedSave(const QString& documentPath)
    : document(absoluteClean(documentPath))
    , songFolder(songFolderOf(document))
{
    // A document in a folder that is not there stages nothing: its save fails as it would.
    if (openSave || songFolder.isEmpty() || !QFileInfo(QFileInfo(document).absolutePath()).isDir())
        return;
    // Must come before this save's own folder exists, since clearing removes the folders still
    // ending in ".part". It also keeps leftovers from landing later on top of newer files.
    finishInterruptedSave(document, true);
    const QString name = stagingPrefix + QString::number(QRandomGenerator::global()->generate64(), 16) + fillingSuffix;
    const QString folder = songFolder + QLatin1Char('/') + name;
    if (!QDir().mkpath(folder + QLatin1Char('/') + stagedFilesName)) {
        logMessage(QStringLiteral("Cannot create the folder \"%1\": the song's files are written in place").arg(folder),
                   true);
        return;
    }
    staging = folder;
    openSave = this;
}

StagedSave::~StagedSave()
{
    if (openSave == this)
        openSave = nullptr;
    if (isStaging() && !committed)
        QDir(staging).removeRecursively();
}

QStringList StagedSave::targets() const
{
    QStringList places{document};
    QDirIterator entries(staging + QLatin1Char('/') + stagedFilesName, QDir::Files | QDir::Hidden,
                         QDirIterator::Subdirectories);
    // The staged tree mirrors the song folder: "files/a/b.txt" in the staging stands for "a/b.txt"
    // in the song folder.
    const QDir files(staging + QLatin1Char('/') + stagedFilesName);
    while (entries.hasNext())
        places.append(songFolder + QLatin1Char('/') + files.relativeFilePath(entries.next()));
    for (const QString& relative : removals)
        places.append(songFolder + QLatin1Char('/') + relative);
    return places;
}

bool StagedSave::stages(const QString& target) const
{
    // The added slash keeps a neighbour such as "/s/song2" out of "/s/song"; paths already in the
    // staging are not redirected twice.
    return isStaging() && (target == document
                           || (target.startsWith(songFolder + QLatin1Char('/')) && !target.startsWith(staging)));
}

QString StagedSave::stagedPlace(const QString& target) const
{
    if (target == document)
        return staging + QLatin1Char('/') + stagedDocumentName;
    return staging + QLatin1Char('/') + stagedFilesName + QLatin1Char('/') + QDir(songFolder).relativeFilePath(target);
}

QString StagedSave::writePath(const QString& target)
{
    const QString absolute = absoluteClean(target);
    if (!openSave || !openSave->stages(absolute))
        return target;
    // A file deleted and then written again must leave the list. Otherwise, if finishStaging() had
    // to run twice, the second run would delete the file the first had moved into place.
    openSave->removals.removeAll(QDir(openSave->songFolder).relativeFilePath(absolute));
    const QString place = openSave->stagedPlace(absolute);
    QDir().mkpath(QFileInfo(place).absolutePath());
    return place;
}

bool StagedSave::removeFile(const QString& target)
{
    const QString absolute = absoluteClean(target);
    if (openSave && openSave->stages(absolute) && absolute != openSave->document) {
        // Drops a copy written earlier in this save, which commit() would otherwise bring back.
        QFile::remove(openSave->stagedPlace(absolute));
        if (QFileInfo::exists(absolute))
            openSave->removals.append(QDir(openSave->songFolder).relativeFilePath(absolute));
        return true;
    }
    QFile file(absolute);
    if (!file.exists() || file.remove())
        return true;
    logMessage(QStringLiteral("Cannot delete the stale file \"%1\": %2").arg(target, file.errorString()), true);
    return false;
}

void StagedSave::whenInPlace(const QString& target, const std::function<void()>& done)
{
    // Held callbacks run in the order they came, and are dropped if the save does not complete.
    if (openSave && openSave->stages(absoluteClean(target)))
        openSave->pending.append({target, done});
    else
        done();
}

bool StagedSave::writeRemovals() const
{
    QFile file(staging + QLatin1Char('/') + removalsName);
    const QByteArray lines = removals.join(QLatin1Char('\n')).toUtf8();
    // The size check catches a short write, and flush() brings out errors still waiting in the
    // buffer. An empty list passes as 0 == 0.
    return file.open(QIODevice::WriteOnly) && file.write(lines) == lines.size() && file.flush();
}

bool StagedSave::commit()
{
    if (!isStaging()) {
        for (const auto& [target, done] : pending)
            done();
        return true;
    }
    const QString stagedDocument = staging + QLatin1Char('/') + stagedDocumentName;
    if (!QFileInfo(stagedDocument).isFile()) {
        logMessage(QStringLiteral("The song document \"%1\" was not written: nothing of the song changed").arg(document),
                   true);
        return false;
    }
    // The list must be written before the suffix goes, because a folder without the suffix is
    // taken as whole.
    if (!writeRemovals()) {
        logMessage(QStringLiteral("Cannot write the list of files the save of \"%1\" deletes").arg(document), true);
        return false;
    }
    int renames = 0;
    // For example, ".saving-1f.part" becomes ".saving-1f".
    const QString whole = staging.chopped(fillingSuffix.size());
    if (!QDir().rename(staging, whole)) {
        logMessage(QStringLiteral("Cannot rename the folder \"%1\": nothing of the song changed").arg(staging), true);
        return false;
    }
    // Keeps the destructor pointed at the renamed folder, which it removes if the document's
    // rename fails.
    staging = whole;
    if (!renamedGoOn(renames)) {
        // The document has not moved yet; the flag only stops the destructor from clearing what a
        // killed program would leave.
        committed = true;
        return false;
    }
    if (!renameLogged(whole + QLatin1Char('/') + stagedDocumentName, document))
        return false;
    committed = true;
    // False from here on no longer means the old song: the new document is already current, and
    // the remaining files wait for finishInterruptedSave().
    if (!renamedGoOn(renames) || !finishStaging(whole, songFolder, renames))
        return false;
    for (const auto& [target, done] : pending)
        done();
    return true;
}

void finishInterruptedSave(const QString& documentPath, bool clearAborted)
{
    const QString document = absoluteClean(documentPath);
    const QString songFolder = songFolderOf(document);
    if (songFolder.isEmpty() || !QFileInfo(songFolder).isDir())
        return;
    const QFileInfoList stagings = QDir(songFolder).entryInfoList({stagingPrefix + QLatin1Char('*')},
                                                                  QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& staging : stagings) {
        // A staged document still in its folder means its rename never happened, even if the
        // suffix is gone.
        const bool aborted = staging.fileName().endsWith(fillingSuffix)
                             || QFileInfo::exists(staging.filePath() + QLatin1Char('/') + stagedDocumentName);
        if (aborted) {
            if (clearAborted)
                QDir(staging.filePath()).removeRecursively();
            continue;
        }
        logMessage(QStringLiteral("The save of \"%1\" was cut short after its document was written: its files are "
                                  "put in place now")
                       .arg(document));
        int renames = 0;
        // The result can be ignored: after a failed move the folder stays and the next call tries
        // again.
        finishStaging(staging.filePath(), songFolder, renames);
    }
}
