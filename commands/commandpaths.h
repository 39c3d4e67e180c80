#pragma once

#include <QString>

// The file a command names inside one folder of the user folder ("Songs", "FxChains",
// "Tracks", "Scripts"): only a plain file name is taken. A name that climbs out ("..") or
// holds a separator, an absolute path and an empty name are refused with an error line
// naming the command; the result is then empty. Commands arrive from scripts of other
// songs and from the network, so a name must never reach a file elsewhere.
QString fileInsideFolder(const QString& dataFolder, const QString& folderName, const QString& name,
                         const QString& command);
