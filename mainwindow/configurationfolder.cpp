/*
 * Chooses between the data folder and a subfolder named after this machine by comparing two host
 * names. An empty or equal stored name settles it at once, before anything is logged or created.
 * Otherwise the machine's name is checked, the subfolder is created if missing, and its contents
 * decide isNew.
 */
#include "mainwindow/configurationfolder.h"

#include "app/messagelog.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString withoutTrailingSlash(const QString& folder)
{
    QString result = folder;
    // The size test keeps the root folder "/" from shrinking to an empty string.
    while (result.size() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

bool isMissingOrEmpty(const QString& folder)
{
    // entryList is also empty for a folder that does not exist, so one test covers both cases.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty();
}

} // namespace

bool isSinglePathComponent(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

ConfigurationFolder chooseConfigurationFolder(const QString& dataFolder, const QString& storedHostName,
                                              const QString& machineHostName)
{
    ConfigurationFolder choice{dataFolder, false};
    if (storedHostName.isEmpty() || storedHostName == machineHostName)
        return choice;
    // This must come before the name is joined to the path: ".." or a slash would lead to
    // something other than a direct child of the data folder.
    if (!isSinglePathComponent(machineHostName)) {
        logMessage(QStringLiteral("This computer's name \"%1\" cannot name a configuration folder: the "
                                  "configuration files stay in %2")
                       .arg(machineHostName, dataFolder),
                   true);
        return choice;
    }
    choice.folder = withoutTrailingSlash(dataFolder) + QLatin1Char('/') + machineHostName + QLatin1Char('/');
    // mkdir creates one level only, so the data folder itself must exist. After a failure the
    // choice still names the subfolder, and isNew becomes true.
    if (!QFileInfo(choice.folder).isDir() && !QDir().mkdir(choice.folder))
        logMessage(QStringLiteral("Cannot create the configuration folder %1").arg(choice.folder), true);
    const QString message =
        QStringLiteral("The configuration files were saved by a different computer, changing conf path to ")
        + choice.folder;
    qDebug("%s", qUtf8Printable(message));
    logMessage(message);
    choice.isNew = isMissingOrEmpty(choice.folder);
    return choice;
}
