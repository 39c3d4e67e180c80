#pragma once

#include <QString>

class QDateTime;

// The names and places of snapshots: a snapshot is a folder inside the song folder,
// named after the snapshot, holding the loops' data files and a copy of the song
// document named "Snapshot#" followed by the song's file name. Names are typed by the
// user and playlist lines come from text files, so both are checked before they become
// part of a path. Re-entrant; the file work belongs to the GUI thread.

// The folder name of the best take.
inline const QString bestTakeSnapshotName = QStringLiteral("Best_Take");

// The default name of a snapshot taken at the local time: "SS__" + year "_" month "_" day
// "__" hour "h" minute "m" second "s", every field but the year with two digits.
QString defaultSnapshotName(const QDateTime& localTime);

// Whether the name can be a snapshot folder inside the song folder: one file-name
// component (no separator, not "." or "..", not absolute). A refused name is logged as an
// error line saying why nothing was done.
bool acceptSnapshotName(const QString& name);


// The document name of a snapshot of the song file: "Snapshot#" + its file name, the name
// shortened before its suffix when it would not fit the file system.
QString snapshotDocumentName(const QString& songPath);

// Copies a song's saved takes into a new snapshot folder: everything in the song folder's
// "Records" (subfolders included) and the song file as "Snapshot#<file name>". The copy is
// built in a hidden folder beside it and renamed into place only when every file was
// copied, so a failed copy never leaves a snapshot that looks complete. False (with an
// error line) when the song folder is missing, "Records" cannot be made, the snapshot
// exists already or a file could not be copied.
bool copySongFilesToSnapshot(const QString& songFilename, const QString& snapshotName);
