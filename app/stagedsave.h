#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// A song document saved as one step. While a StagedSave is open, every file the program
// saves (LoggedSaveFile) into the document's song folder (the document's path without its
// extension), and the document itself, is written into a staging folder inside the song
// folder instead, and the files the save deletes are listed there. commit() renames the
// staged document over the document: from that rename on the new song is the current
// one, and the staged files then take their places. A save cut short before that rename
// leaves the old song whole (its staging folder goes at the next save of the document);
// one cut short after it is finished by finishInterruptedSave, which opening and saving
// the document run first. One save is open at a time; GUI thread.
class StagedSave {
public:
    // Opens the staging of documentPath (an absolute path or one from the data folder);
    // a document without a song folder or in a folder that is not there, or a save
    // already open, stages nothing: its writers then write in place.
    explicit StagedSave(const QString& documentPath);
    // Without a commit, the staged files go and nothing of the song changes.
    ~StagedSave();
    StagedSave(const StagedSave&) = delete;
    StagedSave& operator=(const StagedSave&) = delete;

    bool isStaging() const { return !staging.isEmpty(); }
    // The places the save will write or delete at commit (the document first).
    QStringList targets() const;
    // Makes the staged song the current one; false (logged) when a rename fails before the
    // document's, which then leaves the old song as it was. Without staging: true.
    bool commit();

    // Where a writer writes target: its staged place while a save that stages target is
    // open, target otherwise.
    static QString writePath(const QString& target);
    // Deletes target, at commit when the open save stages it; false (logged) when a
    // deletion now fails.
    static bool removeFile(const QString& target);
    // Runs done once target holds what was written for it: at commit when the open save
    // stages it, at once otherwise.
    static void whenInPlace(const QString& target, const std::function<void()>& done);

    // For tests of a writer killed part way: called after each rename of a commit with
    // their count; false stops the commit there and leaves everything as a kill would.
    static inline std::function<bool(int)> afterRename;

private:
    bool stages(const QString& target) const;
    QString stagedPlace(const QString& target) const;
    bool writeRemovals() const;

    QString document;
    QString songFolder;
    QString staging;
    QStringList removals; // song-folder-relative
    QList<QPair<QString, std::function<void()>>> pending;
    bool committed = false;
};

// Finishes a save of documentPath cut short after the rename of its document: the staged
// files take their places and the deletions listed are done. With clearAborted, the
// staging folders of saves cut short before that rename are removed too. Logged.
void finishInterruptedSave(const QString& documentPath, bool clearAborted);
