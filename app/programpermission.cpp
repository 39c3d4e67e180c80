/*
 * Decides whether a script may start programs. A script under the user's scripts folder passes at
 * once; for others the answer stored for the script's folder counts, and without one the user is
 * asked and the reply stored. One answer therefore covers every script directly in that folder.
 */
#include "app/programpermission.h"

#include "app/custommessagebox.h"
#include "app/filehelpers.h"
#include "platform/registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <memory>

namespace {

// No is the default button, so Enter alone refuses.
bool askInBox(const QString& songFolder)
{
    return showModalQuestionBox(nullptr, QStringLiteral("Scripts of this song"),
                                QStringLiteral("The scripts of the song folder\n%1\nwant to start programs on this "
                                               "computer. Allow them for this song folder?")
                                    .arg(songFolder),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

bool isInside(const QString& path, const QString& folder)
{
    // canonicalPath is empty for a folder that does not exist, and then nothing counts as inside.
    // The added "/" keeps "Scripts2" from matching "Scripts".
    const QString base = QDir(folder).canonicalPath();
    return !base.isEmpty() && (path == base || path.startsWith(base + QLatin1Char('/')));
}

// Folder paths may hold any character; the settings key is their hash.
QString settingsKey(const QString& folder)
{
    return QStringLiteral("ProgramPermission/")
           + QString::fromLatin1(QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

ProgramPermissionQuestion programPermissionQuestion = &askInBox;

bool mayScriptStartPrograms(const QString& scriptPath, const QString& userScriptsFolder)
{
    const QFileInfo script(inDataFolder(scriptPath));
    // A folder that cannot be resolved is known by its absolute path instead.
    const QString folder =
        script.absoluteDir().canonicalPath().isEmpty() ? script.absolutePath() : script.absoluteDir().canonicalPath();
    if (isInside(folder, userScriptsFolder))
        return true;
    // Without readable settings the answer is not kept: the question comes again.
    const std::unique_ptr<QSettings> settings = openProgramSettings();
    const QString key = settingsKey(folder);
    if (settings && settings->contains(key))
        return settings->value(key).toBool();
    const bool allowed = programPermissionQuestion(folder);
    // A refusal is stored as well, so it is not asked again.
    if (settings)
        settings->setValue(key, allowed);
    return allowed;
}
