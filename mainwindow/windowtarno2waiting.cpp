// The window's operations whose own work comes with other parts of the program. Each
// body does the least that the window's construction, teardown, refresh timer and
// command registry need, and its comment names what it waits for.
#include "mainwindow/windowtarno2.h"

#include "app/messagelog.h"
#include "app/myqrubberband.h"
#include "app/timebase.h"
#include "files/xmlfile.h"
#include "mainwindow/windowtarno2form.h"
#include "midi/mididevices.h"
#include "platform/desktopservices.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QSplitter>

// --- The refresh timer's duties ---

// Offering the untitled song's backup comes with autosave and recovery (issue 16).
bool WindowTarno2::offerBackupRecovery(const QString& backupPath, const QString& referencePath)
{
    return false;
}

// Until autosave and recovery name the backups, the song goes to the backup of the
// untitled song, or beside a titled song's document; the song's paths and flags stay.
void WindowTarno2::autoSave()
{
    QString backup = QDir(dataFolder).filePath(QStringLiteral("Songs/NewSongAutoSave.cdzbackup"));
    if (!projectFilePath.isEmpty()) {
        const QFileInfo song(QDir(startFolder), projectFilePath);
        backup = song.absolutePath() + QLatin1Char('/') + song.completeBaseName() + QLatin1Char('/')
                 + song.completeBaseName() + QStringLiteral(".cdzbackup");
    }
    QDir().mkpath(QFileInfo(backup).absolutePath());
    saveSong(backup, true, false, false);
}

// Snapshots come with the snapshot work (issue 19).
void WindowTarno2::saveSnapshot(const QString& name, bool automatic)
{
}

// The QML control surfaces come with the remote-control work (no issue filed yet).
void WindowTarno2::pushWatchedVariablesToQml()
{
}

// The title's texts come with the display refresh (issue 22).
void WindowTarno2::updateWindowTitle()
{
}

// The MIDI device layer comes with the MIDI work (no issue filed yet).
void WindowTarno2::reopenMidiDevices()
{
}

int WindowTarno2::countMidiDevices() const
{
    return ::countMidiDevices();
}

// The transport buttons' states come with the transport controls (issue 22); the engine's faults
// are told and the master tape grows here, and the message log's lines move on to the
// console.
void WindowTarno2::updateTransportButtons()
{
    reportEngineFaults();
    prepareMasterTapeRoom();
    drainMessageQueue();
}

// Every queued line moves on at each tick, so a burst reaches the console at once and
// the queue cannot grow tick after tick.
void WindowTarno2::drainMessageQueue()
{
    for (const QString& line : messageLog().takeAll())
        Q_EMIT logLineReady(line);
}

// The bar, beat and clock displays come with the display refresh (issue 22).
void WindowTarno2::updateTimeDisplay(double beats, bool countInShown)
{
}

// The chain rack comes with the chain strips (issue 27).
void WindowTarno2::layoutChainRack(std::vector<FxChain*>& rack, int rows)
{
}

// Track banks come with the rack layout (issue 22).
void WindowTarno2::renumberChainsInBank()
{
}

// The song structure view comes with the main window's controls (issue 22).
void WindowTarno2::updateSongStructureView(bool rebuildTree)
{
}

void WindowTarno2::updateSongStructureSelectedItems(bool positionOnly)
{
}

// Reading chords and lyrics out of the sheet comes with the lyrics work (no issue filed
// yet); until then the
// lists keep what they hold.
void WindowTarno2::updateChordsAndLyricsVectors()
{
}

// The looper view draws the message; a duration of 0 shows it for five seconds.
void WindowTarno2::showTemporaryMessage(const QString& text, uint32_t durationMs, float size, float opacity)
{
    temporaryMessage = {true, text, uint32_t(clockNowMs()), durationMs == 0 ? 5000u : durationMs, size, opacity};
    requestViewRepaint();
}

// --- Construction's calls ---

// The browsers come with the browser work.
void WindowTarno2::refreshBrowsers()
{
    QDir::setCurrent(dataFolder);
}

// The metronome chains come with the transport and chain work.
void WindowTarno2::createMetronomeChains(bool record, bool play)
{
}

// The chord magnifier comes with the views' work.
void WindowTarno2::initChordMagnifier()
{
}

// The main volume slider comes with the volume controls; the song takes the gain.
void WindowTarno2::setMainVolume(float gain)
{
    songInfo.mainVolume = gain;
}

// --- Songs ---

// The song document's full content comes with the song documents' work.
bool WindowTarno2::saveSong(const QString& path, bool withLoopDataFiles, bool adoptPath, bool refreshBrowsers)
{
    QDir::setCurrent(startFolder);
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

// The persistent rack is made of chain strips, which do not exist yet.
void WindowTarno2::openPersistentChains(const QString& path)
{
}

void WindowTarno2::savePersistentChains(const QString& path)
{
}

// Without the script engine no script compiles to anything, so nothing is started.
QString WindowTarno2::loadScript(const QString& defaultFolder, const QString& currentFolder, const QString& fileName,
                                 const QString& arguments, bool warnIfUnableToLoad, bool songSpecific)
{
    return QString();
}

// --- Start-up services ---

// Nothing is coloured from the palette yet: no mode buttons, no looper view, no markers.
void WindowTarno2::updateColorsFromPalette()
{
}

// Chains come with the chain strips.
void WindowTarno2::addFirstChainWithHint()
{
}

// The looper view's mouse modes come with its input work.
void WindowTarno2::handleControlKeyForLooperView(QKeyEvent* event)
{
}

// --- Configuration files of other subsystems ---

// "MyMidiList.xml" comes with the MIDI devices.
void WindowTarno2::readMidiDeviceList(const QString& path)
{
}

// "MyOSCConnections.xml" comes with the remote-control work.
void WindowTarno2::readOscConnections(const QString& path)
{
}

void WindowTarno2::writeOscConnections(const QString& path)
{
}

// "MyScriptWidgets.xml" comes with the script buttons.
void WindowTarno2::readScriptWidgets(const QString& path, bool songSpecific)
{
}

void WindowTarno2::saveScriptWidgets(const QString& path, bool songSpecific)
{
}

// --- What reading the configuration applies ---

// The recent-projects rules (how many, which files) come with the song lifecycle: the
// list keeps each path once, newest first, or in the file's order when read.
void WindowTarno2::addToRecentProjects(const QString& path, bool atEnd)
{
    recentProjects.removeAll(path);
    if (atEnd)
        recentProjects.append(path);
    else
        recentProjects.prepend(path);
}

// Track banks come with the rack layout (issue 22).
void WindowTarno2::selectTrackBank(int bank)
{
}

// The metronome chains and their widgets come with the transport and metronome work; the
// engine takes the factor already.
void WindowTarno2::setMetronomeAllSongsVolume(float factor, bool widgetsFollow)
{
    metronomeAllSongsVolume = factor;
}

void WindowTarno2::keepScreenAwake(bool awake)
{
    if (awake)
        inhibitScreenSaver(QStringLiteral("Cadenzio"), QStringLiteral("Live performance"));
    else
        releaseScreenSaver();
}

QString WindowTarno2::splitterSizesToString(const QSplitter* splitter)
{
    QStringList sizes;
    for (int size : splitter->sizes())
        sizes.append(QString::number(size));
    return sizes.join(QStringLiteral(", "));
}

// "MyMidiList.xml" and the device links come with the MIDI devices.
void WindowTarno2::writeMidiDeviceList(const QString& path)
{
}

void WindowTarno2::refreshMidiDeviceLinks()
{
}

// --- Slots ---

// The browsers' order comes with the browser work.
void WindowTarno2::on_checkBoxLastModifiedFirst_stateChanged(int state)
{
    refreshBrowsers();
}

// A drag in progress is dropped when the program loses the focus.
void WindowTarno2::stateChanged(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationInactive)
        return;
    dragIndicatorText.clear();
    dragIndicatorBand->hide();
    pluginDragActive = false;
    chainDragActive = false;
}

// Stepping scripts comes with the script engine.
void WindowTarno2::executeScriptForTimer()
{
}

// Window input (keys for the looper view, wheel behaviours) comes with the views' work.
bool WindowTarno2::eventFilter(QObject* watched, QEvent* event)
{
    return QMainWindow::eventFilter(watched, event);
}

// --- Songs opened from the browsers and the recent projects ---

// Opening song documents comes with the song documents' work (issue 16): newSong with
// "force" = not checkForUnsavedOldProject, then openSong with the path.
bool WindowTarno2::openSongFile(const QString& path, bool checkForAutoSave, bool checkForUnsavedOldProject)
{
    return false;
}

void WindowTarno2::openRecentProject(const QString& path)
{
    openSongFile(path, true, true);
}
