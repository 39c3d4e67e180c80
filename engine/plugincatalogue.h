#pragma once

#include "engine/pluginrecord.h"

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct ModuleScanOutcome;
class QObject;

// How long one plug-in scan may take in all, searching the folders and loading the
// modules: a first start must come to an end whatever the plug-in folders hold.
inline constexpr int pluginScanTimeLimitMs = 300000;

// The program's list of every VST 3 plug-in class it knows, kept in "./MyPluginList.xml"
// with the folders to scan in "./MyPathList.xml" and the plug-ins whose state is restored
// specially in "./MyPluginStateException.xml". One catalogue is a member of the main
// window. Everything here runs on the GUI thread; names and paths compare exactly.
class PluginCatalogue {
public:
    struct StateException {
        QString pluginName;
        int stateMode = 1;
    };

    PluginCatalogue() = default;
    ~PluginCatalogue();
    PluginCatalogue(const PluginCatalogue&) = delete;
    PluginCatalogue& operator=(const PluginCatalogue&) = delete;

    // Deletes every record.
    void clearRecords();

    // The n-th record (from 0, active or not) of that name; null when there are fewer.
    PluginRecord* findByName(const QString& name, int n) const;
    // The first record of that path; null when none.
    PluginRecord* findByPath(const QString& path) const;
    // The path of the first active record of the name, and its Sidechain value through
    // sidechain; empty text and sidechain untouched when no active record has the name.
    QString findActivePath(const QString& name, int32_t& sidechain) const;
    // 2 when only parameter values, not the component state, are to be transferred when
    // the plug-in is copied or restored; 1 for the normal transfer.
    int stateModeOf(const QString& name) const;
    // Sets Sidechain of every record of the name.
    void setSidechain(const QString& name, int32_t value);
    // Leaves the first active record of each name active and deactivates the others.
    void deactivateDuplicates();
    // Appends (without duplicates, then sorts case-insensitively) the names of the active
    // plug-ins of a vendor (mode 1) or of a category (mode 2). With user categories, key
    // only has to occur in them; otherwise it must equal one class sub-category.
    void collectNamesBy(int mode, const QString& key, QStringList& out) const;
    // Appends (without duplicates, then sorts) the distinct names (mode 0), vendors (1) or
    // categories (2: the user's when a record has them, else the class's) of active plug-ins.
    void collectDistinct(int mode, QStringList& out) const;

    // Walks pluginFolders for ".vst3" files and bundles (and loose shared objects with
    // includeDll), scans each module in the scan helper program (see pluginmodulescan.h)
    // and adds a record per audio processor class; returns the number of records added.
    // A full scan rebuilds the catalogue (keeping only the user categories, matched by
    // name and version); onlyNew scans only paths not known yet. Blacklisted modules are
    // skipped (logged); the scan journal of the configuration folder names each module
    // while it is scanned (see pluginscanrecovery.h). A module that throws while it is
    // loaded or read, crashes or ends its scan, or takes longer than
    // moduleScanTimeLimitMs is reported and blacklisted, and the scan goes on; a file
    // that is no regular file is refused (logged). The folders are searched as far as
    // PluginWalk allows (pluginscanner.h). A scan that runs past scanTimeLimitMs stops
    // there with a line saying so: the records of the modules scanned count, and the
    // others stay unknown, for a scan of new plug-ins. The records and known files change
    // only when the scan ends: when the program closes meanwhile, or the helper cannot
    // start, the scan stops, leaves them as they were, returns 0 and lastScanComplete is
    // false. The window keeps repainting and its
    // timers keep running meanwhile; user input waits for the end. A scan asked for while
    // one runs is refused (logged). label: an object with a "text" property (a QLabel)
    // that shows the file being scanned, or null. Progress goes to scanProgress.
    int scan(bool onlyNew, bool includeDll, QObject* label);

    // The files; relative paths count from the data folder. See plugincataloguefiles.cpp.
    bool readPathList(const QString& path);
    bool writePathList(const QString& path) const;
    bool readPluginList(const QString& path);
    bool writePluginList(const QString& path) const;
    bool readStateExceptions(const QString& path);
    bool readModuleBlacklist(const QString& path);
    bool writeModuleBlacklist(const QString& path) const;

    // Modules whose scan threw, crashed, ended its helper or ran out of time, and the one
    // a scan was on when the program itself ended (see pluginscanrecovery.h): never
    // loaded by a scan, their records inactive.
    bool isModuleBlacklisted(const QString& modulePath) const;
    // Puts the module on the blacklist and saves the list; false when it was there already.
    bool blacklistModule(const QString& modulePath);
    void deactivateBlacklistedModules();
    // The user's way out: every module may be loaded again (the file is saved).
    bool clearModuleBlacklist();
    // The file of that name in the configuration folder (the data folder when empty).
    static QString configurationFile(const QString& folder, const char* name);

    QStringList pluginFolders;          // folders to scan
    QStringList knownPluginFiles;       // every plug-in path found or read; a scan of new files skips them
    QStringList loadedModuleNames;      // the name of every module the scans loaded
    QStringList factoryVendors;         // the factory vendor of every module the scans loaded
    std::vector<PluginRecord*> records; // owned, in scan or file order
    std::vector<StateException> stateExceptions;
    QStringList blacklistedModules;              // module paths, as a scan found them
    QString configurationFolder;                 // of the scan journal and the blacklist; empty: the data folder
    QString scanHelper;                          // the scan helper program; empty: the one beside the program
    int moduleScanTimeLimitMs = 30000;           // how long one module may take to load in the helper
    int scanTimeLimitMs = pluginScanTimeLimitMs; // how long a whole scan may take
    bool lastScanComplete = true;                // false when the last scan stopped before its end

private:
    // The plug-in paths below pluginFolders, in the scan's order, as far as the walk got
    // before the deadline.
    QStringList walkPluginFolders(bool includeDll, QDeadlineTimer deadline) const;
    // Scans the modules at paths (with onlyNew those not in known yet, which joins it)
    // and collects their records in added, until the deadline; false when the scan must
    // stop.
    bool scanModules(const QStringList& paths, bool onlyNew, QStringList& known,
                     std::vector<std::unique_ptr<PluginRecord>>& added, QObject* label, QDeadlineTimer deadline);
    void leaveUnscanned(const QStringList& paths, qsizetype first, QStringList& known) const;
    // Takes what the scan of the module at path gave: its records, or the fault, logged
    // and blacklisted. False when the scan must stop.
    bool takeModuleScan(const QString& path, const ModuleScanOutcome& outcome,
                        std::vector<std::unique_ptr<PluginRecord>>& added);
    // The user categories of the current records go to the new records of the same name
    // and version.
    void keepUserCategories(const std::vector<std::unique_ptr<PluginRecord>>& added) const;

    bool scanning = false;
};

// The user's and the system's VST 3 folders on Linux: "$HOME/.vst3", "/usr/lib/vst3",
// "/usr/local/lib/vst3"; scanned on a first launch, offered by the Preferences.
QStringList defaultPluginFolders();
// Appends text unless an equal text is present; returns whether it was present.
bool appendUnique(QStringList& list, const QString& text);
// The texts with "|" between them.
QString joinWithBar(const QStringList& list);
// The pieces between "|" separators; none for an empty text, and no empty piece after a
// trailing separator.
QStringList splitAtBar(const QString& text);
// The local date and time as "%d/%02d/%02d - %02d:%02d" (year, month, day, hour, minute).
QString currentDateText();
// The path with every "\" turned into "/".
QString forwardSlashPath(const QString& path);
