// The window as the place where scripts run: a song's scripts (its markers' scripts and
// its start script) run only once the song is trusted, the transport flags reach the
// built-in variables through the GUI, and the stop command stops what runs.
#include "app/programpermission.h"
#include "model/enginelocks.h"
#include "script/myscript.h"
#include "script/myscriptengine.h"

#include "songsession.h"
#include "testfiles.h"
#include "testmain.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <thread>

namespace {

QStringList askedFolders;
bool permissionAnswer = true;

bool answerPermission(const QString& folder)
{
    askedFolders.append(folder);
    return permissionAnswer;
}

// A song of no chain whose one marker runs the script file.
QByteArray songWithScriptMarker(const QString& scriptPath)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Cadenzio type=\"Project\">\n"
           "<ProjectInfo Name=\"gift.xml\" numChains=\"0\" tempo=\"120.000000\">\n"
           "<MarkerList><Marker markerName=\"S\" markerType=\"2048\" scriptFileName=\""
           + scriptPath.toUtf8() + "\"/></MarkerList>\n</ProjectInfo>\n</Cadenzio>\n";
}

} // namespace

class TestWindowScripts : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SongSession> session;
    WindowTarno2* window = nullptr;
    std::unique_ptr<QTemporaryDir> elsewhere;

    QString value(const char* name) const { return window->variableStore.getValue(name); }

private Q_SLOTS:
    void init()
    {
        session = std::make_unique<SongSession>();
        window = session->window.get();
        elsewhere = std::make_unique<QTemporaryDir>();
        QSettings(QStringLiteral("Cadenzio"), QStringLiteral("Cadenzio")).remove(QStringLiteral("ProgramPermission"));
        programPermissionQuestion = &answerPermission;
        askedFolders.clear();
        permissionAnswer = true;
        session->log();
    }
    void cleanup()
    {
        session.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A song from elsewhere whose markers name scripts asks the question of its song
    // folder before any of them is loaded; refused, neither its marker's script nor its
    // start script runs. The user's own songs ask nothing.
    void aSongsScriptsRunOnlyWhenTrusted_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("answer");
        QTest::newRow("from elsewhere, trusted") << false << true;
        QTest::newRow("from elsewhere, refused") << false << false;
        QTest::newRow("the user's own") << true << false;
    }
    void aSongsScriptsRunOnlyWhenTrusted()
    {
        QFETCH(bool, own);
        QFETCH(bool, answer);
        const QString base = own ? window->dataFolder + "/Songs" : elsewhere->path() + "/Gift";
        const QString song = base + "/gift.xml";
        const QString markerScript = base + "/gift/marker.cdzs";
        QVERIFY(QDir().mkpath(base + "/gift"));
        writeFile(markerScript, "print ERROR marker script ran\n");
        writeFile(base + "/gift/autoStart.cdzs", "print ERROR song start script ran\n");
        writeFile(song, songWithScriptMarker(markerScript));
        permissionAnswer = answer;
        QVERIFY(window->openSong(song, false, false));

        const bool trusted = own || answer;
        QCOMPARE(askedFolders.size(), own ? 0 : 1);
        if (!own)
            QCOMPARE(askedFolders.first(), QDir(elsewhere->path()).canonicalPath() + "/Gift/gift");
        const MyScript* loaded = scriptEngine.findScriptByFileName(markerScript);
        QCOMPARE(loaded != nullptr, trusted);
        const QStringList lines = session->log();
        QCOMPARE(lines.filter("ERROR song start script ran").size(), trusted ? 1 : 0);
        QCOMPARE(lines.filter("do not run: its song folder is not trusted").size(), trusted ? 0 : 1);
        // A new song may run scripts again.
        QVERIFY(window->newSong(true));
        QVERIFY(scriptEngine.linkedScriptsAllowed());
    }

    // The engine block changes the transport under engineMutex on its own thread: it only
    // sets the atomic flags; the GUI timer's refresh publishes them to the variables.
    void theTransportReachesTheVariablesThroughTheGui()
    {
        QCOMPARE(value("isPaused"), QString("0"));
        std::thread block([this] {
            const QMutexLocker lock(&engineMutex);
            window->songInfo.paused = true; // the block plays nothing while paused
            window->transportStateChanged();
        });
        block.join();
        QCOMPARE(value("isPaused"), QString("0")); // not yet published
        QVERIFY(window->transportStatePublishRequested);
        window->serveWindowTransportRequests();
        QCOMPARE(value("isPaused"), QString("1"));
        QCOMPARE(value("isPlaying"), QString("1"));
        QCOMPARE(value("isRecording"), QString("0"));
        {
            const QMutexLocker lock(&engineMutex);
            window->songInfo.paused = false;
        }
    }

    // The script timer steps scripts by itself once one is listed, and rests again when
    // none is left: an idle program is not woken 200 times a second.
    void theScriptTimerRunsWhileScriptsAreListed()
    {
        scriptEngine.deleteAllScripts();
        window->executeScriptForTimer();
        QVERIFY(!window->scriptTimer->isActive());
        const QString scripts = window->dataFolder + "/Scripts";
        QVERIFY(QDir().mkpath(scripts));
        writeFile(scripts + "/later.cdzs", "waitDeltaTime 30\nprint ran later\n");
        session->log();
        QVERIFY(!window->loadScript(scripts, QString(), "later.cdzs").isEmpty());
        QVERIFY(window->scriptTimer->isActive());
        // Only the timer steps the script past its wait, to its end, where it leaves the list.
        QTRY_VERIFY_WITH_TIMEOUT(!scriptEngine.hasListedScripts(), slowMachineTimeoutMs);
        QTRY_VERIFY(!window->scriptTimer->isActive());
    }

    // The stop command asks the running scripts to stop, sparing one in manual stop mode,
    // and the song's scripts stop when a new song comes.
    void stoppingScripts()
    {
        const QString scripts = window->dataFolder + "/Scripts";
        QVERIFY(QDir().mkpath(scripts));
        // A wait holds the action after it.
        writeFile(scripts + "/long.cdzs", "waitDelta 1000\nprint late\n");
        writeFile(scripts + "/manual.cdzs", "setScriptStopMode 1\nwaitDelta 1000\nprint late\n");
        const QString longId = window->loadScript(scripts, QString(), "long.cdzs");
        const QString manualId = window->loadScript(scripts, QString(), "manual.cdzs");
        const QString songId = window->loadScript(scripts, QString(), "long.cdzs", QString(), true, true);
        QVERIFY(!longId.isEmpty() && !manualId.isEmpty() && !songId.isEmpty());
        session->log();
        QCOMPARE(scriptEngine.isScriptRunning(longId), 1);
        QCOMPARE(scriptEngine.isScriptRunning(manualId), 1);
        QVERIFY(window->stopAllScripts(false));
        QCOMPARE(session->log().filter("Scripts stopped!").size(), 1);
        window->executeScriptForTimer();
        QVERIFY(!scriptEngine.findScript(longId));
        QVERIFY(!scriptEngine.findScript(songId));
        QVERIFY(scriptEngine.isScriptRunning(manualId));

        const QString songOwn = window->loadScript(scripts, QString(), "manual.cdzs", QString(), true, true);
        QVERIFY(window->newSong(true));
        window->executeScriptForTimer();
        QVERIFY(!scriptEngine.findScript(songOwn));
        QVERIFY(scriptEngine.isScriptRunning(manualId));
        QVERIFY(!window->stopAllScripts(true));
    }
};

CADENZIO_TEST_MAIN(TestWindowScripts)
#include "tst_windowscripts.moc"
