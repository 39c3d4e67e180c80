#include "app/userfolder.h"

#include "app/messagelog.h"
#include "app/textfunctions.h"
#include "platform/registry.h"
#include "platform/shellfolders.h"

#include <QDir>
#include <QFileInfo>

const QStringList userSubfolderNames = {
    QStringLiteral("Songs"),     QStringLiteral("Scripts"),       QStringLiteral("Interfaces"),
    QStringLiteral("Playlists"), QStringLiteral("AudioMappings"), QStringLiteral("ColorPalettes"),
    QStringLiteral("FxChains"),  QStringLiteral("Tracks"),        QStringLiteral("PersistentChains"),
    QStringLiteral("Copies"),
};

namespace {

QString chooseUserFolder()
{
    const QString configured =
        QString::fromStdString(stripNulChars(readRegistryString("SOFTWARE\\Cadenzio", "UserPath")));
    if (!configured.isEmpty() && QFileInfo(configured).isDir())
        return configured;
    const QString documents = documentsFolder();
    // Without a Documents folder the setting stays, even when it names no folder.
    return documents.isEmpty() ? configured : documents + QStringLiteral("/Cadenzio/");
}

void createUserFolder(const QString& folder)
{
    QDir dir;
    dir.mkpath(folder);
    for (const QString& name : userSubfolderNames)
        dir.mkpath(folder + name);
}

} // namespace

QString findUserFolder()
{
    QString folder = chooseUserFolder();
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    createUserFolder(folder);
    if (QFileInfo(folder).isDir())
        return folder;
    // Never the folder the program was started from: relative names would write there.
    const QString fallback = applicationDataFolder() + QStringLiteral("/Cadenzio/");
    createUserFolder(fallback);
    if (!QFileInfo(fallback).isDir()) {
        logMessage(QStringLiteral("Neither %1 nor %2 can be created: no song or configuration can be saved")
                       .arg(folder, fallback),
                   true);
        return fallback;
    }
    logMessage(QStringLiteral("The user folder %1 cannot be created; %2 is used instead").arg(folder, fallback), true);
    return fallback;
}
