#pragma once

#include <QString>
#include <QStringList>

// Where a script file is found. Script files keep the names their authors wrote ("/" or
// Windows' "\"); they are opened by the real path and compared by a normalised key.
//
// Names come from outside (script lines, OSC, QML, songs, links, buttons), so a name is
// confined to the folders of its load: the default folder of its context (the user
// folder's "Scripts", or the factory's for a factory interface), the interface folder of
// that context (the user folder's "Interfaces", or the folder of the interface file that
// runs it), the folder of the script that names it, and for a song's own scripts (its
// start and exit scripts, its markers' and loops' scripts) the song folder. Those folders
// come from the program, never from the name.

// What asks for a script file: caller is named in the line that refuses a name (a command
// word, "Script marker", ...); a song's marker and loop scripts give the song folder, in
// which they may name a file by its path (relative names are still looked up in the
// folders of the load only).
struct ScriptLoadOrigin {
    QString caller{};
    QString songFolder{};
};

struct ScriptFileSearch {
    QString path;      // the file to open: the last place tried, which may not exist; empty when refused
    QString nameUsed;  // the name as given, a local-file URL turned into its path
    QStringList tried; // the places tried before path, in order
    QString refusal;   // why the name was refused; empty when it was taken
};

// Why the name may not name a script file looked up in the folders (empty ones are no
// folders), or empty when it may. Refused: an empty name, a control character (a line
// break, NUL), a relative name that climbs out of its folder with "..", an absolute name
// (also a local-file URL) outside every folder, and any name when there is no folder. A
// relative name may hold subfolders ("sub/x.cdzs"); "\" separates as "/" does. An
// absolute name inside a folder is taken, as stored songs and links may hold one.
// Any thread.
QString scriptNameRefusal(const QString& name, const QStringList& folders);

// The name may name a script file in the folders: the check every load makes, for a
// caller that checks a command's argument before running it (with the folders of its
// context, ScriptHost::getScriptFolders). Any thread.
bool isConfinedScriptName(const QString& name, const QStringList& folders);

// Looks a script up by name: relative to currentDir and, when no file is there, relative
// to defaultDir; an empty folder is not a place to look. An absolute name is taken as it
// is, in both places. A name scriptNameRefusal refuses in these two folders gives no
// path and its refusal.
// Relative names count from the folders given, never from the process's current folder.
// Shortcut folders ("*.lnk" links) on the way are followed.
// Any thread.
ScriptFileSearch findScriptFile(const QString& defaultDir, const QString& currentDir, const QString& name);

// findScriptFile for a file that is to be read, an absolute name also taken inside the
// origin's song folder: a refused name leaves an error line in the log naming the
// origin's caller and the name. Any thread.
ScriptFileSearch resolveScriptFile(const QString& defaultDir, const QString& currentDir, const QString& name,
                                   const ScriptLoadOrigin& origin);

// The key by which two names of a script file compare: "\" read as "/", "." and ".."
// steps and doubled separators folded. A relative and an absolute name of one file
// stay different.
QString scriptFileKey(const QString& name);
