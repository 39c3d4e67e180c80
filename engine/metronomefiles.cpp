/*
 * Turns click file paths into the text a song stores and back again, so that the program's own
 * files are still found after the program moves. storedClickFile shortens a path inside the data
 * folder; clickFileFromStored reverses that, or falls back on the program's own file of the same
 * name. With an empty program folder both hand their input back.
 */
#include "engine/metronomefiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString dataFolderPrefix = QStringLiteral("data/");
const QString soundsFolder = QStringLiteral("data/Sounds/");

bool hasDriveLetter(const QString& path)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:/"));
    return drive.match(path).hasMatch();
}

// The name of a file in a "data/Sounds" folder, or an empty text.
QString nameInSoundsFolder(const QString& path)
{
    static const QRegularExpression inSounds(QStringLiteral("(^|/)data/Sounds/([^/]+)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    return inSounds.match(path).captured(2);
}

} // namespace

QString programSoundFile(const QString& programFolder, const QString& name)
{
    return programFolder + QLatin1Char('/') + soundsFolder + name;
}

QString defaultFirstTickFile(const QString& programFolder)
{
    return programSoundFile(programFolder, QStringLiteral("Metronome-first-tick.wav"));
}

QString defaultOtherTicksFile(const QString& programFolder)
{
    return programSoundFile(programFolder, QStringLiteral("Metronome-other-ticks.wav"));
}

QString storedClickFile(const QString& path, const QString& programFolder)
{
    if (path.isEmpty() || programFolder.isEmpty())
        return path;
    // For the program folder /opt/app, /opt/app/data/Sounds/a.wav becomes data/Sounds/a.wav and is
    // stored so, while /home/a.wav becomes ../../home/a.wav, fails the prefix test and stays
    // absolute.
    const QString relative = QDir(programFolder).relativeFilePath(QDir::cleanPath(path));
    return relative.startsWith(dataFolderPrefix) ? relative : path;
}

QString clickFileFromStored(const QString& stored, const QString& programFolder)
{
    if (stored.isEmpty() || programFolder.isEmpty())
        return stored;
    const QString path = QDir::cleanPath(QString(stored).replace(QLatin1Char('\\'), QLatin1Char('/')));
    // Outside Windows, Qt takes C:/x.wav for a relative path, so the drive letter is tested as
    // well.
    if (QDir::isRelativePath(path) && !hasDriveLetter(path)) {
        if (!path.startsWith(dataFolderPrefix, Qt::CaseInsensitive))
            return stored;
        return programFolder + QLatin1Char('/') + dataFolderPrefix + path.mid(dataFolderPrefix.size());
    }
    if (QFileInfo::exists(stored))
        return stored;
    const QString name = nameInSoundsFolder(path);
    const QString own = programSoundFile(programFolder, name);
    // The name is tested first: with an empty one, own is the sounds folder itself, which may well
    // exist.
    return !name.isEmpty() && QFileInfo::exists(own) ? own : stored;
}
