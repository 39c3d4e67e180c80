#pragma once

#include "remote/interfacefolders.h"

#include <QString>

// Copying a QML interface so that the copy works on its own and can be edited: the new
// QML file, and beside it a companion folder named after its base name (Mixer2.qml gets
// Mixer2/) that receives the local folders it imports, the script files it names (with
// the scripts those name in turn) and the JPEG and PNG images it names. The references in
// the copied QML text are rewritten to point into the companion folder.
//
// Only files inside the source QML's folder or the factory folder are copied, compared by
// canonical paths (a link cannot lead out); nothing but the destination file is written
// outside the companion folder. Failures are reported on the debug log only; a failing
// dependency does not stop the rest. GUI thread; the process's current folder is never
// changed (relative names count from the source's folder).

// The whole copy of the QML file at sourcePath to destinationPath; true when the
// destination was written.
bool copyQmlWithDependencies(const InterfaceFolders& folders, const QString& sourcePath,
                             const QString& destinationPath);
// Copies into the companion folder of destinationPath the scripts that the script names,
// and theirs, down to six levels. Script texts are copied unchanged.
void copyScriptWithDependencies(const InterfaceFolders& folders, const QString& scriptPath,
                                const QString& destinationPath, int depth);
// Copies the folder, its files and sub-folders (links skipped), as parent + "/" + its
// name; true when all of it was copied.
bool copyInterfaceFolder(const QString& folder, const QString& parent);
// Copies the file into the folder (made when missing), replacing a file of that name;
// true when copied.
bool copyFileToFolder(const QString& file, const QString& folder);
// The companion folder of a destination QML file: its folder + "/" + its base name.
QString companionFolder(const QString& destinationPath);
