#include "script/scriptfiledialog.h"

#include "app/filehelpers.h"
#include "app/windowstacking.h"
#include "script/myscriptengine.h"
#include "script/scripthost.h"

#include <QDir>
#include <QFileDialog>

namespace {

QString runFileDialog(QWidget* parent, const QString& caption, const QString& start, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, start, filter);
}

QString scriptsFolder()
{
    const ScriptHost* host = scriptEngine.host();
    return host ? host->getScriptFolders(0).value(0) : QString();
}

// A file inside the scripts folder, relative to it; any other as given. Names are
// compared without regard to case, as files made on Windows may differ in it.
QString relativeToScripts(const QString& path, const QString& scripts)
{
    const QString base = QFileInfo(scripts).canonicalFilePath();
    const QString file = QFileInfo(path).absoluteFilePath();
    if (base.isEmpty() || !file.startsWith(base + QLatin1Char('/'), Qt::CaseInsensitive))
        return path;
    return QDir(base).relativeFilePath(file);
}

} // namespace

ScriptFileChooser scriptFileChooser = &runFileDialog;

QString openScriptFileDialog(QWidget* parent, const QString& currentFileName)
{
    const QString scripts = scriptsFolder();
    // Names of scripts count from the scripts folder, never from the current folder.
    QString start = relativeToScripts(currentFileName, scripts);
    if (start.isEmpty())
        start = scripts;
    else if (QDir::isRelativePath(start))
        start = scripts + QLatin1Char('/') + start;
    start = QDir::cleanPath(start);
    suspendAlwaysOnTop();
    const QString chosen =
        scriptFileChooser(parent, QObject::tr("Open script File"), start, QObject::tr("Script files (*.cdzs *.txt)"));
    restoreAlwaysOnTop();
    return chosen.isEmpty() ? QString() : relativeToScripts(chosen, scripts);
}
