/*
 * Derives a song's backup and side file paths from its document path, and classifies documents by
 * name. The tests look only at what fileNameOf leaves, so a folder's name cannot sway them.
 */
#include "model/songpaths.h"

#include "app/filehelpers.h"
#include "model/loopdatapaths.h"

#include <QFileInfo>

namespace {

QString fileNameOf(const QString& path)
{
    // With neither separator both searches give -1, so mid(0) returns the whole path.
    const qsizetype separator = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(separator + 1);
}

} // namespace

bool hasXmlSuffix(const QString& path)
{
    return fileNameOf(path).endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive);
}

bool isBackupDocument(const QString& path)
{
    return fileNameOf(path).endsWith(QStringLiteral(".cdzbackup"), Qt::CaseInsensitive);
}

bool isSnapshotDocument(const QString& path)
{
    return fileNameOf(path).startsWith(QStringLiteral("Snapshot#"));
}

QString backupPathOfSong(const QString& songPath)
{
    if (!hasXmlSuffix(songPath))
        return untitledBackupPath;
    const QString folder = withoutExtension(songPath);
    const QString name = fileNameOf(folder);
    // A bare "Song.xml" leaves "Song" in both strings; equal sizes mean no directory part.
    if (name.isEmpty() || folder.size() == name.size())
        return untitledBackupPath;
    return folder + QLatin1Char('/') + fittedFileName(name, QStringLiteral(".cdzbackup"));
}

QString songSideFilePath(const QString& songPath, const QString& name)
{
    const QString document = songPath.isEmpty() ? untitledBackupPath : songPath;
    const QString folder = withoutExtension(document);
    // Nothing was cut, so the document's own path would otherwise serve as the folder.
    if (folder == document)
        return {};
    QString file = name;
    if (file.startsWith(QStringLiteral("./")))
        file = file.mid(2);
    return folder + QLatin1Char('/') + file;
}

bool isRecentProjectCandidate(const QString& path)
{
    const QString name = fileNameOf(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Case matters here, unlike in hasXmlSuffix: "Song.XML" is refused, as is a dotless "xml".
    return dot >= 0 && name.mid(dot + 1) == QLatin1String("xml");
}
