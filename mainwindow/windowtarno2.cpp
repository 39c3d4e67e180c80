#include "mainwindow/windowtarno2.h"

#include "app/custommessagebox.h"
#include "app/messagelog.h"
#include "dialogs/endpointremovalquestion.h"
#include "engine/fxchain.h"
#include "engine/pluginrecycling.h"
#include "engine/pluginscanrecovery.h"
#include "files/xmlfile.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>

#include <algorithm>

WindowTarno2* mainWindow = nullptr;

namespace {

constexpr int transportTimerMs = 20;

const QString pathListFile = QStringLiteral("./MyPathList.xml");
const QString pluginListFile = QStringLiteral("./MyPluginList.xml");
const QString stateExceptionFile = QStringLiteral("./MyPluginStateException.xml");

// The first-launch question; true for Yes. With CADENZIO_SKIP_FIRST_LAUNCH_QUESTION set
// in the environment (the test runs set it) it counts as answered No, so no modal box
// waits for an answer where nobody can give one.
bool askFirstLaunchScan(QWidget* parent)
{
    if (qEnvironmentVariableIsSet("CADENZIO_SKIP_FIRST_LAUNCH_QUESTION"))
        return false;
    return showModalQuestionBox(parent, QStringLiteral("First launch!"),
                                QStringLiteral("Do you want to scan for VST3 plugins in the default directory? This "
                                               "could take some time. You can also do the scan manually under "
                                               "Files/Preferences"),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
           == QMessageBox::Yes;
}

} // namespace

WindowTarno2::WindowTarno2(QApplication* application, const QString& userFolder, QWidget* parent)
    : QMainWindow(parent)
    , dataFolder(userFolder)
    , configurationFolder(userFolder)
    , workingFolder(QDir::currentPath())
{
    mainWindow = this;
    messageLog().setReaderAttached(true);
    AutomationLoop::endPointQuestion = &askEndPointRemoval;
    setObjectName(QStringLiteral("WindowTarno2"));
    setWindowTitle(QStringLiteral("Cadenzio"));
    resize(1280, 800);
    setCentralWidget(new QWidget(this));

    readPluginCatalogueFiles();

    connect(&transportTimer, &QTimer::timeout, this, &WindowTarno2::updateTransportButtons);
    transportTimer.start(transportTimerMs);

    connect(this, &WindowTarno2::logLineReady, &errorConsole, &DialogErrorConsole::appendMessage);
    auto* showConsoleAction = new QAction(QStringLiteral("Show Error/Log console..."), this);
    showConsoleAction->setObjectName(QStringLiteral("actionShow_Error_console"));
    showConsoleAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+.")));
    addAction(showConsoleAction);
    connect(showConsoleAction, &QAction::triggered, this, &WindowTarno2::on_actionShow_Error_console_triggered);

    openAudioDevice();
}

WindowTarno2::~WindowTarno2()
{
    transportTimer.stop();
    // A damaged file stays for the user to mend; its reading was logged.
    QDir::setCurrent(configurationFolder);
    if (!confFileDamaged)
        saveConf(QStringLiteral("./MyConf.xml"));
    // Every plug-in instance is destroyed at exit: none may be parked any more.
    useRecycleBin = false;
    closeAudioDevice();
    deleteRecycledPlugins();
    messageLog().setReaderAttached(false);
    mainWindow = nullptr;
}

bool WindowTarno2::saveSong(const QString& path, bool withLoopDataFiles, bool adoptPath, bool refreshBrowsers)
{
    QDir::setCurrent(workingFolder);
    XmlDocument document;
    XmlNode* root = appendCadenzioRoot(document, "Project");
    XmlNode* projectInfo = appendElement(document, root, "ProjectInfo");
    setXmlAttribute(document, projectInfo, "Name", path);
    setXmlAttribute(document, projectInfo, "numChains", 0);
    setXmlAttribute(document, projectInfo, "tempo", songInfo.tempo);
    setXmlAttribute(document, projectInfo, "numerator", songInfo.numerator);
    setXmlAttribute(document, projectInfo, "denominator", songInfo.denominator);
    if (!writeXmlFile(path, document))
        return false;
    if (adoptPath)
        projectFilePath = path;
    return true;
}

void WindowTarno2::readPluginCatalogueFiles()
{
    const QString previousFolder = QDir::currentPath();
    QDir::setCurrent(configurationFolder);
    pluginCatalogue.configurationFolder = configurationFolder;
    // A folder list that is there but damaged is no first launch: the first scan would
    // write an empty catalogue over the user's.
    const bool hasFolderList = pluginCatalogue.readPathList(pathListFile) || QFileInfo(pathListFile).size() > 0;
    if (hasFolderList) {
        pluginCatalogue.readPluginList(pluginListFile);
        pluginCatalogue.readStateExceptions(stateExceptionFile);
    }
    // Before anything is scanned again: a scan that ended the program last time must not
    // end it again.
    recoverInterruptedPluginScan(pluginCatalogue, this);
    if (!hasFolderList && askFirstLaunchScan(this)) {
        pluginCatalogue.scan(false, true, nullptr);
        pluginCatalogue.writePluginList(pluginListFile);
        pluginCatalogue.writePathList(pathListFile);
    }
    QDir::setCurrent(previousFolder);
}

void WindowTarno2::saveAllConfFiles()
{
    QDir::setCurrent(configurationFolder);
    pluginCatalogue.writePluginList(pluginListFile);
    pluginCatalogue.writePathList(pathListFile);
    QDir::setCurrent(dataFolder);
}

void WindowTarno2::setPluginSidechainState(const QString& name, int32_t value)
{
    const PluginRecord* first = pluginCatalogue.findByName(name, 0);
    if (!first || first->Sidechain == value)
        return;
    pluginCatalogue.setSidechain(name, value);
    saveAllConfFiles();
}

void WindowTarno2::updateTransportButtons()
{
    drainMessageQueue();
}

// Every queued line moves on at each tick, so a burst reaches the console at once and
// the queue cannot grow tick after tick.
void WindowTarno2::drainMessageQueue()
{
    for (const QString& line : messageLog().takeAll())
        Q_EMIT logLineReady(line);
}

void WindowTarno2::showErrorConsole(bool raise)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "showErrorConsoleQueued", Qt::QueuedConnection, Q_ARG(bool, raise));
        return;
    }
    const QRect place = errorConsole.geometry();
    errorConsole.show();
    if (raise)
        errorConsole.raise();
    if (place.x() != 0 && place.y() != 0)
        errorConsole.setGeometry(place);
}

void WindowTarno2::showErrorConsoleQueued(bool raise)
{
    showErrorConsole(raise);
}

void WindowTarno2::on_actionShow_Error_console_triggered()
{
    showErrorConsole(true);
}

// The command vocabulary arrives with the command dispatcher; until then every word is
// reported as unknown, as an unknown word always is.
bool WindowTarno2::executeCommandScript(const QString& command, const QString& parameters,
                                        bool printNewVariablesInConsole)
{
    logMessage(QStringLiteral("Script command not supported: %1 (source: Command script line number: 1)").arg(command),
               true);
    showErrorConsole(false);
    qInfo("This command could not be processed: [%s]", qUtf8Printable(command));
    return false;
}

// --- Start-up services whose subsystems fill them in later ---

// The persistent rack is made of chain strips, which do not exist yet.
void WindowTarno2::openPersistentChains(const QString& path)
{
}

// Nothing is coloured from the palette yet: no mode buttons, no looper view, no markers.
void WindowTarno2::updateColorsFromPalette()
{
}

void WindowTarno2::restoreWindowState()
{
    if (maximizedState)
        showMaximized();
}

// The plug-in catalogue comes with the audio engine.
int WindowTarno2::countPluginPaths() const
{
    return 0;
}

// Without the script engine no script compiles to anything, so nothing is started.
QString WindowTarno2::loadScript(const QString& defaultFolder, const QString& currentFolder, const QString& fileName,
                                 const QString& arguments, bool warnIfUnableToLoad, bool songSpecific)
{
    return QString();
}

// The welcome dialog comes with the tutorials.
void WindowTarno2::showWelcomeAndTutorialDialog()
{
}

// Chains come with the audio engine and the chain strips.
void WindowTarno2::addFirstChainWithHint()
{
}

// The song has no transport yet, so it neither runs nor pauses.
void WindowTarno2::requestTransportStop(bool lock, bool stop, double targetBeat)
{
}

// The looper view comes later.
void WindowTarno2::handleControlKeyForLooperView(QKeyEvent* event)
{
}

void WindowTarno2::publishVariable(const char* name, const QString& value)
{
    variableStore.setValue(name, value);
}
