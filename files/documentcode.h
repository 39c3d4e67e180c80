#pragma once

#include <QString>

// Whether opening a document (a song, a chain file or a foreign project) would run code
// on this computer: load plug-in modules or start scripts. GUI thread (it reads files).

// True when the XML document names a plug-in (an element "Plugin", in any letter case) or
// a script file (a non-empty attribute whose name ends in "ScriptFilename", any case), or
// when its song folder (the path without its extension) holds scripts (".cdzs" files).
// A file that cannot be read starts nothing: false.
bool documentStartsCode(const QString& path);

// True when the document names a script file, or its song folder holds scripts: the
// part of documentStartsCode that runs scripts. False for a file that cannot be read.
bool documentNamesScripts(const QString& path);
