#pragma once

#include <QMap>
#include <QString>

#include <rapidxml/rapidxml.hpp>

#include <string>
#include <vector>

class QWidget;

// Stateless file-system helpers shared by the whole program. UTF-8 texts are paths as
// the file readers receive them; results use "/" as the separator. The helpers that take
// a parent widget may show a box and set the wait cursor, so they belong to the GUI
// thread; the others are re-entrant.

enum class XmlFileState { Parsed, NotFoundOrEmpty, Damaged };

// Sets the wait cursor for its lifetime, so every way out of a reader or a long file
// operation restores it. GUI thread.
class WaitCursorGuard {
public:
    WaitCursorGuard();
    ~WaitCursorGuard();
    WaitCursorGuard(const WaitCursorGuard&) = delete;
    WaitCursorGuard& operator=(const WaitCursorGuard&) = delete;
};

// The largest XML file read. The reader holds the file twice (as read and as parsed in
// place); no song comes near it.
inline constexpr qint64 largestXmlFileBytes = qint64(256) << 20;
// The largest configuration file read at start-up: far above any real one (a catalogue of
// thousands of plug-ins takes a few MiB), far below what would stall the start.
inline constexpr qint64 configurationFileBytes = qint64(16) << 20;

// Reads the whole file behind path into buffer and parses it there, in place, into
// document (a UTF-8 byte-order mark is skipped). A damaged file leaves document empty and
// is logged as an error line naming the fault; so is what is not a regular file (never
// waited on) and a file beyond sizeLimit bytes. A missing or empty one is not logged.
XmlFileState readXmlFile(const std::string& path, std::vector<char>& buffer, rapidxml::xml_document<char>& document,
                         qint64 sizeLimit = largestXmlFileBytes);
// The checks of readXmlFile before it parses, for a reader that parses the text itself:
// Parsed leaves the whole text (without a byte-order mark) in content, ready to parse;
// the other states leave content empty and are logged as readXmlFile logs them.
XmlFileState readXmlText(const std::string& path, QByteArray& content, qint64 sizeLimit = largestXmlFileBytes);

// The folder relative paths count from: the user folder, which songs, commands and
// scripts name as "./Songs/...", "./Tracks/..." and the like. Set once the program knows
// its user folder (each main window sets its own); nothing changes the process's current
// folder, so a path means the same on every thread. Until it is set, relative paths count
// from the current folder.
void setDataFolder(const QString& folder);
QString dataFolderPath();
// A path relative to the data folder made absolute ("/" joined); an absolute path as it is.
QString inDataFolder(const QString& path);

// The path without the extension of its last component; unchanged when that has none.
QString withoutExtension(const QString& path);

// The longest file name a Linux file system takes, in bytes.
inline constexpr qsizetype largestFileNameBytes = 255;
// stem + suffix as a file name of at most largestFileNameBytes of UTF-8: the stem loses
// characters at its end as needed (never half a character).
QString fittedFileName(const QString& stem, const QString& suffix);

// The absolute path every file is opened by: "\" separators become "/", a leading "./"
// and any other relative path count from the data folder, and folders on the way that
// are links named "*.lnk" (shortcut folders) are followed, up to 20 of them. The last
// component is never followed. An empty path stays empty. Never fails: a "*.lnk" that
// leads nowhere stays in the path as written.
std::string resolvePath(const std::string& path);

// One step of resolvePath: walks from the end of an absolute path towards the root and
// replaces the first "*.lnk" link it meets (with an existing target) by that target.
// depth is 0 on the first call; past 20 the path is returned unchanged.
QString resolveShortcutComponents(const QString& path, int depth);

// For display and storage: the file path relative to a folder of the data folder
// (such as "./Scripts") when it begins with that folder's canonical path, compared
// without regard to case; otherwise the path as given. A folder that does not exist
// matches every path, which then becomes relative to the data folder.
QString pathRelativeToFolder(const QString& filePath, const QString& subFolder);

// True when folderA's absolute path begins with folderB's (case-sensitive). A plain text
// prefix: "/Data/Songs2" counts as inside "/Data/Songs".
bool isInsideFolder(const QString& folderA, const QString& folderB);

// Whether the path lies in the folder or below it, compared by whole path components
// after both are made canonical (links resolved, so a link cannot lead out); a path that
// does not exist is compared as cleaned ("\\" read as "/"). False for an empty folder.
bool isPathInsideFolder(const QString& path, const QString& folder);

// Copies the visible folders and files of source into destination, which must exist.
// Files already in destination are left as they are; a missing source copies nothing.
void copyFolderRecursively(const QString& source, const QString& destination);
// The same with hard links where the file system allows them (copies elsewhere): both
// folders then hold the same files at no cost. A file that a writer later replaces by
// renaming a new one over it (as every writer of the program does) changes in one folder
// only.
void linkFolderRecursively(const QString& source, const QString& destination);

// Fetches one element (such as a "ChainInfo" of a given name) from an XML file without
// loading it as a document of the program: the first descendant of the root, in document
// order, named tag whose first "Name" attribute equals name. document and buffer are
// cleared and then hold the parsed file; the element points into both and dies with
// them. None for a missing, empty or damaged file (damage is logged).
rapidxml::xml_node<char>* findXmlElementInFile(const std::string& path, const std::string& tag, const std::string& name,
                                               rapidxml::xml_document<char>& document, std::vector<char>& buffer);

// Maps keyAttribute to valueAttribute over every descendant of the root named tag, in
// document order, so a later element replaces an earlier one's value; elements without
// a key are skipped and a missing value counts as empty. Empty for a missing, empty or
// damaged file. GUI thread: shows the wait cursor while it reads and, with showError, a
// non-modal "File not found" box over parent for a missing or empty file.
QMap<QString, QString> findXmlElementsInFile(QWidget* parent, const std::string& path, const std::string& tag,
                                             const std::string& keyAttribute, const std::string& valueAttribute,
                                             bool showError);

// True when the root element of the XML file has a direct child named tag: this is how a
// dropped chain file ("ChainInfo") is told from a song ("ProjectInfo"). False for a
// missing, empty or damaged file. GUI thread, with the wait cursor and box of
// findXmlElementsInFile.
bool xmlFileHasElement(QWidget* parent, const std::string& path, const std::string& tag, bool showError);
