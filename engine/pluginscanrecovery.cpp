/*
 * Keeps a module that brought the program down during a scan from being loaded again.
 * PluginScanJournal leaves a file naming the current module, and recoverInterruptedPluginScan
 * turns a leftover file into a blacklist entry at the next start. The PluginCatalogue methods here
 * keep the blacklist in memory and save it after each change they make.
 */
#include "engine/pluginscanrecovery.h"

#include "app/custommessagebox.h"
#include "app/fileaccess.h"
#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "engine/plugincatalogue.h"

#include <QFile>

// The header's extern declarations give these two names external linkage, which constants at this
// level would otherwise lack.
const char* const pluginScanJournalFile = "PluginScanInProgress.txt";
const char* const moduleBlacklistFile = "MyPluginBlacklist.xml";

namespace {

// A journal names one path; anything longer is not ours.
constexpr qint64 journalSizeLimit = 64 * 1024;

// No command clears the list: the user is told which file holds it.
QString interruptedScanText(const QString& modulePath, const QString& blacklistPath)
{
    return QStringLiteral("The plug-in scan did not finish: the program ended or stopped while it loaded the "
                          "module \"%1\". The module is blacklisted and will not be loaded again; delete \"%2\" "
                          "to clear the blacklist.")
        .arg(modulePath, blacklistPath);
}

} // namespace

PluginScanJournal::PluginScanJournal(const QString& configurationFolder)
    : path(PluginCatalogue::configurationFile(configurationFolder, pluginScanJournalFile))
{
}

// Does not run when the program is killed, and that is what leaves the journal for the next start.
PluginScanJournal::~PluginScanJournal()
{
    QFile::remove(path);
}

// Each call writes the file anew, so the journal holds the latest module only.
bool PluginScanJournal::note(const QString& modulePath)
{
    LoggedSaveFile journal(path, QStringLiteral("Cannot write the plug-in scan journal \"%1\": ").arg(path));
    if (!journal.open())
        return false;
    const QByteArray text = modulePath.toUtf8();
    // A short write or a failed flush reaches commit as false.
    return journal.commit(journal.file.write(text) == text.size() && journal.file.flush());
}

QString recoverInterruptedPluginScan(PluginCatalogue& catalogue, QWidget* parent)
{
    const QString folder = catalogue.configurationFolder;
    const QString blacklistPath = PluginCatalogue::configurationFile(folder, moduleBlacklistFile);
    // Must come first: blacklistModule below looks for duplicates in this list and then saves it.
    catalogue.readModuleBlacklist(blacklistPath);
    const QString journalPath = PluginCatalogue::configurationFile(folder, pluginScanJournalFile);
    const FileReadResult<QByteArray> journal = readWholeFile(journalPath.toStdString(), journalSizeLimit);
    QString modulePath;
    if (journal.ok())
        modulePath = QString::fromUtf8(journal.data).trimmed();
    // With no readable journal the path is empty, blacklistModule returns false, and nothing is
    // reported.
    if (catalogue.blacklistModule(modulePath)) {
        const QString text = interruptedScanText(modulePath, blacklistPath);
        logMessage(text, true);
        showNonModalWarningBox(parent, QStringLiteral("Plug-in scan"), text);
    } else {
        // A module that was on the list already is not returned as newly added.
        modulePath.clear();
    }
    // Removed only after the blacklist has been written, so an end of the program in between
    // leaves the journal for another try.
    QFile::remove(journalPath);
    catalogue.deactivateBlacklistedModules();
    return modulePath;
}

bool PluginCatalogue::isModuleBlacklisted(const QString& modulePath) const
{
    return blacklistedModules.contains(modulePath);
}

bool PluginCatalogue::blacklistModule(const QString& modulePath)
{
    // Paths are compared as exact text, so the same module under another path is a separate entry.
    if (modulePath.isEmpty() || isModuleBlacklisted(modulePath))
        return false;
    blacklistedModules.append(modulePath);
    writeModuleBlacklist(configurationFile(configurationFolder, moduleBlacklistFile));
    return true;
}

void PluginCatalogue::deactivateBlacklistedModules()
{
    for (PluginRecord* record : records) {
        if (isModuleBlacklisted(record->path))
            record->active = false;
    }
}

// Leaves the records' active flags as they are.
bool PluginCatalogue::clearModuleBlacklist()
{
    blacklistedModules.clear();
    return writeModuleBlacklist(configurationFile(configurationFolder, moduleBlacklistFile));
}

QString PluginCatalogue::configurationFile(const QString& folder, const char* name)
{
    // An empty folder stands for the current one, giving "./PluginScanInProgress.txt", for
    // example, before inDataFolder is applied.
    return inDataFolder((folder.isEmpty() ? QStringLiteral(".") : folder) + QLatin1Char('/') + QLatin1String(name));
}
