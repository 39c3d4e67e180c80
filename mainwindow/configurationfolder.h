#pragma once

#include <QString>

// Where this machine keeps its configuration files. A data folder may be shared by
// several computers; its "MyHostName.xml" names the machine that last saved the
// configuration there. Another machine keeps its own files in a folder named after its
// host inside the data folder, starting from the data folder's files while that folder
// is new.
struct ConfigurationFolder {
    QString folder;     // the data folder itself, or "<data folder>/<host>/"
    bool isNew = false; // a per-machine folder that was missing or empty: read from the data folder
};

// The rule, for the host name stored beside the data folder's configuration (empty when
// none is stored) and this machine's host name, compared exactly. A per-machine folder
// that is missing is created; the choice is logged. A host name that is not one plain
// folder name (empty, "." or "..", or holding "/" or "\") cannot name a folder: it is
// logged as an error and the data folder stays the configuration folder.
ConfigurationFolder chooseConfigurationFolder(const QString& dataFolder, const QString& storedHostName,
                                              const QString& machineHostName);

// True for a name that is one path component, neither "." nor "..".
bool isSinglePathComponent(const QString& name);
