// The window as the host of the scripts: what a script step reads of the song, the
// dialogs and the stop-script button it drives, the script timer, and where scripts
// enter (files, command lines, links, the song's own scripts).
#include "mainwindow/windowtarno2.h"

#include "app/custommessagebox.h"
#include "app/messagelog.h"
#include "app/programpermission.h"
#include "app/windowstacking.h"
#include "commands/scriptlinks.h"
#include "commands/scriptwidgetsfile.h"
#include "commands/shortcutentry.h"
#include "files/documentcode.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginelocks.h"
#include "model/enginemode.h"
#include "model/songpaths.h"
#include "script/dialogmanagescripts.h"
#include "script/myscriptengine.h"
#include "script/scriptloaders.h"
#include "script/scriptpasses.h"

#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QMetaObject>
#include <QMutexLocker>
#include <QPushButton>
#include <QThread>
#include <QThreadPool>

// --- What a script step reads ---

SongTiming WindowTarno2::songTiming() const
{
    const QMutexLocker lock(&engineMutex);
    const Song& song = songInfo;
    return {song.tempo, song.numerator, song.tick, song.running, song.paused, pendingSectionBar};
}

int64_t WindowTarno2::offlineTickCount() const
{
    return asioDeviceManager.offlineBlockCount;
}

// Read on the GUI thread, where print's lines are shown.
bool WindowTarno2::isScriptOutputShown() const
{
    return errorConsole.isVisible() || (manageScriptsDialog && manageScriptsDialog->isVisible());
}

QStringList WindowTarno2::getScriptFolders(int contextFlags) const
{
    if (contextFlags & 0x20)
        return {factoryFolder + QStringLiteral("/./Scripts"), QString()};
    return ScriptHost::getScriptFolders(contextFlags);
}

void WindowTarno2::runOnGuiThreadLater(std::function<void()> work)
{
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void WindowTarno2::runAside(std::function<void()> work)
{
    scriptWorkers->start(std::move(work));
}

bool WindowTarno2::askForScriptInput(const QString& label, QString& text)
{
    suspendAlwaysOnTop();
    bool confirmed = false;
    text = QInputDialog::getText(this, QStringLiteral("Input Dialog"), label, QLineEdit::Normal, QString(), &confirmed);
    restoreAlwaysOnTop();
    return confirmed;
}

void WindowTarno2::setAutoTrackBar(bool on)
{
    if (looperView)
        looperView->followPlayhead = on;
}

void WindowTarno2::showStopScriptButton(bool anyRunning)
{
    if (!ui || !ui->stopScriptPushButton)
        return;
    ui->stopScriptPushButton->setVisible(anyRunning);
    ui->stopScriptPushButton->setCheckable(anyRunning);
    ui->stopScriptPushButton->setChecked(anyRunning);
}

void WindowTarno2::warnUnableToLoadScript(const QString& fileName)
{
    if (isGuiThread())
        showNonModalWarningBox(this, QStringLiteral("Warning"),
                               QStringLiteral("Unable to load the following script: ") + fileName);
}

bool WindowTarno2::renderOfflineBlock()
{
    return asioDeviceManager.offlineTick();
}

// --- The script timer ---

// The script timer runs while any script is listed, so that an idle program is not woken
// 200 times a second for nothing.
void WindowTarno2::executeScriptForTimer()
{
    ::executeScriptForTimer(*this);
    if (scriptEngine.hasListedScripts())
        return;
    scriptTimer->stop();
    // The passes refresh the stop button only now and then: the last refresh may have
    // come before the last script ended.
    showStopScriptButton(false);
}

void WindowTarno2::scriptListed()
{
    if (!isGuiThread()) {
        runOnGuiThreadLater([this] { scriptListed(); });
        return;
    }
    if (scriptTimer && !scriptTimer->isActive())
        scriptTimer->start();
}

// --- Where scripts enter ---

QString WindowTarno2::loadScript(const QString& defaultFolder, const QString& currentFolder, const QString& fileName,
                                 const QString& arguments, bool warnIfUnableToLoad, bool songSpecific)
{
    return loadScriptFile(defaultFolder, currentFolder, fileName, arguments, warnIfUnableToLoad, songSpecific,
                          QStringLiteral("loadScript"));
}

void WindowTarno2::loadScriptDynamicParse(const QList<QByteArray>& oscAddressVector, MyScript* myScript,
                                          const MyScriptAction& action)
{
    ::loadScriptDynamicParse(*this, oscAddressVector, myScript, action);
}

QString WindowTarno2::loadDefaultScript()
{
    return ::loadDefaultScript(*this);
}

bool WindowTarno2::executeCommandScript(const QString& command, const QString& parameters,
                                        bool printNewVariablesInConsole)
{
    return ::executeCommandScript(command, parameters, printNewVariablesInConsole);
}

// The key of a script link starts the link's script at the next flags pass (or as its
// concurrency mode says).
void WindowTarno2::executeScriptShortcut(int id)
{
    if (!findShortcutById(id))
        return;
    const MidiAssignment* link = scriptLinkWithEventId(id + commandEventBase);
    if (link && !link->scriptId.isEmpty())
        scriptEngine.runScriptById(link->scriptId, false);
}

void WindowTarno2::on_actionReload_all_scripts_midi_triggered_and_marker_scripts_triggered()
{
    scriptEngine.reloadResidentScripts();
}

bool WindowTarno2::stopAllScripts(bool songSpecificOnly)
{
    const bool anyRunning = scriptEngine.stopAllScripts(songSpecificOnly, true);
    if (anyRunning) {
        const QString line =
            songSpecificOnly ? QStringLiteral("Song specific scripts stopped!") : QStringLiteral("Scripts stopped!");
        qDebug("%s", qUtf8Printable(line));
        logMessage(line);
    }
    return anyRunning;
}

// The exit script may wait for bars like any script; it gets 10 s of passes at most.
void WindowTarno2::runExitScript()
{
    constexpr int exitPasses = 10000;
    scriptEngine.stopAllScripts(false, true);
    executeScripts(*this);
    const QString scripts = dataFolder + QStringLiteral("/./Scripts");
    const QString id = loadScript(scripts, QString(), scripts + QStringLiteral("/autoExit.cdzs"), QString(), false);
    for (int pass = 0; !id.isEmpty() && scriptEngine.isScriptRunning(id) != 0 && pass < exitPasses; ++pass) {
        executeScripts(*this);
        if (!offlineEngineMode())
            QThread::msleep(1);
    }
}

// --- The song's scripts ---

namespace {

// Everything of a song that can start a script once it is open: its markers and loops
// (its document), the scripts of its song folder (its start script among them), the links
// and keys of its songConf.xml and its script buttons.
bool songReachesScripts(const QString& songPath)
{
    return documentNamesScripts(songPath)
           || songConfigurationReachesScripts(songSideFilePath(songPath, QStringLiteral("songConf.xml")))
           || scriptWidgetsFileHasButtons(songSideFilePath(songPath, QStringLiteral("MyScriptWidgets.xml")));
}

} // namespace

// A song in the user folder is the user's own; one from elsewhere that reaches scripts
// asks the question a dropped song asks, remembered for its song folder. What the answer
// allows, the loaders of the song's scripts, its buttons and its start script look up.
void WindowTarno2::decideSongScriptTrust(const QString& songPath)
{
    const QFileInfo song(songPath);
    const QString folder = song.absoluteDir().canonicalPath();
    const QString own = QDir(dataFolder).canonicalPath();
    const bool ownSong =
        songPath.isEmpty() || (!own.isEmpty() && (folder == own || folder.startsWith(own + QLatin1Char('/'))));
    const QString songFolder = song.absolutePath() + QLatin1Char('/') + song.completeBaseName();
    const bool trusted = ownSong || !songReachesScripts(songPath)
                         || mayScriptStartPrograms(songFolder + QStringLiteral("/autoStart.cdzs"), dataFolder);
    if (!trusted)
        logMessage(QStringLiteral("The scripts of %1 do not run: its song folder is not trusted").arg(songPath), true);
    scriptEngine.setLinkedScriptsAllowed(trusted);
}

bool WindowTarno2::songScriptsTrusted() const
{
    return scriptEngine.linkedScriptsAllowed();
}
