/*
 * Asks Qt's standard paths afresh on each call; the folder returned may not exist yet.
 */
#include "platform/shellfolders.h"

#include <QStandardPaths>

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString applicationDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}
