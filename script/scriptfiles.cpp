/*
 * Decides whether a name given for a script may be opened, and turns an accepted name into the
 * path of a file. scriptNameRefusal is the gate: searchScriptFile asks it before building a path,
 * so a refused name leaves path and tried empty. An accepted name is looked for in currentDir,
 * then in defaultDir. findScriptFile hands that result back silently, while resolveScriptFile also
 * passes on the song folder and logs a refusal.
 */
#include "script/scriptfiles.h"

#include "app/filehelpers.h"
#include "script/scriptmessages.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace {

QString localPathOfUrl(const QString& name)
{
    const QUrl url(name, QUrl::TolerantMode);
    return url.isLocalFile() ? url.toLocalFile() : name;
}

// Names written on Windows separate with "\".
QString portableName(const QString& name)
{
    return QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// The name against the folder (an absolute name stays itself), links followed.
QString pathInFolder(const QString& folder, const QString& name)
{
    const QString portable = portableName(name);
    const QString path = QDir::isAbsolutePath(portable) || folder.isEmpty() ? portable : folder + u'/' + portable;
    return QString::fromStdString(resolvePath(path.toStdString()));
}

bool holdsControlCharacter(const QString& name)
{
    return std::any_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The folder as written and as the file system names it: a stored path may carry either.
bool liesInside(const QString& cleanPath, const QString& folder)
{
    const QString absolute = inDataFolder(folder);
    for (const QString& form : {QDir::cleanPath(absolute), QFileInfo(absolute).canonicalFilePath()}) {
        // The added "/" keeps "/data/Scripts2/a" out of "/data/Scripts". canonicalFilePath is
        // empty for a folder that does not exist, and an empty form would match any path starting
        // with "/".
        if (!form.isEmpty() && cleanPath.startsWith(form + u'/'))
            return true;
    }
    return false;
}

// A refused name goes to the log as it was given, its control characters written as
// codes so that it stays one line.
QString printableName(const QString& name)
{
    QString text;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            text += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            text += c;
    }
    return text;
}

QStringList nonEmpty(const QStringList& folders)
{
    QStringList kept;
    for (const QString& folder : folders) {
        if (!folder.isEmpty())
            kept.append(folder);
    }
    return kept;
}

// A relative name is looked up in the two folders only; songFolder merely admits an
// absolute name.
ScriptFileSearch searchScriptFile(const QString& defaultDir, const QString& currentDir, const QString& name,
                                  const QString& songFolder)
{
    ScriptFileSearch search;
    search.nameUsed = localPathOfUrl(name);
    const bool absolute = QDir::isAbsolutePath(portableName(search.nameUsed));
    search.refusal = scriptNameRefusal(name, absolute ? QStringList{currentDir, defaultDir, songFolder}
                                                      : QStringList{currentDir, defaultDir});
    if (!search.refusal.isEmpty())
        return search;
    QStringList folders;
    for (const QString& folder : {currentDir, defaultDir}) {
        // pathInFolder ignores the folder for an absolute name, so empty ones stay listed for it;
        // otherwise a name admitted by songFolder alone would get no path.
        if (!folder.isEmpty() || absolute)
            folders.append(folder);
    }
    for (const QString& folder : folders) {
        // The previous miss moves to tried before path is overwritten: with x.cdzs only in the
        // second folder "/b", tried holds "/a/x.cdzs" and path is "/b/x.cdzs".
        if (!search.path.isEmpty())
            search.tried.append(search.path);
        search.path = pathInFolder(folder, search.nameUsed);
        if (QFileInfo(search.path).isFile())
            break;
    }
    return search;
}

} // namespace

QString scriptNameRefusal(const QString& name, const QStringList& folders)
{
    if (name.isEmpty())
        return QStringLiteral("the name is empty");
    const QString local = localPathOfUrl(name);
    // The decoded form is checked too, as "%0A" in a file URL becomes a line break only in local.
    if (holdsControlCharacter(name) || holdsControlCharacter(local))
        return QStringLiteral("the name holds a line break or another control character");
    const QStringList places = nonEmpty(folders);
    if (places.isEmpty())
        return QStringLiteral("there is no script folder to look in");
    // Cleaning comes first so that inner steps fold: "sub/../../x" becomes "../x" and is caught
    // below, while "sub/../x" becomes "x" and passes.
    const QString path = QDir::cleanPath(portableName(local));
    if (QDir::isAbsolutePath(path)) {
        const bool inside =
            std::any_of(places.begin(), places.end(), [&](const QString& folder) { return liesInside(path, folder); });
        return inside ? QString() : QStringLiteral("the path lies outside the script folders");
    }
    if (path == QLatin1String("..") || path.startsWith(QLatin1String("../")))
        return QStringLiteral("the name climbs out of the script folder with \"..\"");
    return {};
}

bool isConfinedScriptName(const QString& name, const QStringList& folders)
{
    return scriptNameRefusal(name, folders).isEmpty();
}

ScriptFileSearch findScriptFile(const QString& defaultDir, const QString& currentDir, const QString& name)
{
    return searchScriptFile(defaultDir, currentDir, name, QString());
}

ScriptFileSearch resolveScriptFile(const QString& defaultDir, const QString& currentDir, const QString& name,
                                   const ScriptLoadOrigin& origin)
{
    ScriptFileSearch search = searchScriptFile(defaultDir, currentDir, name, origin.songFolder);
    if (!search.refusal.isEmpty()) {
        // The three texts go in with one arg call, so a "%3" inside the name is not taken for a
        // placeholder.
        logScriptMessage(QStringLiteral("%1: refused the script file name \"%2\": %3")
                             .arg(origin.caller, printableName(name), search.refusal),
                         true);
    }
    return search;
}

QString scriptFileKey(const QString& name)
{
    // Works on the text alone, without touching the disk: "sub\..\a.cdzs" gives "a.cdzs", but
    // letter case is kept.
    return QDir::cleanPath(portableName(name));
}
