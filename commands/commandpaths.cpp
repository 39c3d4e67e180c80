/*
 * Joins a folder and a bare file name into one path once isPlainFileName has accepted the name.
 */
#include "commands/commandpaths.h"

#include "app/messagelog.h"
#include "model/loopdatapaths.h"

QString fileInsideFolder(const QString& dataFolder, const QString& folderName, const QString& name,
                         const QString& command)
{
    if (!isPlainFileName(name)) {
        logMessage(QStringLiteral("%1: refused the file name \"%2\": only a file of the folder \"%3\" is allowed")
                       .arg(command, name, folderName),
                   true);
        return QString();
    }
    // "/home/u", "Songs" and "a.txt" give "/home/u/Songs/a.txt"; whether that file exists is not
    // checked.
    return dataFolder + QLatin1Char('/') + folderName + QLatin1Char('/') + name;
}
