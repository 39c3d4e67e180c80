/*
 * Turns the two base folders and a context into Interfaces folders, and converts between file
 * paths and display paths. Ids are hashes of display paths and can't be turned back, so finding or
 * upgrading one means walking the QML files, building the display path of each and comparing
 * hashes until one fits. Everything that makes or searches ids therefore goes through
 * toInterfaceDisplayPath. No state is kept here; the folders come in with each call.
 */
#include "remote/interfacefolders.h"

#include "app/filehelpers.h"
#include "app/textclassification.h"
#include "app/windowstacking.h"

#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// These prefixes are part of the hashed text, so changing even one letter would change the ids and
// break stored associations.
const QString factoryPrefix = QStringLiteral("{Factory}/");
const QString userPrefix = QStringLiteral("{User}/");
const QString interfacesName = QStringLiteral("Interfaces");
// Interface ids written before this version hashed another form of the path.
const char firstVersionWithCurrentIds[] = "3.1.11";

// Gives paths one spelling, because the same file written with "\" would hash to another id.
QString withSlashes(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Every "*.qml" below the folder, sub-folders included, in the directory iterator's order.
template <typename Visit>
bool anyQmlFile(const QString& folder, Visit visit)
{
    QDirIterator files(folder, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        // The visitor returns true to end the walk, so later files are not looked at.
        if (visit(files.next()))
            return true;
    }
    return false;
}

} // namespace

QString interfaceBaseFolder(const InterfaceFolders& folders, int contextFlags, const QString& relative)
{
    // Tested first, so with both bits set (0x60) the factory folder wins.
    if (contextFlags & factoryInterfaceContext)
        return folders.factoryFolder;
    if (contextFlags & userInterfaceContext)
        return folders.dataFolder;
    return folders.dataFolder + QLatin1Char('/') + relative;
}

QString interfaceFolder(const InterfaceFolders& folders, int contextFlags, const QString& relative)
{
    const QString base = interfaceBaseFolder(folders, contextFlags, relative);
    if (contextFlags & (factoryInterfaceContext | userInterfaceContext))
        return base + QLatin1Char('/') + interfacesName;
    return base;
}

QString interfacesFolderPath(const InterfaceFolders& folders, bool factory)
{
    return interfaceFolder(folders, factory ? factoryInterfaceContext : userInterfaceContext, QString());
}

QString interfaceImportPath(const InterfaceFolders& folders)
{
    const QString folder = QString::fromStdString(resolvePath(interfacesFolderPath(folders, true).toStdString()));
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? folder : canonical;
}

QString toInterfaceDisplayPath(const InterfaceFolders& folders, bool factory, const QString& path)
{
    const QDir folder(interfacesFolderPath(folders, factory));
    // With /app as the factory folder, /app/Interfaces/mix/A.qml gives "mix/A.qml" and so
    // "{Factory}/mix/A.qml".
    const QString relative = withSlashes(folder.relativeFilePath(withSlashes(path)));
    const QString& prefix = factory ? factoryPrefix : userPrefix;
    // relativeFilePath gives "." for the folder itself, which must not end up in the display path.
    return relative == QLatin1String(".") ? prefix : prefix + relative;
}

QString fromInterfaceDisplayPath(const InterfaceFolders& folders, const QString& text)
{
    const QString trimmed = text.trimmed();
    for (const bool factory : {true, false}) {
        const QString& prefix = factory ? factoryPrefix : userPrefix;
        // The prefix is cut by its length, so its case doesn't matter: with /data as the data
        // folder, "{user}/a.qml" gives /data/Interfaces/a.qml.
        if (trimmed.startsWith(prefix, Qt::CaseInsensitive))
            return withSlashes(
                QDir(interfacesFolderPath(folders, factory)).absoluteFilePath(trimmed.mid(prefix.size())));
    }
    return trimmed;
}

QString findInterfaceFileById(const InterfaceFolders& folders, bool factory, const QString& folder, int32_t id,
                              bool wantFullPath)
{
    if (id == 0)
        return {};
    QString found;
    anyQmlFile(folder, [&](const QString& file) {
        const QString display = toInterfaceDisplayPath(folders, factory, file);
        // The factory flag must be the one the id was made with, since the prefix is hashed too; a
        // wrong flag finds nothing even when the file is there.
        if (hashString(display) != id)
            return false;
        found = wantFullPath ? file : display;
        return true;
    });
    return found;
}

QString browseInterfaceFile(QWidget* parent, const InterfaceFolders& folders, bool factory,
                            const QString& currentDisplayPath)
{
    const QString start = currentDisplayPath.isEmpty() ? QDir::cleanPath(interfacesFolderPath(folders, factory))
                                                       : fromInterfaceDisplayPath(folders, currentDisplayPath);
    suspendAlwaysOnTop();
    const QString file = QFileDialog::getOpenFileName(parent, QStringLiteral("Open interface File"), start,
                                                      QStringLiteral("Interface files (*.qml)"));
    // Undoes the suspension before the result is looked at, so a cancelled dialog restores the
    // windows too.
    restoreAlwaysOnTop();
    return file.isEmpty() ? QString() : toInterfaceDisplayPath(folders, factory, file);
}

bool upgradeInterfacePathId(const InterfaceFolders& folders, int32_t scope, int32_t& id, const QString& fileVersion)
{
    // Ids from this version on already have the current form and are left alone.
    if (versionNumber(fileVersion.toStdString()) >= versionNumber(firstVersionWithCurrentIds))
        return true;
    const bool factory = scope & factoryInterfaceContext;
    const QString base = factory ? folders.factoryFolder : folders.dataFolder;
    const QString current = base + QLatin1Char('/') + interfacesName;
    // The older versions joined the base and "./Interfaces" without a separator.
    const QString old = base + QStringLiteral("./") + interfacesName;
    const QString currentPrefix = toInterfaceDisplayPath(folders, factory, current);
    // With /data as the data folder, old is "/data./Interfaces" and this prefix becomes
    // "{User}/../../data./Interfaces/". The slash is added here because the current prefix, being
    // that of the folder itself, already ends with one.
    const QString oldPrefix = toInterfaceDisplayPath(folders, factory, old) + QLatin1Char('/');
    return anyQmlFile(current, [&](const QString& file) {
        QString display = toInterfaceDisplayPath(folders, factory, file);
        // Must be hashed before the next line, where replace changes display in place. There
        // "{User}/a.qml" becomes "{User}/../../data./Interfaces/a.qml", the text whose hash is
        // compared with the old id.
        const int32_t fresh = hashString(display);
        if (hashString(display.replace(currentPrefix, oldPrefix)) != id)
            return false;
        id = fresh;
        return true;
    });
}

bool isInsideInterfacesFolders(const InterfaceFolders& folders, const QString& path)
{
    return isPathInsideFolder(path, interfacesFolderPath(folders, true))
           || isPathInsideFolder(path, interfacesFolderPath(folders, false));
}
