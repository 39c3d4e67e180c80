#pragma once

#include "app/fileaccess.h"

#include <QString>
#include <QStringList>

// Playlists: plain text files in the user's "Playlists" folder that list songs in the
// order of a performance, one song per line, each line the path of a song document below
// the "Songs" folder. Lines that name no ".xml" file (blank lines, titles, notes) are kept
// in the file for the reader's eyes and ignored here. Re-entrant; the reader opens a file,
// so never on the audio thread.

// Whether a playlist line names a song: it holds ".xml", in any letter case.
bool isPlaylistSongLine(const QString& line);

// The song lines of a playlist's text that contain search (letter case ignored; an empty
// search keeps every song line), in file order, as written without their line ends.
QStringList playlistSongLines(const QString& text, const QString& search);

// The song lines of the playlist file (see playlistSongLines). Refuses what is not a
// regular file or is beyond a sane size for a list of songs; a file that cannot be opened
// fails as inaccessible, unlogged.
FileReadResult<QStringList> readPlaylistSongs(const QString& path, const QString& search);

// The song document of a path relative to the Songs folder (a playlist line, or a song
// browser item's folders and name): "./Songs/" and the path, cleaned, a Windows "\" read
// as "/". A path that leaves the Songs folder (through "..", or absolute) gives an empty
// text and an error line in the log: a playlist from elsewhere must not open files
// outside the songs.
QString songPathInSongsFolder(const QString& relativePath);

// The playlist file name for a name the user typed: a trailing ".txt" (exact case) taken
// off, then ".txt" added. Empty when the name cannot name a file inside the Playlists
// folder: nothing left, a folder separator ("/" or "\") that would place the file
// elsewhere, or a leading "." (".." climbs, and a dot file stays hidden from the browser).
QString playlistFileName(const QString& typedName);
