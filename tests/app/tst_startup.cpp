/*
 * Runs the whole program, from its first start-up step to the end of its teardown, again and again
 * in one process, and checks the steps it logs, its exit code and the files it leaves. init gives
 * each test a fresh user folder and points the program at it; runOnce then captures standard
 * error, starts the program and calls the test's function from inside an event loop, and stepsIn
 * picks the start-up steps out of the captured lines. Tests further down call the backup of the
 * configuration files, the message handler and the wheel handling directly, without a start.
 */
#include "app/myqapplication.h"
#include "app/myvolumeslider.h"
#include "app/processguards.h"
#include "app/programversion.h"
#include "app/qtmessagehandler.h"
#include "app/startup.h"
#include "mainwindow/windowtarno2.h"
#include "midi/midilearn.h"
#include "platform/registry.h"

#include "stderrcapture.h"
#include "testmain.h"
#include "watchdog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>

#include <sys/stat.h>

namespace {

const QString configurationFixture = QStringLiteral(CADENZIO_TEST_DATA "/startup/MyConf.xml");

// Every message to standard error, as the program's own handler does once installed.
void toStandardError(QtMsgType, const QMessageLogContext&, const QString& message)
{
    // Nothing is put in front of the text, because stepsIn looks for its prefix at the very
    // beginning of a line.
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
}

// The close questions asked meanwhile; answered No, which closes without saving.
QStringList askedQuestions;
// Installed as WindowTarno2::songQuestion by tests that expect no question at all. Recording the
// text makes a failed comparison show what was asked, and the immediate answer keeps the run from
// waiting on a box.
QMessageBox::StandardButton recordQuestion(QWidget*, const QString&, const QString& text, QMessageBox::StandardButtons)
{
    askedQuestions.append(text);
    return QMessageBox::No;
}

// Cuts off the ten characters of the prefix, so "start-up: theme applied" becomes "theme applied".
// Lines without the prefix are dropped and the order is kept.
QStringList stepsIn(const QStringList& lines)
{
    QStringList steps;
    for (const QString& line : lines) {
        if (line.startsWith("start-up: "))
            steps.append(line.mid(10));
    }
    return steps;
}

// A file that is missing or cannot be opened reads as empty, so a search for text in it fails the
// test without a check of its own.
QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders first. The file is closed when the function returns, so the
// program started afterwards reads the full content. A failed open marks the test as failed but
// leaves just this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The index counts the backup folders from 0 for Copies/A, 1 for Copies/B and so on; -1 means that
// none has been stored.
int backupIndex()
{
    return QSettings("Cadenzio", "Cadenzio").value("LastUsedBackupFolderIndex", -1).toInt();
}

// A version endpoint on this machine that takes requests and never answers them.
class SilentServer : public QTcpServer {
public:
    // The raw bytes received, appended as they arrive and across connections. It stays empty when
    // nobody has sent a request.
    QByteArray request;
    SilentServer()
    {
        // No port is given, so the system picks a free one, and endpoint() reads it back with
        // serverPort(). Test runs side by side do not collide.
        listen(QHostAddress::LocalHost);
        // The socket is read but never written to, so the client goes on waiting for its answer.
        // As a child of the server it is deleted together with it.
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { request += socket->readAll(); });
        });
    }
    QString endpoint() const { return QString("http://127.0.0.1:%1/version").arg(serverPort()); }
};

// The runtime folder of this test's instance lock, which the application object holds to
// the end: it goes after main has returned.
QString runtimeFolder()
{
    static QTemporaryDir folder;
    return folder.path();
}

// The steps of a complete start with a configuration to back up, the version check on and the
// welcome dialog shown, followed by the teardown. startsAndStopsInOrder compares the whole list,
// so a step that is added, renamed or moved in the program has to change here too. Other tests
// look for single steps by these same texts.
const QStringList fullSequence{"crash handler installed",
                               "user folder found",
                               "MIDI input log cleared",
                               "data folder set",
                               "OpenGL chosen",
                               "clock started",
                               "C locale set",
                               "theme applied",
                               "no other instance",
                               "starting box shown",
                               "main window built",
                               "MIDI devices opened",
                               "configuration files backed up",
                               "colour palette read",
                               "configuration read",
                               "persistent chains read",
                               "style sheet applied",
                               "main window shown",
                               "version check started",
                               "start-up script run",
                               "starting box closed",
                               "message handler installed",
                               "welcome dialog opened",
                               "first chain added",
                               "event loop",
                               "transport stopped",
                               "main window destroyed"};

} // namespace

// All starts share one process and one application object. State that outlives a run, such as the
// settings, environment variables, lostMidiLearnCount, the song question or the slider's gain
// limit, has to be put back by init, by cleanup or by the test that changed it, or it leaks into
// the next test.
class TestStartup : public QObject {
    Q_OBJECT

private:
    // Replaced by init, which also deletes the folder of the test before. userFile dereferences
    // it, so it must not be called before init has run.
    std::unique_ptr<QTemporaryDir> userFolder;
    // The result of the latest runOnce. It is not reset between tests, so it says something only
    // after a run in the same test.
    int exitCode = -1;

    QString userFile(const QString& name) const { return userFolder->filePath(name); }

    // Runs the program from its first step to its last; inside the event loop it calls
    // whileRunning and then, unless told that whileRunning ends the program itself, ends
    // the loop. Returns what went to standard error.
    QStringList runOnce(const std::function<void()>& whileRunning = {}, bool endsByItself = false)
    {
        // Set before the capture begins and before prepareProcess, so that messages from the first
        // step on go to standard error and not into the test's own log. The program installs a
        // handler of its own during the run, which is why the test's handler is kept here and put
        // back at the end.
        QtMessageHandler testHandler = qInstallMessageHandler(toStandardError);
        QStringList lines;
        {
            // The block ends the life of the capture before the test's handler returns, so the
            // test's own messages do not mix with the program's.
            StderrCapture capture;
            // Posted before the program starts, so it fires in the first event loop that runs its
            // events. In a complete start that is the program's own loop; when a modal box holds
            // the start up it is the loop of that box, which is how the test of the lost MIDI
            // learn warning reaches its box.
            QTimer::singleShot(0, qApp, [whileRunning, endsByItself] {
                if (whileRunning)
                    whileRunning();
                // With endsByItself nothing here ends the loop, and runProgram returns only if the
                // signal, the close or the close request does its work. The tests that pass true
                // therefore hold a Watchdog.
                if (mainWindow && !endsByItself)
                    qApp->quit();
            });
            const QString folder = prepareProcess();
            exitCode = runProgram(*qApp, folder);
            lines = capture.finish();
        }
        qInstallMessageHandler(testHandler);
        return lines;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Alone with this test: no other instance, no desktop session, no vendor.
        QFile::setPermissions(runtimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The XDG base directory specification wants the runtime folder to be accessible to its
        // owner alone, hence the permissions set just before.
        qputenv("XDG_RUNTIME_DIR", runtimeFolder().toUtf8());
        // No socket exists at this path, so connecting to the session bus fails and the desktop of
        // whoever runs the test stays out of it.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/cadenzio-test-bus");
        // The steps are read from the log, so the debug messages of this category have to be
        // switched on before the first run.
        QLoggingCategory::setFilterRules("cadenzio.startup.debug=true");
    }
    void init()
    {
        // A fresh user folder for every start.
        userFolder = std::make_unique<QTemporaryDir>();
        // The program takes its user folder from this value. If it cannot be written, the check
        // fails in init and Qt Test skips the test function, so no start goes to some other
        // folder.
        QVERIFY(writeRegistryString("SOFTWARE\\Cadenzio", "UserPath", userFolder->path().toStdString()));
        // These two settings live outside the user folder. With an index left from an earlier test
        // the first copy would not go to Copies/A, and a folder marked clean would be left out of
        // the rotation.
        QSettings("Cadenzio", "Cadenzio").remove("LastUsedBackupFolderIndex");
        QSettings("Cadenzio", "Cadenzio").remove("LastCleanBackupFolderIndex");
        qputenv("CADENZIO_VERSION_ENDPOINT", "");
        lostMidiLearnCount = 0;
    }
    // The limit is static and reading a configuration can change it: the fixture sets 4.0, as
    // startsAndStopsInOrder checks.
    void cleanup() { MyVolumeSlider::setMaxGain(2.0f); }

    void startsAndStopsInOrder()
    {
        // The user has turned the version check on.
        const QByteArray configuration = fileContent(configurationFixture)
                                             .replace("checkForNewerVersionAtStartup=\"0\"",
                                                      "checkForNewerVersionAtStartup=\"1\"");
        // The changed bytes are kept in configuration, since the backup in Copies/A has to match
        // them and not the fixture.
        writeFile(userFile("MyConf.xml"), configuration);
        SilentServer server;
        qputenv("CADENZIO_VERSION_ENDPOINT", server.endpoint().toUtf8());
        bool visible = false;
        bool commandInputOffered = false;
        int executions = 0;
        // The blank line ends the headers of the request, so once it is there the whole GET has
        // arrived. The window's values are copied into locals here because mainWindow is null
        // again when runOnce returns.
        const QStringList lines = runOnce([&] {
            // The check waits for its answer while the program runs.
            QTRY_VERIFY_WITH_TIMEOUT(server.request.contains("\r\n\r\n"), slowMachineTimeoutMs);
            visible = mainWindow->isVisible();
            commandInputOffered = !mainWindow->errorConsole.findChild<QCheckBox*>()->isHidden();
            executions = mainWindow->nbOfExecutions;
        });
        QCOMPARE(exitCode, 0);
        QCOMPARE(stepsIn(lines), fullSequence);
        QVERIFY(lines.contains(QString("Qt Version: ") + QT_VERSION_STR));
        QVERIFY(visible);
        QVERIFY(commandInputOffered);
        QCOMPARE(executions, 5);
        QCOMPARE(MyVolumeSlider::maxGain(), 4.0f);
        // A complete run destroys the window and clears the pointer. Starts that break off early
        // leave it set, and their tests delete the window themselves.
        QCOMPARE(mainWindow, static_cast<WindowTarno2*>(nullptr));

        // The check went out with the usage counters: the user agreed to send them.
        const QByteArray request = server.request;
        QVERIFY2(request.startsWith("GET /version?rand="), request.constData());
        // The random number after "rand=" differs from run to run, so the beginning and the rest
        // of the request are checked apart. The blank at the end of the expected text is the one
        // in front of the HTTP version, which makes lastVersion the last parameter.
        QVERIFY(request.contains("&userVersion=" + currentVersionText().toUtf8()
                                 + "&nbChainFiles=0&nbSongs=0"
                                   "&maxNbOfTracks=12&maxNbOfLoops=0&nbOfPlugins=0&nbOfScripts=0&nbOfInterfaces=0"
                                   "&nbOfExecutions=5&nbOfInterfaceExecutions=2&checkForNewerVersionAtStartup=1"
                                   "&firstVersion=3.9.0&lastVersion=3.9.0 "));

        // The configuration as it was at start is in the first backup folder; the new one
        // was written at exit.
        QCOMPARE(fileContent(userFile("Copies/A/MyConf.xml")), configuration);
        QCOMPARE(backupIndex(), 0);
        // The file now names the running version, while firstVersion keeps the 3.9.0 it was read
        // with. The count of 5 is the same one that the window showed and the request carried.
        const QByteArray saved = fileContent(userFile("MyConf.xml"));
        QVERIFY(saved.contains("version=\"" + currentVersionText().toUtf8() + "\""));
        QVERIFY(saved.contains("firstVersion=\"3.9.0\""));
        QVERIFY(saved.contains("nbOfExecutions=\"5\""));
        QVERIFY(saved.contains("volumeSliderMaxScale=\"4.000000\""));
        QVERIFY(saved.contains("treeWidgetItemFontSize=\"11.000000\""));
    }

    // Logging out or Ctrl+C closes the program as the user would: the normal teardown
    // saves the configuration and ends the run.
    void terminationSignalsCloseThroughTheEventLoop_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void terminationSignalsCloseThroughTheEventLoop()
    {
        QFETCH(int, signalNumber);
        QVERIFY(QFile::copy(configurationFixture, userFile("MyConf.xml")));
        // If the signal were lost, the loop would run on and the test would hang; the watchdog
        // bounds the wait to 60 seconds.
        const Watchdog watchdog(std::chrono::seconds(60));
        // raise returns once the signal handler has run. The close itself follows when control is
        // back in the event loop, so the function passed here has ended by then.
        const QStringList steps = stepsIn(runOnce([signalNumber] { ::raise(signalNumber); }, true));
        QCOMPARE(exitCode, 0);
        // Comparing the tail from "event loop" on also shows that no other step slips in between
        // the signal and the end.
        QCOMPARE(steps.mid(steps.indexOf("event loop")),
                 (QStringList{"event loop", "transport stopped", "main window destroyed"}));
        QVERIFY(fileContent(userFile("MyConf.xml")).contains("nbOfExecutions=\"5\""));
    }

    // A script looping without end holds nothing up: the signal closes the program through
    // the event loop while the script runs.
    void terminationEndsAnEndlessScript()
    {
        QVERIFY(QFile::copy(configurationFixture, userFile("MyConf.xml")));
        QVERIFY(QDir().mkpath(userFile("Scripts")));
        // The condition is the constant 1, so the script has no way to end by itself.
        writeFile(userFile("Scripts/endless.cdzs"), "while 1\nvariable n 1\nendWhile\n");
        const Watchdog watchdog(std::chrono::seconds(60));
        QString id;
        const QStringList steps = stepsIn(runOnce(
            [this, &id] {
                id = mainWindow->loadScript(userFile("Scripts"), QString(), "endless.cdzs");
                ::raise(SIGTERM);
            },
            true));
        // A script that failed to load would let the test pass without anything running endlessly,
        // so the id is checked first.
        QVERIFY(!id.isEmpty());
        QCOMPARE(exitCode, 0);
        QCOMPARE(steps.last(), QString("main window destroyed"));
    }

    // With a modified song nothing is asked either (a question would hold the close up
    // until the session kills the program): the take is autosaved as the untitled song's
    // backup, which the next start offers, and the configuration is saved.
    void terminationSignalsKeepAModifiedSong_data() { terminationSignalsCloseThroughTheEventLoop_data(); }
    void terminationSignalsKeepAModifiedSong()
    {
        QFETCH(int, signalNumber);
        QVERIFY(QFile::copy(configurationFixture, userFile("MyConf.xml")));
        const Watchdog watchdog(std::chrono::seconds(60));
        // The question is a static function pointer shared by the windows of all runs, so the test
        // keeps the old one.
        const auto keptQuestion = WindowTarno2::songQuestion;
        WindowTarno2::songQuestion = &recordQuestion;
        askedQuestions.clear();
        const QStringList steps = stepsIn(runOnce(
            [signalNumber] {
                // The unusual tempo is a marker: found in the backup, it proves that the change
                // made just before the signal was saved.
                mainWindow->songInfo.tempo = 97.0;
                mainWindow->songInfo.setModified(true);
                ::raise(signalNumber);
            },
            true));
        // Put back before the first comparison, because a failed comparison leaves the test at
        // once and would leave the recorder installed for the next ones.
        WindowTarno2::songQuestion = keptQuestion;
        QCOMPARE(askedQuestions, QStringList());
        QCOMPARE(steps.last(), QString("main window destroyed"));
        // A song that was never saved has no name to derive a backup from, so its take goes to
        // this fixed file in Songs.
        const QByteArray backup = fileContent(userFile("Songs/NewSongAutoSave.cdzbackup"));
        QVERIFY2(backup.contains("tempo=\"97.000000\""), backup.constData());
        // Noted for the next start, which offers it although the configuration is newer.
        QCOMPARE(fileContent(userFile("Songs/UnsavedWork.txt")),
                 QFileInfo(userFile("Songs/NewSongAutoSave.cdzbackup")).absoluteFilePath().toUtf8() + '\n');
        QVERIFY(fileContent(userFile("MyConf.xml")).contains("nbOfExecutions=\"5\""));
    }

    // A later start's take-over closes the program the same way: a titled song's take goes
    // to its own backup, beside the song document that stays as it was saved.
    void aTakeOverKeepsAModifiedSong()
    {
        const Watchdog watchdog(std::chrono::seconds(60));
        const auto keptQuestion = WindowTarno2::songQuestion;
        WindowTarno2::songQuestion = &recordQuestion;
        askedQuestions.clear();
        QByteArray saved;
        runOnce(
            [&saved, this] {
                QDir(userFolder->path()).mkpath("Songs");
                QVERIFY(mainWindow->saveSong(userFile("Songs/Live.xml"), true, true, false));
                // Read after the save and before the change. The comparison at the end with these
                // bytes shows that the close left the song document alone.
                saved = fileContent(userFile("Songs/Live.xml"));
                mainWindow->songInfo.tempo = 133.0;
                mainWindow->songInfo.setModified(true);
                // The request returns to this function, and the loop ends afterwards. runOnce is
                // told so with its last argument and does not quit by itself.
                requestProgramClose();
            },
            true);
        WindowTarno2::songQuestion = keptQuestion;
        QCOMPARE(askedQuestions, QStringList());
        // The backup of Songs/Live.xml lies in a folder named after the song, Songs/Live, and
        // carries the new tempo, whereas the document still has the old one.
        QVERIFY(fileContent(userFile("Songs/Live/Live.cdzbackup")).contains("tempo=\"133.000000\""));
        QCOMPARE(fileContent(userFile("Songs/UnsavedWork.txt")),
                 QFileInfo(userFile("Songs/Live/Live.cdzbackup")).absoluteFilePath().toUtf8() + '\n');
        QCOMPARE(fileContent(userFile("Songs/Live.xml")), saved);
        QVERIFY(QFileInfo::exists(userFile("MyConf.xml")));
    }

    // The error console is a window of its own; closing the main window still ends the
    // program.
    void closingTheMainWindowEndsTheProgramWithTheConsoleOpen()
    {
        const Watchdog watchdog(std::chrono::seconds(60));
        bool consoleWasOpen = false;
        const QStringList steps = stepsIn(runOnce(
            [&consoleWasOpen] {
                // Qt quits by itself when the last visible window closes. With the console open,
                // closing the main window does not meet that condition, so the program has to end
                // its loop another way.
                mainWindow->showErrorConsole(true);
                // Read before the close, since the console is a member of the main window and goes
                // with it.
                consoleWasOpen = mainWindow->errorConsole.isVisible();
                mainWindow->close();
            },
            true));
        QVERIFY(consoleWasOpen);
        QCOMPARE(steps.last(), QString("main window destroyed"));
    }

    // The user's "autoStart.cdzs" runs at start, and "autoExit.cdzs" when the window
    // closes, stepped past its wait to its end before the window goes.
    void theStartAndExitScriptsRun()
    {
        const Watchdog watchdog(std::chrono::seconds(60));
        writeFile(userFile("Scripts/autoStart.cdzs"), "print ERROR start script ran\n");
        // The wait splits the script in two. The second line is printed only if the program keeps
        // stepping the script after the window has been told to close.
        writeFile(userFile("Scripts/autoExit.cdzs"),
                  "print ERROR exit script began\nwaitDelta 0.01\nprint ERROR exit script ended\n");
        // The test ends the event loop after the close.
        const QStringList lines = runOnce([] { mainWindow->close(); });
        // Compares the ends of lines, so it finds a script's message behind whatever the program
        // puts before it, and a step behind its "start-up: " prefix. It gives -1 when nothing
        // matches.
        const auto indexOf = [&lines](const QString& end) {
            for (int i = 0; i < lines.size(); ++i) {
                if (lines[i].endsWith(end))
                    return i;
            }
            return -1;
        };
        const int started = indexOf("ERROR start script ran");
        const int began = indexOf("ERROR exit script began");
        const int ended = indexOf("ERROR exit script ended");
        // A missing message counts as -1: the start script's fails the first condition, and one of
        // the exit script's fails a comparison with the index before it.
        QVERIFY2(started >= 0 && began > started && ended > began, qPrintable(lines.join('\n')));
        QVERIFY(ended < indexOf("main window destroyed"));
    }

    // With the check off nothing is asked, not even once after an update: the request
    // would carry the usage counters.
    void withTheCheckOffNothingIsAsked_data()
    {
        QTest::addColumn<QByteArray>("lastVersion");
        QTest::newRow("the same version") << currentVersionText().toUtf8();
        QTest::newRow("after an update") << QByteArray("3.9.0");
    }
    // The server listens although no request is expected; without it a request sent by mistake
    // would go unseen.
    void withTheCheckOffNothingIsAsked()
    {
        QFETCH(QByteArray, lastVersion);
        writeFile(userFile("MyConf.xml"),
                  "<Cadenzio version=\"" + lastVersion
                      + "\" checkForNewerVersionAtStartup=\"0\" showTutorialAtStartup=\"0\"/>");
        SilentServer server;
        qputenv("CADENZIO_VERSION_ENDPOINT", server.endpoint().toUtf8());
        // The wait keeps the event loop running for 300 ms, which gives a request the time to go
        // out and arrive.
        const QStringList steps = stepsIn(runOnce([] { QTest::qWait(300); }));
        // Looking for this step as well proves that the program came to the decision, and did not
        // merely stop before it.
        QVERIFY(steps.contains("version check not wanted"));
        QVERIFY(!steps.contains("version check started"));
        QVERIFY(!steps.contains("welcome dialog opened"));
        QVERIFY(server.request.isEmpty());
    }

    void aFirstStartWithoutConfiguration()
    {
        // init has left the user folder empty, and without a function to call runOnce ends the
        // loop as soon as it runs.
        const QStringList steps = stepsIn(runOnce());
        QCOMPARE(steps.last(), QString("main window destroyed"));
        // Without a configuration the version check is on, unlike in the test above, where the
        // file turns it off.
        QVERIFY(steps.contains("version check started"));
        // Nothing to back up yet; the first configuration is written at exit.
        QCOMPARE(backupIndex(), -1);
        QVERIFY(!QFileInfo::exists(userFile("Copies/A")));
        const QByteArray saved = fileContent(userFile("MyConf.xml"));
        // The first run is saved with a count of 0, and the running version becomes firstVersion.
        QVERIFY(saved.contains("nbOfExecutions=\"0\""));
        QVERIFY(saved.contains("firstVersion=\"" + currentVersionText().toUtf8() + "\""));
    }

    // Without a JACK server a fresh machine takes the Null driver; its ports are saved at
    // exit, the driver as none chosen (the next start with a server takes JACK), and the
    // next start without one takes Null again with the ports of the file.
    void aFreshStartChoosesADriverThatSurvivesARestart()
    {
        const QByteArray server = qgetenv("JACK_DEFAULT_SERVER");
        // JACK clients take the name of the server to connect to from this variable. A name that
        // no server has makes the connection fail even on a machine where JACK runs.
        qputenv("JACK_DEFAULT_SERVER", "cadenzio-no-such-server");
        QString driver;
        bool loaded = false;
        runOnce([&] {
            driver = mainWindow->asioDeviceManager.currentDriverName;
            loaded = mainWindow->asioDeviceManager.isDriverLoaded();
        });
        QCOMPARE(driver, QString("Null"));
        QVERIFY(loaded);
        const QByteArray ports = fileContent(userFile("MyAsioList.xml"));
        QVERIFY2(ports.contains("CurrentDriverName=\"\""), ports.constData());
        QVERIFY(ports.contains("<IOMapping DriverName=\"Null\""));

        // Cleared so that the checks below cannot pass on values from the first run.
        driver.clear();
        loaded = false;
        runOnce([&] {
            driver = mainWindow->asioDeviceManager.currentDriverName;
            loaded = mainWindow->asioDeviceManager.isDriverLoaded();
        });
        qputenv("JACK_DEFAULT_SERVER", server);
        QCOMPARE(driver, QString("Null"));
        QVERIFY(loaded);
        // Equal bytes mean that the second run neither added a mapping nor recorded Null as the
        // user's choice.
        QCOMPARE(fileContent(userFile("MyAsioList.xml")), ports);
    }

    void damagedFilesAreReportedAndKept()
    {
        // The text breaks off in the middle of an attribute, so it is not well-formed XML; the two
        // files below end inside a tag.
        const QByteArray damaged = "<Cadenzio version=\"3.9.0\" nbOfExecutions=";
        const QByteArray damagedChains = "<Cadenzio type=\"Project\"><ProjectInfo numChains=\"1\"><ChainInfo";
        writeFile(userFile("MyConf.xml"), damaged);
        writeFile(userFile("MyColorPalette.xml"), "<Cadenzio><ColorInfo");
        writeFile(userFile("MyPersistentChains.xml"), damagedChains);
        QString console;
        const QStringList steps = stepsIn(runOnce([&console] {
            // The text is taken only from a console that is visible. If the errors did not open
            // it, console stays empty and the checks below fail.
            mainWindow->updateTransportButtons();
            if (mainWindow->errorConsole.isVisible())
                console = mainWindow->errorConsole.findChild<QTextEdit*>()->toPlainText();
        }));
        QCOMPARE(steps.last(), QString("main window destroyed"));
        // The message names the file by its canonical path, so the expected text resolves links in
        // the path of the temporary folder too.
        QVERIFY2(
            console.contains("ERROR: Cannot read XML file " + QDir(userFolder->path()).canonicalPath() + "/MyConf.xml"),
            qPrintable(console));
        QVERIFY(console.contains("MyColorPalette.xml"));
        QVERIFY(console.contains("MyPersistentChains.xml"));
        // A normal exit writes MyConf.xml. A file that could not be read must keep its bytes, or
        // the exit would replace what the user might still repair.
        QCOMPARE(fileContent(userFile("MyConf.xml")), damaged);
        QCOMPARE(fileContent(userFile("MyPersistentChains.xml")), damagedChains);
    }

    // Seven files in three kinds give 21 rows, named like "MyConf.xml fifo".
    void hostileConfigurationFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        for (const char* name : {"MyConf.xml", "MyAsioList.xml", "MyPathList.xml", "MyPluginList.xml",
                                 "MyColorPalette.xml", "MyPluginStateException.xml", "MyStyleSheet.xml"}) {
            for (const char* kind : {"nested", "fifo", "oversized"})
                QTest::newRow(qPrintable(QString("%1 %2").arg(name, kind))) << QString(name) << QString(kind);
        }
    }
    // Deeply nested elements, a FIFO and a file of many megabytes in a configuration
    // file's place: the program starts, says what is wrong and leaves the file as it was.
    void hostileConfigurationFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        const Watchdog watchdog(std::chrono::seconds(120));
        if (name != "MyPathList.xml") // the catalogue is read only with a folder list
            writeFile(userFile("MyPathList.xml"),
                      "<Cadenzio type=\"PathList\"><Path name=\"/nonexistent\"/></Cadenzio>");
        const QString path = userFile(name);
        QByteArray content;
        if (kind == "nested") {
            // The text is well-formed, with 100000 opening tags of three bytes and as many closing
            // tags of four, about 700 kB in all. Its depth is the difficulty: a parser that calls
            // itself for each level could run out of stack.
            constexpr int depth = 100000;
            content =
                "<Cadenzio>" + QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth) + "</Cadenzio>";
            writeFile(path, content);
        } else if (kind == "fifo") {
            // Opening a FIFO for reading normally blocks until somebody opens it for writing,
            // which nobody does here. A plain open by the program would hang the start until the
            // watchdog ends it.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 17 << 20 is 17825792 bytes. resize extends the empty file to that size without the
            // test having to build or write the content.
            QVERIFY(file.resize(qint64(17) << 20));
        }
        QString console;
        const QStringList steps = stepsIn(runOnce([&console] {
            mainWindow->updateTransportButtons();
            if (mainWindow->errorConsole.isVisible())
                console = mainWindow->errorConsole.findChild<QTextEdit*>()->toPlainText();
        }));
        QCOMPARE(exitCode, 0);
        QCOMPARE(steps.last(), QString("main window destroyed"));
        // The console has to name the file concerned; the wording of the message is left open, as
        // it can differ between the three kinds.
        QVERIFY2(console.contains(name), qPrintable(console));
        // The FIFO is judged by its type alone, since reading it back would block the test. The
        // oversized file is judged by its size.
        const QFileInfo left(path);
        if (kind == "nested")
            QCOMPARE(fileContent(path), content);
        else if (kind == "fifo")
            QVERIFY(left.exists() && !left.isFile());
        else
            QCOMPARE(left.size(), qint64(17) << 20);
    }

    // A FIFO in the settings file's place: the program starts without the settings, says
    // so and leaves the FIFO alone (it once waited on it for good).
    void aFifoAsTheSettingsFileIsNotWaitedOn()
    {
        const QString settingsFile = QSettings("Cadenzio", "Cadenzio").fileName();
        const QString kept = settingsFile + ".kept";
        // QFile::rename does not overwrite, so a copy left by an aborted run would make the next
        // line fail. The guard below removes the FIFO first for the same reason.
        QFile::remove(kept);
        QVERIFY(QFile::rename(settingsFile, kept));
        // Runs on every way out of the test, a failed check included, so the real settings file
        // comes back.
        const auto restore = qScopeGuard([&] {
            QFile::remove(settingsFile);
            QFile::rename(kept, settingsFile);
        });
        QCOMPARE(::mkfifo(QFile::encodeName(settingsFile).constData(), 0600), 0);
        const Watchdog watchdog(std::chrono::seconds(120));
        // No function is passed: a start that does not wait on the FIFO reaches the event loop,
        // and the run ends there at once.
        const QStringList lines = runOnce();
        QCOMPARE(exitCode, 0);
        QCOMPARE(stepsIn(lines).last(), QString("main window destroyed"));
        QVERIFY2(lines.join('\n').contains("The settings file " + settingsFile + " is not a regular file"),
                 qPrintable(lines.join('\n')));
        const QFileInfo left(settingsFile);
        QVERIFY(left.exists() && !left.isFile());
    }

    void cancellingTheLostMidiLearnWarningLeavesTheConfiguration()
    {
        QVERIFY(QFile::copy(configurationFixture, userFile("MyConf.xml")));
        // Set before the start, which is what makes the program ask; init sets it back to 0 for
        // the next test.
        lostMidiLearnCount = 1;
        QString question;
        // This runs in the event loop of the message box, in the middle of the start. The box is
        // found as the active modal widget.
        const QStringList steps = stepsIn(runOnce([&question] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            question = box->text();
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::Ok));
            box->button(QMessageBox::Cancel)->click();
        }));
        QCOMPARE(exitCode, 0);
        QVERIFY(question.startsWith("Some MIDI learn associations were lost"));
        // The steps stop right after the configuration was read, so the main window was not shown
        // and the normal teardown did not run.
        QCOMPARE(steps.last(), QString("configuration read"));
        QVERIFY(mainWindow);
        QCOMPARE(fileContent(userFile("MyConf.xml")), fileContent(configurationFixture));
        // The cancelled start has not destroyed its window, so the test does it.
        delete mainWindow;
    }

    // SIGTERM during the first plug-in scan, on a module that never comes back: the
    // program ends at once, and nothing of the start is saved, so the next start asks
    // again (once the module held the start, and the signal, for good).
    void terminationDuringTheFirstScanEndsTheStart()
    {
        const Watchdog watchdog(std::chrono::seconds(60));
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(".vst3"));
        // The module is linked into .vst3 in a home folder of the test's own, which is the place
        // where VST3 hosts on Linux look for a user's plug-ins.
        QVERIFY(QFile::link(CADENZIO_TEST_PLUGINS "/CadenzioHostile_hangingFactory.vst3",
                            home.filePath(".vst3/CadenzioHostile_hangingFactory.vst3")));
        const QByteArray keptHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qunsetenv("CADENZIO_SKIP_FIRST_LAUNCH_QUESTION");
        // HOME and the variable that suppresses the question matter to the tests that follow, so
        // they are put back even if a check fails.
        const auto restore = qScopeGuard([&keptHome] {
            qputenv("HOME", keptHome);
            qputenv("CADENZIO_SKIP_FIRST_LAUNCH_QUESTION", "1");
        });
        // Yes to the first-launch question; the signal comes as the scan begins.
        QString question;
        // The box appears at some point during the start, so a timer looks for it every 10 ms in
        // place of a single call.
        QTimer answer;
        connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Once question is filled the box has been answered, and later ticks do nothing. The
            // signal is thus sent a single time.
            if (!box || !question.isEmpty())
                return;
            question = box->windowTitle();
            box->button(QMessageBox::Yes)->click();
            // Posted and not raised on the spot, so that the click returns first and the signal
            // comes when events are processed again.
            QTimer::singleShot(0, [] { ::raise(SIGTERM); });
        });
        answer.start(10);
        const QStringList steps = stepsIn(runOnce({}, true));
        answer.stop();
        QCOMPARE(question, QString("First launch!"));
        QCOMPARE(exitCode, 0);
        // The start ends before "main window built" is logged. The window object exists by then
        // all the same, so it can be asked for its folder and has to be deleted here.
        QCOMPARE(steps.last(), QString("starting box shown"));
        QVERIFY(mainWindow);
        // If the start had saved a list, the next one would take the scan as done and not ask. The
        // marker of a running scan must be gone too.
        const QDir configuration(mainWindow->confFolder);
        for (const char* file :
             {"MyPathList.xml", "MyPluginList.xml", "MyPluginBlacklist.xml", "PluginScanInProgress.txt"})
            QVERIFY2(!configuration.exists(file), file);
        delete mainWindow;
        // The request told the application's loops to exit before its event loop ran;
        // one short run of it clears that for the tests after this one.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        qApp->exec();
    }

    void backupRotation()
    {
        QTemporaryDir folder;
        writeFile(folder.filePath("a.xml"), "run 1");
        writeFile(folder.filePath("b.xml"), "b");
        writeFile(folder.filePath("notes.txt"), "not copied");
        writeFile(folder.filePath(".hidden.xml"), "not copied");
        // Ten folders and eleven runs: run 1 goes to A, run 2 to B and run 10 to J, then run 11
        // comes round to A and replaces its copy. The content changes with each run, because an
        // unchanged folder is not copied again. No start is marked clean here, so A is free to be
        // overwritten.
        for (int run = 1; run <= 11; ++run) {
            writeFile(folder.filePath("a.xml"), QByteArray("run ") + QByteArray::number(run));
            backupConfigurationFiles(folder.path());
        }
        const QString letters = "ABCDEFGHIJ";
        for (int i = 0; i < 10; ++i) {
            const QDir copies(folder.filePath(QString("Copies/") + letters[i]));
            // Hidden files are listed as well, as a copied .hidden.xml would otherwise go
            // unnoticed.
            QCOMPARE(copies.entryList(QDir::Files | QDir::Hidden), (QStringList{"a.xml", "b.xml"}));
        }
        QCOMPARE(fileContent(folder.filePath("Copies/A/a.xml")), QByteArray("run 11"));
        QCOMPARE(fileContent(folder.filePath("Copies/B/a.xml")), QByteArray("run 2"));
        QCOMPARE(backupIndex(), 0);
    }

    void startsThatChangeNothingRotateNothing()
    {
        QTemporaryDir folder;
        writeFile(folder.filePath("a.xml"), "same");
        writeFile(folder.filePath("b.xml"), "b");
        // The first run makes copy A, and the other two find the same files in it and leave the
        // index at 0.
        for (int run = 0; run < 3; ++run)
            backupConfigurationFiles(folder.path());
        QCOMPARE(backupIndex(), 0);
        QVERIFY(!QFileInfo::exists(folder.filePath("Copies/B")));
        // One changed file out of two is enough for a new copy, which goes to B.
        writeFile(folder.filePath("b.xml"), "changed");
        backupConfigurationFiles(folder.path());
        QCOMPARE(backupIndex(), 1);
        QCOMPARE(fileContent(folder.filePath("Copies/B/b.xml")), QByteArray("changed"));
        QFile::remove(folder.filePath("b.xml")); // a file less is a change too
        backupConfigurationFiles(folder.path());
        QCOMPARE(backupIndex(), 2);
    }

    // Ten crashing starts, each with other damaged files, leave the copy of the last
    // start that reached a clean exit.
    void crashingStartsKeepTheCopyOfACleanStart()
    {
        QTemporaryDir folder;
        writeFile(folder.filePath("a.xml"), "good");
        backupConfigurationFiles(folder.path());
        // Marks copy A, just made, as the one of a start that ended well; the rotation has to pass
        // it by from here on.
        markBackupOfThisStartClean();
        // The first nine crashes fill B to J. The tenth would reach A, skips it and takes B again,
        // the eleventh takes C and the twelfth D, which is index 3. The number in the text makes
        // each start differ from the one before, or no copy would be made.
        for (int crash = 1; crash <= 12; ++crash) {
            writeFile(folder.filePath("a.xml"), QByteArray("bad ") + QByteArray::number(crash));
            backupConfigurationFiles(folder.path());
        }
        QCOMPARE(fileContent(folder.filePath("Copies/A/a.xml")), QByteArray("good"));
        QCOMPARE(fileContent(folder.filePath("Copies/D/a.xml")), QByteArray("bad 12"));
        QCOMPARE(backupIndex(), 3);
    }

    void backupIndexOutOfRangeStartsAtA()
    {
        QTemporaryDir folder;
        writeFile(folder.filePath("a.xml"), "a");
        // Valid indexes run from 0 to 9, so 42 has no folder letter to follow it, and the rotation
        // begins again at A.
        QSettings("Cadenzio", "Cadenzio").setValue("LastUsedBackupFolderIndex", 42);
        backupConfigurationFiles(folder.path());
        QVERIFY(QFileInfo::exists(folder.filePath("Copies/A/a.xml")));
        QCOMPARE(backupIndex(), 0);
    }

    void backupProblemsAreWarningsOnly()
    {
        QTemporaryDir folder;
        const QString missing = folder.filePath("missing");
        // ignoreMessage also expects the message: the test fails if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg, qPrintable("Source directory does not exist: " + missing));
        backupConfigurationFiles(missing);
        writeFile(folder.filePath("only.txt"), "x");
        QTest::ignoreMessage(QtWarningMsg, qPrintable("No XML files found in directory: " + folder.path()));
        backupConfigurationFiles(folder.path());
        // With nothing to copy, neither the Copies folder nor an index is created, so the first
        // real backup still goes to A.
        QVERIFY(!QFileInfo::exists(folder.filePath("Copies")));
        QCOMPARE(backupIndex(), -1);
    }

    void qmlMessagesReachTheQmlLogView()
    {
        QTextEdit view;
        setQmlLogView(&view);
        StderrCapture capture;
        // The ending is written in capitals to show that the file type is recognised whatever the
        // case.
        qtMessageHandler(QtWarningMsg, QMessageLogContext("qrc:/Interfaces/Pads.QML", 12, "f", "qml"), "pad missing");
        qtMessageHandler(QtInfoMsg, QMessageLogContext("startup.cpp", 3, "f", "default"), "plain");
        // An empty context has no file name, so the handler has to cope with a null pointer there.
        qtMessageHandler(QtDebugMsg, QMessageLogContext(), "no context");
        std::thread other(
            [] { qtMessageHandler(QtWarningMsg, QMessageLogContext("b.qml", 1, "f", "qml"), "from a thread"); });
        other.join();
        QCOMPARE(capture.finish(), (QStringList{"pad missing", "plain", "no context", "from a thread"}));
        // The other thread has ended, yet its message is not in the view, because widgets may be
        // touched in the GUI thread alone. It arrives once the next line lets the event loop run.
        QCOMPARE(view.toPlainText(), QString("pad missing"));
        QTRY_COMPARE_WITH_TIMEOUT(view.toPlainText(), QString("pad missing\nfrom a thread"), slowMachineTimeoutMs);
        // The view is detached while it still exists. Later messages go on to standard error and
        // leave its text alone.
        setQmlLogView(nullptr);
        StderrCapture again;
        qtMessageHandler(QtWarningMsg, QMessageLogContext("a.qml", 1, "f", "qml"), "after");
        QCOMPARE(again.finish(), QStringList{"after"});
        QCOMPARE(view.toPlainText(), QString("pad missing\nfrom a thread"));
    }

    void theWheelLeavesUnfocusedBoxesAlone()
    {
        QScrollArea area;
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        auto* spin = new QSpinBox;
        spin->setRange(0, 100);
        spin->setValue(50);
        auto* combo = new QComboBox;
        combo->addItems({"a", "b", "c"});
        auto* other = new QPushButton("focus here");
        layout->addWidget(spin);
        layout->addWidget(combo);
        layout->addWidget(other);
        // Makes the content far taller than the 200 pixels of the area, so that the area can
        // scroll and an unwanted scroll would show.
        layout->addSpacing(2000);
        area.setWidget(content);
        area.resize(300, 200);
        area.show();
        area.activateWindow();
        // Keyboard focus is given only in an active window, and the checks of hasFocus depend on
        // it.
        QVERIFY(QTest::qWaitForWindowActive(&area));
        other->setFocus();
        // Away from the top, so that a scroll in either direction would change the value.
        area.verticalScrollBar()->setValue(10);

        // Sends one notch of the wheel towards the user, which Qt expresses as -120, to the middle
        // of the widget. The result is false when the event was not handled.
        const auto wheel = [](QWidget* widget) {
            const QPoint centre = widget->rect().center();
            QWheelEvent event(centre, widget->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            return QApplication::sendEvent(widget, &event);
        };
        QVERIFY(!wheel(spin));
        QVERIFY(!wheel(combo));
        // Over its text the wheel reaches the box's line edit first.
        QLineEdit* text = spin->findChild<QLineEdit*>();
        // An event filter sees an event before its widget does, so the counter tells whether the
        // wheel got as far as the line edit. It returns false to let the event pass.
        struct WheelCounter : QObject {
            int wheels = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                wheels += event->type() == QEvent::Wheel;
                return false;
            }
        } counter;
        text->installEventFilter(&counter);
        QWheelEvent overText(QPointF(5, 5), text->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false);
        // Calls the application's notify directly. The counter staying at 0 shows that the event
        // is stopped there, before the filters of the line edit.
        QVERIFY(!qApp->notify(text, &overText));
        QCOMPARE(counter.wheels, 0);
        QCOMPARE(spin->value(), 50);
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(area.verticalScrollBar()->value(), 10);
        // A spin box normally takes the focus when the wheel turns over it, after which the next
        // notch would change its value.
        QVERIFY(!spin->hasFocus());

        // The counterpart: with the focus, one notch down lowers the value from 50 to 49.
        spin->setFocus();
        QVERIFY(spin->hasFocus());
        wheel(spin);
        QCOMPARE(spin->value(), 49);
    }
};

// The tests run on MyQApplication and not on a plain QApplication, since the wheel test depends on
// how it delivers events.
CADENZIO_TEST_MAIN_WITH_APPLICATION(TestStartup, MyQApplication)
#include "tst_startup.moc"
