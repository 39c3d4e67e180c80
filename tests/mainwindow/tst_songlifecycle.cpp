#include "app/numberfunctions.h"
#include "commands/shortcutentry.h"
#include "looperview/mousemodes.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginelocks.h"
#include "model/songpaths.h"

#include "datafolder.h"
#include "songsession.h"
#include "testmain.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QLCDNumber>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Moves a file's modification time by seconds.
void touch(const QString& path, int seconds)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(seconds), QFileDevice::FileModificationTime));
}

} // namespace

// The song lifecycle: New, Open, Add, Save as, closing the window with every answer of
// their questions; the recent projects; autosave and recovery; the persistent chains;
// the crash save.
class TestSongLifecycle : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Most recent first, each once, at most 10, only "*.xml" exactly, relative to the
    // data folder inside it.
    void recentProjects()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        w.recentProjects.clear();
        for (const char* name : {"A", "B", "C", "A"})
            w.addToRecentProjects(session.path(QString("Songs/%1.xml").arg(name)), false);
        QCOMPARE(w.recentProjects, (QStringList{"./Songs/A.xml", "./Songs/C.xml", "./Songs/B.xml"}));
        w.addToRecentProjects("/elsewhere/Live.XML", false);
        w.addToRecentProjects("/elsewhere/Live.xmlx", false);
        QCOMPARE(w.recentProjects.size(), 3);
        for (int i = 0; i < 11; ++i)
            w.addToRecentProjects(QString("/elsewhere/Song%1.xml").arg(i), false);
        QCOMPARE(w.recentProjects.size(), 10);
        QCOMPARE(w.recentProjects.first(), QString("/elsewhere/Song10.xml"));
        QVERIFY(!w.recentProjects.contains("./Songs/A.xml"));
        // Reading the configuration appends in file order.
        w.recentProjects.clear();
        w.addToRecentProjects("/x/1.xml", true);
        w.addToRecentProjects("/x/2.xml", true);
        QCOMPARE(w.recentProjects, (QStringList{"/x/1.xml", "/x/2.xml"}));
        w.updateRecentProjectMenu();
        const QList<QAction*> actions = w.ui->menuOpenRecentProjects->actions();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions[0]->text(), QString("/x/1.xml"));
    }

    // New asks about a modified song: Cancel keeps it, No discards it, Yes on an untitled
    // song asks for a name and keeps the song when none is given; a number typed before
    // New discards it without asking.
    void newWithEveryAnswer_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("saveAs");
        QTest::addColumn<bool>("closed");
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << "" << false;
        QTest::newRow("no") << int(QMessageBox::No) << "" << true;
        QTest::newRow("yes, save as cancelled") << int(QMessageBox::Yes) << "" << false;
        QTest::newRow("yes, saved") << int(QMessageBox::Yes) << "Songs/Named" << true;
    }
    void newWithEveryAnswer()
    {
        QFETCH(int, answer);
        QFETCH(QString, saveAs);
        QFETCH(bool, closed);
        SongSession session;
        WindowTarno2& w = *session.window;
        session.buildRichSong();
        SongAnswers::buttons = {QMessageBox::StandardButton(answer)};
        SongAnswers::files = {saveAs.isEmpty() ? QString() : session.path(saveAs)};
        w.on_actionNew_triggered();
        QCOMPARE(SongAnswers::questions, QStringList{"Song has been edited. Do you want to save it?"});
        QCOMPARE(w.songChains.empty(), closed);
        if (!saveAs.isEmpty())
            QVERIFY(QFileInfo::exists(session.path(saveAs + ".xml")));
        if (closed)
            QVERIFY(!w.songInfo.modified && w.projectFilePath.isEmpty() && w.songInfo.songFilename.isEmpty());
    }
    // The song's learned controls and script links go with it; the program's stay.
    void newForgetsTheSongsControls()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        MidiAssignment program;
        program.name = "program";
        MidiAssignment song;
        song.name = "song";
        song.eventId = 2054096;
        song.songSpecific = true;
        w.midiAssignments = {program, song};
        const size_t commands = w.myShortcutVector.size();
        auto* link = new ShortcutEntry("Song link", 2053096);
        link->songSpecific = true;
        w.myShortcutVector.push_back(link);
        QVERIFY(w.newSong(true));
        QCOMPARE(int(w.midiAssignments.size()), 1);
        QVERIFY(!w.midiAssignments[0].songSpecific);
        QCOMPARE(w.myShortcutVector.size(), commands);
    }

    // A new song starts from a fresh view: nothing selected, every grid level and no line
    // of the last song's own, the Select mouse mode, the view following the play head,
    // looper mode 0 with its transport buttons, the meters' peaks cleared.
    void newLeavesAFreshView()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        session.buildRichSong();
        FxChain* pad = session.addChain("Pad", w.persistentChains);
        MyQOpenGLWidget& view = *w.looperView;
        view.addToSelection(w.songChains[1]->track->loops.at(0));
        view.setSelectedChain(w.songChains[1], false);
        view.gridFlags = gridBarsFlag;
        view.customGridLines.push_back({3.0f, 2, Qt::red});
        view.recordModePressed();
        view.followPlayhead = false;
        w.setLooperMode(1, true);
        pad->peakLevel = 0.5f;
        QVERIFY(w.ui->recordButton->isHidden());

        QVERIFY(w.newSong(true));
        QVERIFY(view.selectedLoops.empty());
        QCOMPARE(view.getSelectedChain(), static_cast<FxChain*>(nullptr));
        QCOMPARE(view.gridFlags, gridBarsFlag | gridBeatsFlag | gridSubBeatsFlag);
        QVERIFY(view.customGridLines.empty());
        QCOMPARE(view.mouseMode, int(selectMode));
        QVERIFY(view.followPlayhead);
        QCOMPARE(w.looperMode, 0);
        QVERIFY(!w.ui->recordButton->isHidden());
        QCOMPARE(pad->peakLevel, 0.0f);
    }

    // Opening a song shows it selected in the song browser, even in a folder of its own,
    // gives its jam markers their tracks and clears the meters' peaks.
    void openingSelectsTheSongAndResolvesItsJamMarkers()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        session.buildRichSong();
        EventMarker* jam = w.songInfo.addMarker("Go", EventMarker::jamMarker, 3.0, true);
        jam->setTrackOrScriptFile("Drums");
        QDir(session.folder.path()).mkpath("Songs/Live");
        const QString path = session.path("Songs/Live/Deep.xml");
        QVERIFY(w.saveSong(path, true, true, true));
        QVERIFY(w.newSong(true));
        FxChain* pad = session.addChain("Pad", w.persistentChains);
        pad->peakLevel = 0.5f;

        QVERIFY(w.openSong(path, false, false));
        EventMarker* opened = nullptr;
        for (EventMarker* marker : w.songInfo.markers)
            opened = marker->markerName == "Go" ? marker : opened;
        QVERIFY(opened);
        QVERIFY(opened->jamChain);
        QCOMPARE(opened->jamChain->Name, QString("Drums"));
        const QList<QTreeWidgetItem*> selected = w.ui->songTreeWidget->selectedItems();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected[0]->text(0), QString("Deep.xml"));
        QCOMPARE(selected[0]->parent()->text(0), QString("Live"));
        QCOMPARE(pad->peakLevel, 0.0f);
    }

    // The count-in displays show the opened song's counts at the next refresh.
    void theCountInDisplaysShowTheOpenedSong()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        w.songInfo.nbMetronomeTickBeforeStartRecording = 4;
        w.songInfo.nbMetronomeTickBeforeStartPlaying = 2;
        QDir(session.folder.path()).mkpath("Songs");
        const QString path = session.path("Songs/Counted.xml");
        QVERIFY(w.saveSong(path, true, true, true));
        QVERIFY(w.newSong(true));
        QVERIFY(w.openSong(path, false, false));
        QCOMPARE(w.songInfo.nbMetronomeTickBeforeStartRecording, 4);
        w.updateTransportButtons();
        QCOMPARE(w.ui->lcdMetronomePreRecord->intValue(), 4);
        QCOMPARE(w.ui->lcdMetronomePrePlay->intValue(), 2);
    }

    void aTypedNumberDiscardsWithoutAsking()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        session.buildRichSong();
        w.looperView->typedText = "1";
        w.on_actionNew_triggered();
        QVERIFY(SongAnswers::questions.isEmpty());
        QVERIFY(w.songChains.empty());
        QVERIFY(w.looperView->typedText.isEmpty());
    }

    // Open replaces the song; Add joins the document's chains and markers to the song,
    // which keeps its own file, so that Save never overwrites the added document.
    void openAndAdd()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        session.buildRichSong();
        const QString other = session.path("Songs/Other.xml");
        QVERIFY(w.saveSong(other, true, true, true));
        QVERIFY(w.newSong(true));
        FxChain* bass = session.addChain("Bass", w.songChains);
        Q_UNUSED(bass);
        const QString mine = session.path("Songs/Mine.xml");
        QVERIFY(w.saveSong(mine, true, true, true));
        const QByteArray otherBefore = fileBytes(other);

        SongAnswers::files = {other};
        w.on_actionAdd_triggered();
        QCOMPARE(int(w.songChains.size()), 3);
        QCOMPARE(w.projectFilePath, mine);
        QVERIFY(w.songInfo.modified);
        QVERIFY(w.on_actionSave_triggered());
        QCOMPARE(fileBytes(other), otherBefore);
        QVERIFY(fileBytes(mine).contains("Name=\"Bass\"") && fileBytes(mine).contains("Name=\"Keys\""));

        w.songInfo.setModified(true);
        SongAnswers::buttons = {QMessageBox::No};
        SongAnswers::files = {other};
        w.on_actionOpen_triggered();
        QCOMPARE(int(w.songChains.size()), 2);
        QCOMPARE(w.projectFilePath, other);
        // A cancelled chooser does nothing.
        w.on_actionOpen_triggered();
        QCOMPARE(w.projectFilePath, other);
    }

    // Save as adds ".xml" and makes the file the song's; a cancelled chooser fails.
    void saveAs()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        session.buildRichSong();
        SongAnswers::files = {session.path("Songs/Gig")};
        QVERIFY(w.on_actionSave_as_triggered());
        QCOMPARE(w.projectFilePath, session.path("Songs/Gig.xml"));
        QVERIFY(QFileInfo::exists(session.path("Songs/Gig.xml")));
        QVERIFY(!w.on_actionSave_as_triggered());
        QCOMPARE(w.projectFilePath, session.path("Songs/Gig.xml"));
    }

    // Closing with a modified song: Cancel and a failed save keep the window open; No
    // closes it; Yes saves first.
    void closingWithEveryAnswer_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("titled");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << true << false;
        QTest::newRow("no") << int(QMessageBox::No) << true << true;
        QTest::newRow("yes") << int(QMessageBox::Yes) << true << true;
        QTest::newRow("yes untitled, no name") << int(QMessageBox::Yes) << false << false;
    }
    void closingWithEveryAnswer()
    {
        QFETCH(int, answer);
        QFETCH(bool, titled);
        QFETCH(bool, accepted);
        SongSession session;
        WindowTarno2& w = *session.window;
        session.buildRichSong();
        const QString path = session.path("Songs/Close.xml");
        if (titled) {
            QVERIFY(w.saveSong(path, true, true, true));
            w.songInfo.setTempo(133.0);
            w.songInfo.setModified(true);
        }
        SongAnswers::buttons = {QMessageBox::StandardButton(answer)};
        QCloseEvent event;
        QApplication::sendEvent(&w, &event);
        QCOMPARE(event.isAccepted(), accepted);
        QCOMPARE(SongAnswers::questions, QStringList{"Song has been edited. Do you want to save it before closing?"});
        if (answer == QMessageBox::Yes && titled)
            QVERIFY(fileBytes(path).contains("tempo=\"133.000000\""));
        if (!accepted)
            QCOMPARE(int(w.songChains.size()), 2);
        w.songInfo.setModified(false);
    }

    // Backup names: in the song folder for "*.xml" in any case, relative paths from the
    // data folder; the untitled backup otherwise.
    void backupNames()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        QCOMPARE(w.backupFileName(session.path("Songs/Live.xml")), session.path("Songs/Live/Live.cdzbackup"));
        QVERIFY(QDir(session.path("Songs/Live")).exists());
        QCOMPARE(w.backupFileName(session.path("Songs/Loud.XML")), session.path("Songs/Loud/Loud.cdzbackup"));
        QCOMPARE(w.backupFileName("Rel.xml"), QDir(w.dataFolder).absoluteFilePath("Rel") + "/Rel.cdzbackup");
        QCOMPARE(w.backupFileName(session.path("My.Songs/Live")), untitledBackupPath);
        QCOMPARE(w.backupFileName(QString()), untitledBackupPath);
        QCOMPARE(w.songSpecificFilePath("./MyMidiConf.xml"), QString("./Songs/NewSongAutoSave/MyMidiConf.xml"));
        w.projectFilePath = session.path("My.Songs/Live Set.xml");
        QCOMPARE(w.songSpecificFilePath("MyMidiConf.xml"), session.path("My.Songs/Live Set/MyMidiConf.xml"));
        w.projectFilePath.clear();
    }

    // An autosave writes the backup with its loop data and side files in the song folder;
    // the song keeps its file and its modified flag. Opening the song then offers the
    // newer backup: No opens the song, Yes the backup, untitled and modified.
    void autosaveAndRecoveryOfATitledSong()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        session.buildRichSong();
        const QString path = session.path("Songs/Live.xml");
        QVERIFY(w.saveSong(path, true, true, true));
        w.songInfo.setTempo(101.0);
        w.songInfo.setModified(true);
        w.autoSave();
        const QString backup = session.path("Songs/Live/Live.cdzbackup");
        QVERIFY(fileBytes(backup).contains("tempo=\"101.000000\""));
        QVERIFY(!QDir(session.path("Songs/Live/Live/Records")).isEmpty(QDir::Files));
        QVERIFY(QFileInfo::exists(session.path("Songs/Live/Live/MyPresets.xml")));
        QCOMPARE(w.projectFilePath, path);
        QCOMPARE(w.songInfo.songFilename, path);
        QVERIFY(w.songInfo.modified);
        touch(backup, 60);

        QVERIFY(w.newSong(true));
        SongAnswers::buttons = {QMessageBox::No};
        QVERIFY(w.openSong(path, true, true));
        QCOMPARE(SongAnswers::questions,
                 QStringList{"There is an unsaved projet from a previous session. Do you want to open it?"});
        QCOMPARE(w.songInfo.tempo, 95.5);
        QCOMPARE(w.projectFilePath, path);

        QVERIFY(w.newSong(true));
        SongAnswers::buttons = {QMessageBox::Yes};
        QVERIFY(w.openSong(path, true, true));
        QCOMPARE(w.songInfo.tempo, 101.0);
        QVERIFY(w.projectFilePath.isEmpty() && w.songInfo.songFilename.isEmpty());
        QVERIFY(w.songInfo.modified && !w.songInfo.modifiedSinceAutosave);
        FxChain* drums = nullptr;
        for (FxChain* chain : w.songChains)
            drums = chain->Name == "Drums" ? chain : drums;
        QVERIFY(drums && !drums->track->loops.empty() && drums->track->loops[0]->hasAudio);
        QCOMPARE(w.songInfo.presetListNames[1], QString("Chorus mix"));
    }

    // An untitled song's autosave goes to the untitled backup, whose loop files of loops
    // no longer in the song are removed; at start the backup newer than the configuration
    // is offered and brings the song back.
    void autosaveAndRecoveryOfAnUntitledSong()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        session.buildRichSong();
        QDir(session.folder.path()).mkpath("Songs/NewSongAutoSave/Records");
        QFile stale(session.path("Songs/NewSongAutoSave/Records/deadbeef.wav"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        w.autoSave();
        const QString backup = session.path("Songs/NewSongAutoSave.cdzbackup");
        QVERIFY(QFileInfo::exists(backup));
        QVERIFY(!QFileInfo::exists(stale.fileName()));
        QVERIFY(!QDir(session.path("Songs/NewSongAutoSave/Records")).isEmpty(QDir::Files));
        QVERIFY(w.projectFilePath.isEmpty());

        QFile conf(session.path("MyConf.xml"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.close();
        touch(conf.fileName(), -60);
        QVERIFY(w.newSong(true));
        SongAnswers::buttons = {QMessageBox::Yes};
        QVERIFY(w.offerBackupRecovery(backup, conf.fileName()));
        QCOMPARE(int(w.songChains.size()), 2);
        QCOMPARE(w.songInfo.tempo, 95.5);
        QVERIFY(w.projectFilePath.isEmpty() && w.songInfo.modified);
        // An older backup is not offered.
        touch(backup, -120);
        QVERIFY(!w.offerBackupRecovery(backup, conf.fileName()));
        QCOMPARE(SongAnswers::questions.size(), 1);
    }

    // The persistent chains are saved with their loops' audio and come back after the
    // ones already there; the song's paths and the current folder stay.
    void persistentChainsRoundTrip()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        const CurrentFolderElsewhere elsewhere;
        FxChain* pad = session.addChain("Pad", w.persistentChains);
        pad->addPlugin("Test Gain", false, true)->setParameterNormalized(0, 0.25);
        Loop* loop = addAudioLoop(pad->track, "Hold", 1.0, 2.0);
        const float sample = loop->bufs.channels[0][100];
        session.addChain("Room", w.persistentChains);
        w.lastNbRowsPersistentChains = 3;
        w.projectFilePath = session.path("Songs/Mine.xml");
        w.songInfo.songFilename = w.projectFilePath;
        const QString file = QDir(w.confFolder).filePath("MyPersistentChains.xml");
        QVERIFY(w.savePersistentChains("./MyPersistentChains.xml"));
        const QByteArray text = fileBytes(file);
        QVERIFY(text.contains("numChains=\"2\" lastNbRowsPersistentChains=\"3\""));
        QVERIFY(!text.contains("MarkerList"));
        QVERIFY(!QDir(QDir(w.confFolder).filePath("MyPersistentChains/Records")).isEmpty(QDir::Files));

        {
            QMutexLocker locker(&engineMutex);
            while (!w.persistentChains.empty()) {
                delete w.persistentChains.back();
                w.persistentChains.pop_back();
            }
        }
        session.addChain("Already", w.persistentChains);
        w.lastNbRowsPersistentChains = 1;
        w.openPersistentChains("./MyPersistentChains.xml");
        QCOMPARE(int(w.persistentChains.size()), 3);
        QCOMPARE(w.persistentChains[1]->Name, QString("Pad"));
        QCOMPARE(w.persistentChains[1]->plugins[0]->getParamNormalized(0), 0.25);
        Loop* back = w.persistentChains[1]->track->loops.at(0);
        QVERIFY(back->hasAudio);
        QCOMPARE(back->bufs.channels[0][100], sample);
        QCOMPARE(w.lastNbRowsPersistentChains, 3);
        QCOMPARE(w.songInfo.songFilename, session.path("Songs/Mine.xml"));
        QCOMPARE(QDir::currentPath(), QDir(elsewhere.folder.path()).canonicalPath());
        QVERIFY(elsewhere.isEmpty());
        QVERIFY(w.songProcessingEnabled);
    }

    // The window saves its persistent chains as it goes; the next start reads them back,
    // audio included.
    void persistentChainsSurviveARestart()
    {
        SongSession session;
        Loop* loop = addAudioLoop(session.addChain("Pad", session.window->persistentChains)->track, "Hold", 1.0, 2.0);
        const int32_t frames = loop->bufs.numSamples;
        const float last = loop->bufs.channels[1][frames - 1];
        session.window.reset();
        session.window = std::make_unique<WindowTarno2>(qApp, session.folder.path() + "/");
        session.window->startEngine();
        WindowTarno2& w = *session.window;
        QVERIFY(w.persistentChains.empty());
        w.openPersistentChains("./MyPersistentChains.xml");
        QCOMPARE(int(w.persistentChains.size()), 1);
        Loop* back = w.persistentChains[0]->track->loops.at(0);
        QCOMPARE(back->bufs.numSamples, frames);
        QCOMPARE(back->bufs.channels[1][frames - 1], last);
    }

    // A file without "numChains" adds nothing and leaves the engine running the song.
    void persistentChainsWithoutCountAddNothing()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        QFile file(session.path("Broken.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<Cadenzio><ProjectInfo><ChainInfo Name=\"X\"/></ProjectInfo></Cadenzio>");
        file.close();
        w.openPersistentChains(file.fileName());
        QVERIFY(w.persistentChains.empty());
        QVERIFY(w.songProcessingEnabled);
    }

    // The menu command saves where the user chose and says so; a cancelled chooser says
    // nothing and writes nothing.
    void savePersistentChainsCommand()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        session.addChain("Pad", w.persistentChains);
        w.ui->labelInformation->clear();
        w.on_actionSave_Persistent_chains_triggered();
        QVERIFY(w.ui->labelInformation->text().isEmpty());
        SongAnswers::files = {session.path("PersistentChains/Live rig.xml")};
        w.on_actionSave_Persistent_chains_triggered();
        QCOMPARE(w.ui->labelInformation->text(), QString("Pers. chains saved"));
        QVERIFY(fileBytes(session.path("PersistentChains/Live rig.xml")).contains("Name=\"Pad\""));
    }

    // The crash save writes only a song with unsaved changes, and keeps the previous
    // crash file.
    void theCrashSaveKeepsThePreviousCrashFile()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        const QString crash = session.path("crashFile.xml");
        QFile previous(crash);
        QVERIFY(previous.open(QIODevice::WriteOnly));
        previous.write("earlier crash");
        previous.close();
        w.saveCrashSong();
        QCOMPARE(fileBytes(crash), QByteArray("earlier crash"));
        session.buildRichSong();
        w.saveCrashSong();
        QCOMPARE(fileBytes(session.path("crashFile-previous.xml")), QByteArray("earlier crash"));
        QVERIFY(fileBytes(crash).contains("Name=\"Keys\""));
    }

    // Two crashes of two changed songs: each crash song keeps its own audio (the newer
    // one's folder has none of the older song's loops), and the next start offers the
    // newer, untitled and changed, so that Save asks for a name.
    void twoCrashSongsEachKeepTheirOwnAudio()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        session.buildRichSong();
        const QString first = w.songChains[1]->track->loops.front()->loopID;
        w.saveCrashSong();
        QVERIFY(w.newSong(true));
        session.buildRichSong();
        const QString second = w.songChains[1]->track->loops.front()->loopID;
        QVERIFY(first != second);
        w.saveCrashSong();
        QVERIFY(QFile::exists(session.path("crashFile-previous/Records/" + first + ".wav")));
        QVERIFY(QFile::exists(session.path("crashFile/Records/" + second + ".wav")));
        QVERIFY(!QFile::exists(session.path("crashFile/Records/" + first + ".wav")));

        QVERIFY(w.newSong(true));
        SongAnswers::buttons = {QMessageBox::Yes};
        QVERIFY(w.offerNotedUnsavedWork());
        const Loop* reopened = w.findLoopByNameOrId(second);
        QVERIFY(reopened && reopened->hasAudio);
        QVERIFY(w.songInfo.modified);
        QVERIFY(w.projectFilePath.isEmpty());
        QVERIFY(!w.offerNotedUnsavedWork());
    }

    // A song untouched since it was saved is on disk as it is: crashes write nothing, so
    // they never push a real crash song out of the user folder.
    void anUntouchedSongLeavesTheCrashSongsAlone()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        const QString crash = session.path("crashFile.xml");
        const QString previous = session.path("crashFile-previous.xml");
        for (const QString& path : {crash, previous}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(path.toUtf8());
        }
        session.buildRichSong();
        QVERIFY(w.saveSong(session.path("Songs/Rich.xml"), true, true, false));
        QVERIFY(!w.songInfo.modified);
        w.saveCrashSong();
        w.saveCrashSong();
        QCOMPARE(fileBytes(crash), crash.toUtf8());
        QCOMPARE(fileBytes(previous), previous.toUtf8());
    }

    // The previous crash song keeps its loop data: its song folder stays with it, whole
    // after the next crash song rewrote the same loop's audio, and it opens with its audio.
    void thePreviousCrashSongKeepsItsLoopData()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        session.buildRichSong();
        Loop* take = w.songChains[1]->track->loops.front();
        const QString id = take->loopID;
        const int32_t frames = take->bufs.numSamples;
        w.saveCrashSong();
        const QString audio = session.path("crashFile/Records/" + id + ".wav");
        const QByteArray first = fileBytes(audio);
        QVERIFY(!first.isEmpty());

        {
            const QMutexLocker locker(&engineMutex);
            std::fill_n(take->bufs.channels[0], frames, 0.5f);
        }
        w.songInfo.setModified(true);
        w.saveCrashSong();
        QVERIFY(fileBytes(audio) != first);
        QCOMPARE(fileBytes(session.path("crashFile-previous/Records/" + id + ".wav")), first);

        QVERIFY(w.newSong(true));
        QVERIFY(w.openSong(session.path("crashFile-previous.xml"), false, false));
        const Loop* reopened = w.findLoopByNameOrId(id);
        QVERIFY(reopened && reopened->hasAudio);
        QCOMPARE(reopened->bufs.numSamples, frames);
        QCOMPARE(reopened->bufs.channels[0][frames - 1], float(frames - 1) / float(frames));
    }
};

CADENZIO_TEST_MAIN(TestSongLifecycle)
#include "tst_songlifecycle.moc"
