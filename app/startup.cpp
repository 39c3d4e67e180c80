#include "app/startup.h"

#include "app/filehelpers.h"
#include "app/graphicssetup.h"
#include "app/modalloops.h"
#include "app/processguards.h"
#include "app/programversion.h"
#include "app/qtmessagehandler.h"
#include "app/startuptrace.h"
#include "app/textclassification.h"
#include "app/timebase.h"
#include "app/userfolder.h"
#include "mainwindow/windowtarno2.h"
#include "midi/mididevices.h"
#include "midi/midiinputlog.h"
#include "midi/midilearn.h"
#include "onboarding/dialogcheckversion.h"
#include "onboarding/versioncheck.h"
#include "platform/desktopservices.h"
#include "platform/registry.h"
#include "preferences/applicationtheme.h"
#include "preferences/colorpalette.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QSettings>

#include <algorithm>
#include <clocale>
#include <memory>

namespace {

constexpr int backupFolderCount = 10;
const QString backupIndexKey = QStringLiteral("LastUsedBackupFolderIndex");
// The backup taken at the last start that reached a clean exit: crashing starts never
// rotate over it.
const QString cleanBackupIndexKey = QStringLiteral("LastCleanBackupFolderIndex");

QString backupFolderName(int index)
{
    return QStringLiteral("Copies/") + QChar(QLatin1Char('A').unicode() + index);
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The backup folder holds exactly these files with these contents.
bool backupMatches(const QDir& source, const QStringList& files, const QString& backupFolder)
{
    const QDir backup(source.filePath(backupFolder));
    QStringList held = backup.entryList({QStringLiteral("*.xml")}, QDir::Files);
    QStringList current = files;
    held.sort();
    current.sort();
    if (held != current)
        return false;
    return std::all_of(current.begin(), current.end(), [&](const QString& name) {
        return fileBytes(source.filePath(name)) == fileBytes(backup.filePath(name));
    });
}

int storedBackupIndex(const QSettings& settings, const QString& key)
{
    const int index = settings.value(key, -1).toInt();
    return index >= 0 && index < backupFolderCount ? index : -1;
}

void trace(const char* step)
{
    traceStartupStep("start-up", step);
}

// Asks whether to end the instance that already runs; false when this start must stop.
bool resolveRunningInstance()
{
    QMessageBox question(QMessageBox::Warning, QStringLiteral("Warning"),
                         QStringLiteral("Cadenzio is already running! Close the other instance before starting a new "
                                        "one. Press 'Retry' to try to kill the other instance or 'Close' to exit?"),
                         QMessageBox::Retry | QMessageBox::Close);
    question.setDefaultButton(QMessageBox::Retry);
    const int answer = runModal(question);
    if (answer == QMessageBox::Close)
        return false;
    if (answer != QMessageBox::Retry)
        return true;
    const InstanceGuard::EndResult ended = endOtherInstance();
    if (ended == InstanceGuard::EndResult::failed) {
        QMessageBox::warning(
            nullptr, QStringLiteral("Warning"),
            QStringLiteral("Failed to kill the other instance.\n\nThis can happen if the other copy is "
                           "running as another user or is blocked inside a driver.\n\nIf it still "
                           "fails, end the process with your system monitor, or reboot."));
        return false;
    }
    QMessageBox::information(nullptr, QStringLiteral("Info"),
                             ended == InstanceGuard::EndResult::closed
                                 ? QStringLiteral("The other instance was closed.")
                                 : QStringLiteral("The other instance did not close in time and was ended by force: "
                                                  "what it had not saved is lost."));
    return true;
}

// Up while the main window is built and the configuration is read.
std::unique_ptr<QMessageBox> showStartingBox()
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, QStringLiteral("Cadenzio"),
                                             QStringLiteral("Application is starting..."));
    box->setStandardButtons(QMessageBox::NoButton);
    box->setModal(false);
    box->show();
    return box;
}

// The configuration is read from the data folder while a per-machine folder is still new.
QString configurationReadFolder(const WindowTarno2& window)
{
    return window.confFolderIsNew ? window.dataFolder : window.confFolder;
}

bool keepLostMidiLearn(WindowTarno2& window)
{
    QMessageBox question(QMessageBox::Warning, QStringLiteral("Warning"),
                         QStringLiteral("Some MIDI learn associations were lost due to a bug in the older version you "
                                        "were using!\nTo rebuild the associations properly, press Cancel and reinstall "
                                        "Cadenzio in the same folder.\nTo ignore this warning, press OK."),
                         QMessageBox::Ok | QMessageBox::Cancel, &window);
    question.setDefaultButton(QMessageBox::Ok);
    return runModal(question) != QMessageBox::Cancel;
}

// Devices, backup, palette, main configuration and persistent chains, in this order;
// false when the user stops the start (the configuration on disk then stays untouched).
bool readConfiguration(WindowTarno2& window)
{
    openMidiDevicesAtStart(window.disabledMidiInputs, window.disabledMidiOutputs);
    trace("MIDI devices opened");
    const QDir folder(configurationReadFolder(window));
    backupConfigurationFiles(folder.path());
    trace("configuration files backed up");
    colorPalette.read(folder.filePath(QStringLiteral("MyColorPalette.xml")));
    window.updateColorsFromPalette();
    trace("colour palette read");
    window.readConf(folder.filePath(QStringLiteral("MyConf.xml")));
    trace("configuration read");
    if (lostMidiLearnCount >= 1 && !keepLostMidiLearn(window))
        return false;
    window.persistentChainsFileDamaged =
        !window.openPersistentChains(folder.filePath(QStringLiteral("MyPersistentChains.xml")));
    trace("persistent chains read");
    return true;
}

// The theme itself is on from the start; the user's style sheet comes with the
// configuration.
void applyStyleSheetAndShow(QApplication& application, WindowTarno2& window)
{
    loadStyleSheetFromXml(&application, QDir(window.dataFolder).filePath(QStringLiteral("MyStyleSheet.xml")));
    trace("style sheet applied");
    window.show();
    window.restoreWindowState();
    trace("main window shown");
}

// Asks for a newer version when the user has turned the check on (never otherwise, not even
// after an update: the request carries usage counters); the answer comes while the program
// runs.
void startVersionCheck(WindowTarno2& window)
{
    const QString running = currentVersionText();
    if (window.firstVersion.isEmpty())
        window.firstVersion = running;
    if (!window.checkForNewerVersionAtStartup) {
        trace("version check not wanted");
        return;
    }
    checkForNewerVersion(QByteArray(), versionCheckQueryOf(window, running), &window,
                         [&window, running](const VersionCheckResult& result) {
                             if (!result.ok || !window.checkForNewerVersionAtStartup
                                 || versionNumber(running.toStdString())
                                        >= versionNumber(result.latestVersion.toStdString()))
                                 return;
                             DialogCheckVersion dialog(&window, result.latestVersion);
                             dialog.setCheckAtStartupChecked(window.checkForNewerVersionAtStartup);
                             runModal(dialog);
                             window.checkForNewerVersionAtStartup = dialog.isCheckAtStartupChecked();
                         });
    trace("version check started");
}

void runStartScript(WindowTarno2& window)
{
    const QString scripts = window.dataFolder + QStringLiteral("/./Scripts");
    window.loadScript(scripts, QString(), scripts + QStringLiteral("/autoStart.cdzs"), QString(), false, false);
    trace("start-up script run");
}

void installMessageHandler()
{
    qDebug("Qt Version: %s", QT_VERSION_STR);
    qInstallMessageHandler(qtMessageHandler);
    trace("message handler installed");
}

void greetUser(WindowTarno2& window)
{
    if (window.showTutorialAtStartup) {
        window.showWelcomeAndTutorialDialog();
        trace("welcome dialog opened");
    }
    if (window.songChains.empty()) {
        window.addFirstChainWithHint();
        trace("first chain added");
    }
}

void shutDown(WindowTarno2* window)
{
    // The engine carries the stop out before the driver goes with the window.
    window->stopTransportAndWait();
    trace("transport stopped");
    delete window;
    trace("main window destroyed");
    markBackupOfThisStartClean();
}

} // namespace

QString prepareProcess()
{
    installUnhandledExceptionFilter();
    trace("crash handler installed");
    const QString userFolder = findUserFolder();
    trace("user folder found");
    resetMidiInputLog();
    trace("MIDI input log cleared");
    setDataFolder(userFolder);
    trace("data folder set");
    chooseGraphics();
    trace("OpenGL chosen");
    startClock();
    trace("clock started");
    QLocale::setDefault(QLocale::c());
    trace("C locale set");
    return userFolder;
}

int runProgram(QApplication& application, const QString& userFolder)
{
    // QApplication takes the user's locale; every "%f" must write a dot.
    std::setlocale(LC_NUMERIC, "C");
    // Needs the application object for the session bus; silently nothing without one.
    if (inhibitScreenSaver(QStringLiteral("Cadenzio"), QStringLiteral("Live performance")))
        trace("screen saver inhibited");
    // Before the first box: the "already running" and first-launch questions come in the
    // program's dark theme, not the desktop's.
    applyApplicationTheme(&application);
    trace("theme applied");
    if (isAnotherInstanceRunning(true) && !resolveRunningInstance())
        return 0;
    trace("no other instance");
    installCloseRequests();
    std::unique_ptr<QMessageBox> startingBox = showStartingBox();
    trace("starting box shown");
    auto* window = new WindowTarno2(&application, userFolder);
    // Closed during the first plug-in scan: nothing of the configuration is read yet, so
    // nothing is saved over it.
    if (!mainWindow || programCloseRequested())
        return 0;
    window->startEngine();
    window->chooseFirstAudioDriver();
    trace("main window built");
    if (!readConfiguration(*window))
        return 0;
    applyStyleSheetAndShow(application, *window);
    startVersionCheck(*window);
    runStartScript(*window);
    startingBox.reset();
    trace("starting box closed");
    installMessageHandler();
    greetUser(*window);
    trace("event loop");
    // A close requested during the later steps ends the start through the normal teardown.
    const int exitCode = programCloseRequested() ? 0 : application.exec();
    shutDown(window);
    return exitCode;
}

void backupConfigurationFiles(const QString& folder)
{
    const QDir source(folder);
    if (!source.exists()) {
        qWarning("Source directory does not exist: %s", qUtf8Printable(folder));
        return;
    }
    const QStringList files = source.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Unsorted);
    if (files.isEmpty()) {
        qWarning("No XML files found in directory: %s", qUtf8Printable(folder));
        return;
    }
    // Without the settings the rotation's place is unknown: copying would overwrite a
    // backup that may be the only good one.
    const std::unique_ptr<QSettings> stored = openProgramSettings();
    if (!stored)
        return;
    QSettings& settings = *stored;
    // A stored index out of the rotation starts it again at "Copies/A".
    const int last = storedBackupIndex(settings, backupIndexKey);
    // Starts that change nothing (a crash before any save) rotate nothing: the older
    // copies stay.
    if (last >= 0 && backupMatches(source, files, backupFolderName(last)))
        return;
    int index = (last + 1) % backupFolderCount;
    if (index == storedBackupIndex(settings, cleanBackupIndexKey))
        index = (index + 1) % backupFolderCount;
    const QString backupFolder = backupFolderName(index);
    source.mkpath(backupFolder);
    for (const QString& name : files) {
        const QString from = source.filePath(name);
        const QString to = source.filePath(backupFolder + QLatin1Char('/') + name);
        QFile::remove(to);
        if (!QFile::copy(from, to))
            qWarning("Failed to copy %s to %s", qUtf8Printable(from), qUtf8Printable(to));
    }
    settings.setValue(backupIndexKey, index);
}

void markBackupOfThisStartClean()
{
    const std::unique_ptr<QSettings> settings = openProgramSettings();
    const int index = settings ? storedBackupIndex(*settings, backupIndexKey) : -1;
    if (index >= 0)
        settings->setValue(cleanBackupIndexKey, index);
}
