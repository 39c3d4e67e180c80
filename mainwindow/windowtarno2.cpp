// The main window's construction and teardown, each in its fixed order of steps.
#include "mainwindow/windowtarno2.h"

#include "app/custommessagebox.h"
#include "app/desktophelpers.h"
#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "app/myqrubberband.h"
#include "app/myvolumeslider.h"
#include "app/startuptrace.h"
#include "app/timebase.h"
#include "commands/shortcutentry.h"
#include "dialogs/dialoganalyseplugincpuusage.h"
#include "dialogs/dialogexportaudio.h"
#include "dialogs/dialogrecorder.h"
#include "dialogs/endpointremovalquestion.h"
#include "engine/audioportlist.h"
#include "engine/metronomefiles.h"
#include "engine/midiconsolefeed.h"
#include "engine/pluginrecycling.h"
#include "engine/pluginscanrecovery.h"
#include "looperview/myqopenglwidget.h"
#include "lyrics/chordsviewer.h"
#include "mainwindow/configurationfolder.h"
#include "mainwindow/customtabwidget.h"
#include "mainwindow/windowtarno2form.h"
#include "midi/dialogmidiconsole.h"
#include "midi/midiclockout.h"
#include "midi/mididevices.h"
#include "midi/mididispatch.h"
#include "midi/midimapper.h"
#include "midi/midimessagenames.h"
#include "model/automationloop.h"
#include "onboarding/dialogwelcome.h"
#include "remote/dialoginterfacebrowser.h"
#include "remote/myoscconnection.h"
#include "script/dialogmanagescripts.h"
#include "script/myscriptbutton.h"
#include "script/myscriptengine.h"
#include "script/scriptvariables.h"
#include "widgets/dialogchoosecolor.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QSysInfo>
#include <QThreadPool>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

WindowTarno2* mainWindow = nullptr;

namespace {

constexpr int refreshTimerMs = 10;
constexpr int scriptTimerMs = 5;

const QString pathListFile = QStringLiteral("MyPathList.xml");
const QString pluginListFile = QStringLiteral("MyPluginList.xml");
const QString stateExceptionFile = QStringLiteral("MyPluginStateException.xml");

void construction(const char* step)
{
    traceStartupStep("construction", step);
}

void teardown(const char* step)
{
    traceStartupStep("teardown", step);
}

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

// The window's own top-level helpers stay open beside it but never keep the program
// running once the main window is closed.
void letCloseWithMainWindow(QWidget* window)
{
    window->setAttribute(Qt::WA_QuitOnClose, false);
}

} // namespace

WindowTarno2::WindowTarno2(QApplication* application, const QString& userFolder, QWidget* parent)
    : QMainWindow(parent)
    , EngineContext(BlockStart::onStartEngine)
    , dataFolder(userFolder)
    , confFolder(userFolder)
{
    mainWindow = this;
    // Every relative path of the program counts from this window's user folder.
    setDataFolder(userFolder);
    useRecycleBin = false;
    messageLog().setReaderAttached(true);
    AutomationLoop::endPointQuestion = &askEndPointRemoval;
    midiLearnTextFilter = &passesTextFilter;
    construction("members set");
    factoryFolder = QString::fromStdString(resolvePath(QCoreApplication::applicationDirPath().toStdString()));
    construction("folders known");
    chooseConfigurationFolder();
    construction("configuration folder chosen");
    buildForm();
    construction("form built");
    createLooperView();
    construction("looper view created");
    // A screen that reports no rate (some virtual displays) counts as 60 Hz.
    if (QScreen* screen = this->screen(); screen && screen->refreshRate() >= 1.0)
        songInfo.screenRefreshRate = screen->refreshRate();
    tapTempoValues.fill(0.0);
    construction("screen rate taken");
    readPluginCatalogueFiles();
    construction("plug-in catalogue read");
    readAudioConfiguration();
    construction("audio configuration read");
    recordSplitterSizes();
    construction("splitter sizes recorded");
    openAudioDevice();
    construction("audio driver opened");
    readDeviceListsAndBrowsers();
    construction("MIDI devices, browsers and chords viewer ready");
    wireLooperView();
    construction("looper view wired");
    setPanelsAtStart();
    construction("panels set");
    midiConsole = new DialogMidiConsole(midiConsoleFeed());
    letCloseWithMainWindow(midiConsole);
    construction("MIDI monitor created");
    startTimers();
    construction("timers started");
    registerShortcuts();
    construction("commands registered");
    checkMenusAgainstRegistry();
    construction("menus checked");
    registerBuiltInVariables();
    construction("built-in variables registered");
    loadIcons();
    construction("icons loaded");
    installEventFilters();
    construction("event filters installed");
    createMetronome();
    construction("metronome created");
    hidePanelsAtStart();
    construction("panels hidden");
    createDragIndicator();
    construction("drag indicator created");
    readRemoteAndScriptFiles();
    construction("OSC connections and script buttons read");
    songInfo.setTempo(songInfo.tempo);
    songInfo.setMidiPreRecordBars(songInfo.midiPreRecordBar);
    construction("song timing set");
    saveDefaultViews();
    construction("views saved and main volume reset");
    restorePersistentVariables();
    construction("persistent variables restored");
    startScriptThreads();
    construction("script thread started");
}

WindowTarno2::~WindowTarno2()
{
    closeOscConnections();
    teardown("OSC connections saved");
    if (const QList<int> sizes = ui->treeBrowserVSplitter->sizes();
        sizes.size() > 2 && sizes[0] == 0 && sizes[1] == 0 && sizes[2] == 0)
        on_hidePlayListButton_clicked();
    teardown("one-playlist view left");
    stopTimers();
    teardown("timers stopped");
    // No MIDI event may reach the monitor or the learn dialogs once they are gone.
    closeMidiInputs();
    teardown("MIDI inputs closed");
    closeDialogs();
    teardown("dialogs closed");
    saveConfigurationAtExit();
    teardown("configuration saved");
    saveScriptWidgets(confFolder + QStringLiteral("/MyScriptWidgets.xml"), false);
    teardown("script buttons saved");
    savePersistentChainsAtExit();
    teardown("persistent chains saved");
    closeMidiOutputs();
    teardown("MIDI outputs closed");
    if (songInfo.modified) {
        autoSave();
        teardown("modified song autosaved");
    }
    deleteChains();
    teardown("chains deleted");
    // The sheet's section markers go with the song; the sheet lets go of them first.
    if (chordsViewer)
        chordsViewer->setSong(nullptr);
    delete chordsViewer;
    chordsViewer = nullptr;
    scriptEngine.deleteAllScripts();
    closeAudioDevice();
    deleteShortcuts();
    // The form takes the looper view along; the loops its clipboard holds die with it and
    // must not reach it through the forget path.
    looperView = nullptr;
    ui.reset();
    teardown("driver stopped and form deleted");
    midiMapperRules().removeAll();
    messageLog().setReaderAttached(false);
    mainWindow = nullptr;
}

int WindowTarno2::countPluginPaths() const
{
    return int(pluginCatalogue.records.size());
}

void WindowTarno2::wireLooperView()
{
    looperView->setChordsViewer(chordsViewer);
    on_actionNew_triggered();
    looperView->setSongChains(&songChains);
    looperView->setSong(&songInfo);
    looperView->updateGridVisibility();
    looperView->setInformationLabel(ui->labelInformation);
}

void WindowTarno2::resetMainVolume()
{
    setMainVolume(1.0);
}

QList<QAction*> WindowTarno2::collectAllMenuActions(QMenuBar* menuBar)
{
    QList<QAction*> actions;
    for (QAction* entry : menuBar->actions()) {
        if (!entry->menu())
            continue;
        for (QAction* action : entry->menu()->actions()) {
            if (!action->shortcut().isEmpty())
                actions.append(action);
        }
    }
    return actions;
}

QString WindowTarno2::configurationReadFolder() const
{
    return confFolderIsNew ? dataFolder : confFolder;
}

// --- Construction ---

void WindowTarno2::chooseConfigurationFolder()
{
    const QString stored = readHostNameFile(QDir(dataFolder).filePath(QStringLiteral("MyConf.xml")));
    const ConfigurationFolder choice = ::chooseConfigurationFolder(dataFolder, stored, QSysInfo::machineHostName());
    confFolder = choice.folder;
    confFolderIsNew = choice.isNew;
}

void WindowTarno2::buildForm()
{
    ui = std::make_unique<Ui::WindowTarno2>();
    ui->setupUi(this);
    ui->tabWidgetMain->setCurrentIndex(1);
    // The browsers start in their full view, so that the first fill reaches every tree;
    // the one-playlist view shows only once a playlist is chosen.
    ui->onePlayListTree->hide();
    ui->hidePlayListButton->hide();
    ui->centralwidget->setAutoFillBackground(true);
    letCloseWithMainWindow(&errorConsole);
    letCloseWithMainWindow(&buttonsWindow);
    connect(this, &WindowTarno2::logLineReady, &errorConsole, &DialogErrorConsole::appendMessage);
}

// The looper view is an OpenGL window of its own, held in a native container inside the
// form's "openGLWidget", so that it draws inside the container and nowhere else.
void WindowTarno2::createLooperView()
{
    looperView = new MyQOpenGLWidget(nullptr, 1);
    QWidget* container = QWidget::createWindowContainer(looperView, ui->openGLWidget);
    container->setFocusPolicy(Qt::StrongFocus);
    container->setAcceptDrops(true);
    container->installEventFilter(looperView);
    container->setObjectName(QStringLiteral("openGLWindowContainer"));
    container->setAttribute(Qt::WA_NativeWindow);
    ui->openGLWidget->setAttribute(Qt::WA_NativeWindow);
    ui->openGLWidget->setAttribute(Qt::WA_NoSystemBackground);
    auto* layout = new QVBoxLayout(ui->openGLWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(container);
}

void WindowTarno2::readPluginCatalogueFiles()
{
    const QDir readFolder(configurationReadFolder());
    pluginCatalogue.configurationFolder = confFolder;
    // A folder list that is there but damaged is no first launch: the first scan would
    // write an empty catalogue over the user's.
    const QString pathList = readFolder.filePath(pathListFile);
    const bool hasFolderList = pluginCatalogue.readPathList(pathList) || QFileInfo(pathList).size() > 0;
    // A plug-in list without a folder list is read too: were it damaged, only its reading
    // keeps it from the writers (Preferences OK, the first scan).
    const QString pluginList = readFolder.filePath(pluginListFile);
    if (hasFolderList || QFileInfo::exists(pluginList))
        pluginCatalogue.readPluginList(pluginList);
    if (hasFolderList)
        pluginCatalogue.readStateExceptions(readFolder.filePath(stateExceptionFile));
    // Before anything is scanned again: a scan that ended the program last time must not
    // end it again.
    recoverInterruptedPluginScan(pluginCatalogue, this);
    if (!hasFolderList && askFirstLaunchScan(this)) {
        pluginCatalogue.scan(false, true, nullptr);
        // Stopped (the program is closing): the next start asks again.
        if (!pluginCatalogue.lastScanComplete)
            return;
        pluginCatalogue.writePluginList(QDir(confFolder).filePath(pluginListFile));
        pluginCatalogue.writePathList(QDir(confFolder).filePath(pathListFile));
    }
}

void WindowTarno2::readAudioConfiguration()
{
    asioDeviceManager.readAsioConfig(QDir(configurationReadFolder()).filePath(QStringLiteral("MyAsioList.xml")), true);
}

void WindowTarno2::recordSplitterSizes()
{
    for (QSplitter* splitter : {ui->mainVerticalSplitter, ui->structureAndTabViewsSplitter, ui->horizontalSplitter}) {
        splitterDefaultSizes.insert(splitter, splitter->sizes());
        connect(splitter, &QSplitter::splitterMoved, this, &WindowTarno2::onSplitterMoved);
    }
}

void WindowTarno2::readDeviceListsAndBrowsers()
{
    readMidiDeviceList(QDir(configurationReadFolder()).filePath(QStringLiteral("MyMidiList.xml")));
    lastAutoSaveTime = uint32_t(clockNowMs());
    refreshBrowsers();
    setAcceptDrops(true);
    ui->chainAera->setAcceptDrops(true);
    for (QTreeWidget* tree : {ui->chainTreeWidget, ui->songTreeWidget, ui->playListTreeWidget})
        tree->setAcceptDrops(false);
    chordsViewer = new ChordsViewer;
    letCloseWithMainWindow(chordsViewer);
    chordsViewer->setWindowTitle(QStringLiteral("Chords viewer"));
    chordsViewer->setSong(&songInfo);
    chordsViewer->defaultFormatPath = QDir(dataFolder).filePath(QStringLiteral("MyDefaultSongFormat.xml"));
    chordsViewer->readDefaultSongFormat(chordsViewer->defaultFormatPath);
}

void WindowTarno2::setPanelsAtStart()
{
    DialogChooseColor::resetCustomColors();
    ui->actionPlugin_chain_and_song_browser->setChecked(true);
    ui->actionConsole->setChecked(true);
    ui->actionSong_s_structure->setChecked(false);
    ui->actionLyrics_and_chords->setChecked(false);
    ui->stopScriptPushButton->hide();
    ui->toggleLyricsZoom->hide();
}

void WindowTarno2::startTimers()
{
    myTimer.window = this;
    myTimer.setTimer(refreshTimerMs);
    // The script timer steps the listed scripts and rests while there are none (see
    // scriptListed); scripts listed before it existed start it here.
    scriptTimer = new QTimer(this);
    scriptTimer->setInterval(scriptTimerMs);
    connect(scriptTimer, &QTimer::timeout, this, &WindowTarno2::executeScriptForTimer);
    if (scriptEngine.hasListedScripts())
        scriptTimer->start();
    midiClockOut.start();
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &WindowTarno2::stateChanged);
}

void WindowTarno2::loadIcons()
{
    playIcon = QIcon(QStringLiteral(":/Graphics/play.png"));
    pauseIcon = QIcon(QStringLiteral(":/Graphics/pause.png"));
    recordIcon = QIcon(QStringLiteral(":/Graphics/record.png"));
    recordOnIcon = QIcon(QStringLiteral(":/Graphics/recordOn.png"));
}

void WindowTarno2::installEventFilters()
{
    installEventFilter(this);
    installEventFilterOnChildWidgets(this);
    resizeMainVerticalSplitter(0.85, 0.15);
    resizeStructureAndTabViewsSplitter(0.0, 1.0);
}

void WindowTarno2::createMetronome()
{
    songInfo.firstTickFile = defaultFirstTickFile(factoryFolder);
    songInfo.otherTicksFile = defaultOtherTicksFile(factoryFolder);
    createMetronomeChains(true, true);
}

void WindowTarno2::hidePanelsAtStart()
{
    ui->tabWidgetMain->setTabVisible(2, false);
    updateMonitoringButtons();
    ui->chordDisplayFrame->hide();
    on_hidePlayListButton_clicked();
}

void WindowTarno2::createDragIndicator()
{
    dragIndicatorBand = new MyQRubberBand(QRubberBand::Rectangle, this);
    dragIndicatorBand->setText(QStringLiteral("Rubber band Text no defined"));
    dragIndicatorBand->hide();
}

// The OSC file is read where it is written at exit: the data folder.
void WindowTarno2::readRemoteAndScriptFiles()
{
    readOscConnections(QDir(dataFolder).filePath(QStringLiteral("MyOSCConnections.xml")));
    initChordMagnifier();
    scriptButtons.clear();
    readScriptWidgets(QDir(configurationReadFolder()).filePath(QStringLiteral("MyScriptWidgets.xml")), false);
    const bool haveButtons = !scriptButtons.empty();
    if (haveButtons)
        ui->actionScript_buttons->setChecked(true);
    ui->verticalFrameForScript->setVisible(haveButtons);
}

void WindowTarno2::saveDefaultViews()
{
    savedViews = {UIView{1, 80.0}, UIView{1, double(defaultZoomPixelsPerBar)}};
    currentViewIndex = 0;
    resetMainVolume();
}

// Every key of the user's settings is a global script variable kept from run to run.
void WindowTarno2::restorePersistentVariables()
{
    ::restorePersistentVariables();
}

// --- Teardown ---

// Written where it was read: the data folder. A file that could not be read stays as it
// is.
void WindowTarno2::closeOscConnections()
{
    if (!oscConnectionsFileDamaged)
        writeOscConnections(QDir(dataFolder).filePath(QStringLiteral("MyOSCConnections.xml")));
    qDeleteAll(oscConnections);
    oscConnections.clear();
}

void WindowTarno2::stopTimers()
{
    myTimer.stop();
    delete scriptTimer;
    scriptTimer = nullptr;
    stopScriptThreads();
    midiClockOut.stop();
}

// Last in the construction: the built-in variables the scripts read are registered.
void WindowTarno2::startScriptThreads()
{
    scriptWorkers = std::make_unique<QThreadPool>();
    // Programs that scripts start may all wait at once; none waits for a free thread.
    scriptWorkers->setMaxThreadCount(64);
    scriptEngine.setHost(this);
    scriptThread.start();
}

// Programs started by scripts are waited for: they hold the window as their host.
void WindowTarno2::stopScriptThreads()
{
    scriptThread.stop();
    if (scriptWorkers)
        scriptWorkers->waitForDone();
    if (scriptEngine.host() == this)
        scriptEngine.setHost(nullptr);
}

void WindowTarno2::closeDialogs()
{
    delete midiConsole;
    midiConsole = nullptr;
    if (interfaceBrowser) {
        interfaceBrowser->close();
        interfaceBrowser->deleteLater();
    }
    interfaceBrowser = nullptr;
    delete manageScriptsDialog;
    manageScriptsDialog = nullptr;
    delete welcomeDialog;
    welcomeDialog = nullptr;
    // The recorder leaves the engine and takes its temporary drag file along while the
    // song its buffer belongs to still exists.
    delete liveRecorderDialog;
    liveRecorderDialog = nullptr;
    // The console has no parent to take it along.
    delete pluginCpuUsageDialog;
    pluginCpuUsageDialog = nullptr;
    // Its tape refers to the song, which goes before the window's children.
    delete exportAudioDialog;
    exportAudioDialog = nullptr;
}

// The registry owns its entries; each takes its key object with it.
void WindowTarno2::deleteShortcuts()
{
    std::vector<ShortcutEntry*> entries;
    {
        QMutexLocker locker(&shortcutsMutex);
        entries.swap(myShortcutVector);
    }
    for (ShortcutEntry* entry : entries)
        delete entry;
}

// A damaged main configuration file stays for the user to mend; its reading was logged.
// The ports of a driver taken at this start are kept when there was no port file; the
// driver itself, taken for want of the user's choice, is recorded as none chosen, so
// that the next start takes the preferred driver again (JACK once a server answers).
void WindowTarno2::saveConfigurationAtExit()
{
    if (confFolderIsNew) {
        saveAllConfFiles();
        return;
    }
    if (!confFileDamaged)
        saveConf(QDir(confFolder).filePath(QStringLiteral("MyConf.xml")));
    // A port file that was there but could not be read stays for the user to mend.
    const QString portFile = QDir(confFolder).filePath(QStringLiteral("MyAsioList.xml"));
    if (audioDriverChosenAtStart && QDir(confFolder).exists() && !QFileInfo::exists(portFile))
        writeAudioPortFile(asioDeviceManager, portFile, QString());
}

void WindowTarno2::savePersistentChainsAtExit()
{
    const QString file = confFolder + QStringLiteral("/MyPersistentChains.xml");
    if (!persistentChainsFileDamaged) {
        savePersistentChains(file);
        return;
    }
    logMessage(QStringLiteral("%1 could not be read at start and is kept as it is: the persistent chains of this "
                              "session are not saved into it")
                   .arg(file),
               true);
}

// Every plug-in instance is destroyed at exit: none may be parked any more. The chains
// leave their lists under engineMutex before they go, so a block still running never
// meets a deleted chain.
void WindowTarno2::deleteChains()
{
    useRecycleBin = false;
    deleteRackChains(songChains);
    deleteRackChains(persistentChains);
    deleteAllChains();
    deleteRecycledPlugins();
}
