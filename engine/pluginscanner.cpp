/*
 * Finds plug-in modules below the user's folders, has them examined one at a time in a helper
 * process, and turns the audio processor classes they report into catalogue records. Control runs
 * from PluginCatalogue::scan through walkPluginFolders, which gathers paths, to scanModules and
 * takeModuleScan, which judge each helper outcome. One deadline, set at the start, covers both the
 * search and the module scans. New records and the list of known files are kept in locals and
 * enter the catalogue only if the scan was not stopped.
 */
#include "engine/pluginscanner.h"

#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "engine/plugincatalogue.h"
#include "engine/pluginmodulescan.h"
#include "engine/pluginscanrecovery.h"
#include "platform/vst3/uidtext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>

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
    // suffix() is the part after the last dot and the comparison is case-sensitive: "Synth.vst3"
    // matches ".vst3", "Synth.VST3" does not.
    return QLatin1Char('.') + entry.suffix() == extension;
}

// Settles an entry that carries the extension but is not a plain file. A link leading nowhere also
// arrives here: it is no bundle, and walkPluginFolder drops it because it is not a folder.
void collectFolderOrBundle(int folderCount, int folderIndex, const QString& path, const QString& extension,
                           QStringList& out, bool followShortcuts, PluginWalk& walk)
{
    if (isPluginBundle(path))
        out.append(path);
    else
        walkPluginFolder(folderCount, folderIndex, path, extension, out, followShortcuts, walk);
}

// The target is judged by its own name, not the link's: "Synth.lnk" leading to a file "Synth.vst3"
// adds that file. A target without the extension matters only as a folder to search; a file
// without it is ignored.
void followShortcut(int folderCount, int folderIndex, const QString& shortcut, const QString& extension,
                    QStringList& out, PluginWalk& walk)
{
    bool ok = false;
    const QString target = resolveShortcut(shortcut, ok);
    if (!ok)
        return;
    const QFileInfo targetInfo(target);
    if (!hasExtension(targetInfo, extension)) {
        if (targetInfo.isDir() && target != shortcut)
            walkPluginFolder(folderCount, folderIndex, target, extension, out, true, walk);
    } else if (targetInfo.isDir() || isUnopenableReparsePoint(target)) {
        collectFolderOrBundle(folderCount, folderIndex, forwardSlashPath(target), extension, out, true, walk);
    } else {
        out.append(forwardSlashPath(target));
    }
}

// A record of one audio processor class of the module at path, as its scan reported it.
std::unique_ptr<PluginRecord> makeRecord(const QString& path, const VST3::Hosting::ModuleScanReport& report,
                                         const VST3::Hosting::ClassInfo& info)
{
    auto record = std::make_unique<PluginRecord>();
    record->classID = info.ID;
    record->cid = QString::fromStdString(VST3::classIdText(info.ID.bytes));
    record->cardinality = info.cardinality;
    record->category = QString::fromStdString(info.category);
    record->name = QString::fromStdString(info.name);
    // Classes may leave their vendor to the factory (the SDK's samples all do).
    record->vendor = QString::fromStdString(info.vendor.empty() ? report.factoryVendor : info.vendor);
    record->version = QString::fromStdString(info.version);
    record->sdkVersion = QString::fromStdString(info.sdkVersion);
    for (const std::string& subCategory : info.subCategories)
        record->subCategories.append(QString::fromStdString(subCategory));
    record->classFlags = info.classFlags;
    record->moduleName = QFileInfo(path).fileName();
    record->path = path;
    record->dateAdded = currentDateText();
    // Cut, not rounded, to three decimals: 12.3456 is stored as 12.345. A time that is not below
    // the new record's initial value leaves that value in place.
    if (report.loadingMs < record->lastLoadingTime)
        record->lastLoadingTime = std::floor(report.loadingMs * 1000.0) / 1000.0;
    record->active = true;
    return record;
}

// The log line of a module whose scan went wrong, for which it is blacklisted.
QString blacklistedModuleText(const QString& path, const QString& what)
{
    // Both texts go into one arg call, so a "%2" inside the path is not taken for a placeholder.
    return QStringLiteral("The plug-in module \"%1\" %2; it is blacklisted and will not be loaded again")
        .arg(path, what);
}

} // namespace

// Searches depth first. The helpers above call back into this function with the same walk object,
// so its set of visited folders covers the whole recursion.
void walkPluginFolder(int folderCount, int folderIndex, const QString& folder, const QString& extension,
                      QStringList& out, bool followShortcuts, PluginWalk& walk)
{
    // The folder test comes before enter, so a path that is no folder is neither noted as visited
    // nor logged.
    if (!QFileInfo(folder).isDir() || !walk.enter(folder))
        return;
    // Integer arithmetic: with four folders the reports are 10, 20, 30 and 40. The lower bound of
    // 1 prevents a division by zero.
    reportProgress(10 + 40 * folderIndex / std::max(folderCount, 1));
    const QDir directory(folder);
    // Sorting by name gives the found list, and so the module scans, a repeatable order.
    const QFileInfoList entries =
        directory.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString path = directory.filePath(entry.fileName());
        // Without followShortcuts this branch is the only way down into subfolders.
        if (hasExtension(entry, extension)) {
            if (entry.isDir() || isUnopenableReparsePoint(path))
                collectFolderOrBundle(folderCount, folderIndex, path, extension, out, followShortcuts, walk);
            else
                out.append(path);
        } else if (followShortcuts) {
            // A bundle is one plug-in, not a folder to search: its own shared object would
            // come back as a loose plug-in file.
            if (entry.isSymLink() && hasExtension(entry, shortcutExtension))
                followShortcut(folderCount, folderIndex, path, extension, out, walk);
            else if (entry.isDir() && !isPluginBundle(path))
                walkPluginFolder(folderCount, folderIndex, path, extension, out, true, walk);
        }
    }
}

PluginWalk::PluginWalk(const QStringList& namedFolders, QDeadlineTimer deadline, Lines lines)
    : deadline(deadline)
    , lines(lines)
{
    for (const QString& folder : namedFolders) {
        // canonicalFilePath resolves links and gives an empty text for a path that does not exist,
        // so a missing folder adds no root.
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (!real.isEmpty())
            roots.append(real);
    }
}

bool PluginWalk::isInsideNamedFolders(const QString& realPath) const
{
    // Tested before the roots, so naming one of these folders, or "/" above them, does not open
    // them to the walk.
    for (const QString& pseudo : {QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev")}) {
        if (isPathInsideFolder(realPath, pseudo))
            return false;
    }
    return std::any_of(roots.cbegin(), roots.cend(),
                       [&realPath](const QString& root) { return isPathInsideFolder(realPath, root); });
}

bool PluginWalk::enter(const QString& folder)
{
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (outOfTime || real.isEmpty() || visited.contains(real))
        return false;
    // Noted before the checks below, so a folder refused by them is not checked or logged again
    // when another link leads to it.
    visited.insert(real);
    if (deadline.hasExpired()) {
        // From here on the first test of enter refuses every folder, which also keeps the line
        // below from being repeated.
        outOfTime = true;
        if (lines == Lines::told)
            logMessage(QStringLiteral("The plug-in scan stopped searching the plug-in folders at \"%1\": a scan takes "
                                      "%2 s at most")
                           .arg(folder)
                           .arg(pluginScanTimeLimitMs / 1000),
                       true);
        return false;
    }
    if (isInsideNamedFolders(real))
        return true;
    if (lines == Lines::told)
        logMessage(QStringLiteral("The plug-in scan does not search \"%1\": it leads to \"%2\", outside the plug-in "
                                  "folders (name that folder among them to have it searched)")
                       .arg(folder, real),
                   true);
    return false;
}

bool isPluginBundle(const QString& path)
{
    QFile module(QString::fromStdString(VST3::Hosting::bundleModulePath(path.toStdString())));
    // Opening the module is the test of readability; it closes as the QFile goes out of scope.
    // isFile goes first so that a folder or a named pipe of that name is not opened.
    return QFileInfo(module).isFile() && module.open(QIODevice::ReadOnly);
}

bool isUnopenableReparsePoint(const QString& path)
{
    const QFileInfo entry(path);
    // isFile looks at the link's target, so a link to a plain file gives false; so does a real
    // folder, which is no link.
    return entry.isSymLink() && !entry.isFile();
}

QString resolveShortcut(const QString& path, bool& ok)
{
    const QString target = QFileInfo(path).symLinkTarget();
    // symLinkTarget is empty for a path that is not a link, so such a path counts as unresolved
    // too.
    ok = !target.isEmpty() && QFileInfo::exists(target);
    return ok ? target : QString();
}

// Returns the number of records added. Zero also stands for having no folders, for a scan already
// running and for a stopped scan.
int PluginCatalogue::scan(bool onlyNew, bool includeDll, QObject* label)
{
    if (pluginFolders.isEmpty())
        return 0;
    if (scanning) {
        logMessage(QStringLiteral("A plug-in scan is running already; this one is not started"), true);
        return 0;
    }
    // Restores the flag on each way out, early returns included; otherwise the test above would
    // refuse all later scans.
    const QScopedValueRollback<bool> scanRunning(scanning, true);
    lastScanComplete = false;
    reportProgress(0);
    reportProgress(5);
    const QDeadlineTimer deadline(scanTimeLimitMs);
    const QStringList found = walkPluginFolders(includeDll, deadline);
    reportProgress(50);

    // Built aside: the window's timers and commands run while the modules are scanned,
    // and see the catalogue whole until the scan ends.
    QStringList known = onlyNew ? knownPluginFiles : found;
    // The records are owned here until the scan has ended, so a stopped scan frees them simply by
    // returning.
    std::vector<std::unique_ptr<PluginRecord>> added;
    // Running out of time also gives true: the modules scanned until then are taken over.
    const bool complete = scanModules(found, onlyNew, known, added, label, deadline);
    reportProgress(100);
    if (label)
        label->setProperty("text", QString());
    if (!complete) {
        logMessage(QStringLiteral("The plug-in scan was stopped; the plug-in list stays as it was"));
        return 0;
    }
    // Must come before clearRecords, because it reads the user's categories from the old records.
    keepUserCategories(added);
    if (!onlyNew)
        clearRecords();
    // release hands ownership to the raw pointers in records. The emptied pointers stay in added,
    // so its size still gives the count returned below.
    for (std::unique_ptr<PluginRecord>& record : added)
        records.push_back(record.release());
    knownPluginFiles = known;
    lastScanComplete = true;
    return static_cast<int>(added.size());
}

// One walk a kind of file, over every folder: a folder named twice, or inside another
// named one, is walked once.
QStringList PluginCatalogue::walkPluginFolders(bool includeDll, QDeadlineTimer deadline) const
{
    QStringList found;
    const int walks = static_cast<int>(pluginFolders.size()) * (includeDll ? 2 : 1);
    PluginWalk modules(pluginFolders, deadline);
    // The loose files need a walk object of their own: the visited set of the first would refuse
    // each folder it had already admitted.
    PluginWalk looseFiles(pluginFolders, deadline, PluginWalk::Lines::quiet);
    for (int i = 0; i < pluginFolders.size(); ++i) {
        walkPluginFolder(walks, i, pluginFolders[i], pluginExtension, found, true, modules);
        if (includeDll)
            walkPluginFolder(walks, i, pluginFolders[i], loosePluginExtension, found, true, looseFiles);
    }
    return found;
}

// Out of time, the modules not scanned are not known either: a scan for new plug-ins
// takes them later.
void PluginCatalogue::leaveUnscanned(const QStringList& paths, qsizetype first, QStringList& known) const
{
    // The path at first counts as unscanned too: with first at 3 of 10 paths, entries 3 to 9 leave
    // known and the log tells of 7 of 10.
    for (qsizetype k = first; k < paths.size(); ++k)
        known.removeAll(paths[k]);
    logMessage(QStringLiteral("The plug-in scan stopped before \"%1\": a scan takes %2 s at most; %3 of %4 plug-in "
                              "files were not scanned (a scan for new plug-ins takes them)")
                   .arg(paths[first])
                   .arg(scanTimeLimitMs / 1000)
                   .arg(paths.size() - first)
                   .arg(paths.size()),
               true);
}

// Returns false only when the whole scan is to be given up; a faulty module, a blacklisted one or
// the end of the time still gives true.
bool PluginCatalogue::scanModules(const QStringList& paths, bool onlyNew, QStringList& known,
                                  std::vector<std::unique_ptr<PluginRecord>>& added, QObject* label,
                                  QDeadlineTimer deadline)
{
    const QString helper = scanHelper.isEmpty() ? defaultPluginScanHelper() : scanHelper;
    const auto count = std::max<qsizetype>(paths.size(), 1);
    // Lives as long as this function, so the journal is removed on each return, whether the scan
    // finished, ran out of time or was stopped.
    PluginScanJournal journal(configurationFolder);
    for (qsizetype k = 0; k < paths.size(); ++k) {
        const QString& path = paths[k];
        if (deadline.hasExpired()) {
            leaveUnscanned(paths, k, known);
            return true;
        }
        // Four modules, for example, report 50, 62, 75 and 87; scan itself reports the final 100.
        reportProgress(static_cast<int>(50 + 50 * k / count));
        if (label)
            label->setProperty("text", path);
        // Only a scan for new plug-ins uses this test; in a full scan known starts out as the
        // complete found list.
        if (onlyNew && appendUnique(known, path))
            continue;
        if (isModuleBlacklisted(path)) {
            logMessage(QStringLiteral("Skipping blacklisted plug-in module: ") + path);
            continue;
        }
        // Noted after the skips above and before the helper starts, so the journal names only a
        // module that is really being scanned.
        journal.note(path);
        // A module cut short by the scan's own end is not at fault: it is left unscanned,
        // not blacklisted.
        const qint64 remainingMs = std::max<qint64>(deadline.remainingTime(), 1);
        // Were the module limit 20 s with 5 s of the scan left, the helper would get 5 s, and a
        // timeout would end the scan below. A timeout at the full limit goes on to takeModuleScan,
        // which blacklists the module.
        const int timeLimitMs = int(std::min<qint64>(moduleScanTimeLimitMs, remainingMs));
        const ModuleScanOutcome outcome = scanModuleInHelper(helper, path, timeLimitMs);
        if (outcome.kind == ModuleScanOutcome::Kind::timedOut && timeLimitMs < moduleScanTimeLimitMs) {
            leaveUnscanned(paths, k, known);
            return true;
        }
        if (!takeModuleScan(path, outcome, added))
            return false;
    }
    return true;
}

// Matches by name and version, not by class ID or path, so a plug-in whose version has changed
// does not inherit the categories. If several old records match, the last one that has categories
// wins.
void PluginCatalogue::keepUserCategories(const std::vector<std::unique_ptr<PluginRecord>>& added) const
{
    for (const PluginRecord* old : records) {
        if (old->userSubCategories.isEmpty())
            continue;
        for (const std::unique_ptr<PluginRecord>& record : added) {
            if (record->name == old->name && record->version == old->version)
                record->userSubCategories = old->userSubCategories;
        }
    }
}

// Turns one helper outcome into records, log lines or a blacklist entry; the result tells
// scanModules whether to go on with the next module.
bool PluginCatalogue::takeModuleScan(const QString& path, const ModuleScanOutcome& outcome,
                                     std::vector<std::unique_ptr<PluginRecord>>& added)
{
    using Kind = ModuleScanOutcome::Kind;
    using Report = VST3::Hosting::ModuleScanReport;
    switch (outcome.kind) {
    // This outcome and the next say nothing against the module, so the scan ends without
    // blacklisting it.
    case Kind::stopped:
        return false;
    case Kind::helperFailed:
        logMessage(QStringLiteral("Cannot start the plug-in scan helper: ") + outcome.problem, true);
        return false;
    case Kind::crashed:
    case Kind::timedOut:
    case Kind::badReport:
        // It would do the same at every scan.
        blacklistModule(path);
        logMessage(blacklistedModuleText(path, outcome.problem), true);
        return true;
    case Kind::reported:
        break;
    }
    const Report& report = outcome.report;
    if (report.kind == Report::Kind::threw) {
        blacklistModule(path);
        logMessage(blacklistedModuleText(path, QStringLiteral("threw an exception while it was loaded (%1)")
                                                   .arg(QString::fromStdString(report.message))),
                   true);
    } else if (report.kind == Report::Kind::refused) {
        // A refusal is only logged; the module stays off the blacklist, so a later full scan tries
        // it again.
        logMessage(QStringLiteral("Could not create Module for file:") + path + QStringLiteral("\nError: ")
                   + QString::fromStdString(report.message));
    } else {
        // Noted once for each module that loaded, even if it holds no audio processor class.
        loadedModuleNames.append(QFileInfo(path).fileName());
        factoryVendors.append(QString::fromStdString(report.factoryVendor));
        for (const VST3::Hosting::ClassInfo& info : report.classes) {
            if (info.category == VST3::kVstAudioEffectClass)
                added.push_back(makeRecord(path, report, info));
        }
    }
    return true;
}
