#pragma once

#include <QString>

// The files a reader found but could not read: damaged, nested too deep, too large, no
// regular file. Such a file may still hold what the user made (a mapping list with one
// quote missing), so the program's writers leave it as it is: a writer asks before it
// replaces a file, and gets true while the file is the one that was refused, unchanged
// since (same size and modification time). A file the user mended, removed or replaced
// is written again. Paths are any path of the file (relative ones count from the data
// folder); thread-safe.

void noteUnreadableFile(const QString& path);
// A file read whole again is no longer kept from its writers.
void forgetUnreadableFile(const QString& path);
bool isKeptUnreadableFile(const QString& path);
