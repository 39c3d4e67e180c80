#include "mainwindow/windowtarno2.h"

#include "app/custommessagebox.h"
#include "app/messagelog.h"
#include "engine/fxchain.h"
#include "engine/pluginrecycling.h"
#include "files/xmlfile.h"
#include "model/automationtarget.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/track.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>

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
    // A folder list that is there but damaged is no first launch: the first scan would
    // write an empty catalogue over the user's.
    const bool hasFolderList = pluginCatalogue.readPathList(pathListFile) || QFileInfo(pathListFile).size() > 0;
    if (hasFolderList) {
        pluginCatalogue.readPluginList(pluginListFile);
        pluginCatalogue.readStateExceptions(stateExceptionFile);
    } else if (askFirstLaunchScan(this)) {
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

// ---- Song model: chains, loops and markers ----

void WindowTarno2::findFirstRecordLoop()
{
    Loop* first = nullptr;
    bool firstOnSelectedTrack = false;
    for (FxChain* chain : songChains) {
        if (!chain->isActive() || chain->chainType == FxChain::masterTapeChain)
            continue;
        for (Loop* loop : chain->track->loops) {
            if (!loop->isRecordLoop() || loop->LockedState == Loop::fullyLocked)
                continue;
            const bool earlier = !first || loop->loopStart < first->loopStart
                || (loop->loopStart == first->loopStart
                    && (loop->loopEnd < first->loopEnd
                        || (loop->loopEnd == first->loopEnd && chain->selected && !firstOnSelectedTrack)));
            if (earlier) {
                first = loop;
                firstOnSelectedTrack = chain->selected;
            }
        }
    }
    firstRecordLoop = first;
}

void WindowTarno2::forgetLoop(const Loop* loop)
{
    for (Loop** reference : {&lastCreatedLoop, &lastCreatedRecordLoop, &lastCreatedPlayLoop, &firstRecordLoop,
                             &freeTempoLoop}) {
        if (*reference == loop)
            *reference = nullptr;
    }
    if (masterTapeLoop == loop) {
        masterTapeLoop = nullptr;
        masterTapePosition = 0;
    }
}

void WindowTarno2::computeSongEnd()
{
    double end = 0.0;
    for (const FxChain* chain : songChains) {
        for (const Loop* loop : chain->track->loops)
            end = std::max(end, loop->loopEnd);
    }
    for (const EventMarker* marker : songInfo.markers) {
        if (marker->active)
            end = std::max(end, marker->markerBar);
    }
    songInfo.songLength = end;
}

void WindowTarno2::requestViewRepaint()
{
    viewRepaintRequested = true;
}

void WindowTarno2::computeAllverticalSlots()
{
    for (FxChain* chain : songChains)
        chain->track->updateRowCount(false);
    requestViewRepaint();
}

Loop* WindowTarno2::findLoopByNameOrId(const QString& text) const
{
    for (const FxChain* chain : songChains) {
        if (Loop* loop = chain->track->findLoop(text))
            return loop;
    }
    return nullptr;
}

Loop* WindowTarno2::findLoopStartingAt(int loopType, double bar, bool skipLoopsWithContent) const
{
    for (const FxChain* chain : songChains) {
        if (!chain->isActive() || !chain->track)
            continue;
        for (Loop* loop : chain->track->loops) {
            if (loop->loopType != loopType || float(loop->loopStart) != float(bar))
                continue;
            if (loop->LockedState == Loop::fullyLocked || loop->LockedState == Loop::audioLocked)
                continue;
            if (skipLoopsWithContent) {
                const bool onlyMidiOfPendingJam = !loop->hasAudio && loop == songInfo.pendingJamLoop;
                if (loop->hasAudio || (!loop->midiEvents.empty() && !onlyMidiOfPendingJam))
                    continue;
            }
            return loop;
        }
    }
    return nullptr;
}

Loop* WindowTarno2::getLinkedRecordLoop(const Loop* playLoop) const
{
    return playLoop ? playLoop->linkedRecordLoop() : nullptr;
}

FxChain* WindowTarno2::findChainByName(const QString& text) const
{
    for (FxChain* chain : songChains) {
        if (chain->Name == text || chain->track->name() == text)
            return chain;
    }
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    if (isNumber && number >= 1 && number <= int(songChains.size()))
        return songChains[size_t(number - 1)];
    return nullptr;
}

double WindowTarno2::getAutomationParameterValue(const AutomationTarget& target) const
{
    const double maximumGain = AutomationTargetTable::maximumGain(target);
    if (target.type == AutomationTarget::global && target.generalId == AutomationTarget::volume)
        return std::sqrt(std::clamp(songInfo.mainVolume / maximumGain, 0.0, 1.0));
    if (target.type == AutomationTarget::chain) {
        if (const FxChain* chain = findChainByName(target.trackId)) {
            if (target.generalId == AutomationTarget::volume)
                return std::sqrt(std::clamp(double(chain->Volume) / maximumGain, 0.0, 1.0));
            if (target.generalId == AutomationTarget::pan)
                return double(chain->Pan) / 2.0 + 0.5;
        }
    }
    return std::numeric_limits<double>::quiet_NaN();
}

bool WindowTarno2::setParameterFromAutomation(const AutomationTarget& target, double value)
{
    value = std::clamp(value, 0.0, 1.0);
    if (value == AutomationTargetTable::lastValue(target))
        return true;
    const double gain = value * value * AutomationTargetTable::maximumGain(target);
    FxChain* chain = target.type == AutomationTarget::chain ? findChainByName(target.trackId) : nullptr;
    if (target.type == AutomationTarget::global && target.generalId == AutomationTarget::volume) {
        songInfo.mainVolume = gain;
    } else if (chain && target.generalId == AutomationTarget::volume) {
        chain->Volume = float(gain);
    } else if (chain && target.generalId == AutomationTarget::pan) {
        chain->Pan = float((value - 0.5) * 2.0);
    } else {
        // Plug-in parameters are reached once plug-ins are hosted in the chains.
        logMessage(QString::asprintf("param.type = %d", target.type));
        logMessage(QStringLiteral("param.trackId = %1").arg(target.trackId));
        logMessage(QStringLiteral("param.pluginId = %1").arg(target.pluginId));
        logMessage(QString::asprintf("param.generalId = %d", target.generalId));
        logMessage(QString::asprintf("param.pluginParamId = %d", target.pluginParamId));
        logMessage(QStringLiteral("   Failed to set parameter value"));
        return false;
    }
    AutomationTargetTable::setLastValue(target, value);
    return true;
}
