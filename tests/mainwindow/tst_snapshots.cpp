// Snapshots and best takes: default names from the clock, the overwrite question, the
// loops' data saved and loaded back (all loops or the selected ones) while everything
// else stays, playlist snapshots copied from the songs' files, snapshot documents that
// read their data from their own folder, and the best take saved, loaded and used by the
// play head. Names and playlist lines that would lead out of their folders are refused,
// and a snapshot that could not be written is never reported as saved.
#include "mainwindow/windowtarno2form.h"
#include "model/snapshotfiles.h"

#include "messageboxes.h"
#include "songsession.h"
#include "testmain.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QTreeWidget>

namespace {

const QDateTime fixedTime(QDate(2024, 3, 7), QTime(9, 5, 2));
const QString fixedName = QStringLiteral("SS__2024_03_07__09h05m02s");

struct PromptAnswer {
    static inline QStringList shown; // the texts the prompt was preset to
    static inline bool accept = true;
    static inline QString text;
    static inline QString chosenFolder;

    static bool prompt(QWidget*, QString& name)
    {
        shown.append(name);
        if (accept)
            name = text;
        return accept;
    }
    static QString choose(QWidget*, const QString&, const QString&) { return chosenFolder; }

    static void install()
    {
        shown.clear();
        accept = true;
        text.clear();
        chosenFolder.clear();
        WindowTarno2::snapshotNamePrompt = &prompt;
        WindowTarno2::snapshotFolderChooser = &choose;
    }
};

void fill(Loop* loop, float value)
{
    const QMutexLocker locker(&engineMutex);
    for (int c = 0; c < 2; ++c)
        std::fill_n(loop->bufs.channels[c], loop->bufs.numSamples, value);
}

// Whether every sample of the loop is the ramp addAudioLoop writes.
bool holdsRamp(const Loop* loop)
{
    const int32_t frames = loop->bufs.numSamples;
    for (int32_t i = 0; i < frames; ++i) {
        if (loop->bufs.channels[0][i] != float(i) / float(frames)
            || loop->bufs.channels[1][i] != -float(i) / float(frames))
            return false;
    }
    return frames > 0;
}

bool holdsConstant(const Loop* loop, float value)
{
    for (int c = 0; c < 2; ++c) {
        if (std::any_of(loop->bufs.channels[c], loop->bufs.channels[c] + loop->bufs.numSamples,
                        [value](float sample) { return sample != value; }))
            return false;
    }
    return loop->bufs.numSamples > 0;
}

Loop* addPlayLoop(Track* track, Loop* record, double start, double end)
{
    Loop* play = track->addLoop(record->loopName, QString::fromStdString(makeUniqueId()), start, end, Loop::playLoop,
                                {.sort = true, .lockEngine = true, .placeRow = true});
    play->setRecordLink(record);
    return play;
}

QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
        files.append(QDir(folder).relativeFilePath(entries.next()));
    files.sort();
    return files;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class TestSnapshots : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SongSession> session;
    WindowTarno2* w = nullptr;
    FxChain* drums = nullptr;
    Loop* first = nullptr;  // record loop, bars 1 to 2 (beats 0 to 4)
    Loop* second = nullptr; // record loop, bars 3 to 4 (beats 8 to 12)

    QString songPath() const { return session->path("Songs/Live.xml"); }
    QString songFolder(const QString& below = QString()) const { return session->path("Songs/Live/" + below); }
    QString label() const { return w->ui->labelInformation->text(); }
    QString log() { return session->log().join('\n'); }

    // A song "Live" in 4/4 at 120 BPM whose two record loops hold the ramp, saved.
    void saveTwoLoopSong()
    {
        drums = session->addChain("Drums", w->songChains);
        first = addAudioLoop(drums->track, "First", 1.0, 2.0);
        second = addAudioLoop(drums->track, "Second", 3.0, 4.0);
        QVERIFY(w->saveSong(songPath(), true, true, false));
        session->log();
    }

private Q_SLOTS:
    void init()
    {
        session = std::make_unique<SongSession>();
        w = session->window.get();
        w->snapshotClock = [] { return fixedTime; };
        PromptAnswer::install();
        takeMessageBoxes();
    }

    void cleanup()
    {
        takeMessageBoxes();
        session.reset();
    }

    void defaultNamesFollowTheClock_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("name");
        QTest::newRow("morning") << fixedTime << fixedName;
        QTest::newRow("last second of a year")
            << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)) << "SS__2026_12_31__23h59m59s";
        QTest::newRow("midnight") << QDateTime(QDate(987, 1, 1), QTime(0, 0, 0)) << "SS__0987_01_01__00h00m00s";
    }

    void defaultNamesFollowTheClock()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, name);
        QCOMPARE(defaultSnapshotName(time), name);
        w->snapshotClock = [time] { return time; };
        QCOMPARE(w->getNameForSnapshot(false, false, QString()), name);
    }

    // The name: given, "Best_Take" for the best take, the default; the prompt is preset
    // to it, and cancelling or emptying it gives no name.
    void theNameAndItsPrompt()
    {
        QCOMPARE(w->getNameForSnapshot(true, false, QString()), QString("Best_Take"));
        QCOMPARE(w->getNameForSnapshot(true, false, "Gig"), QString("Gig"));
        PromptAnswer::text = "Encore";
        QCOMPARE(w->getNameForSnapshot(true, true, QString()), QString("Encore"));
        QCOMPARE(w->getNameForSnapshot(false, true, QString()), QString("Encore"));
        QCOMPARE(PromptAnswer::shown, (QStringList{"Best_Take", fixedName}));
        PromptAnswer::text.clear();
        QCOMPARE(w->getNameForSnapshot(false, true, QString()), QString());
        PromptAnswer::accept = false;
        PromptAnswer::text = "ignored";
        QCOMPARE(w->getNameForSnapshot(false, true, QString()), QString());
    }

    // The menu's save: the song document without loop data and the loops' data files
    // in the default-named folder; the song stays what it was.
    void savingWritesDocumentAndLoopData()
    {
        saveTwoLoopSong();
        fill(first, 0.25f);
        w->songInfo.setModified(true);
        w->on_actionSave_Snapshot_Audio_and_Midi_data_triggered();
        QCOMPARE(label(), QString("Snapshot saved"));
        const QString folder = songFolder(fixedName);
        QCOMPARE(filesBelow(folder), sorted({"Snapshot#Live.xml", "Snapshot#Live", "Snapshot#Live/MyPresets.xml",
                                             "Snapshot#Live/MyMidiConf.xml", "Snapshot#Live/MyScriptWidgets.xml",
                                             "Snapshot#Live/songConf.xml",
                                             first->loopID + ".wav", second->loopID + ".wav"}));
        QCOMPARE(fileBytes(folder + "/" + second->loopID + ".wav"),
                 fileBytes(songFolder("Records/") + second->loopID + ".wav"));
        QVERIFY(fileBytes(folder + "/" + first->loopID + ".wav")
                != fileBytes(songFolder("Records/") + first->loopID + ".wav"));
        QCOMPARE(w->projectFilePath, songPath());
        QCOMPARE(w->songInfo.songFilename, songPath());
        QVERIFY(w->songInfo.modified);
    }

    // A second save in the same second asks; No writes nothing, Yes rewrites and keeps
    // the files it does not rewrite.
    void anExistingSnapshotIsOverwrittenOnlyWhenAnswered()
    {
        saveTwoLoopSong();
        w->saveSnapshot({});
        const QString wav = songFolder(fixedName) + "/" + first->loopID + ".wav";
        const QByteArray before = fileBytes(wav);
        QFile stray(songFolder(fixedName) + "/deleted-loop.wav");
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.close();
        fill(first, 0.5f);
        w->ui->labelInformation->clear();
        SongAnswers::buttons = {QMessageBox::No};
        w->saveSnapshot({});
        QCOMPARE(SongAnswers::questions,
                 QStringList{"A Snapshot named \"" + fixedName + "\" already exists! Do you want to overwrite it?"});
        QCOMPARE(fileBytes(wav), before);
        QCOMPARE(label(), QString());
        SongAnswers::buttons = {QMessageBox::Yes};
        w->saveSnapshot({});
        QCOMPARE(SongAnswers::questions.size(), 2);
        QVERIFY(fileBytes(wav) != before);
        QVERIFY(QFile::exists(stray.fileName()));
        QCOMPARE(label(), QString("Snapshot saved"));
    }

    void aSongNeverSavedIsRefused()
    {
        drums = session->addChain("Drums", w->songChains);
        addAudioLoop(drums->track, "First", 1.0, 2.0);
        w->ui->labelInformation->clear();
        w->saveSnapshot({});
        QCOMPARE(takeMessageBoxes(), QStringList{"Song must have been saved before creating a snapshot"});
        w->saveSnapshot({.dontShowMessage = true});
        QCOMPARE(takeMessageBoxes(), QStringList());
        w->loadSnapshot(false);
        QCOMPARE(takeMessageBoxes(), QStringList{"Song must have been saved before loading a snapshot"});
        w->loadBestTakeSnapshot();
        QCOMPARE(takeMessageBoxes(), QStringList{"Song must have been saved before loading a snapshot"});
        QCOMPARE(filesBelow(session->path("Songs")), QStringList());
        QCOMPARE(label(), QString());
    }

    // Loading replaces the data of all loops, or of the selected ones; names, bounds and
    // unselected loops stay. Only the chosen folder's name counts.
    void loadingReplacesTheLoopsData_data()
    {
        QTest::addColumn<bool>("selectedOnly");
        QTest::addColumn<bool>("chosenElsewhere");
        QTest::newRow("all loops") << false << false;
        QTest::newRow("selected loops") << true << false;
        QTest::newRow("same name outside the song folder") << false << true;
    }

    void loadingReplacesTheLoopsData()
    {
        QFETCH(bool, selectedOnly);
        QFETCH(bool, chosenElsewhere);
        saveTwoLoopSong();
        w->saveSnapshot({});
        fill(first, 0.5f);
        fill(second, 0.5f);
        first->rename("Renamed", false);
        first->selected = true;
        PromptAnswer::chosenFolder = chosenElsewhere ? session->path("Elsewhere/" + fixedName) : songFolder(fixedName);
        if (selectedOnly)
            w->on_actionLoad_Snapshot_for_selected_loops_triggered();
        else
            w->on_actionLoad_Snapshot_triggered();
        QCOMPARE(label(), QString("Snapshot loaded"));
        QVERIFY(holdsRamp(first));
        QCOMPARE(holdsRamp(second), !selectedOnly);
        QCOMPARE(holdsConstant(second, 0.5f), selectedOnly);
        QCOMPARE(first->loopName, QString("Renamed"));
        QCOMPARE(first->loopStart, 1.0);
        QCOMPARE(first->loopEnd, 2.0);
        QCOMPARE(w->projectFilePath, songPath());
    }

    // Nothing chosen: nothing changes and nothing is said.
    void aCancelledChooserLoadsNothing()
    {
        saveTwoLoopSong();
        w->saveSnapshot({});
        fill(first, 0.5f);
        w->ui->labelInformation->clear();
        w->loadSnapshot(false);
        QVERIFY(holdsConstant(first, 0.5f));
        QCOMPARE(label(), QString());
    }

    // A snapshot name is one folder name inside the song folder; anything else is
    // refused with a log line and writes nothing.
    void namesThatLeaveTheSongFolderAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../../Outside";
        QTest::newRow("subfolder") << "a/b";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("dot") << ".";
        QTest::newRow("absolute") << "/tmp/cadenzio-outside";
    }

    void namesThatLeaveTheSongFolderAreRefused()
    {
        QFETCH(QString, name);
        saveTwoLoopSong();
        const QStringList before = filesBelow(session->folder.path());
        w->ui->labelInformation->clear();
        w->saveSnapshot({.snapshotName = name});
        QCOMPARE(filesBelow(session->folder.path()), before);
        QVERIFY(!QFileInfo::exists("/tmp/cadenzio-outside"));
        QCOMPARE(label(), QString());
        QVERIFY(log().contains("The snapshot name \"" + name + "\" is not a plain folder name"));
        PromptAnswer::text = name;
        w->saveSnapshot({.askForName = true});
        QCOMPARE(filesBelow(session->folder.path()), before);
        QVERIFY(log().contains("is not a plain folder name"));
        w->makeSnapshotFromSongFiles(songPath(), name);
        QCOMPARE(filesBelow(session->folder.path()), before);
    }

    // A loop file that cannot be written makes the save a failure, said as such.
    void aFailedWriteIsNotReportedAsSaved()
    {
        saveTwoLoopSong();
        QVERIFY(QDir().mkpath(songFolder(fixedName) + "/" + first->loopID + ".wav"));
        SongAnswers::buttons = {QMessageBox::Yes};
        w->saveSnapshot({});
        QCOMPARE(label(), QString("Snapshot not saved (see the Error console)"));
        QVERIFY(log().contains("The snapshot \"" + fixedName + "\" could not be written completely"));
        w->ui->labelInformation->clear();
        SongAnswers::buttons = {QMessageBox::Yes};
        w->saveSnapshot({.best = true, .snapshotName = fixedName});
        QCOMPARE(label(), QString("Best Take not saved (see the Error console)"));
    }

    // A snapshot document opens as an untitled song whose loops read the snapshot's data.
    void aSnapshotDocumentReadsItsOwnFolder()
    {
        saveTwoLoopSong();
        fill(second, 0.75f);
        w->saveSnapshot({});
        QVERIFY(w->newSong(true));
        QVERIFY(w->openSong(songFolder(fixedName) + "/Snapshot#Live.xml", false, false));
        QVERIFY(w->projectFilePath.isEmpty());
        QCOMPARE(int(w->songChains.size()), 1);
        const std::vector<Loop*>& loops = w->songChains[0]->track->loops;
        QCOMPARE(int(loops.size()), 2);
        QVERIFY(holdsRamp(loops[0]));
        QVERIFY(holdsConstant(loops[1], 0.75f));
    }

    // Every playlist song gets a copy of its saved takes and document; lines that leave
    // the Songs folder and missing songs fail, once warned; the modified current song
    // also gets an in-memory snapshot.
    void aPlaylistSnapshotCopiesEverySong()
    {
        drums = session->addChain("Drums", w->songChains);
        first = addAudioLoop(drums->track, "First", 1.0, 2.0);
        QVERIFY(w->saveSong("./Songs/Other.xml", true, true, false));
        QVERIFY(w->saveSong("./Songs/Live.xml", true, true, false));
        QDir().mkpath(session->path("Songs/Live/Records/Sub"));
        QFile nested(session->path("Songs/Live/Records/Sub/note.txt"));
        QVERIFY(nested.open(QIODevice::WriteOnly));
        nested.write("kept");
        nested.close();
        fill(first, 0.5f);
        w->songInfo.setModified(true);
        for (const char* line : {"Live.xml", "Other.xml", "../Escaped.xml", "Missing.xml"})
            w->ui->onePlayListTree->addTopLevelItem(new QTreeWidgetItem(QStringList{line}));
        PromptAnswer::text = "Gig";
        session->log();
        w->saveSnapshotForPlaylist(true);

        const QString id = first->loopID;
        QCOMPARE(filesBelow(session->path("Songs/Live/Gig")),
                 sorted({"Snapshot#Live.xml", "Sub", "Sub/note.txt", id + ".wav"}));
        QCOMPARE(fileBytes(session->path("Songs/Live/Gig/Snapshot#Live.xml")),
                 fileBytes(session->path("Songs/Live.xml")));
        QCOMPARE(fileBytes(session->path("Songs/Live/Gig/") + id + ".wav"),
                 fileBytes(session->path("Songs/Live/Records/") + id + ".wav"));
        QCOMPARE(filesBelow(session->path("Songs/Other/Gig")), sorted({"Snapshot#Other.xml", id + ".wav"}));
        QVERIFY(!QFileInfo::exists(session->path("Escaped")));
        const QString lines = log();
        QVERIFY(lines.contains("Song path \"../Escaped.xml\" leaves the Songs folder: not opened"));
        QVERIFY(lines.contains("Song not found: ./Songs/Missing.xml"));
        QCOMPARE(takeMessageBoxes(),
                 QStringList{"At least one snaphot was not created properly! See the Error console for explanation"});
        // The played state of the current song, which its files do not hold.
        Loop copy(&w->songInfo, drums->track);
        copy.loopType = Loop::recordLoop;
        copy.setStartEnd(1.0, 2.0, {.resize = true});
        copy.loopID = id;
        drums->track->loadLoopData(songPath(), &copy, fixedName, {.lockEngine = true});
        QVERIFY(holdsConstant(&copy, 0.5f));

        // Again: every song has the snapshot already.
        w->saveSnapshotForPlaylist(true);
        QVERIFY(log().contains("Unable to create: " + session->path("Songs/Other/Gig")
                               + " ! Maybe this snapshot already exists!"));
        QCOMPARE(takeMessageBoxes().size(), 1);
    }

    // The current song, opened by its absolute path, is the playlist's line all the same:
    // what was played since its last save gets its in-memory snapshot.
    void aPlaylistSnapshotKnowsTheCurrentSongByItsAbsolutePath()
    {
        drums = session->addChain("Drums", w->songChains);
        first = addAudioLoop(drums->track, "First", 1.0, 2.0);
        QVERIFY(w->saveSong(songPath(), true, true, false));
        QCOMPARE(w->projectFilePath, songPath());
        fill(first, 0.5f);
        w->songInfo.setModified(true);
        w->ui->onePlayListTree->addTopLevelItem(new QTreeWidgetItem(QStringList{"Live.xml"}));
        PromptAnswer::text = "Gig";
        w->saveSnapshotForPlaylist(true);
        QVERIFY(QFile::exists(songFolder("Gig/Snapshot#Live.xml")));
        Loop copy(&w->songInfo, drums->track);
        copy.loopType = Loop::recordLoop;
        copy.setStartEnd(1.0, 2.0, {.resize = true});
        copy.loopID = first->loopID;
        QVERIFY(QFile::exists(songFolder(fixedName) + "/" + first->loopID + ".wav"));
        drums->track->loadLoopData(songPath(), &copy, fixedName, {.lockEngine = true});
        QVERIFY(holdsConstant(&copy, 0.5f));
    }

    // A copy that fails half way leaves no snapshot behind, not even a hidden part.
    void aFailedCopyLeavesNoHalfSnapshot()
    {
        saveTwoLoopSong();
        QFile clash(songFolder("Records/Snapshot#Live.xml"));
        QVERIFY(clash.open(QIODevice::WriteOnly));
        clash.close();
        const QStringList before = filesBelow(songFolder());
        QVERIFY(!w->makeSnapshotFromSongFiles(songPath(), "Gig"));
        QCOMPARE(filesBelow(songFolder()), before);
        QVERIFY(log().contains("Unable to copy " + songPath() + " to "));
    }

    // --- Best takes ---

    // The best take is saved with its document, rebuilt into the loops' hidden copies,
    // and loaded back into all loops or the selected ones.
    void theBestTakeIsSavedAndLoaded()
    {
        saveTwoLoopSong();
        w->on_actionSave_Best_take_Snapshot_triggered();
        QCOMPARE(label(), QString("Best Take saved"));
        QVERIFY(QFile::exists(songFolder("Best_Take/Snapshot#Live.xml")));
        QVERIFY(first->bestTake && holdsRamp(first->bestTake));
        fill(first, 0.5f);
        fill(second, 0.5f);
        second->selected = true;
        w->on_actionLoad_Best_Take_Snapshot_for_selected_loops_triggered();
        QCOMPARE(label(), QString("Best Take loaded"));
        QVERIFY(holdsConstant(first, 0.5f));
        QVERIFY(holdsRamp(second));
        w->loadBestTakeSnapshot();
        QVERIFY(holdsRamp(first));
    }

    // Opening a song gives its record loops their best-take copies again.
    void openingASongRebuildsTheBestTakeCopies()
    {
        saveTwoLoopSong();
        w->saveSnapshot({.best = true});
        QVERIFY(w->newSong(true));
        QVERIFY(w->openSong(songPath(), false, false));
        const std::vector<Loop*>& loops = w->songChains[0]->track->loops;
        QCOMPARE(int(loops.size()), 2);
        QVERIFY(loops[0]->bestTake && holdsRamp(loops[0]->bestTake));
        QCOMPARE(loops[0]->bestTake->loopID, loops[0]->loopID);
    }

    // Saving the best take of the selected loops writes only their files; the copies of
    // the others come from the older files.
    void theBestTakeOfSelectedLoops()
    {
        saveTwoLoopSong();
        w->saveSnapshot({.best = true});
        fill(first, 0.25f);
        fill(second, 0.5f);
        second->selected = true;
        w->ui->labelInformation->clear();
        w->on_actionSave_Best_Take_Snapshot_for_selected_loops_triggered();
        QCOMPARE(label(), QString("Best Take saved"));
        QVERIFY(SongAnswers::questions.isEmpty());
        QVERIFY(holdsRamp(first->bestTake));
        QVERIFY(holdsConstant(second->bestTake, 0.5f));
    }

    // At the play head only a record loop that a play loop of its own track plays is
    // reloaded.
    void loadingAtTheBarNeedsAPlayLoop()
    {
        saveTwoLoopSong();
        addPlayLoop(drums->track, first, 5.0, 6.0);
        w->saveSnapshot({.best = true});
        fill(first, 0.5f);
        fill(second, 0.5f);
        w->songInfo.tick = 2.0;
        w->ui->labelInformation->clear();
        w->loadBestTakeSnapshotAtBar();
        QCOMPARE(label(), QString("Best Take At Bar loaded"));
        QVERIFY(holdsRamp(first));
        w->songInfo.tick = 10.0;
        w->ui->labelInformation->clear();
        w->loadBestTakeSnapshotAtBar();
        QVERIFY(holdsConstant(second, 0.5f));
        QCOMPARE(label(), QString());
    }

    // The modes pick the record loops by the play head; their play loops switch to the
    // copies; switching back clears the loops not yet played through.
    void usingTheBestTakeByMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("tick");
        QTest::addColumn<QList<bool>>("used");
        QTest::newRow("at bar") << 0 << 10.0 << QList<bool>{false, true, false};
        QTest::newRow("at and before") << 1 << 10.0 << QList<bool>{true, true, false};
        QTest::newRow("before") << 2 << 10.0 << QList<bool>{true, false, false};
        QTest::newRow("at bar, on the end") << 0 << 12.0 << QList<bool>{false, true, false};
        QTest::newRow("before, on the end") << 2 << 12.0 << QList<bool>{true, true, false};
    }

    void usingTheBestTakeByMode()
    {
        QFETCH(int, mode);
        QFETCH(double, tick);
        QFETCH(QList<bool>, used);
        saveTwoLoopSong();
        Loop* third = addAudioLoop(drums->track, "Third", 5.0, 6.0);
        const std::vector<Loop*> records{first, second, third};
        std::vector<Loop*> plays;
        for (int i = 0; i < 3; ++i)
            plays.push_back(addPlayLoop(drums->track, records[size_t(i)], 7.0 + 2 * i, 8.0 + 2 * i));
        w->saveSnapshot({.best = true});
        w->songInfo.tick = tick;
        w->ui->labelInformation->clear();
        const std::array<void (WindowTarno2::*)(), 3> commands{&WindowTarno2::useBestTakeSnapshotAtBar,
                                                               &WindowTarno2::useBestTakeSnapshotAtAndBeforeBar,
                                                               &WindowTarno2::useBestTakeSnapshotBeforeBar};
        (w->*commands[size_t(mode)])();
        QCOMPARE(label(), QString("Best Take will be used"));
        for (size_t i = 0; i < 3; ++i) {
            QCOMPARE(plays[i]->useBestTake, used[qsizetype(i)]);
            QCOMPARE(records[i]->useBestTake, used[qsizetype(i)]);
            QCOMPARE(plays[i]->linkedRecordLoop(), used[qsizetype(i)] ? records[i]->bestTake : records[i]);
        }
        // Again, without a typed number: nothing changes, nothing is said.
        w->ui->labelInformation->clear();
        (w->*commands[size_t(mode)])();
        QCOMPARE(label(), QString());

        // Back: the play loops (all after the play head) return to their record loops; a
        // record loop already played through keeps its mark.
        w->dontUseBestTakeSnapshot();
        for (size_t i = 0; i < 3; ++i) {
            QVERIFY(!plays[i]->useBestTake);
            QCOMPARE(plays[i]->linkedRecordLoop(), records[i]);
        }
        QCOMPARE(first->useBestTake, used[0]);
        QVERIFY(!third->useBestTake);
    }

    // A typed number other than 0 also copies the best take into the record loop's own
    // data, MIDI re-paired; done twice, the notes are not doubled. A record loop without
    // play loops changes only then; a resized loop never.
    void aTypedNumberCopiesTheBestTakeIntoTheRecordLoop()
    {
        saveTwoLoopSong();
        addNote(first, 0x90, 60, 100.0f, 1.25f);
        addNote(first, 0x80, 60, 0.0f, 1.5f);
        w->saveSnapshot({.best = true});
        first->deleteMidiEvents();
        fill(first, 0.5f);
        fill(second, 0.5f);
        second->setStartEnd(3.0, 5.0, {.resize = true, .lockEngine = true});
        w->songInfo.tick = 20.0;
        w->looperView->typedText = "0";
        w->useBestTakeSnapshot(3);
        QVERIFY(w->looperView->typedText.isEmpty());
        QVERIFY(holdsConstant(first, 0.5f) && !first->useBestTake);
        for (int round = 0; round < 2; ++round) {
            w->looperView->typedText = "1";
            w->useBestTakeSnapshot(3);
            QVERIFY(holdsRamp(first));
            QVERIFY(first->useBestTake);
            QCOMPARE(int(first->midiEvents.size()), 2);
            QCOMPARE(first->midiEvents[0]->status, 0x90);
            QCOMPARE(first->midiEvents[1]->status, 0x80);
            QCOMPARE(first->midiEvents[0]->partner, first->midiEvents[1]);
            QCOMPARE(first->cycleState, int(Loop::Done));
        }
        QVERIFY(!second->useBestTake);
        QVERIFY(!holdsRamp(second));
    }
};

CADENZIO_TEST_MAIN(TestSnapshots)
#include "tst_snapshots.moc"
