#pragma once

#include <QString>
#include <QStringList>

// Where a script file is found. Script files keep the names their authors wrote ("/" or
// Windows' "\"); they are opened by the real path and compared by a normalised key.

struct ScriptFileSearch {
    QString path;      // the file to open: the last place tried, which may not exist
    QString nameUsed;  // the name as given, a local-file URL turned into its path
    QStringList tried; // the places tried before path, in order
};

// Looks a script up by name: relative to currentDir and, when no file is there, relative
// to defaultDir; an empty folder is not a place to look. An absolute name is taken as it
// is, in both places.
// Relative names count from the folders given, never from the process's current folder
// (unless both folders are empty). Shortcut folders ("*.lnk" links) on the way are
// followed.
// Any thread.
ScriptFileSearch findScriptFile(const QString& defaultDir, const QString& currentDir, const QString& name);

// The key by which two names of a script file compare: "\" read as "/", "." and ".."
// steps and doubled separators folded. A relative and an absolute name of one file
// stay different.
QString scriptFileKey(const QString& name);
