#include "engine/pluginscanner.h"

#include "app/messagelog.h"
#include "engine/plugincatalogue.h"
#include "engine/pluginguard.h"
#include "engine/pluginscanrecovery.h"
#include "platform/vst3/module.h"
#include "platform/vst3/uidtext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>

ScanProgressFunction scanProgress = nullptr;

namespace {

const QString pluginExtension = QStringLiteral(".vst3");
// Loose plug-in files scanned on request: the shared objects of this system.
const QString loosePluginExtension = QStringLiteral(".so");
const QString shortcutExtension = QStringLiteral(".lnk");

void reportProgress(int value)
{
    if (scanProgress)
        scanProgress(value);
}

bool hasExtension(const QFileInfo& entry, const QString& extension)
{
    return QLatin1Char('.') + entry.suffix() == extension;
}

void collectFolderOrBundle(int folderCount, int folderIndex, const QString& path, const QString& extension,
                           QStringList& out, bool followShortcuts, QSet<QString>& visited)
{
    if (isPluginBundle(path))
        out.append(path);
    else
        walkPluginFolder(folderCount, folderIndex, path, extension, out, followShortcuts, visited);
}

void followShortcut(int folderCount, int folderIndex, const QString& shortcut, const QString& extension,
                    QStringList& out, QSet<QString>& visited)
{
    bool ok = false;
    const QString target = resolveShortcut(shortcut, ok);
    if (!ok)
        return;
    const QFileInfo targetInfo(target);
    if (!hasExtension(targetInfo, extension)) {
        if (targetInfo.isDir() && target != shortcut)
            walkPluginFolder(folderCount, folderIndex, target, extension, out, true, visited);
    } else if (targetInfo.isDir() || isUnopenableReparsePoint(target)) {
        collectFolderOrBundle(folderCount, folderIndex, forwardSlashPath(target), extension, out, true, visited);
    } else {
        out.append(forwardSlashPath(target));
    }
}

// A record of one audio processor class of the module, made now.
PluginRecord* makeRecord(const VST3::Hosting::Module& module, const VST3::Hosting::ClassInfo& info,
                         std::chrono::steady_clock::time_point loadStart)
{
    auto* record = new PluginRecord;
    record->classID = info.ID;
    record->cid = QString::fromStdString(VST3::classIdText(info.ID.bytes));
    record->cardinality = info.cardinality;
    record->category = QString::fromStdString(info.category);
    record->name = QString::fromStdString(info.name);
    // Classes may leave their vendor to the factory (the SDK's samples all do).
    record->vendor = QString::fromStdString(info.vendor.empty() ? module.getFactory().info().vendor : info.vendor);
    record->version = QString::fromStdString(info.version);
    record->sdkVersion = QString::fromStdString(info.sdkVersion);
    for (const std::string& subCategory : info.subCategories)
        record->subCategories.append(QString::fromStdString(subCategory));
    record->classFlags = info.classFlags;
    record->moduleName = QString::fromStdString(module.getName());
    record->path = QString::fromStdString(module.getPath());
    record->dateAdded = currentDateText();
    const std::chrono::duration<double, std::milli> loading = std::chrono::steady_clock::now() - loadStart;
    if (loading.count() < record->lastLoadingTime)
        record->lastLoadingTime = std::chrono::duration_cast<std::chrono::microseconds>(loading).count() / 1000.0;
    record->active = true;
    return record;
}

} // namespace

void walkPluginFolder(int folderCount, int folderIndex, const QString& folder, const QString& extension,
                      QStringList& out, bool followShortcuts, QSet<QString>& visited)
{
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir() || visited.contains(folderInfo.canonicalFilePath()))
        return;
    visited.insert(folderInfo.canonicalFilePath());
    reportProgress(10 + 40 * folderIndex / std::max(folderCount, 1));
    const QDir directory(folder);
    const QFileInfoList entries =
        directory.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString path = directory.filePath(entry.fileName());
        if (hasExtension(entry, extension)) {
            if (entry.isDir() || isUnopenableReparsePoint(path))
                collectFolderOrBundle(folderCount, folderIndex, path, extension, out, followShortcuts, visited);
            else
                out.append(path);
        } else if (followShortcuts) {
            // A bundle is one plug-in, not a folder to search: its own shared object would
            // come back as a loose plug-in file.
            if (entry.isSymLink() && hasExtension(entry, shortcutExtension))
                followShortcut(folderCount, folderIndex, path, extension, out, visited);
            else if (entry.isDir() && !isPluginBundle(path))
                walkPluginFolder(folderCount, folderIndex, path, extension, out, true, visited);
        }
    }
}

bool isPluginBundle(const QString& path)
{
    QFile module(QString::fromStdString(VST3::Hosting::bundleModulePath(path.toStdString())));
    return QFileInfo(module).isFile() && module.open(QIODevice::ReadOnly);
}

bool isUnopenableReparsePoint(const QString& path)
{
    const QFileInfo entry(path);
    return entry.isSymLink() && !entry.isFile();
}

QString resolveShortcut(const QString& path, bool& ok)
{
    const QString target = QFileInfo(path).symLinkTarget();
    ok = !target.isEmpty() && QFileInfo::exists(target);
    return ok ? target : QString();
}

int PluginCatalogue::scan(bool onlyNew, bool includeDll, QObject* label)
{
    if (pluginFolders.isEmpty())
        return 0;
    reportProgress(0);
    std::vector<PluginRecord> snapshot;
    for (const PluginRecord* record : records)
        snapshot.push_back(*record);
    reportProgress(5);

    QStringList newPaths;
    if (!onlyNew) {
        clearRecords();
        knownPluginFiles.clear();
    }
    QStringList& paths = onlyNew ? newPaths : knownPluginFiles;
    const int walks = static_cast<int>(pluginFolders.size()) * (includeDll ? 2 : 1);
    for (int i = 0; i < pluginFolders.size(); ++i) {
        QSet<QString> visited;
        walkPluginFolder(walks, i, pluginFolders[i], pluginExtension, paths, true, visited);
        if (includeDll) {
            visited.clear();
            walkPluginFolder(walks, i, pluginFolders[i], loosePluginExtension, paths, true, visited);
        }
    }
    reportProgress(50);

    int added = 0;
    const QStringList toLoad = paths;
    const auto count = std::max<qsizetype>(toLoad.size(), 1);
    PluginScanJournal journal(configurationFolder);
    VST3::Hosting::Module::Ptr module; // one scanned module at a time: replaced by the next
    for (qsizetype k = 0; k < toLoad.size(); ++k) {
        const QString& path = toLoad[k];
        reportProgress(static_cast<int>(50 + 50 * k / count));
        if (label)
            label->setProperty("text", path);
        if (onlyNew && appendUnique(knownPluginFiles, path))
            continue;
        if (isModuleBlacklisted(path)) {
            logMessage(QStringLiteral("Skipping blacklisted plug-in module: ") + path);
            continue;
        }
        module.reset(); // the journal names the module being loaded, not the one before
        journal.note(path);
        const auto loadStart = std::chrono::steady_clock::now();
        std::string error;
        std::vector<VST3::Hosting::ClassInfo> classes;
        const bool loaded = guardPluginCall(__LINE__, "pluginscanner", "VST3::Hosting::Module::create", [&] {
            module = VST3::Hosting::Module::create(path.toStdString(), error);
            if (module) {
                loadedModuleNames.append(QString::fromStdString(module->getName()));
                factoryVendors.append(QString::fromStdString(module->getFactory().info().vendor));
                classes = module->getFactory().classInfos();
            }
        });
        if (!loaded) {
            // It would throw at every scan: it is not loaded again.
            module.reset();
            classes.clear();
            blacklistModule(path);
            logMessage(QStringLiteral("The plug-in module \"%1\" threw an exception while it was loaded; it is "
                                      "blacklisted and will not be loaded again")
                           .arg(path),
                       true);
        } else if (!module) {
            logMessage(QStringLiteral("Could not create Module for file:") + path + QStringLiteral("\nError: ")
                       + QString::fromStdString(error));
        }
        for (const VST3::Hosting::ClassInfo& info : classes) {
            if (info.category == VST3::kVstAudioEffectClass) {
                records.push_back(makeRecord(*module, info, loadStart));
                ++added;
            }
        }
    }
    module.reset();

    for (const PluginRecord& old : snapshot) {
        if (old.userSubCategories.isEmpty())
            continue;
        for (PluginRecord* record : records) {
            if (record->name == old.name && record->version == old.version)
                record->userSubCategories = old.userSubCategories;
        }
    }
    reportProgress(100);
    if (label)
        label->setProperty("text", QString());
    return added;
}
