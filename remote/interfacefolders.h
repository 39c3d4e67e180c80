#pragma once

#include "app/filehelpers.h"

#include <QString>

#include <cstdint>

class QWidget;

// Where the QML control surfaces live and how they are named: the factory interfaces in
// the "Interfaces" folder of the program's folder, the user's own in the "Interfaces"
// folder of the data folder. An interface is named by its display path ("{Factory}/" or
// "{User}/" followed by its path relative to that folder) and by its interface id, the
// hashString of the display path that MIDI-learn associations store. GUI thread.

// The two folders every interface folder is built from (the main window's).
struct InterfaceFolders {
    QString factoryFolder;
    QString dataFolder;
};

// The context flags of an interface, the same bits as an association's scope.
constexpr int factoryInterfaceContext = 0x20;
constexpr int userInterfaceContext = 0x40;

// The base folder of a context: the factory folder (0x20), the data folder (0x40), else
// the data folder followed by the relative path.
QString interfaceBaseFolder(const InterfaceFolders& folders, int contextFlags, const QString& relative);
// The Interfaces folder of a context: base + "/Interfaces" for 0x20 or 0x40, else as the
// base folder.
QString interfaceFolder(const InterfaceFolders& folders, int contextFlags, const QString& relative);
// factory folder + "/Interfaces", or data folder + "/Interfaces".
QString interfacesFolderPath(const InterfaceFolders& folders, bool factory);
// The canonical path of the factory Interfaces folder, added to every interface engine's
// import paths so that the shared components placed there are importable; the folder as
// written when it does not exist.
QString interfaceImportPath(const InterfaceFolders& folders);

// "{Factory}/" or "{User}/" followed by the path relative to that Interfaces folder ("../"
// steps for a file outside it), with "/" separators; the bare prefix for the folder itself.
// The flag alone chooses the folder.
QString toInterfaceDisplayPath(const InterfaceFolders& folders, bool factory, const QString& path);
// The absolute path of a display path (prefix in any letter case); any other text
// trimmed and unchanged.
QString fromInterfaceDisplayPath(const InterfaceFolders& folders, const QString& text);
// The display path (or full path) of the first "*.qml" file below the folder whose
// interface id is the one given; empty for id 0 or no match.
QString findInterfaceFileById(const InterfaceFolders& folders, bool factory, const QString& folder, int32_t id,
                              bool wantFullPath);
// The display path chosen in a file dialog started at the current display path's file
// (or at the Interfaces folder), or empty when cancelled.
QString browseInterfaceFile(QWidget* parent, const InterfaceFolders& folders, bool factory,
                            const QString& currentDisplayPath);

// Converts an interface id written by a version before 3.1.11 (fileVersion: the version
// of the file being read) into the current id. True when the id is current or was
// converted; false when no interface file matches it (the id is left as it was).
bool upgradeInterfacePathId(const InterfaceFolders& folders, int32_t scope, int32_t& id, const QString& fileVersion);

// Whether the file lies inside the factory or the user Interfaces folder.
bool isInsideInterfacesFolders(const InterfaceFolders& folders, const QString& path);
