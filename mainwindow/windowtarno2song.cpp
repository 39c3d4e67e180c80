// The song lifecycle of the window: saving and opening song documents, New, Open, Add,
// Save, Save as, the recent projects and the window's close. The document itself is
// engine/songdocument.*; the places of its files model/songpaths.*.
#include "mainwindow/windowtarno2.h"

#include "app/custommessagebox.h"
#include "dialogs/dialogexportaudio.h"
#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "app/modalloops.h"
#include "app/stagedsave.h"
#include "app/timebase.h"
#include "app/unreadablefiles.h"
#include "commands/shortcutentry.h"
#include "engine/asiodriverstate.h"
#include "engine/chainfile.h"
#include "engine/fxchain.h"
#include "engine/songdocument.h"
#include "files/playlistfile.h"
#include "looperview/myqopenglwidget.h"
#include "lyrics/chordsviewer.h"
#include "mainwindow/customtabwidget.h"
#include "mainwindow/songloadguards.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/loopdatapaths.h"
#include "model/loopmemory.h"
#include "model/songpaths.h"
#include "model/track.h"
#include "platform/systemmemory.h"
#include "platform/terminationsignals.h"
#include "script/dialogmanagescripts.h"
#include "script/myscriptbutton.h"
#include "script/myscriptengine.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMutexLocker>
#include <QThread>
#include <QTreeWidget>

#include <cmath>

namespace {

constexpr int recentProjectsLimit = 10;
constexpr int transportStopWaitSteps = 1000;

QMessageBox::StandardButton askInBox(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons)
{
    return showModalQuestionBox(parent, title, text, buttons, QMessageBox::NoButton);
}

// The file chosen in a file dialog run through runModal; empty when it was cancelled.
QString chooseFile(QFileDialog::AcceptMode mode, QWidget* parent, const QString& caption, const QString& folder,
                   const QString& filter)
{
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (runModal(dialog) != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

QString chooseFileToOpen(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    return chooseFile(QFileDialog::AcceptOpen, parent, caption, folder, filter);
}

QString chooseFileToSave(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    return chooseFile(QFileDialog::AcceptSave, parent, caption, folder, filter);
}

void tellInBox(QWidget* parent, const QString& title, const QString& text)
{
    showNonModalMessageBox(parent, title, text);
}

int countPluginInstances(const std::vector<FxChain*>& chains)
{
    int count = 0;
    for (const FxChain* chain : chains)
        count += int(chain->plugins.size());
    return count;
}

const QString projectFilter = QStringLiteral("Project Files (*.xml);; All Files (*.*)");
// The least time of loading between two paintings of the load's progress.
constexpr qint64 progressIntervalMs = 200;

} // namespace

WindowTarno2::SongQuestion WindowTarno2::songQuestion = &askInBox;
WindowTarno2::SongFileChooser WindowTarno2::openFileChooser = &chooseFileToOpen;
WindowTarno2::SongFileChooser WindowTarno2::saveFileChooser = &chooseFileToSave;
WindowTarno2::SongMessage WindowTarno2::songMessage = &tellInBox;

// --- Saving ---

bool WindowTarno2::saveSong(const QString& path, bool withLoopDataFiles, bool makeCurrent, bool refreshBrowsers)
{
    // A number typed before Save keeps the loop data as it is on disk; autosave and the
    // crash save never take the user's typing.
    const bool asked = refreshBrowsers;
    if (asked && looperView && !looperView->typedText.isEmpty()) {
        const int typed = looperView->typedText.toInt();
        looperView->typedText.clear();
        if (typed != 0)
            withLoopDataFiles = false;
    }
    if (path.isEmpty())
        return false;
    const WaitCursor waitCursor;
    XmlDocument sheetDocument;
    const XmlNode* sheetElement = chordsViewer ? chordsViewer->writeSongChords(sheetDocument) : nullptr;
    const XmlElementCopy sheet = sheetElement ? XmlElementCopy::of(sheetElement) : XmlElementCopy();
    const QString previousSongFilename = songInfo.songFilename;
    songInfo.songFilename = path;
    SongDocumentWriteOptions options;
    options.withLoopData = withLoopDataFiles;
    options.view = currentViewSettings();
    options.songChords = chordsViewer ? &sheet : nullptr;
    takeKeptFileReport();
    bool written = false;
    bool refused = false;
    {
        // The document, the loop data and the side files in the song folder become the
        // song's in one step, or none of them does.
        StagedSave save(path);
        written = writeSongDocument(*this, path, options) && writeSongSideFiles(path);
        refused = written && makeCurrent && !mayReplaceChangedFiles(path, save.targets(), asked);
        written = written && !refused && save.commit();
    }
    if (written && makeCurrent && path != untitledBackupPath) {
        projectFilePath = path;
        songInfo.setModified(false);
        songFileStamps.take(path);
        forgetUnsavedWork();
        addToRecentProjects(path, false);
        updateRecentProjectMenu();
    } else {
        songInfo.songFilename = previousSongFilename;
    }
    // The writers have logged why; the user who asked for the save is told.
    if (!written && !refused && asked)
        songMessage(this, QStringLiteral("Save failed"),
                    QStringLiteral("The song could not be saved to ") + path
                        + QStringLiteral(". See the Error Console Dialog for the reason."));
    if (written)
        tellKeptFiles(path, asked);
    updateWindowTitle();
    if (refreshBrowsers)
        this->refreshBrowsers();
    lastAutoSaveTime = uint32_t(clockNowMs());
    return written;
}

// Every side file lies next to the document written, a backup's too, where opening that
// document looks for it. The song's keys, script links and script buttons are part of it:
// without them it is not saved. A side file kept as it was (it could not be read) is no
// failure of the save.
bool WindowTarno2::writeSongSideFiles(const QString& path)
{
    const auto savedOrKept = [](bool written, const QString& file) {
        return written || (!file.isEmpty() && isKeptUnreadableFile(file));
    };
    const bool chainsWritten = rewriteSharedChainFiles();
    const bool presetsWritten = saveSongPresets(path);
    const bool buttonsWritten = saveScriptWidgets(songSideFilePath(path, QStringLiteral("MyScriptWidgets.xml")), true);
    const bool midiWritten = savedOrKept(writeMidiConf(QStringLiteral("MyMidiConf.xml")),
                                         songSideFilePath(path, QStringLiteral("MyMidiConf.xml")));
    const bool configurationWritten =
        savedOrKept(writeSongConfiguration(path), songSideFilePath(path, QStringLiteral("songConf.xml")));
    return chainsWritten && presetsWritten && buttonsWritten && midiWritten && configurationWritten;
}

bool WindowTarno2::mayReplaceChangedFiles(const QString& path, const QStringList& targets, bool asked)
{
    const QStringList changed = songFileStamps.changedSince(path, targets);
    if (changed.isEmpty())
        return true;
    const QString text = QStringLiteral("The song was changed on disk by another program since it was opened. "
                                        "Saving it replaces:\n")
                         + changed.join(QLatin1Char('\n'));
    if (!asked) {
        logMessage(text + QStringLiteral("\nThe song was not saved."), true);
        return false;
    }
    return songQuestion(this, QStringLiteral("Save"), text + QStringLiteral("\n\nReplace them?"),
                        QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

void WindowTarno2::tellKeptFiles(const QString& path, bool asked)
{
    const QStringList kept = takeKeptFileReport();
    if (kept.isEmpty())
        return;
    const QString text = QStringLiteral("These files of %1 could not be read and were kept as they were:\n").arg(path)
                         + kept.join(QLatin1Char('\n'));
    logMessage(text, true);
    if (asked)
        songMessage(this, QStringLiteral("Files kept as they were"), text);
}

SongViewSettings WindowTarno2::currentViewSettings() const
{
    SongViewSettings view;
    view.pluginsNbRows = pluginsNbRows;
    view.inLoopView = ui->tabWidgetMain->currentIndex() == 1;
    if (looperView) {
        view.showLyricsAndChords = looperView->showLyricsAndChords;
        view.alwaysShowLyricsAndChordsZoomedIn = looperView->alwaysShowLyricsAndChordsZoomedIn;
        view.zoomMode = looperView->zoomMode;
        view.chainHeight = looperView->chainHeight;
    }
    return view;
}

// A shared chain's file follows the song: the effects chain into "./FxChains", a chain
// shared as a track with its loops into "./Tracks".
bool WindowTarno2::rewriteSharedChainFiles()
{
    bool written = true;
    for (FxChain* chain : songChains) {
        if (!chain->isShared || !isPlainFileName(chain->sharedName))
            continue;
        const QString folder =
            QDir(dataFolder).filePath(chain->sharedAsTrack ? QStringLiteral("Tracks") : QStringLiteral("FxChains"));
        QDir().mkpath(folder);
        const QString keptDocument = chain->track ? chain->track->documentPath : QString();
        written = writeChainFile(folder + QLatin1Char('/') + chain->sharedName + QStringLiteral(".xml"), *chain, false)
                  && written;
        if (chain->track && !chain->sharedAsTrack)
            chain->track->documentPath = keptDocument;
    }
    return written;
}

QString WindowTarno2::songSpecificFilePath(const QString& name) const
{
    return songSideFilePath(projectFilePath, name);
}

QString WindowTarno2::makeSongFolder()
{
    return songInfo.makeSongFolder();
}

// An untouched song is on disk as it is (an untouched new song holds nothing of the
// user's): writing it would only push the crash song of a real loss out of its place.
void WindowTarno2::saveCrashSong()
{
    if (!songInfo.modified)
        return;
    keepPreviousCrashSong();
    if (!saveSong(QStringLiteral("crashFile.xml"), true, true, false))
        return;
    // Each crash song has its own audio: what an earlier one left belongs to its copy.
    pruneRecordsOutsideSong(QStringLiteral("crashFile.xml"));
    noteUnsavedWork(QStringLiteral("crashFile.xml"));
}

// The previous generation is the crash song with its song folder, so that its loops
// reopen with their audio. The folder's files are linked, not moved: the new crash song is
// written through temporary files renamed into place, so the crash song stays whole
// even when the new one is cut short.
void WindowTarno2::keepPreviousCrashSong()
{
    const QDir folder(dataFolder);
    const QString crashFile = folder.filePath(QStringLiteral("crashFile.xml"));
    if (!QFileInfo::exists(crashFile))
        return;
    const QString previous = folder.filePath(QStringLiteral("crashFile-previous.xml"));
    const QString previousFolder = withoutExtension(previous);
    QFile::remove(previous);
    QDir(previousFolder).removeRecursively();
    QFile::copy(crashFile, previous);
    const QString crashFolder = withoutExtension(crashFile);
    if (QFileInfo(crashFolder).isDir() && folder.mkpath(previousFolder))
        linkFolderRecursively(crashFolder, previousFolder);
}

// --- Opening ---

bool WindowTarno2::documentFitsInMemory(const QString& path, uint64_t requestedBytes)
{
    const QString refusal = memoryRefusal(requestedBytes);
    if (refusal.isEmpty())
        return true;
    const QString text = QStringLiteral("%1 was not opened: its loops and metronome %2").arg(path, refusal);
    logMessage(text, true);
    songMessage(this, QStringLiteral("Not enough memory"), text);
    return false;
}

QString WindowTarno2::memoryRefusal(uint64_t requestedBytes)
{
    const uint64_t grant = memoryGrantBytes();
    // A machine that tells nothing of its memory refuses nothing.
    if (grant == 0 || requestedBytes <= grant)
        return {};
    constexpr uint64_t megabyte = 1024 * 1024;
    return QStringLiteral("would need %1 MB of memory, more than the %2 MB one request may take on this machine "
                          "(half its memory, and no more than it has available).")
        .arg(requestedBytes / megabyte)
        .arg(grant / megabyte);
}

// Every loop of the song's chains as it would be at tempo, with the change made.
QString WindowTarno2::songMemoryRefusal(double tempo, const LoopChange& change) const
{
    const double rate = asioDriverState.sampleRate;
    LoopMemoryEstimate before(songInfo.tempo, songInfo.numerator, rate);
    LoopMemoryEstimate after(tempo, songInfo.numerator, rate);
    for (const FxChain* chain : songChains) {
        if (!chain->track)
            continue;
        for (const Loop* loop : chain->track->loops) {
            before.addLoop(loop->loopStart, loop->loopEnd, loop->isRecordLoop());
            if (loop == change.resized)
                after.addLoop(change.startBar, change.endBar, change.recordLoop);
            else
                after.addLoop(loop->loopStart, loop->loopEnd, loop->isRecordLoop());
            if (chain->track == change.duplicated)
                after.addLoop(loop->loopStart, loop->loopEnd, loop->isRecordLoop());
        }
    }
    if (change.added)
        after.addLoop(change.startBar, change.endBar, change.recordLoop);
    return ::songMemoryRefusal(before.bytes(), after.bytes(), physicalMemoryBytes(), availableMemoryBytes());
}

void WindowTarno2::loopReadFromDocument()
{
    if (!songIsLoading)
        return;
    ++songLoadProgress.loopsRead;
    if (songLoadProgress.shown.isValid() && songLoadProgress.shown.elapsed() < progressIntervalMs)
        return;
    ui->labelInformation->setText(QStringLiteral("Loading song... %1 of %2 loops")
                                      .arg(songLoadProgress.loopsRead)
                                      .arg(songLoadProgress.loopsTotal));
    ui->labelInformation->repaint();
    // Counted from the end of the painting, which may take longer than the loops between.
    songLoadProgress.shown.start();
}

bool WindowTarno2::keepLoading()
{
    constexpr int elementsBetweenLooks = 256;
    if (!songIsLoading)
        return true;
    if (songLoadProgress.stopped || ++songLoadProgress.elementsSinceLook < elementsBetweenLooks)
        return !songLoadProgress.stopped;
    songLoadProgress.elementsSinceLook = 0;
    songLoadProgress.stopped = terminationRequestPending();
    return !songLoadProgress.stopped;
}

bool WindowTarno2::openSong(const QString& path, bool checkBackup, bool allowRecoveryPrompt)
{
    return loadSongDocument(path, checkBackup && allowRecoveryPrompt, false);
}

bool WindowTarno2::loadSongDocument(const QString& path, bool offerBackup, bool addToSong)
{
    // The export's render runs the song's chains between its GUI events.
    if (path.isEmpty() || audioExportRunning())
        return false;
    const ScopedFlag loading(songIsLoading);
    const bool isBackup = isBackupDocument(path);
    const bool isSnapshot = isSnapshotDocument(path);
    if (offerBackup && !isBackup && offerBackupRecovery(backupFileName(path), path))
        return true;
    const int32_t startMs = clockNowMs();
    if (asioDriverState.sampleRate <= 0.0) {
        songMessage(this, QStringLiteral("Asio driver selection"),
                    QStringLiteral("No ASIO driver selected, please select one in Files/Preferences/Audio! "
                                   "\nSuggestion : use name mapping for each input and output (right section)!"));
        return false;
    }
    ui->labelInformation->setText(QStringLiteral("Loading song..."));
    ui->labelInformation->repaint();
    const QString resolved = QString::fromStdString(resolvePath(path.toStdString()));
    finishInterruptedSave(resolved, false);
    // Taken before the files are read: what another program changes meanwhile counts too.
    SongFileStamps stamps;
    stamps.take(resolved);
    SongDocument document;
    const SongDocument::State state = document.open(resolved);
    if (state == SongDocument::State::notFound)
        songMessage(this, QStringLiteral("File not found"),
                    QStringLiteral("File ") + resolved + QStringLiteral(" not found or empty!"));
    else
        selectOpenedSongInBrowsers(resolved);
    if (state != SongDocument::State::parsed) {
        ui->labelInformation->setText(QString());
        return false;
    }
    const LoopMemoryEstimate loops = estimateLoopMemory(document, songInfo.tempo, asioDriverState.sampleRate);
    if (!documentFitsInMemory(resolved, loops.requestedBytes())) {
        ui->labelInformation->setText(QString());
        return false;
    }
    songLoadProgress = {0, loops.loops(), {}, 0, false};
    const WaitCursor waitCursor;
    // Before any of the song's scripts is loaded; chains added from another song can only
    // take trust away.
    if (!addToSong || songScriptsTrusted())
        decideSongScriptTrust(resolved);
    const QString keptSongFilename = songInfo.songFilename;
    if (!addToSong) {
        projectFilePath = path;
        addToRecentProjects(path, false);
        updateRecentProjectMenu();
    }
    songInfo.songFilename = path;
    if (!persistentChains.empty() && persistentChainsActiveWhenLoadingSong) {
        persistentChainsUntilPlay = true;
        songChainsActive = false;
        persistentChainsActive = true;
        updateMonitoringButtons();
    }
    updateWindowTitle();
    const double tempoAsWritten = applySongSettings(document);
    pluginLoadErrorFlag = false;
    {
        const SongProcessingPause pause(songProcessingEnabled);
        songInfo.readMarkerList(document.projectInfo(), resolved);
        const QString loopDataFolderName = isSnapshot ? QStringLiteral("..") : QStringLiteral("Records");
        readChainElements(*this, &pluginCatalogue, document, songChains, loopDataFolderName, true);
        attachMissingStrips(songChains);
        resolveChainLinks();
        relinkPlayLoopsInSteps(false, false);
        makeBestTakeCopies();
        for (FxChain* chain : songChains) {
            if (chain->track)
                chain->track->resetNoteRange();
        }
        if (!addToSong) {
            readScriptWidgets(songSpecificFilePath(QStringLiteral("./MyScriptWidgets.xml")), true);
            readMidiConf(QStringLiteral("MyMidiConf.xml"));
        }
    }
    if (songLoadProgress.stopped)
        logMessage(QStringLiteral("Loading %1 stopped where it was: the program is closing").arg(resolved), true);
    layoutChainRack(songChains, -1);
    finishSongView();
    pluginMissing = pluginLoadErrorFlag;
    if (addToSong) {
        songInfo.songFilename = keptSongFilename;
        songInfo.setModified(true);
    } else {
        readSongConfiguration(path);
        readSongPresets(path);
        // The second refresh pairs chord lines with the lyric lines under them, whose line
        // data the first one made.
        if (chordsViewer) {
            chordsViewer->readSongChords(document.projectInfo());
            chordsViewer->refreshDocument();
            chordsViewer->moveCursorToStart(false);
        }
        if (isBackup || isSnapshot || pluginMissing) {
            projectFilePath.clear();
            songInfo.songFilename.clear();
        }
        songInfo.setModified(isBackup);
        songInfo.setModifiedAutosave(false);
        songFileStamps = stamps;
    }
    if (pluginMissing)
        showNonModalWarningBox(
            this, QStringLiteral("Plugin missing"),
            QStringLiteral("At least one plugin is missing. If you choose to save this song, you will be prompted for "
                           "a filename, and the settings for the missing plugins will be lost. Missing plugins are "
                           "highlighted in red within their chains, and a complete list can be viewed in the Error "
                           "Console Dialog."));
    ui->labelInformation->setText(QStringLiteral("Song loaded: ") + QString::number(countPluginInstances(songChains))
                                  + QStringLiteral(" plugins in ")
                                  + QString::number(double(clockNowMs() - startMs) / 1000.0, 'f', 1)
                                  + QStringLiteral(" s"));
    convertOldSong(document, tempoAsWritten);
    startSongScript(path, QStringLiteral("autoStart.cdzs"));
    layoutChainRack(songChains, -1);
    updateWindowTitle();
    if (document.isOlderThan(concurrentLoopsVersion))
        warnOfConcurrentRecordLoops();
    if (!addToSong)
        resetExportRange();
    return true;
}

double WindowTarno2::applySongSettings(const SongDocument& document)
{
    SongViewSettings view = currentViewSettings();
    const double tempoAsWritten = readSongSettings(*this, document, view);
    pluginsNbRows = view.pluginsNbRows;
    if (view.inLoopView)
        ui->tabWidgetMain->setCurrentIndex(1);
    if (looperView) {
        looperView->showLyricsAndChords = view.showLyricsAndChords;
        looperView->alwaysShowLyricsAndChordsZoomedIn = view.alwaysShowLyricsAndChordsZoomedIn;
        looperView->zoomMode = view.zoomMode;
        if (view.chainHeight > 0) {
            looperView->chainHeight = view.chainHeight;
            looperView->rowHeightF = float(view.chainHeight);
        }
    }
    ui->actionLyrics_and_chords->setChecked(view.showLyricsAndChords);
    ui->verticalZoomToggleButton->setChecked(view.zoomMode == 1);
    // Songs older than the sample-grid change were built at the grid's tempo; the exact one
    // comes back once the chains are built.
    double tempo = tempoAsWritten;
    if (document.isOlderThan(tempoGridVersion))
        tempo = roundTempoToSampleGrid(tempo);
    applyTempoAndSignature(tempo, songInfo.numerator, songInfo.denominator, false, true);
    return tempoAsWritten;
}

void WindowTarno2::finishSongView()
{
    {
        const QMutexLocker locker(&engineMutex);
        songInfo.resetTransport();
        songInfo.horizontalScrollOffset = 0.0;
    }
    if (looperView)
        looperView->relayoutTracks();
    on_actionReset_all_meter_max_values_triggered();
    createMetronomeChains(false, true);
    for (EventMarker* marker : songInfo.markers)
        resolveJamMarkerTrack(marker);
    findFirstRecordLoop();
    updateSongStructureView(true);
}

// The song browser and the one-playlist view show the song being opened selected.
void WindowTarno2::selectOpenedSongInBrowsers(const QString& path)
{
    QString inSongs = path;
    const QString songs = QDir::cleanPath(songsFolder());
    if (inSongs.startsWith(songs, Qt::CaseInsensitive))
        inSongs = inSongs.mid(songs.size());
    onePlayListTreePaths = QStringList{inSongs};
    ui->songTreeWidget->clearSelection();
    ui->onePlayListTree->clearSelection();
    fillSongBrowser(true);
    onPlaylistSelectionChanged();
}

void WindowTarno2::convertOldSong(const SongDocument& document, double tempoAsWritten)
{
    if (document.isOlderThan(velocityScaleVersion))
        convertVelocitiesOfOldSong(*this);
    if (document.isOlderThan(tempoGridVersion))
        applyTempoAndSignature(tempoAsWritten, songInfo.numerator, songInfo.denominator, false, true);
}

void WindowTarno2::warnOfConcurrentRecordLoops()
{
    if (warnConcurrentRecordLoops(*this) == 0)
        return;
    showErrorConsole(true);
    showNonModalMessageBox(
        this, QStringLiteral("Concurrent Loop Behavior Updated"),
        QStringLiteral("This project contains concurrent unmuted record loops.\nRelease 3.3.1 standardizes the audio "
                       "path, correcting additive gain errors in overlapping loops.\nThe **output volume for these "
                       "sections will differ** from previous versions.\n**Please review these sections to confirm "
                       "they sound correct for your song.**\nSee the log console for complete details."));
}

// The song's own start or exit script in its song folder; a path without a suffix has no
// folder, and then no script; a song whose scripts are not trusted runs none. The song
// folder is the load's current folder: a song opened from outside the user folder keeps
// its scripts beside it, and script names are confined to the folders of their load.
void WindowTarno2::startSongScript(const QString& songPath, const QString& scriptName)
{
    const QString songFolder = withoutExtension(songPath);
    if (songPath.isEmpty() || songFolder == songPath || !songScriptsTrusted())
        return;
    const QString folder = QDir(dataFolder).absoluteFilePath(songFolder);
    loadScript(dataFolder + QStringLiteral("/./Scripts"), folder, folder + QLatin1Char('/') + scriptName, QString(),
               false, true);
}

FxChain* WindowTarno2::openChainInfo(const XmlNode* element, std::vector<FxChain*>& list,
                                     const QString& loopDataFolderName, bool resolveShared)
{
    FxChain* chain =
        readChainElement(*this, &pluginCatalogue, element, list, loopDataFolderName, resolveShared, projectFilePath);
    resolveChainLinks();
    if (&list == &songChains || &list == &persistentChains)
        attachMissingStrips(list);
    return chain;
}

// --- Closing ---

bool WindowTarno2::newSong(bool force)
{
    if (audioExportRunning())
        return false;
    if (!force && songInfo.modified) {
        const QMessageBox::StandardButton answer = songQuestion(
            this, QStringLiteral("Message"), QStringLiteral("Song has been edited. Do you want to save it?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return false;
        if (answer == QMessageBox::Yes && !on_actionSave_triggered())
            return false;
        if (answer == QMessageBox::No)
            forgetUnsavedWork();
    }
    resetPresetButtons();
    {
        const QMutexLocker locker(&engineMutex);
        songInfo.recordArmed = false;
        songInfo.freeTempoRecordArmed = false;
        songInfo.computeTempoFromFirstRecordLoop = false;
        masterTapeContinuousRecording = false;
    }
    if (looperView)
        looperView->followPlayhead = true;
    setLooperMode(0, false);
    stopTransportAndMuteSongChains();
    startSongScript(projectFilePath, QStringLiteral("autoExit.cdzs"));
    setAudioThreshold(0.0f);
    deleteSongChains();
    projectFilePath.clear();
    songFileStamps.clear();
    decideSongScriptTrust(QString());
    songInfo.songFilename.clear();
    if (chordsViewer)
        chordsViewer->newDocument();
    applyTempoAndSignature(Song::defaultTempo, Song::defaultNumerator, 4, false, true);
    {
        const QMutexLocker locker(&engineMutex);
        songInfo.resetTransport();
        songInfo.horizontalScrollOffset = 0.0;
        songInfo.tick = 0.0;
        songInfo.startTick = 0.0;
        songInfo.paused = false;
    }
    songInfo.deleteAllMarkers();
    findFirstRecordLoop();
    publishTransportState();
    resetLooperViewForNewSong();
    on_actionReset_all_meter_max_values_triggered();
    forgetSongSpecificControls();
    if (looperView)
        looperView->selectModePressed();
    createMetronomeChains(false, true);
    updateSongStructureView(true);
    updateWindowTitle();
    songInfo.setModified(false);
    if (manageScriptsDialog)
        manageScriptsDialog->refresh();
    resetExportRange();
    return true;
}

// The view of a new song: nothing selected, every grid level shown and no line of the
// last song's own.
void WindowTarno2::resetLooperViewForNewSong()
{
    if (!looperView)
        return;
    looperView->clearSelection();
    looperView->relayoutTracks();
    looperView->gridFlags = gridBarsFlag | gridBeatsFlag | gridSubBeatsFlag;
    looperView->customGridLines.clear();
    looperView->updateGridVisibility();
}

// The transport stops (the call waits up to a second for it, rendering the blocks itself
// in the offline engine mode), then the chains are muted and the engine given time to
// apply the mutes before they go.
void WindowTarno2::stopTransportAndMuteSongChains()
{
    if (songInfo.running)
        requestTransportStop(true, true, -1.0);
    bool waited = false;
    for (int step = 0; step < transportStopWaitSteps && songInfo.running; ++step) {
        waited = true;
        if (!asioDeviceManager.offlineTick())
            QThread::msleep(1);
    }
    for (FxChain* chain : songChains)
        chain->mute(false);
    const double blockMs = songInfo.blockSeconds * 1000.0;
    if (waited)
        QThread::usleep(unsigned(std::lround(5.5 * blockMs * 1000.0)));
    else if (!songChains.empty())
        QThread::usleep(unsigned(std::lround(1.25 * blockMs * 1000.0)));
}

// The chains leave the song one by one, each in a short hold of engineMutex, and are
// destroyed after it (a block in between meets a song without some of them, which a
// stopped transport or muted chains leave silent). Nothing the view shows as selected
// outlives them.
void WindowTarno2::deleteSongChains()
{
    if (looperView)
        looperView->clearSelection();
    for (FxChain* chain : songChains) {
        if (chain->track)
            songInfo.undoList.removeTrack(chain->track);
    }
    deleteRackChains(songChains);
    const QMutexLocker locker(&engineMutex);
    pluginMissing = false;
    songInfo.reset();
    songProcessingEnabled = true;
    masterTapeChain = nullptr;
    masterTapeLoop = nullptr;
}

// The song's learned controls, keys, script links and script buttons go with it.
void WindowTarno2::forgetSongSpecificControls()
{
    forgetSongKeysAndLinks();
    stopAllScripts(true);
    for (auto it = scriptButtons.begin(); it != scriptButtons.end();) {
        if ((*it)->songSpecific) {
            delete *it;
            it = scriptButtons.erase(it);
        } else {
            ++it;
        }
    }
}

void WindowTarno2::closeWithoutQuestions()
{
    closingWithoutQuestions = true;
    // A question or dialog open meanwhile would hold the close up until the process is
    // killed; each one closed counts as cancelled.
    for (int open = 0; open < 16; ++open) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == this)
            break;
        modal->close();
    }
    close();
}

bool WindowTarno2::mayCloseSong()
{
    if (!songInfo.modified)
        return true;
    const QMessageBox::StandardButton answer = songQuestion(
        this, QStringLiteral("Message"), QStringLiteral("Song has been edited. Do you want to save it before closing?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // A close without questions came while the question was open and has done the rest.
    if (closingWithoutQuestions || answer == QMessageBox::Cancel)
        return false;
    if (answer == QMessageBox::Yes)
        return projectFilePath.isEmpty() ? on_actionSave_as_triggered() : saveSong(projectFilePath, true, true, true);
    forgetUnsavedWork();
    return true;
}

void WindowTarno2::on_actionQuit_triggered()
{
    close();
}

void WindowTarno2::closeEvent(QCloseEvent* event)
{
    // The render runs on this thread between GUI events: the window stays until it ends.
    // A close without questions (a termination signal) interrupts the export and follows it.
    if (audioExportRunning()) {
        if (closingWithoutQuestions) {
            exportAudioDialog->exporting = false;
            exportAudioDialog->closeWindowAfterExport = true;
        } else {
            showNonModalWarningBox(this, QStringLiteral("Warning"),
                                   QStringLiteral("An audio export is running: cancel it or let it end first."));
        }
        event->ignore();
        return;
    }
    if (closingWithoutQuestions) {
        // The take is kept where the next start offers it back.
        if (songInfo.modified)
            autoSave();
    } else if (!mayCloseSong()) {
        event->ignore();
        return;
    }
    runExitScript();
    {
        const QMutexLocker locker(&engineMutex);
        songProcessingEnabled = false;
    }
    QThread::msleep(10);
    deleteSongChains();
    {
        const QMutexLocker locker(&engineMutex);
        songProcessingEnabled = false;
    }
    songInfo.setModified(false);
    QMainWindow::closeEvent(event);
    event->accept();
}

// --- The File menu ---

void WindowTarno2::on_actionNew_triggered()
{
    bool force = false;
    if (looperView && !looperView->typedText.isEmpty()) {
        force = looperView->typedText.toInt() != 0;
        looperView->typedText.clear();
    }
    newSong(force);
}

// A document that cannot be read is refused before the current song is closed.
bool WindowTarno2::replaceSongWith(const QString& path)
{
    return openSongFile(path, true, true);
}

// The document is probed before the current song closes, so a missing or broken file, or
// one whose loops the machine cannot hold, leaves the song as it was. Without checkForUnsavedOldProject a modified song
// is dropped unasked.
bool WindowTarno2::openSongFile(const QString& path, bool checkForAutoSave, bool checkForUnsavedOldProject)
{
    const bool isSong = hasXmlSuffix(path);
    if (isSong && !isBackupDocument(path)) {
        SongDocument probe;
        const SongDocument::State state = probe.open(QString::fromStdString(resolvePath(path.toStdString())));
        if (state == SongDocument::State::notFound) {
            songMessage(this, QStringLiteral("File not found"),
                        QStringLiteral("File ") + path + QStringLiteral(" not found or empty!"));
            return false;
        }
        if (state != SongDocument::State::parsed)
            return false;
        const uint64_t loopBytes = estimateLoopMemory(probe, songInfo.tempo, asioDriverState.sampleRate).requestedBytes();
        if (!documentFitsInMemory(path, loopBytes))
            return false;
    }
    if (!newSong(!checkForUnsavedOldProject))
        return false;
    if (isSong)
        return openSong(path, checkForAutoSave, true);
    return path.endsWith(QLatin1String(".alk"), Qt::CaseInsensitive) && openAlkProject(path);
}

void WindowTarno2::on_actionOpen_triggered()
{
    const QString path = openFileChooser(this, QStringLiteral("Open project"), songsFolder(), projectFilter);
    if (!path.isEmpty())
        replaceSongWith(path);
}

// The added document's chains, markers and settings join the song, which keeps its own
// file: Save never overwrites the added document.
void WindowTarno2::on_actionAdd_triggered()
{
    const QString path = openFileChooser(this, QStringLiteral("Open project"), songsFolder(), projectFilter);
    if (path.isEmpty())
        return;
    if (hasXmlSuffix(path))
        loadSongDocument(path, false, true);
    else if (path.endsWith(QLatin1String(".alk"), Qt::CaseInsensitive))
        openAlkProject(path);
}

bool WindowTarno2::on_actionSave_triggered()
{
    if (projectFilePath.isEmpty())
        return on_actionSave_as_triggered();
    return saveSong(projectFilePath, true, true, true);
}

bool WindowTarno2::on_actionSave_as_triggered()
{
    const QString start = projectFilePath.isEmpty() ? songsFolder() : inDataFolder(projectFilePath);
    QString path =
        saveFileChooser(this, QStringLiteral("Save project"), start, QStringLiteral("Project Files (*.xml)"));
    if (!path.isEmpty() && !hasXmlSuffix(path))
        path += QStringLiteral(".xml");
    return saveSong(path, true, true, true);
}

QString WindowTarno2::songsFolder() const
{
    return QDir(dataFolder).filePath(QStringLiteral("Songs"));
}

// --- Recent projects ---

void WindowTarno2::addToRecentProjects(const QString& path, bool atEnd)
{
    if (path.isEmpty() || !isRecentProjectCandidate(path))
        return;
    QString entry = path;
    QString prefix = dataFolder;
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    if (entry.startsWith(prefix))
        entry = QStringLiteral("./") + entry.mid(prefix.size());
    recentProjects.removeAll(entry);
    if (recentProjects.size() >= recentProjectsLimit) {
        if (atEnd)
            recentProjects.removeFirst();
        else
            recentProjects.removeLast();
    }
    if (atEnd)
        recentProjects.append(entry);
    else
        recentProjects.prepend(entry);
}

void WindowTarno2::updateRecentProjectMenu()
{
    QMenu* menu = ui->menuOpenRecentProjects;
    menu->clear();
    if (recentProjects.isEmpty()) {
        menu->addAction(ui->actionNo_recent_project);
        ui->actionNo_recent_project->setEnabled(false);
        return;
    }
    for (const QString& project : recentProjects) {
        QAction* action = menu->addAction(project);
        action->setData(project);
        connect(action, &QAction::triggered, this, &WindowTarno2::openRecentProject);
    }
}

void WindowTarno2::openRecentProject()
{
    if (const auto* action = qobject_cast<QAction*>(sender()))
        openRecentFile(action->data().toString());
}

void WindowTarno2::openRecentFile(const QString& fileName)
{
    if (!fileName.isEmpty())
        replaceSongWith(fileName);
}

// A playlist line is a path below the Songs folder (a playlist may come from anyone): one
// that leaves the folder opens nothing. The song browser's one selected item names its
// song with the folders it lies in.
void WindowTarno2::openSongFromTreeWidget(QWidget* tree, const QString& text)
{
    QString path;
    if (tree && tree == static_cast<QWidget*>(ui->songTreeWidget)) {
        const QList<QTreeWidgetItem*> selected = ui->songTreeWidget->selectedItems();
        if (selected.size() != 1)
            return;
        path = songPathOfItem(selected.first());
    } else if (tree && tree->objectName() == QStringLiteral("onePlayListTree")) {
        path = songPathInSongsFolder(text);
    }
    if (path.isEmpty())
        return;
    if (songInfo.modified) {
        const QMessageBox::StandardButton answer = songQuestion(
            this, QStringLiteral("Message"), QStringLiteral("Do you want to save song before loading a new one?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return;
        if (answer == QMessageBox::Yes && !on_actionSave_triggered())
            return;
        songInfo.setModified(false);
    }
    replaceSongWith(path);
}
