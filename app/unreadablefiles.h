#pragma once

#include <QString>
#include <QStringList>

#include <optional>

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

// What a save does with target, a data file it has no new content for, when the content
// came from an unreadable file: the file kept at target stays as it is; one kept at source
// (the song read it in another folder: Save As) is copied to target and kept there from
// the save's commit on. Each is reported (reportKeptFile). True when done, false when the
// copy failed (logged); nothing when neither is a kept unreadable file. GUI thread.
std::optional<bool> keepUnreadableFile(const QString& target, const QString& source);
// Before new content replaces a kept unreadable file at path, its bytes are kept beside it
// under the first free name of "<path>.damaged", "<path>.damaged2", ... (a link, so the
// file itself stays until the writer replaces it). True when nothing is kept at path or
// the bytes are kept; false, logged, otherwise.
bool setAsideUnreadableFile(const QString& path);

// The files writers kept as they were instead of writing them, since the last take: a save
// tells its user which. Thread-safe.
void reportKeptFile(const QString& path);
QStringList takeKeptFileReport();
