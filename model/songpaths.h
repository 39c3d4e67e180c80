#pragma once

#include <QString>

// The places of a song on disk. A song document {dir}/{Song}.xml has the song folder
// {dir}/{Song}, which holds its loop data, its side files and its autosave backup
// {dir}/{Song}/{Song}.cdzbackup. An untitled song uses "./Songs/NewSongAutoSave" and the
// backup "./Songs/NewSongAutoSave.cdzbackup" in the data folder. Each rule works on the
// file name's own suffix, never on a '.' of a folder's name.

// The untitled song's backup, relative to the data folder.
inline const QString untitledBackupPath = QStringLiteral("./Songs/NewSongAutoSave.cdzbackup");
// In the data folder: the path of the backup or crash song the program wrote as it went
// away, until the next start has offered it.
inline const QString unsavedWorkNote = QStringLiteral("Songs/UnsavedWork.txt");

// Whether the file name ends in ".xml", in any letter case.
bool hasXmlSuffix(const QString& path);

// Whether the path names an autosave backup (".cdzbackup" suffix) or a snapshot document
// (a file name starting with "Snapshot#").
bool isBackupDocument(const QString& path);
bool isSnapshotDocument(const QString& path);

// The backup of the song document: {song folder}/{Song}.cdzbackup for a path ending in
// ".xml" (any case) inside some folder, {Song} shortened when the name would not fit the
// file system; the untitled song's backup otherwise.
QString backupPathOfSong(const QString& songPath);

// The path of a side file of the song in its song folder; the untitled song's folder for
// an empty path; empty when the path has no suffix to cut.
QString songSideFilePath(const QString& songPath, const QString& name);

// Whether the user folder's form of a recent project may enter the list: the file name
// ends in exactly "xml".
bool isRecentProjectCandidate(const QString& path);
