/*
 * Builds the main window on a fresh temporary data folder for each test row and checks what it
 * shows, what it logs and what it leaves on disk. Most tests first write the files a start would
 * find, then construct the window, call startEngine, and read its members, its drained log lines
 * or the saved files. Tests that care about the exit hold the window in a unique_ptr, so that
 * reset() runs the whole teardown before the files are examined. Script variables, the colour
 * palette and the user's settings live outside the data folder and outlast a test, so a test that
 * depends on them has to prepare them or clear them itself.
 */
#include "app/timebase.h"
#include "lyrics/chordsviewer.h"
#include "mainwindow/configurationfolder.h"
#include "engine/fxchain.h"
#include "mainwindow/customtabwidget.h"
#include "mainwindow/windowtarno2.h"
#include "mainwindow/windowtarno2form.h"
#include "midi/midiclockout.h"
#include "model/loop.h"
#include "model/track.h"
#include "onboarding/dialogwelcome.h"
#include "preferences/colorpalette.h"
#include "script/scriptvariables.h"

#include "datafolder.h"
#include "logdrain.h"
#include "nulldriverwindow.h"
#include "testmain.h"
#include "windowsteps.h"

#include <QAction>
#include <QFrame>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QXmlStreamReader>

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    // QFile::open does not create missing folders, so the parents are made first; mkpath also
    // succeeds when they exist already.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed check returns from this helper only: the failure is recorded, but the calling test
    // carries on with its next line. WriteOnly truncates, so writing the same path twice leaves
    // just the second content.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Kept in one place because tests also compare the file on disk with this text, to show that the
// other machine's record was left alone. The name is inserted without escaping, so it must hold no
// XML special characters.
QByteArray hostNameFile(const QByteArray& hostName)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Cadenzio version=\"3.10.2\" type=\"ConfigurationFile\" "
           "hostName=\""
           + hostName + "\"/>\n";
}

} // namespace

class TestWindowTarno2 : public QObject {
    Q_OBJECT

private:
    // The data folder of the current row. Windows write into it while they are destroyed, so each
    // must be gone before init() replaces it; keeping every window local to its test ensures that.
    std::unique_ptr<QTemporaryDir> folder;

    // Only joins the path and does not check that the file exists. The name may contain folders,
    // as in "Songs/NewSongAutoSave.cdzbackup".
    QString userFile(const QString& name) const { return folder->filePath(name); }

private Q_SLOTS:
    // Runs before each test function and each data row. Assigning the new folder destroys the
    // previous QTemporaryDir, which deletes its content, so no row finds the files of another.
    void init() { folder = std::make_unique<QTemporaryDir>(); }

    void showsItsWindow()
    {
        WindowTarno2 window(qApp, folder->path() + "/");
        window.startEngine();
        QCOMPARE(mainWindow, &window);
        QCOMPARE(window.dataFolder, folder->path() + "/");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The empty song the window starts with has no file yet.
        QCOMPARE(window.windowTitle(), QString("Cadenzio : New project"));
        // The image is measured in device pixels and the window in logical ones, so the sizes
        // agree at a device pixel ratio of 1; at 2, an 800 by 600 window would give a 1600 by 1200
        // image.
        const QImage shot = window.grab().toImage();
        QCOMPARE(shot.size(), window.size());
    }

    // With the "Null" driver and no MIDI devices the window is built in its fixed order,
    // and taken down in its own, closing MIDI input before the dialogs that show it go.
    void constructionAndTeardownInOrder()
    {
        // Must be on disk before the window is built: nothing later in this test chooses a driver,
        // yet one is expected to be loaded.
        writeFile(userFile("MyAsioList.xml"), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Cadenzio "
                                              "type=\"AsioDriverList\" CurrentDriverName=\"Null\"/>\n");
        // Declared before the window so that it exists for the first construction step, and it
        // outlives the window to collect the teardown steps. The construction list is compared
        // after startEngine, so steps recorded there count too.
        WindowSteps steps;
        auto window = std::make_unique<WindowTarno2>(qApp, folder->path());
        window->startEngine();
        QCOMPARE(steps.of("construction"), constructionSteps);
        QVERIFY(window->asioDeviceManager.isDriverLoaded());
        QVERIFY(window->songProcessingEnabled);
        QVERIFY(midiClockOut.isRunning());
        window.reset();
        // The song was not changed, so the expected list is the one without an autosave;
        // teardownAutosavesAModifiedSong covers both lists.
        QCOMPARE(steps.of("teardown"), teardownSteps(false));
        QVERIFY(!midiClockOut.isRunning());
        QCOMPARE(mainWindow, nullptr);
    }

    // What construction leaves for the user to see.
    void theStateAfterConstruction()
    {
        WindowTarno2 window(qApp, folder->path());
        window.startEngine();
        const Ui::WindowTarno2& ui = *window.ui;
        QCOMPARE(ui.tabWidgetMain->currentIndex(), 1);
        QVERIFY(!ui.tabWidgetMain->isTabVisible(2));
        QVERIFY(ui.actionPlugin_chain_and_song_browser->isChecked());
        QVERIFY(ui.actionConsole->isChecked());
        QVERIFY(!ui.actionSong_s_structure->isChecked());
        QVERIFY(!ui.actionLyrics_and_chords->isChecked());
        QVERIFY(ui.stopScriptPushButton->isHidden());
        QVERIFY(ui.toggleLyricsZoom->isHidden());
        QVERIFY(ui.chordDisplayFrame->isHidden());
        // No script buttons: their column is hidden.
        QVERIFY(ui.verticalFrameForScript->isHidden());
        QVERIFY(!ui.actionScript_buttons->isChecked());
        // Two views exist from the start and differ in zoom: across 1200 pixels, 80 pixels per bar
        // shows 15 bars and 450 shows fewer than 3. Index 0 means that the window opens with the
        // wider view.
        QCOMPARE(window.savedViews.size(), size_t(2));
        QCOMPARE(window.savedViews[0].mode, 1);
        QCOMPARE(window.savedViews[0].pixelsPerBar, 80.0);
        QCOMPARE(window.savedViews[1].mode, 1);
        QCOMPARE(window.savedViews[1].pixelsPerBar, 450.0);
        QCOMPARE(window.currentViewIndex, 0);
        QCOMPARE(window.songInfo.mainVolume, 1.0);
        QVERIFY(!window.playIcon.isNull());
        QVERIFY(!window.recordOnIcon.isNull());
        QVERIFY(window.findChild<QWidget*>("openGLWindowContainer"));
        QCOMPARE(window.splitterDefaultSizes.size(), 3);
        // Only the end of the path is compared, because the folder in front of it varies between
        // machines.
        QVERIFY(window.songInfo.firstTickFile.endsWith("/data/Sounds/Metronome-first-tick.wav"));
        QVERIFY(window.songInfo.otherTicksFile.startsWith(window.factoryFolder));
        QVERIFY(window.acceptDrops());
        // Qt offers a drop to the widget under the pointer if that widget accepts drops, and
        // otherwise to its parents. A tree that accepted them would take files dropped over it
        // away from the window.
        QVERIFY(!ui.songTreeWidget->acceptDrops());
        // The viewer is made as "Chords viewer"; the empty song the window starts with then
        // gives it the new sheet's title.
        QCOMPARE(window.chordsViewer->windowTitle(), QString("New"));
    }

    // Every key of the user's settings becomes a global persistent script variable.
    void theSettingsBecomePersistentVariables()
    {
        // These settings belong to the user account and not to the temporary folder, so the two
        // keys stay behind unless they are removed below.
        QSettings settings(QStringLiteral("Cadenzio"), QStringLiteral("Cadenzio"));
        settings.setValue("drummer", "Anna");
        settings.setValue("count", 42);
        settings.sync();
        // The list is global and may hold entries from windows of earlier tests, which could
        // satisfy the search below without this window having read anything.
        globalVariables.clear();
        {
            // The block ends the window before the keys are removed. The variables are global, so
            // they are still there to be searched afterwards.
            WindowTarno2 window(qApp, folder->path());
            window.startEngine();
        }
        settings.remove("drummer");
        settings.remove("count");
        // Returns a pointer into globalVariables, valid only while that container is not changed,
        // or null when no entry has the name; callers check for null before reading it.
        const auto find = [](const QString& name) -> const MyAlias* {
            for (const MyAlias& entry : globalVariables) {
                if (entry.variable == name)
                    return &entry;
            }
            return nullptr;
        };
        // The number 42 was stored as an integer and is expected back as the text "42", since a
        // script variable's replacement is a string.
        for (auto [name, value] : {std::pair{"drummer", "Anna"}, std::pair{"count", "42"}}) {
            const MyAlias* variable = find(name);
            QVERIFY2(variable, name);
            QCOMPARE(variable->replacement, QString(value));
            QVERIFY(variable->persistent);
            QVERIFY(variable->namespaceString.isEmpty());
        }
    }

    // A modified song is autosaved before the chains go; one without changes is not.
    void teardownAutosavesAModifiedSong_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::newRow("modified") << true;
        QTest::newRow("unchanged") << false;
    }
    void teardownAutosavesAModifiedSong()
    {
        QFETCH(bool, modified);
        WindowSteps steps;
        auto window = std::make_unique<WindowTarno2>(qApp, folder->path());
        window->startEngine();
        window->songInfo.tempo = 97.0;
        // The tempo is changed in both rows, and only this flag differs. The unchanged row
        // therefore shows that the flag decides about the backup, not a comparison of the song's
        // values.
        window->songInfo.setModified(modified);
        window.reset();
        // The same flag selects the expected steps and, below, whether the backup may exist. The
        // tempo of 97 then identifies the saved song, written with six decimals as "97.000000".
        QCOMPARE(steps.of("teardown"), teardownSteps(modified));
        const QString backup = userFile("Songs/NewSongAutoSave.cdzbackup");
        QCOMPARE(QFileInfo::exists(backup), modified);
        if (modified) {
            QFile file(backup);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll().contains("tempo=\"97.000000\""));
        }
    }

    // "MyHostName.xml" naming another machine: this machine's folder is made inside the
    // data folder and used; while new, the configuration is read from the data folder
    // and written into the new folder at exit.
    void anotherMachinesConfiguration()
    {
        // The window compares the stored name with the real host name, so the test has to use that
        // too. On a machine called "desk" the file says "studio-desk", which always differs, and
        // the expected folder is "desk/" inside the data folder.
        const QString host = QSysInfo::machineHostName();
        writeFile(userFile("MyHostName.xml"), hostNameFile("studio-" + host.toUtf8()));
        // Placed in the data folder, not in the machine's own. Finding "/opt/vst3" in the
        // catalogue later proves that a new configuration folder is still filled from here.
        writeFile(userFile("MyPathList.xml"), "<Cadenzio type=\"PathList\"><Path name=\"/opt/vst3\"/></Cadenzio>");
        auto window = std::make_unique<WindowTarno2>(qApp, folder->path());
        window->startEngine();
        QCOMPARE(window->confFolder, folder->path() + "/" + host + "/");
        QVERIFY(window->confFolderIsNew);
        QVERIFY(QFileInfo(window->confFolder).isDir());
        QCOMPARE(window->pluginCatalogue.pluginFolders, QStringList{"/opt/vst3"});
        QVERIFY(drainLogLines(window.get())
                    .contains("The configuration files were saved by a different computer, changing conf path to "
                              + window->confFolder));
        // The files in the new folder are written during teardown, so they can be checked only
        // after this.
        window.reset();
        QVERIFY(QFileInfo::exists(userFile(host + "/MyPathList.xml")));
        QVERIFY(QFileInfo::exists(userFile(host + "/MyPluginList.xml")));
        // The other machine's record has to survive the exit. Its size stands in for its content:
        // the same record naming this machine would be 7 bytes shorter, lacking "studio-".
        QCOMPARE(QFile(userFile("MyHostName.xml")).size(), qint64(hostNameFile("studio-" + host.toUtf8()).size()));
    }

    // Every configuration file goes into the configuration folder, whatever folder is
    // current, which stays as it was.
    void savingAllConfigurationFiles()
    {
        WindowTarno2 window(qApp, folder->path() + "/");
        window.startEngine();
        // Makes another folder current from here on, after the window has started. A save that
        // used a relative path would leave its file there, and isEmpty() would show it.
        const CurrentFolderElsewhere elsewhere;
        window.saveAllConfFiles();
        for (const char* name : {"MyPluginList.xml", "MyPathList.xml", "MyAsioList.xml", "MyConf.xml", "MyHostName.xml",
                                 "MyColorPalette.xml"})
            QVERIFY2(QFileInfo::exists(userFile(name)), name);
        // The current path comes back with symbolic links resolved, while the temporary folder's
        // own path may go through one, so the canonical form is compared.
        QCOMPARE(QDir::currentPath(), QDir(elsewhere.folder.path()).canonicalPath());
        QVERIFY(elsewhere.isEmpty());
    }

    void aConfigurationFileThatCouldNotBeReadIsNotWrittenOver_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folderList");
        for (const char* name : {"MyPluginList.xml", "MyPathList.xml", "MyAsioList.xml", "MyConf.xml",
                                 "MyColorPalette.xml", "MyMidiList.xml"})
            QTest::newRow(name) << QString(name) << true;
        // The first start's state: no folder list beside the plug-in list.
        QTest::newRow("MyPluginList.xml without MyPathList.xml") << QString("MyPluginList.xml") << false;
    }

    // A file with one quote missing holds the user's settings all the same: saving the
    // configuration leaves it byte for byte, and writes it again once it was mended.
    void aConfigurationFileThatCouldNotBeReadIsNotWrittenOver()
    {
        QFETCH(QString, name);
        QFETCH(bool, folderList);
        // The quote missing after "by hand" lets the attribute value run on into the next line,
        // where it meets a "<". XML forbids that character in an attribute value, so parsing fails
        // before the root's start tag is complete.
        const QByteArray damaged("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Cadenzio type=\"List\" "
                                 "note=\"mapped by hand>\n<Item name=\"Keys\"/>\n</Cadenzio>\n");
        if (folderList)
            writeFile(userFile("MyPathList.xml"), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Cadenzio type=\"List\"/>\n");
        else
            QFile::remove(userFile("MyPathList.xml"));
        // Written after the folder list, so that in the row for MyPathList.xml itself the damaged
        // text replaces the good one.
        writeFile(userFile(name), damaged);
        WindowTarno2 window(qApp, folder->path() + "/");
        window.startEngine();
        // The palette and MyConf.xml are read by explicit calls, so that the rows for these two
        // files also have a failed read to find in the log.
        colorPalette.read(userFile("MyColorPalette.xml"));
        window.readConf(userFile("MyConf.xml"));
        // Joining the lines allows a search for part of a message, whatever follows the file name.
        // Calling contains() on the list itself, as other tests do, asks for a whole line to be
        // equal.
        QVERIFY(drainLogLines(&window).join('\n').contains("Cannot read XML file " + userFile(name)));
        window.saveAllConfFiles();
        QFile kept(userFile(name));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damaged);
        // The same QFile is opened again further down, and open() fails on a file that is still
        // open.
        kept.close();
        QVERIFY(drainLogLines(&window).join('\n').contains("\"" + userFile(name)
                                                            + "\" could not be read and is kept as it is"));

        // The file is mended on disk without another read call, so the save itself has to find out
        // that it may be written again.
        writeFile(userFile(name), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Cadenzio type=\"List\"/>\n");
        window.saveAllConfFiles();
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The mended text has no version attribute, so finding one shows that the window wrote the
        // file anew.
        QVERIFY(kept.readAll().contains("<Cadenzio version="));
    }

    // A file in the place of this machine's folder: no configuration file is written, in
    // the data folder (the other machine's) nor anywhere else.
    void anUncreatableMachineFolderWritesNothing()
    {
        const QString host = QSysInfo::machineHostName();
        const QByteArray otherMachine = hostNameFile("studio-" + host.toUtf8());
        writeFile(userFile("MyHostName.xml"), otherMachine);
        // A plain file that already has the machine's name prevents a folder of that name from
        // being made.
        writeFile(userFile(host), "a file, not a folder");
        auto window = std::make_unique<WindowTarno2>(qApp, folder->path());
        window->startEngine();
        // The choice still points to the machine's folder and still counts as new although the
        // folder could not be made. There is no falling back to the data folder, which would
        // overwrite the other machine's files.
        QVERIFY(window->confFolderIsNew);
        QVERIFY(drainLogLines(window.get())
                    .contains("ERROR: Cannot create the configuration folder " + window->confFolder));
        window->saveAllConfFiles();
        QVERIFY(drainLogLines(window.get())
                    .contains("ERROR: The configuration folder " + window->confFolder
                              + " does not exist: no configuration file is saved"));
        // The files are looked for after teardown, so the saving done at exit is covered as well
        // as the explicit save above.
        window.reset();
        for (const char* name :
             {"MyConf.xml", "MyPluginList.xml", "MyPathList.xml", "MyAsioList.xml", "MyColorPalette.xml",
              "MyMidiList.xml", "MyPersistentChains.xml", "MyScriptWidgets.xml"})
            QVERIFY2(!QFileInfo::exists(userFile(name)), name);
        QVERIFY(QFileInfo(userFile(host)).isFile());
        QFile hostFile(userFile("MyHostName.xml"));
        QVERIFY(hostFile.open(QIODevice::ReadOnly));
        QCOMPARE(hostFile.readAll(), otherMachine);
    }

    // "stored" is the host name on record and "machine" the present one. In "folderContent" an
    // empty list means that the machine has no folder, a single empty name means an empty folder,
    // and other names are files to put in it. "folder" is the expected result relative to the data
    // folder, empty for the data folder itself.
    void theConfigurationFolderRule_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QStringList>("folderContent");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("isNew");
        const QStringList none;
        QTest::newRow("nothing stored") << ""
                                        << "here" << none << "" << false;
        QTest::newRow("this machine") << "here"
                                      << "here" << none << "" << false;
        QTest::newRow("another machine, no folder") << "there"
                                                    << "here" << none << "here/" << true;
        QTest::newRow("another machine, empty folder") << "there"
                                                       << "here" << QStringList{""} << "here/" << true;
        // A hidden file alone does not make the folder a used one, so it is still new; in the next
        // row MyConf.xml does.
        QTest::newRow("another machine, hidden file only") << "there"
                                                           << "here" << QStringList{".hidden"} << "here/" << true;
        QTest::newRow("another machine, folder with files") << "there"
                                                            << "here" << QStringList{"MyConf.xml"} << "here/" << false;
        // Host names are compared with regard to case, so "Here" and "here" are two machines.
        QTest::newRow("letter case differs") << "Here"
                                             << "here" << none << "here/" << true;
        // Joined to the data folder, this name would lead out of it. The data folder itself is
        // then used and not called new, although the stored name differs; the next row does the
        // same with "..".
        QTest::newRow("a name that is a path") << "there"
                                               << "../up" << none << "" << false;
        QTest::newRow("a name that is the parent") << "there"
                                                   << ".." << none << "" << false;
    }
    void theConfigurationFolderRule()
    {
        QFETCH(QString, stored);
        QFETCH(QString, machine);
        QFETCH(QStringList, folderContent);
        QFETCH(QString, folder);
        QFETCH(bool, isNew);
        // The fetched column named folder hides the member of that name, so the member needs
        // this->.
        const QString data = this->folder->path();
        for (const QString& name : folderContent) {
            // Inside the loop on purpose: an empty list creates no folder at all, while a list
            // with one empty name creates the folder and writes nothing into it.
            QDir().mkpath(data + "/" + machine);
            if (!name.isEmpty())
                writeFile(data + "/" + machine + "/" + name, "x");
        }
        const ConfigurationFolder choice = chooseConfigurationFolder(data + "/", stored, machine);
        QCOMPARE(choice.folder, folder.isEmpty() ? data + "/" : data + "/" + folder);
        QCOMPARE(choice.isNew, isNew);
        // The chosen folder has to exist on return. In the row "another machine, no folder" the
        // test never made "here/", so the function under test must have.
        QCOMPARE(QFileInfo(choice.folder).isDir(), true);
        QVERIFY(!QFileInfo::exists(data + "/up"));
    }

    // The number of plug-in paths is the catalogue's: one per record read.
    // A window built on a first run (no configuration yet) starts with its plug-in, chain
    // and song browsers filled.
    void theBrowsersAreFilledAtStart()
    {
        // Both folders and their files are in place before the window is built, since the test
        // never asks the browsers to refresh.
        QDir(folder->path()).mkpath("FxChains");
        QDir(folder->path()).mkpath("Songs");
        for (const char* file : {"FxChains/Lead.xml", "Songs/Opening.xml"}) {
            QFile made(userFile(file));
            QVERIFY(made.open(QIODevice::WriteOnly));
            made.write("<Cadenzio/>");
        }
        WindowTarno2 window(qApp, folder->path() + "/");
        window.startEngine();
        QStringList groups;
        for (int i = 0; i < window.ui->pluginTreeWidget->topLevelItemCount(); ++i)
            groups.append(window.ui->pluginTreeWidget->topLevelItem(i)->text(0));
        QCOMPARE(groups, (QStringList{"Category", "Name", "Vendor"}));
        // The search is recursive because the file may sit below a folder item. Exactly one hit
        // also rules out a browser that was filled twice.
        QCOMPARE(window.ui->chainTreeWidget->findItems("Lead.xml", Qt::MatchExactly | Qt::MatchRecursive).size(), 1);
        QCOMPARE(window.ui->songTreeWidget->findItems("Opening.xml", Qt::MatchExactly | Qt::MatchRecursive).size(), 1);
    }

    void countPluginPathsCountsTheCatalogue()
    {
        for (const char* name : {"MyPathList.xml", "MyPluginList.xml"})
            QVERIFY(QFile::copy(QString(CADENZIO_TEST_DATA "/plugincatalogue/") + name, userFile(name)));
        WindowTarno2 window(qApp, folder->path());
        window.startEngine();
        QCOMPARE(window.countPluginPaths(), 3);
    }

    // The song is written in the data folder, whatever folder is current meanwhile.
    void savesTheSongInTheDataFolder()
    {
        WindowTarno2 window(qApp, folder->path() + "/");
        window.startEngine();
        window.songInfo.tempo = 133.5;
        window.songInfo.numerator = 7;
        const CurrentFolderElsewhere elsewhere;
        // The name is relative, with a space and an accented letter. It must be resolved against
        // the data folder and not the current one, while projectFilePath keeps it as given.
        QVERIFY(window.saveSong(QString::fromUtf8("Chanson été.xml"), true, true, false));
        QCOMPARE(window.projectFilePath, QString::fromUtf8("Chanson été.xml"));

        QFile file(folder->filePath(QString::fromUtf8("Chanson été.xml")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
        // Parsing instead of searching the text makes the check independent of attribute order and
        // decodes the accented name. Numbers have a fixed form: a tempo of 133.5 is saved as
        // "133.500000".
        QXmlStreamReader xml(text);
        QVERIFY(xml.readNextStartElement());
        QCOMPARE(xml.name(), QLatin1String("Cadenzio"));
        QCOMPARE(xml.attributes().value("version"), QLatin1String(CADENZIO_VERSION_TEXT));
        QCOMPARE(xml.attributes().value("type"), QLatin1String("Project"));
        QVERIFY(xml.readNextStartElement());
        QCOMPARE(xml.name(), QLatin1String("ProjectInfo"));
        QCOMPARE(xml.attributes().value("Name").toString(), QString::fromUtf8("Chanson été.xml"));
        QCOMPARE(xml.attributes().value("tempo"), QLatin1String("133.500000"));
        QCOMPARE(xml.attributes().value("numerator"), QLatin1String("7"));
        QVERIFY(elsewhere.isEmpty());
    }

    void failedSaveIsReportedAndKeepsThePath()
    {
        WindowTarno2 window(qApp, folder->path() + "/");
        window.startEngine();
        // Connected before the save, so that the error line cannot be missed; exactly one line is
        // allowed in total.
        QSignalSpy lines(&window, &WindowTarno2::logLineReady);
        // Saving does not create the missing folder, so it fails, and projectFilePath must stay
        // empty instead of taking the name of a file that was never written.
        QVERIFY(!window.saveSong("missing folder/song.xml", true, true, false));
        QVERIFY(window.projectFilePath.isEmpty());
        window.updateTransportButtons();
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().at(0).toString().startsWith("ERROR: Unable to save \"missing folder/song.xml\""));
    }

    // A first start on a machine without a JACK server takes the "Null" driver for want
    // of a choice: its ports are saved, the driver as none chosen, so that a later start
    // takes JACK once a server answers (tst_jack_windowtarno2).
    void theDriverTakenAtAFirstStartIsNoChoice()
    {
        auto window = std::make_unique<WindowTarno2>(qApp, folder->path());
        window->startEngine();
        window->chooseFirstAudioDriver();
        QCOMPARE(window->asioDeviceManager.currentDriverName, QString("Null"));
        // The exit writes MyAsioList.xml. The driver in use must then appear only in its port
        // mapping, with CurrentDriverName empty, since a stored "Null" would count as the user's
        // choice at the next start.
        window.reset();
        QFile ports(userFile("MyAsioList.xml"));
        QVERIFY(ports.open(QIODevice::ReadOnly));
        const QByteArray saved = ports.readAll();
        QVERIFY2(saved.contains("CurrentDriverName=\"\""), saved.constData());
        QVERIFY(saved.contains("<IOMapping DriverName=\"Null\""));
    }

    // The welcome page stays on top of the window: the start hint, drawn in the looper
    // view, waits for the page to close; without the page it shows at once.
    void theStartHintShowsWhenItCanBeSeen_data()
    {
        QTest::addColumn<bool>("welcomePage");
        QTest::newRow("after the welcome page") << true;
        QTest::newRow("at once") << false;
    }
    void theStartHintShowsWhenItCanBeSeen()
    {
        QFETCH(bool, welcomePage);
        std::unique_ptr<WindowTarno2> window = makeNullDriverWindow(folder->path());
        QVERIFY(window);
        if (welcomePage)
            window->showWelcomeAndTutorialDialog();
        // Called while the page is still open in the first row, so the hint has to be held back;
        // closing the page must then show it without another call.
        window->addFirstChainWithHint();
        QCOMPARE(window->songChains.size(), size_t(1));
        if (welcomePage) {
            QVERIFY(!window->temporaryMessage.visible);
            window->welcomeDialog->close();
        }
        QVERIFY(window->temporaryMessage.visible);
        QVERIFY(window->temporaryMessage.text.startsWith("Right-click a track name"));
    }

    // Record with no record loop to record into says what to do; with one, it records
    // without a word.
    void recordWithoutARecordLoopSaysWhatToDo_data()
    {
        // An empty hint means that no message is expected. A record loop needs a track to lie on,
        // so there is no row with a loop and no track.
        QTest::addColumn<bool>("track");
        QTest::addColumn<bool>("recordLoop");
        QTest::addColumn<QString>("hint");
        QTest::newRow("no track") << false << false
                                  << "Nothing to record into: add a track first (Tracks > Add a new track/chain), then "
                                     "draw a record loop on it (the R button, then click and drag on the track)";
        QTest::newRow("no record loop") << true << false
                                        << "Nothing to record into: draw a record loop first (the R button, then "
                                           "click and drag on a track in the looper view)";
        QTest::newRow("a record loop") << true << true << QString();
    }
    void recordWithoutARecordLoopSaysWhatToDo()
    {
        QFETCH(bool, track);
        QFETCH(bool, recordLoop);
        QFETCH(QString, hint);
        std::unique_ptr<WindowTarno2> window = makeNullDriverWindow(folder->path());
        QVERIFY(window);
        if (track) {
            Track* added = window->addChain("Track 1")->track;
            if (recordLoop)
                added->addLoop("Take", "take", 1.0, 3.0, Loop::recordLoop, {.lockEngine = true});
        }
        // Discards the lines logged while the window and the track were made, so that the next
        // drain holds only what the click caused.
        drainLogLines(window.get());
        window->on_recordButton_clicked();
        const QStringList logged = drainLogLines(window.get());
        QCOMPARE(logged.filter("Nothing to record into"), hint.isEmpty() ? QStringList() : QStringList{hint});
        // With a hint expected, it must be visible with exactly that text. In the last row the
        // hint is empty, so the right side is false, and some other visible message would not fail
        // the check.
        QCOMPARE(window->temporaryMessage.visible && window->temporaryMessage.text == hint, !hint.isEmpty());
        // With a record loop the click has set the transport going, so it is brought to rest
        // before the window is destroyed.
        window->stopTransportAndWait();
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated
// meta-object code has to be included after the definition, as the next line does.
CADENZIO_TEST_MAIN(TestWindowTarno2)
#include "tst_windowtarno2.moc"
