#pragma once

#include <QString>

class PluginCatalogue;
class QWidget;

// The scan loads every module in a helper process and blacklists the modules that end or
// stop it; should the program itself end while a module is scanned (killed, out of
// memory), that module would be scanned again at every start. So the scan notes each
// module's path in a journal file of the configuration folder before scanning it, and
// removes the journal when it ends; a journal found at the next start names the module
// that was being scanned, which goes on the module blacklist (see
// PluginCatalogue::blacklistedModules) until the user clears it. GUI thread.

// The journal file, beside the catalogue's other files.
extern const char* const pluginScanJournalFile; // "PluginScanInProgress.txt"
// The blacklisted modules' file.
extern const char* const moduleBlacklistFile; // "MyPluginBlacklist.xml"

// The journal of one scan: note() writes the path of the module about to be loaded; the
// journal is removed when the object goes, as the scan ends.
class PluginScanJournal {
public:
    explicit PluginScanJournal(const QString& configurationFolder);
    ~PluginScanJournal();
    PluginScanJournal(const PluginScanJournal&) = delete;
    PluginScanJournal& operator=(const PluginScanJournal&) = delete;

    // Written through to the disk before the module is loaded; false (logged) when not.
    bool note(const QString& modulePath);

private:
    QString path;
};

// At start: reads the catalogue's module blacklist; a journal left by an interrupted scan
// puts its module on it (saved), with a log line and a message box over parent; the
// catalogue's records of blacklisted modules are made inactive. Returns the module that
// was added, or an empty text.
QString recoverInterruptedPluginScan(PluginCatalogue& catalogue, QWidget* parent);
