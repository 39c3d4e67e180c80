/*
 * Works on the QML text in memory: the names quoted in it are resolved to files, then imported
 * folders, scripts and images are copied in that order, with the names in the text changed along
 * the way, and the text is written to the destination last. CopyRoots decides whether a file may
 * be copied and under which relative path. Scripts are followed recursively by
 * copyScriptWithDependencies, which reads the source scripts, not their copies, and adds to the
 * same Scripts folder. The helpers report failure by their result, and the loops over references
 * go on to the next one.
 */
#include "remote/interfacecopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <map>

namespace {

// Names both the folder searched below the factory folder and the one made inside the companion
// folder.
const QString scriptsName = QStringLiteral("Scripts");
// Depth counts from 0, so scripts are read at depths 0 to 5, and the call for depth 6 returns at
// once.
constexpr int deepestScriptLevel = 5;

QString factoryScriptFolder(const InterfaceFolders& folders)
{
    return folders.factoryFolder + QLatin1Char('/') + scriptsName;
}

// Resolves links so that folders can be compared as text. A folder that doesn't exist has no
// canonical path and is just cleaned: "/a/./b/" becomes "/a/b".
QString canonicalFolder(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

// A referenced file as copied: the canonical file, and where it goes relative to the
// companion folder's part for its kind.
struct Dependency {
    QString file;
    QString relative;
};

// Where a file may come from, the first that holds it giving its relative path: the
// factory scripts, the source's folder, the factory folder. Nothing outside them.
class CopyRoots {
public:
    // The order matters because the scripts folder lies inside the factory folder. With /app as
    // the factory folder, /app/Scripts/x/a.txt is placed as "x/a.txt"; were the factory folder
    // tested first, it would become "Scripts/x/a.txt" and end up in a second Scripts level of the
    // companion.
    CopyRoots(const InterfaceFolders& folders, const QString& sourceFolder)
        : roots{canonicalFolder(factoryScriptFolder(folders)), canonicalFolder(sourceFolder),
                canonicalFolder(folders.factoryFolder)}
    {
    }

    // The dependency of an existing regular file inside a root; false otherwise.
    bool place(const QString& path, Dependency& dependency) const
    {
        const QFileInfo info(path);
        if (!info.isFile())
            return false;
        // Taken after resolving links, so a link inside a root that points elsewhere is judged by
        // its target.
        const QString file = info.canonicalFilePath();
        for (const QString& root : roots) {
            if (root.isEmpty() || !isPathInsideFolder(file, root))
                continue;
            // Written before the last check, so callers may use the dependency only when the
            // result is true.
            dependency = {file, QDir(root).relativeFilePath(file)};
            // A relative path that climbs out of the root would also climb out of the companion
            // folder once appended to it.
            return !dependency.relative.startsWith(QLatin1String(".."));
        }
        qDebug("Skipped a file outside the interface's folders: %s", qUtf8Printable(file));
        return false;
    }

private:
    QStringList roots;
};

using ReferenceMap = std::map<QString, Dependency>;

// The file a name in a QML or script text stands for: relative to the folder (or
// absolute), else in the factory scripts.
bool resolveReference(const QString& name, const QString& folder, const InterfaceFolders& folders,
                      const CopyRoots& roots, Dependency& dependency)
{
    // An absolute name comes back from absoluteFilePath as it is, so both kinds of name take this
    // path.
    const QString local = QDir(folder).absoluteFilePath(name);
    if (QFileInfo(local).isFile()) {
        qDebug("Existing file found: %s", qUtf8Printable(local));
        // A local file decides the matter: when the roots refuse it, the factory scripts are not
        // tried for the same name.
        return roots.place(local, dependency);
    }
    const QString factoryScript = factoryScriptFolder(folders) + QLatin1Char('/') + name;
    return QFileInfo(factoryScript).isFile() && roots.place(factoryScript, dependency);
}

// Chooses between the two copying passes of copyQmlWithDependencies: true puts the file directly
// under the companion folder, false treats it as a script. The suffix is lowered first, so
// "Knob.PNG" is an image.
bool isImage(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("png");
}

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.exists()) {
        qDebug("File does not exist: %s", qUtf8Printable(path));
        return {};
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug("Failed to open file: %s", qUtf8Printable(path));
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// Copies into a folder of the companion only: a link inside an existing companion folder
// must not carry a copy elsewhere.
bool copyInsideCompanion(const QString& file, const QString& folder, const QString& companion)
{
    // Tested before copyFileToFolder, which would otherwise already have made the folder.
    if (!isPathInsideFolder(folder, companion)) {
        qDebug("Refused to write outside the companion folder: %s", qUtf8Printable(folder));
        return false;
    }
    return copyFileToFolder(file, folder);
}

// The double-quoted texts with a file suffix, each once, resolved to files that may be copied.
ReferenceMap quotedReferences(const QString& text, const QString& sourceFolder, const InterfaceFolders& folders,
                              const CopyRoots& roots)
{
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
    ReferenceMap references;
    for (const QRegularExpressionMatch& match : quoted.globalMatch(text)) {
        const QString name = match.captured(1).trimmed();
        // Drops most ordinary strings before the disk is asked: "red" has no suffix and ends here,
        // while "1.5" has the suffix "5" and is dropped later because no such file is found.
        if (name.isEmpty() || references.count(name) || QFileInfo(name).suffix().isEmpty())
            continue;
        Dependency dependency;
        if (resolveReference(name, sourceFolder, folders, roots, dependency))
            references.emplace(name, dependency);
    }
    return references;
}

// Each quoted occurrence of the name becomes the replacement; the same letters elsewhere
// (inside a longer name, in code) stay.
void replaceQuoted(QString& text, const QString& name, const QString& replacement)
{
    text.replace(QLatin1Char('"') + name + QLatin1Char('"'), QLatin1Char('"') + replacement + QLatin1Char('"'));
}

// The local folders the QML imports by quoted name, copied into the companion folder; their
// import statements then name the copies. "." and ".." and folders outside the source's
// folder are never copied.
void copyImportedFolders(QString& text, const QString& sourceFolder, const QString& companion, const QString& baseName)
{
    // Matches quoted imports alone; a module import such as import QtQuick has no quote and stays
    // untouched.
    static const QRegularExpression imports(QStringLiteral(R"re(import\s+"([^"]+)")re"));
    QStringList names;
    for (const QRegularExpressionMatch& match : imports.globalMatch(text)) {
        // One entry per name is enough, since the replacement below changes all import statements
        // with that name at once.
        if (!names.contains(match.captured(1)))
            names.append(match.captured(1));
    }
    const QString source = canonicalFolder(sourceFolder);
    for (const QString& name : names) {
        // The canonical path also settles the copy's name: for a link it is the target's name,
        // which copyInterfaceFolder and the new import statement both take from this same string.
        const QString folder = canonicalFolder(QDir(sourceFolder).absoluteFilePath(name));
        const bool inside = QFileInfo(folder).isDir() && folder != source && isPathInsideFolder(folder, source);
        // A companion inside the imported folder would be copied into itself.
        if (!inside || isPathInsideFolder(companion, folder))
            continue;
        // After a failed copy the import statement keeps its old name.
        if (!copyInterfaceFolder(folder, companion))
            continue;
        // The name is escaped because characters such as "." have a meaning in a pattern. For the
        // destination Mixer2.qml, import "controls/knobs" becomes import "Mixer2/knobs": just the
        // last folder name is kept, as in the copy.
        const QRegularExpression statement(
            QStringLiteral(R"re((import\s+")%1("))re").arg(QRegularExpression::escape(name)));
        text.replace(statement, QStringLiteral("\\1") + baseName + QLatin1Char('/') + QFileInfo(folder).fileName()
                                    + QStringLiteral("\\2"));
    }
}

bool makeFolder(const QString& folder)
{
    if (QDir().mkpath(folder))
        return true;
    qDebug("Failed to create destination directory: %s", qUtf8Printable(folder));
    return false;
}

bool writeText(const QString& path, const QString& text)
{
    // QSaveFile writes to a temporary file and replaces the destination on commit, so a failed
    // write leaves an existing destination as it was.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text) && file.write(text.toUtf8()) >= 0 && file.commit())
        return true;
    qDebug("Failed to open file for writing: %s", qUtf8Printable(path));
    return false;
}

} // namespace

QString companionFolder(const QString& destinationPath)
{
    const QFileInfo destination(destinationPath);
    // completeBaseName cuts the last suffix only: /d/Mixer.v2.qml gives /d/Mixer.v2.
    return destination.absolutePath() + QLatin1Char('/') + destination.completeBaseName();
}

bool copyQmlWithDependencies(const InterfaceFolders& folders, const QString& sourcePath, const QString& destinationPath)
{
    QString text = readText(sourcePath);
    const QString sourceFolder = QFileInfo(sourcePath).absolutePath();
    const QString companion = companionFolder(destinationPath);
    const QString baseName = QFileInfo(destinationPath).completeBaseName();
    const CopyRoots roots(folders, sourceFolder);
    // Must come before copyImportedFolders, which changes the text: names have to be looked up as
    // the source wrote them, relative to the source's folder.
    const ReferenceMap references = quotedReferences(text, sourceFolder, folders, roots);
    copyImportedFolders(text, sourceFolder, companion, baseName);
    const QString scripts = companion + QLatin1Char('/') + scriptsName;
    if (!references.empty() && makeFolder(scripts)) {
        for (const auto& [name, dependency] : references) {
            if (isImage(dependency.file))
                continue;
            const QString target = scripts + QLatin1Char('/') + dependency.relative;
            // The recursion gets the source file rather than the copy, so the names inside it are
            // looked up beside the original.
            if (copyInsideCompanion(dependency.file, QFileInfo(target).absolutePath(), companion))
                copyScriptWithDependencies(folders, dependency.file, destinationPath, 0);
            // Scripts are named by absolute path, images below by a path relative to the QML file.
            // For /d/Mixer2.qml, a script placed as "x/a.txt" becomes "/d/Mixer2/Scripts/x/a.txt"
            // and an image placed as "img/k.png" becomes "Mixer2/img/k.png".
            replaceQuoted(text, name, target);
        }
        for (const auto& [name, dependency] : references) {
            if (!isImage(dependency.file))
                continue;
            copyInsideCompanion(dependency.file,
                                QFileInfo(companion + QLatin1Char('/') + dependency.relative).absolutePath(),
                                companion);
            replaceQuoted(text, name, baseName + QLatin1Char('/') + dependency.relative);
        }
    }
    return writeText(destinationPath, text);
}

void copyScriptWithDependencies(const InterfaceFolders& folders, const QString& scriptPath,
                                const QString& destinationPath, int depth)
{
    // Also what ends a cycle: two scripts that name each other would otherwise call this without
    // end.
    if (depth > deepestScriptLevel)
        return;
    const QString text = readText(scriptPath);
    const QString scriptFolder = QFileInfo(scriptPath).absolutePath();
    // Built anew for this script, so its own folder is the second root in place of the QML file's
    // folder.
    const CopyRoots roots(folders, scriptFolder);
    // Matches a run without spaces, or a quoted text, followed by one of the three suffixes. In
    // "a.txt" with quotes the match stops before the closing quote; the opening one is removed
    // below, leaving a.txt.
    static const QRegularExpression names(QStringLiteral(R"re((?:["][^"]+["]|(?:[^\s]+))\.(?:txt|cdzs|cdzl))re"));
    ReferenceMap references;
    for (const QRegularExpressionMatch& match : names.globalMatch(text)) {
        QString name = match.captured(0).trimmed();
        name.remove(QLatin1Char('"'));
        // A script that mentions its own file name is not copied again on its own account.
        if (references.count(name) || name == QFileInfo(scriptPath).fileName() || QFileInfo(name).suffix().isEmpty())
            continue;
        Dependency dependency;
        if (resolveReference(name, scriptFolder, folders, roots, dependency))
            references.emplace(name, dependency);
    }
    const QString companion = companionFolder(destinationPath);
    const QString scripts = companion + QLatin1Char('/') + scriptsName;
    if (references.empty() || !makeFolder(scripts))
        return;
    for (const auto& [name, dependency] : references) {
        const QString target = scripts + QLatin1Char('/') + dependency.relative;
        // Names are followed only from a script that was copied, one level deeper.
        if (copyInsideCompanion(dependency.file, QFileInfo(target).absolutePath(), companion))
            copyScriptWithDependencies(folders, dependency.file, destinationPath, depth + 1);
    }
}

bool copyFileToFolder(const QString& file, const QString& folder)
{
    // Checked before anything is removed, so a missing source leaves an earlier copy in place.
    if (!QFileInfo::exists(file)) {
        qDebug("Source file does not exist: %s", qUtf8Printable(file));
        return false;
    }
    if (!makeFolder(folder))
        return false;
    const QString target = folder + QLatin1Char('/') + QFileInfo(file).fileName();
    // QFile::copy refuses to overwrite, so a file of the same name has to go first.
    if (QFileInfo::exists(target) && !QFile::remove(target)) {
        qDebug("Failed to remove existing file: %s", qUtf8Printable(target));
        return false;
    }
    if (!QFile::copy(file, target)) {
        qDebug("Failed to copy file from %s to %s", qUtf8Printable(file), qUtf8Printable(target));
        return false;
    }
    return true;
}

bool copyInterfaceFolder(const QString& folder, const QString& parent)
{
    const QDir source(folder);
    if (!source.exists())
        return false;
    // The folder must come without a trailing slash: "/a/b/" has an empty file name, and its
    // contents would land in the parent itself.
    const QString target = parent + QLatin1Char('/') + QFileInfo(folder).fileName();
    if (!makeFolder(target))
        return false;
    // Skipping links keeps the copy to what really lies in the folder. The first failure ends the
    // copy and leaves the files already made.
    for (const QFileInfo& file : source.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        const QString copy = target + QLatin1Char('/') + file.fileName();
        if (QFileInfo::exists(copy) && !QFile::remove(copy)) {
            qDebug("Failed to remove existing file: %s", qUtf8Printable(copy));
            return false;
        }
        if (!QFile::copy(file.absoluteFilePath(), copy)) {
            qDebug("Failed to copy file: %s to %s", qUtf8Printable(file.absoluteFilePath()), qUtf8Printable(copy));
            return false;
        }
    }
    // Without NoDotAndDotDot the folder would list itself and its parent, and the recursion would
    // not end.
    for (const QFileInfo& sub : source.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (!copyInterfaceFolder(sub.absoluteFilePath(), target))
            return false;
    }
    return true;
}
