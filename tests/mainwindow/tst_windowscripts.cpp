// The window as the place where scripts run: a song's scripts (its links and keys, its
// markers' and loops' scripts, its start script, its buttons) run only once the song is
// trusted, the transport flags reach the built-in variables through the GUI, and the
// stop command stops what runs.
#include "app/programpermission.h"
#include "commands/myqshortcut.h"
#include "commands/shortcutentry.h"
#include "engine/asiodevicemanager.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginelocks.h"
#include "model/loopdatapaths.h"
#include "model/loopscripts.h"
#include "script/myscript.h"
#include "script/myscriptbutton.h"
#include "script/myscriptengine.h"
#include "script/scriptvariables.h"

#include "songsession.h"
#include "testfiles.h"
#include "testmain.h"

#include <QDir>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <thread>
#include <utility>

namespace {

QStringList askedFolders;
bool permissionAnswer = true;

bool answerPermission(const QString& folder)
{
    askedFolders.append(folder);
    return permissionAnswer;
}

// Where a song keeps the one script it can reach, and how that script would be started.
enum class SongScript { linkByKey, linkByMidi, marker, loop, autoStart, button };

// Every script of these songs would set this global variable.
const QByteArray scriptThatLeavesAMark = "globalVariable songScriptRan 1\n";

bool songScriptRan()
{
    const QMutexLocker stepping(&scriptSteppingMutex);
    return std::any_of(globalVariables.begin(), globalVariables.end(),
                       [](const MyAlias& variable) { return variable.hasKey(u"songScriptRan"); });
}

// A song link to the script in the user's Scripts folder, learned from a note, and the
// song's key F7 for it.
const QByteArray songConfigurationWithLink =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Cadenzio type=\"Song configuration\"><SongSpecificShortcuts>"
    "<MidiAssigned MidiLearnIndex=\"2054096\" MidiLearnScope=\"1\" midiLearnScriptName=\"ran.cdzs\" "
    "MidiMappedName=\"Keys\" MidiLearnMsg=\"144\" MidiLearnStatus=\"144\" MidiLearnNote=\"60\"/>"
    "<UserShortcut shortcutId=\"2053096\" activeKey=\"F7\"/>"
    "</SongSpecificShortcuts></Cadenzio>\n";

const QByteArray songButtons = "<Cadenzio type=\"ScriptWidgets file\"><ScriptButtons>"
                               "<ScriptButton buttonLabel=\"Gift\" filename=\"ran.cdzs\" position=\"0\"/>"
                               "</ScriptButtons></Cadenzio>\n";

} // namespace

Q_DECLARE_METATYPE(SongScript)

class TestWindowScripts : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SongSession> session;
    WindowTarno2* window = nullptr;
    std::unique_ptr<QTemporaryDir> elsewhere;

    QString value(const char* name) const { return window->variableStore.getValue(name); }

    // A song of one chain saved at the path whose one script is the one named: a script
    // of the user's Scripts folder for a marker, a loop, a songConf.xml link or a button,
    // a file in the song folder for the start script.
    void writeSongWithOneScript(const QString& song, SongScript place)
    {
        writeFile(window->dataFolder + "/Scripts/ran.cdzs", scriptThatLeavesAMark);
        FxChain* chain = session->addChain("Keys", window->songChains);
        if (place == SongScript::loop) {
            Loop* loop = chain->track->addLoop("A", QString::fromStdString(makeUniqueId()), 1.25, 1.5, Loop::recordLoop,
                                               {.sort = true, .lockEngine = true, .placeRow = true});
            loop->enterLoopScriptFilename = "ran.cdzs";
        }
        if (place == SongScript::marker)
            window->songInfo.addMarker("S", EventMarker::scriptMarker, 1.25, true)->setTrackOrScriptFile("ran.cdzs");
        QVERIFY(QDir().mkpath(QFileInfo(song).absolutePath()));
        QVERIFY(window->saveSong(song, true, true, true));
        QVERIFY(window->newSong(true));
        const QString folder = withoutExtension(song);
        if (place == SongScript::linkByKey || place == SongScript::linkByMidi)
            writeFile(folder + "/songConf.xml", songConfigurationWithLink);
        if (place == SongScript::autoStart)
            writeFile(folder + "/autoStart.cdzs", scriptThatLeavesAMark);
        if (place == SongScript::button)
            writeFile(folder + "/MyScriptWidgets.xml", songButtons);
    }

    const MidiAssignment* songLink() const
    {
        for (const MidiAssignment& assignment : window->midiAssignments) {
            if (assignment.songSpecific && assignment.scriptName == "ran.cdzs")
                return &assignment;
        }
        return nullptr;
    }

    // The first bar played as the engine plays it, block by block.
    void playFirstBar()
    {
        Song& song = window->songInfo;
        {
            const QMutexLocker lock(&engineMutex);
            song.running = true;
            song.setPosition(0.0);
        }
        AsioDeviceManager& renderer = window->asioDeviceManager;
        renderer.startOfflineRender(1.0, 48000.0, 256);
        while (renderer.offlineTick()) {
        }
        renderer.endOfflineRender();
        const QMutexLocker lock(&engineMutex);
        song.running = false;
    }

    // Does what would start the song's script, then lets every started script step.
    void startTheSongsScript(SongScript place)
    {
        switch (place) {
        case SongScript::linkByKey: {
            const ShortcutEntry* entry =
                findShortcutByKeyText(window->myShortcutVector, QKeySequence("F7").toString(QKeySequence::NativeText));
            QVERIFY(entry);
            const int32_t id = entry->id;
            QCOMPARE(id, 2053096);
            window->findShortcutById(id)->shortcut->activated();
            break;
        }
        case SongScript::linkByMidi: {
            QVERIFY(songLink());
            MidiAssignment played = *songLink();
            played.value = 100.0f;
            window->queueMidiShortcut(played);
            break;
        }
        case SongScript::marker:
        case SongScript::loop:
            playFirstBar();
            break;
        case SongScript::autoStart: // opening the song started it
            break;
        case SongScript::button: {
            const auto gift = std::find_if(window->scriptButtons.begin(), window->scriptButtons.end(),
                                           [](const MyScriptButton* button) { return button->buttonLabel == "Gift"; });
            QVERIFY(gift != window->scriptButtons.end());
            (*gift)->click();
            break;
        }
        }
        scriptHandOff.runWaiting();
        for (int pass = 0; pass < 5; ++pass)
            window->executeScriptForTimer();
    }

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
        {
            const QMutexLocker stepping(&scriptSteppingMutex);
            globalVariables.clear();
        }
        session->log();
    }
    void cleanup()
    {
        session.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A song from elsewhere that reaches a script, wherever it keeps it, asks the question
    // of its song folder before any of its scripts is loaded; refused, that script runs
    // neither when opened, played, keyed, played from MIDI nor clicked. The user's own songs
    // ask nothing.
    void aSongsScriptsRunOnlyWhenTrusted_data()
    {
        QTest::addColumn<SongScript>("place");
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("answer");
        const std::pair<const char*, SongScript> places[] = {
            {"songConf.xml link by its key", SongScript::linkByKey},
            {"songConf.xml link by its MIDI event", SongScript::linkByMidi},
            {"marker script", SongScript::marker},
            {"loop enter script", SongScript::loop},
            {"song folder's start script", SongScript::autoStart},
            {"script button", SongScript::button}};
        for (const auto& [name, place] : places) {
            QTest::addRow("%s, from elsewhere, trusted", name) << place << false << true;
            QTest::addRow("%s, from elsewhere, refused", name) << place << false << false;
            QTest::addRow("%s, the user's own", name) << place << true << false;
        }
    }
    void aSongsScriptsRunOnlyWhenTrusted()
    {
        QFETCH(SongScript, place);
        QFETCH(bool, own);
        QFETCH(bool, answer);
        const QString base = own ? window->dataFolder + "/Songs" : elsewhere->path() + "/Gift";
        const QString song = base + "/gift.xml";
        writeSongWithOneScript(song, place);
        if (QTest::currentTestFailed())
            return;
        session->log();
        permissionAnswer = answer;
        QVERIFY(window->openSong(song, false, false));

        const bool trusted = own || answer;
        QCOMPARE(askedFolders.size(), own ? 0 : 1);
        if (!own)
            QCOMPARE(askedFolders.first(), QDir(elsewhere->path()).canonicalPath() + "/Gift/gift");
        if (place == SongScript::linkByKey || place == SongScript::linkByMidi)
            QVERIFY2(songLink(), "the song keeps its link, to be saved with it");
        startTheSongsScript(place);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(songScriptRan(), trusted);
        QCOMPARE(session->log().filter("do not run: its song folder is not trusted").size(), trusted ? 0 : 1);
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

    // A script that loops for long runs a step's budget per timer slot: the event loop
    // handles its events between the steps, and the stop button ends the script.
    void aLongLoopLeavesTheEventLoopRunning()
    {
        const QString scripts = window->dataFolder + "/Scripts";
        QVERIFY(QDir().mkpath(scripts));
        writeFile(scripts + "/long.cdzs", "for i 1 100000\nvariable n $i\nendFor\n");
        const QString id = window->loadScript(scripts, QString(), "long.cdzs");
        QVERIFY(!id.isEmpty());
        QCOMPARE(scriptEngine.isScriptRunning(id), int(MyScript::running));
        bool handled = false;
        QTimer::singleShot(0, window, [&handled] { handled = true; });
        QTRY_VERIFY(handled);
        QCOMPARE(scriptEngine.isScriptRunning(id), int(MyScript::running));
        window->on_stopScriptPushButton_clicked();
        QTRY_VERIFY(!scriptEngine.findScript(id));
    }

    // Once the last script has ended the stop button goes, unchecked, whenever the passes
    // last refreshed it.
    void theStopButtonGoesWithTheLastScript()
    {
        const QString scripts = window->dataFolder + "/Scripts";
        QVERIFY(QDir().mkpath(scripts));
        writeFile(scripts + "/short.cdzs", "variable n 1\n");
        const QString id = window->loadScript(scripts, QString(), "short.cdzs");
        QVERIFY(!id.isEmpty());
        QPushButton* stop = window->ui->stopScriptPushButton;
        window->showStopScriptButton(true);
        QVERIFY(!stop->isHidden());
        QVERIFY(stop->isChecked());
        for (int pass = 0; pass < 5 && scriptEngine.hasListedScripts(); ++pass)
            window->executeScriptForTimer();
        QVERIFY(!scriptEngine.findScript(id));
        QVERIFY(stop->isHidden());
        QVERIFY(!stop->isChecked());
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
