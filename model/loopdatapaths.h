#pragma once

#include "app/filehelpers.h" // withoutExtension

#include <QString>

// Where the data files of loops lie. A loop's files are named after its id, in a folder
// named after the song document (its path without the extension) and a subfolder for the
// purpose ("Records", "Best_Take", a snapshot's name); a chain shared as a track keeps its
// loops' files beside its own document in "./Tracks". Ids and shared names come from
// documents, so they are checked before they become part of a path.

// Whether a loop id may name data files: 1 to 64 letters, digits, "-" or "_" (the ids the
// program makes are digits followed by hexadecimal digits). Any other text could lead a
// file name out of its folder.
bool isSafeLoopId(const QString& id);

// Whether a shared chain's name can be a file name in "./Tracks": not empty, no folder
// separator, not "." or "..".
bool isPlainFileName(const QString& name);

// The folder a loop's data files are read from: documentPath without its extension, "/",
// subfolder, "/".
QString loopDataFolder(const QString& documentPath, const QString& subfolder);

// The document of a chain shared as a track: "./Tracks/<name>.xml"; empty, and logged as an
// error, for a name that is no plain file name.
QString sharedTrackDocumentPath(const QString& sharedName);
