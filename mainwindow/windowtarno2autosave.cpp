// What keeps a musician's work beyond the song document: the autosave backup and its
// recovery, the persistent chains file, the song's presets file and the regression test's
// comparison of songs.
#include "mainwindow/windowtarno2.h"

#include "app/fileaccess.h"
#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "app/stagedsave.h"
#include "engine/fxchain.h"
#include "engine/songdocument.h"
#include "mainwindow/songloadguards.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginemode.h"
#include "model/loop.h"
#include "model/loopdatapaths.h"
#include "model/songcomparer.h"
#include "model/songpaths.h"
#include "model/track.h"
#include "preferences/dialogpreferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSet>

#include <algorithm>

// --- Autosave and recovery ---

// A relative song path counts from the data folder, so that every titled song has a
// folder for its backup.
QString WindowTarno2::backupFileName(const QString& path)
{
    if (path.isEmpty())
        return untitledBackupPath;
    if (!hasXmlSuffix(path))
        logMessage(QStringLiteral(".xml not found in file name! pos = %1 ").arg(-1));
    const QString absolute = QFileInfo(QDir(dataFolder), path).absoluteFilePath();
    const QString backup = backupPathOfSong(absolute);
    if (backup != untitledBackupPath)
        QDir().mkdir(QFileInfo(backup).absolutePath());
    return backup;
}

// A titled song's backup lies in its song folder with its own side files and loop data;
// the song keeps its paths and flags. Only a song that was never saved uses the untitled
// backup, whose loop files no longer in the song are cleared afterwards.
// Only the periods the Preferences offer; the dialog shows the new one.
bool WindowTarno2::setAutoSavePeriod(float minutes)
{
    if (std::find(autoSavePeriods.begin(), autoSavePeriods.end(), minutes) == autoSavePeriods.end())
        return false;
    autoSavePeriod = minutes;
    if (preferencesDialog)
        preferencesDialog->loadGeneralSettings();
    return true;
}

void WindowTarno2::autoSave()
{
    const QString backup = backupFileName(projectFilePath);
    if (backup == untitledBackupPath)
        QDir(dataFolder).mkpath(QStringLiteral("Songs"));
    // Counted before the copies: what the block records meanwhile waits for the next one.
    const uint64_t content = songInfo.contentCount.load(std::memory_order_relaxed);
    if (!saveSong(backup, true, false, false))
        return;
    contentCountAtAutosave = content;
    if (backup == untitledBackupPath && projectFilePath.isEmpty())
        pruneRecordsOutsideSong(untitledBackupPath);
    noteUnsavedWork(backup);
}

bool WindowTarno2::hasWorkSinceAutosave() const
{
    const Song& song = songInfo;
    if (song.modifiedSinceAutosave)
        return true;
    return (song.modified || song.recording)
           && song.contentCount.load(std::memory_order_relaxed) != contentCountAtAutosave;
}

bool WindowTarno2::offerBackupRecovery(const QString& backupPath, const QString& referencePath)
{
    const QFileInfo backup(QDir(dataFolder), backupPath);
    const QFileInfo reference(QDir(dataFolder), referencePath);
    if (!backup.exists() || !reference.exists() || backup.lastModified() <= reference.lastModified())
        return false;
    return offerUnsavedSong(backup.absoluteFilePath());
}

// Opening a backup leaves the song untitled and modified, so that Save asks for a name;
// a crash song opens the same way, so that Save never writes over it unasked.
bool WindowTarno2::offerUnsavedSong(const QString& path)
{
    qInfo("Offering the unsaved song of a previous session: %s", qUtf8Printable(path));
    const QMessageBox::StandardButton answer =
        songQuestion(this, QStringLiteral("Warning"),
                     QStringLiteral("There is an unsaved projet from a previous session. Do you want to open it?"),
                     QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return false;
    newSong(true);
    if (!openSong(path, false, true))
        return false;
    if (!isBackupDocument(path)) {
        projectFilePath.clear();
        songInfo.songFilename.clear();
        songInfo.setModified(true);
        updateWindowTitle();
    }
    return true;
}

void WindowTarno2::noteUnsavedWork(const QString& songPath)
{
    const QString absolute = QFileInfo(QDir(dataFolder), songPath).absoluteFilePath();
    if (!QFileInfo::exists(absolute))
        return;
    QDir(dataFolder).mkpath(QStringLiteral("Songs"));
    LoggedSaveFile note(QDir(dataFolder).filePath(unsavedWorkNote),
                        QStringLiteral("Unable to note the unsaved song %1: ").arg(absolute));
    const QByteArray line = absolute.toUtf8() + '\n';
    if (note.open())
        note.commit(note.file.write(line) == line.size());
}

void WindowTarno2::forgetUnsavedWork()
{
    QFile::remove(QDir(dataFolder).filePath(unsavedWorkNote));
}

// A window closing meanwhile has just written the note for the next start.
bool WindowTarno2::offerNotedUnsavedWork()
{
    if (closingWithoutQuestions)
        return false;
    const QString notePath = QDir(dataFolder).filePath(unsavedWorkNote);
    const FileReadResult<QByteArray> note = readWholeFile(notePath.toStdString(), 64 * 1024);
    if (!note.ok() || note.data.isEmpty())
        return false;
    QFile::remove(notePath);
    const QString song = QString::fromUtf8(note.data).trimmed();
    if (!QFileInfo(song).isFile())
        return false;
    offerUnsavedSong(song);
    return true;
}

// Only files of loops that left the song go: a file is never deleted for its age.
void WindowTarno2::pruneRecordsOutsideSong(const QString& documentPath)
{
    const QString folder = QString::fromStdString(resolvePath(withoutExtension(documentPath).toStdString()))
                           + QStringLiteral("/Records");
    QSet<QString> liveIds;
    for (const FxChain* chain : songChains) {
        if (!chain->track)
            continue;
        for (const Loop* loop : chain->track->loops)
            liveIds.insert(loop->loopID);
        for (const Track::LeftOutLoop& loop : chain->track->leftOutLoops) {
            for (const QString& file : loop.dataFiles)
                liveIds.insert(QFileInfo(file).baseName());
        }
    }
    // A loop's files, and unreadable ones kept beside them ("<id>.wav.damaged"), start
    // with its id.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo& file : files) {
        if (!liveIds.contains(file.baseName()))
            QFile::remove(file.absoluteFilePath());
    }
}

// --- Persistent chains ---

bool WindowTarno2::savePersistentChains(const QString& path)
{
    if (path.isEmpty())
        return false;
    const WaitCursor waitCursor;
    maxNbOfTracks = std::max(maxNbOfTracks, int(persistentChains.size()));
    const QString keptSongFilename = songInfo.songFilename;
    songInfo.songFilename = path;
    StagedSave save(path);
    const bool written = writePersistentChainsDocument(*this, path, lastNbRowsPersistentChains) && save.commit();
    songInfo.songFilename = keptSongFilename;
    return written;
}

bool WindowTarno2::openPersistentChains(const QString& path)
{
    SongDocument::State state = SongDocument::State::notFound;
    if (!path.isEmpty()) {
        const WaitCursor waitCursor;
        const QString resolved = QString::fromStdString(resolvePath(path.toStdString()));
        finishInterruptedSave(resolved, false);
        SongDocument document;
        state = document.open(resolved);
        if (state == SongDocument::State::parsed) {
            const SongProcessingPause pause(songProcessingEnabled);
            readXmlNumber(resolved, document.projectInfo(), "lastNbRowsPersistentChains", lastNbRowsPersistentChains);
            // The chains' loop data lie beside the file, where the writer put them.
            const QString keptSongFilename = songInfo.songFilename;
            songInfo.songFilename = resolved;
            readChainElements(*this, &pluginCatalogue, document, persistentChains, QStringLiteral("Records"), false);
            attachMissingStrips(persistentChains);
            songInfo.songFilename = keptSongFilename;
            {
                // A play loop names its record loop's chain the way a song chain would.
                const QMutexLocker locker(&engineMutex);
                for (FxChain* chain : persistentChains)
                    relinkPlayLoopsOfChain(chain, false, false);
            }
            resolveChainLinks();
            updateMonitoringButtons();
        }
        layoutChainRack(persistentChains, -1);
    }
    return state == SongDocument::State::parsed || state == SongDocument::State::notFound;
}

void WindowTarno2::on_actionSave_Persistent_chains_triggered()
{
    const QString folder = QDir(dataFolder).filePath(QStringLiteral("PersistentChains"));
    QDir().mkpath(folder);
    const QString path = saveFileChooser(this, QStringLiteral("Save Persistent chains"), folder,
                                         QStringLiteral("Persistent chain Files (*.xml)"));
    if (path.isEmpty())
        return;
    if (savePersistentChains(path))
        ui->labelInformation->setText(QStringLiteral("Pers. chains saved"));
}

// --- The regression test ---

namespace {

SongComparer comparerOf(const WindowTarno2& window)
{
    SongComparer comparer;
    comparer.sizeThreshold = window.testsSizeThreshold;
    comparer.nbSamplesThreshold = window.testsNbSamplesThreshold;
    comparer.integralThreshold = window.testsIntegralThreshold;
    comparer.minMaxThreshold = window.testsMinMaxThreshold;
    comparer.sumErrorThreshold = window.testsSumErrorThreshold;
    comparer.offlineMode = offlineEngineMode();
    comparer.testName = window.testName;
    comparer.imageFolder = QDir(window.dataFolder).filePath(QStringLiteral("TestResults"));
    return comparer;
}

} // namespace

int WindowTarno2::compareSongs(const QString& testSong, const QString& referenceSong, float& totalSumError,
                               float& maxSumError)
{
    return comparerOf(*this).compareSongs(testSong, referenceSong, totalSumError, maxSumError);
}

int WindowTarno2::compareAudioFiles(const QString& testPath, const QString& referencePath, float testTempo,
                                    float referenceTempo, float& sumError)
{
    return comparerOf(*this).compareAudioFiles(testPath, referencePath, testTempo, referenceTempo, sumError);
}

int WindowTarno2::compareMidiFiles(const QString& testPath, const QString& referencePath)
{
    return comparerOf(*this).compareMidiFiles(testPath, referencePath);
}
