#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <optional>
#include <string>

class QFile;

// What every file reader and writer of the program shares: the shape of a read's result,
// opening a file for reading (regular files only, within a size limit), reading a whole
// file, and saving through a temporary file with a logged reason. Paths given as
// std::string are UTF-8 as the readers receive them and are opened through resolvePath.
// Re-entrant; they open files, so never on the audio thread.

// Whether a read succeeded and, when not, why: error is the line a caller can show or log.
// Empty error: success. Readers log their refusals of a file's content themselves; they
// leave unlogged a file they cannot open (inaccessible) and a call without a buffer to
// fill.
struct FileReadStatus {
    QString error;
    // There was nothing to read: the file could not be opened or read at all (absent, a
    // folder, no permission) or, for the MP3 readers, it is empty. Readers leave that
    // unlogged, as callers probe for optional files.
    bool inaccessible = false;

    bool ok() const { return error.isEmpty(); }
    // For passing a status on from one result to another.
    FileReadStatus& status() { return *this; }
};

// A read's result: what was read, and the status. Readers bound to a buffer or a list
// (WaveIO::loadWave, MidiFile::read, decodeMp3File) put what they read there and return
// FileReadResult<> with the status only.
template <typename Data = void>
struct FileReadResult : FileReadStatus {
    Data data{};
};

template <>
struct FileReadResult<void> : FileReadStatus {
};

// Opens path for reading when it names a regular file of at most sizeLimit bytes. A FIFO
// or device in the file's place is refused at once, never waited on. On failure, file
// stays closed and the error is the reason alone (such as "not a regular file"), for the
// reader to put into its own line; inaccessible as FileReadStatus says.
FileReadResult<> openForReading(QFile& file, const std::string& path, qint64 sizeLimit);

// The whole file (see openForReading), empty for an empty file. A read that ends early
// fails as inaccessible and gives no bytes.
FileReadResult<QByteArray> readWholeFile(const std::string& path, qint64 sizeLimit);

// "Cannot read <kind> file "<path>": <fault>", the line in which the WAV, MIDI and MP3
// readers refuse a file or report what they could not read of it.
QString fileReadFaultLine(const char* kind, const std::string& path, const QString& fault);

// Logs, as an error in the line of a refusal, a fault that does not stop the read.
void logFileReadFault(const char* kind, const std::string& path, const QString& fault);

// Sets status to the refusal of path (fileReadFaultLine) and logs it as an error, unless
// inaccessible, which status then records.
void refuseFile(FileReadStatus& status, const char* kind, const std::string& path, const QString& fault,
                bool inaccessible = false);

// What tells a file's content on disk apart without reading it: its size, modification
// time and inode (a file replaced through a rename has another inode).
struct FileStamp {
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint64 inode = 0;
    bool operator==(const FileStamp&) const = default;
};
// The stamp of the regular file at path; nothing for anything else.
std::optional<FileStamp> fileStampOf(const QString& path);
// The stamp the file at path (absolute) had when this process last saved it through
// LoggedSaveFile: a file that still has it was changed by no other program since.
std::optional<FileStamp> ownSaveStamp(const QString& path);

// A file saved through QSaveFile: the bytes go to a temporary file beside the target,
// which replaces the target only at commit, so a failed save leaves the previous file
// whole. While a StagedSave stages the target, the bytes go to its staged place. Each
// failure is logged as one error line: the writer's prefix and the reason.
class LoggedSaveFile {
public:
    // faultPrefix starts every logged line ("Cannot write MIDI file "x.mid": ").
    LoggedSaveFile(const QString& path, const QString& faultPrefix);

    // Opens the temporary file. On failure logs reason, or the system's when reason is
    // empty, and returns false.
    bool open(const QString& reason = QString());
    // Logs reason and returns false. Nothing is committed: the temporary file goes with
    // this object.
    bool fail(const QString& reason);
    // When written, renames the temporary file over the target. When not written or the
    // rename fails, logs reason (or the system's when empty) and returns false.
    bool commit(bool written, const QString& reason = QString());

    // The temporary file, open for writing after open().
    QSaveFile file;

private:
    QString faultPrefix;
    QString target; // absolute, where the file belongs (file's may be a staged place)
};
