#include "script/scriptfiles.h"

#include "app/filehelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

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

} // namespace

ScriptFileSearch findScriptFile(const QString& defaultDir, const QString& currentDir, const QString& name)
{
    ScriptFileSearch search;
    if (name.isEmpty()) {
        search.tried.append(QString());
        return search;
    }
    search.nameUsed = localPathOfUrl(name);
    const bool absolute = QDir::isAbsolutePath(portableName(search.nameUsed));
    QStringList folders;
    for (const QString& folder : {currentDir, defaultDir}) {
        if (!folder.isEmpty() || absolute)
            folders.append(folder);
    }
    if (folders.isEmpty())
        search.path = pathInFolder(QString(), search.nameUsed);
    for (const QString& folder : folders) {
        if (!search.path.isEmpty())
            search.tried.append(search.path);
        search.path = pathInFolder(folder, search.nameUsed);
        if (QFileInfo(search.path).isFile())
            break;
    }
    return search;
}

QString scriptFileKey(const QString& name)
{
    return QDir::cleanPath(portableName(name));
}
