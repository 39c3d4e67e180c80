#pragma once

#include <QString>

// The metronome's click files. The program brings its own in its data folder ("data"
// beside the program, the clicks in "data/Sounds"). Songs store the program's files
// relative to the program's folder, so a song still clicks after the program moves, and
// the absolute paths older songs and other machines stored for the program's clicks
// lead to the program's own clicks wherever those are now.

// A file of the program's own sounds ("data/Sounds" of the program's folder) by its name.
QString programSoundFile(const QString& programFolder, const QString& name);

// The program's own clicks, the defaults of a new song.
QString defaultFirstTickFile(const QString& programFolder);
QString defaultOtherTicksFile(const QString& programFolder);

// The text a song stores for a click file: "data/..." for a file in the program's data
// folder, any other path as it is.
QString storedClickFile(const QString& path, const QString& programFolder);

// The click file a song's stored text names: "data/..." (either separator, "./" before
// it or not) is in the program's data folder; a missing file of a "data/Sounds" folder
// (as older songs and Windows name the program's clicks, any letter case) is the program's
// file of that name when it has one; any other path is taken as it is.
QString clickFileFromStored(const QString& stored, const QString& programFolder);
