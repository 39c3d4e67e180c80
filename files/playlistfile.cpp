/*
 * Turns the text of a song list into song lines, and song lines or typed names into paths and file
 * names. A list is read whole within a size limit, decoded as UTF-8, split and filtered in file
 * order; a read failure is passed on with its inaccessible flag. The functions keep no state
 * between calls.
 */
#include "files/playlistfile.h"

#include "app/messagelog.h"

#include <QDir>

namespace {

const QString songExtension = QStringLiteral(".xml");
const QString playlistExtension = QStringLiteral(".txt");
// Thousands of songs fit in far less; a larger file is not a playlist.
constexpr qint64 playlistSizeLimit = 4 * 1024 * 1024;

} // namespace

bool isPlaylistSongLine(const QString& line)
{
    return line.contains(songExtension, Qt::CaseInsensitive);
}

QStringList playlistSongLines(const QString& text, const QString& search)
{
    QStringList songs;
    for (QString line : text.split(QLatin1Char('\n'))) {
        // Splitting at "\n" leaves the "\r" of a Windows line end, which would otherwise become
        // part of the song's path.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (isPlaylistSongLine(line) && line.contains(search, Qt::CaseInsensitive))
            songs.append(line);
    }
    return songs;
}

FileReadResult<QStringList> readPlaylistSongs(const QString& path, const QString& search)
{
    FileReadResult<QStringList> result;
    FileReadResult<QByteArray> file = readWholeFile(path.toStdString(), playlistSizeLimit);
    if (!file.ok()) {
        refuseFile(result, "playlist", path.toStdString(), file.error, file.inaccessible);
        return result;
    }
    result.data = playlistSongLines(QString::fromUtf8(file.data), search);
    return result;
}

QString songPathInSongsFolder(const QString& relativePath)
{
    // Backslashes are turned first so that cleanPath sees every separator, and the check follows
    // the cleaning: "A/../B.xml" becomes "B.xml" and passes, "A/../../B.xml" becomes "../B.xml"
    // and is refused.
    const QString cleaned = QDir::cleanPath(QString(relativePath).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(cleaned)) {
        logMessage(QStringLiteral("Song path \"%1\" leaves the Songs folder: not opened").arg(relativePath), true);
        return QString();
    }
    return QStringLiteral("./Songs/") + cleaned;
}

QString playlistFileName(const QString& typedName)
{
    QString name = typedName;
    // "set" and "set.txt" both give "set.txt", while ".txt" leaves nothing and is refused.
    if (name.endsWith(playlistExtension))
        name.chop(playlistExtension.size());
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')))
        return QString();
    return name + playlistExtension;
}
