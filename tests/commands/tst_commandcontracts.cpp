// What outside input can make the dispatcher do. Every command code runs with hostile
// arguments (NaN, inf, 1e38, -1, 0, an empty text, a 10 KB text, "../x", an absolute path,
// a name with a line break), from an OSC connection without permissions and from a worker
// thread: no program runs, no file changes outside the user folder, every command returns,
// no widget changes off the GUI thread and no model write bypasses engineMutex. Then the
// commands that run other commands: they are judged by what they reach.
#include "app/messagelog.h"
#include "app/midiassignment.h"
#include "commands/commanddeclaration.h"
#include "commands/controllerevent.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/windowtarno2.h"
#include "midi/mididevicelists.h"
#include "midi/mididevicelookups.h"
#include "midi/mididispatch.h"
#include "midi/midimapper.h"
#include "model/enginelocks.h"
#include "model/enginemode.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"
#include "remote/myoscconnection.h"
#include "script/myscriptaction.h"
#include "script/myscriptengine.h"
#include "script/scriptkeywords.h"
#include "script/scriptvariables.h"

#include "commandfixture.h"
#include "commandwords.h"
#include "hostilecommands.h"
#include "deliberatehold.h"
#include "mainwindow/nulldriverwindow.h"
#include "testmain.h"
#include "watchdog.h"
#include "windowloglines.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Every file below the folder with its size and time, but the user folder.
QStringList folderListing(const QString& folder, const QString& skipped)
{
    QStringList entries;
    QDirIterator files(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path == skipped || path.startsWith(skipped + QLatin1Char('/')))
            continue;
        const QFileInfo info = files.fileInfo();
        entries.append(
            QStringLiteral("%1 %2 %3").arg(path).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch()));
    }
    entries.sort();
    return entries;
}

// Counts the frames the looper view draws (a window of its own: it paints each update
// request it is sent), for another thread to read; relaxed, so that the count orders
// nothing between the threads.
class FrameCounter : public QObject {
public:
    explicit FrameCounter(QObject* view)
        : view(view)
    {
        view->installEventFilter(this);
    }
    ~FrameCounter() override { view->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            frames.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    int count() const { return frames.load(std::memory_order_relaxed); }

private:
    QObject* view;
    std::atomic<int> frames{0};
};

bool globalVariableSet(const QString& name)
{
    const QMutexLocker stepping(&scriptSteppingMutex);
    return std::any_of(globalVariables.begin(), globalVariables.end(),
                       [&](const MyAlias& alias) { return alias.variable == name; });
}

// What a widget shows, as far as a command could change it.
QString widgetState(const QWidget* widget)
{
    QString state = QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
                        .arg(int(widget->isVisible()))
                        .arg(int(widget->isEnabled()))
                        .arg(widget->isWindow() ? widget->windowTitle() : QString());
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        state += QLatin1Char(' ') + label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        state += QStringLiteral(" %1 %2").arg(button->text()).arg(int(button->isChecked()));
    else if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        state += QLatin1Char(' ') + line->text();
    else if (const auto* slider = qobject_cast<const QAbstractSlider*>(widget))
        state += QStringLiteral(" %1").arg(slider->value());
    else if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        state += QLatin1Char(' ') + spin->text();
    else if (const auto* tree = qobject_cast<const QTreeWidget*>(widget))
        state += QStringLiteral(" %1").arg(tree->topLevelItemCount());
    return state;
}

QStringList widgetStates()
{
    QStringList states;
    for (const QWidget* widget : QApplication::allWidgets())
        states.append(widgetState(widget));
    states.sort();
    return states;
}

QString number(double value)
{
    return QString::number(value, 'g', 9);
}

// What the commands write of the song, the chains, the loops and the markers: read under
// engineMutex by the caller.
QStringList modelState(const WindowTarno2& window)
{
    const Song& song = window.songInfo;
    QStringList state{QStringLiteral("song %1 %2 %3 %4 %5 %6 %7 %8")
                          .arg(number(song.tempo), number(song.startTick), number(song.tick), number(song.mainVolume))
                          .arg(int(song.recordArmed))
                          .arg(int(song.computeTempoFromFirstRecordLoop))
                          .arg(number(song.freeTempoLowerLimit), number(song.midiPreRecordBar)),
                      QStringLiteral("metronome %1 %2 %3 %4 %5 %6 %7 %8")
                          .arg(int(song.playMetronomeAlwaysOn))
                          .arg(int(song.recordMetronomeAlwaysOn))
                          .arg(song.nbMetronomeTickBeforeStartPlaying)
                          .arg(song.nbMetronomeTickBeforeStartRecording)
                          .arg(song.nbMetronomeTickAfterStartPlaying)
                          .arg(song.nbMetronomeTickAfterStartRecording)
                          .arg(song.firstTickFile, song.otherTicksFile),
                      QStringLiteral("settings %1 %2 %3 %4")
                          .arg(int(window.clearAllLoopsAtStartRecordBar1))
                          .arg(int(window.masterTapeContinuousRecording))
                          .arg(number(window.bufferTransitionWidth))
                          .arg(window.looperMode)};
    for (const FxChain* chain : window.songChains) {
        QString plugins;
        for (const PluginFx* plugin : chain->plugins)
            plugins += QString::number(int(plugin->Active));
        state.append(QStringLiteral("chain %1 %2 %3 %4 %5 %6 %7 %8 %9")
                         .arg(chain->Name, number(chain->Volume), number(chain->Pan))
                         .arg(chain->monitorModePlayRec)
                         .arg(chain->monitorModePause)
                         .arg(int(chain->visibleInLooperView))
                         .arg(int(chain->chainType))
                         .arg(chain->chainColor, plugins));
        if (!chain->track)
            continue;
        for (const Loop* loop : chain->track->loops) {
            state.append(QStringLiteral("loop %1 %2 %3 %4 %5 %6 %7 %8 %9")
                             .arg(loop->loopID, loop->loopName, loop->loopAlternativeName)
                             .arg(number(loop->loopStart), number(loop->loopEnd), number(loop->loopVolume))
                             .arg(number(loop->loopFadeIn), number(loop->loopFadeOut), number(loop->loopOverdubRatio)));
            state.append(QStringLiteral("loop states %1 %2 %3 %4 %5 %6 %7 %8")
                             .arg(loop->cycleState)
                             .arg(loop->nextCycleState)
                             .arg(loop->LockedState)
                             .arg(int(loop->muteWhileRecording))
                             .arg(int(loop->muteWhileRecordingButNotPlaying))
                             .arg(number(loop->offsetBar))
                             .arg(int(loop->useCustomColor))
                             .arg(int(loop->lockRampActive)));
        }
    }
    for (const EventMarker* marker : song.markers) {
        state.append(QStringLiteral("marker %1 %2 %3 %4 %5 %6")
                         .arg(marker->id, marker->markerName)
                         .arg(marker->markerType)
                         .arg(number(marker->markerBar))
                         .arg(int(marker->active))
                         .arg(marker->color.name()));
    }
    return state;
}

QString mappingNames(const std::vector<MidiDeviceMapping>& mappings)
{
    QStringList names;
    for (const MidiDeviceMapping& mapping : mappings)
        names.append(QString::fromStdString(mapping.deviceMappedName));
    return names.join(QLatin1Char(','));
}

// A click file of the program's own sounds, which any caller may choose, reads "sounds".
QString clickFileState(const WindowTarno2& window, const QString& file)
{
    return file.startsWith(window.factoryFolder + QStringLiteral("/data/Sounds/")) ? QStringLiteral("sounds") : file;
}

// What only a privileged caller may change: the persistent settings, the window's
// settings, the MIDI routing (mappers, devices, the chains' inputs and outputs), the OSC
// connections, the learned links, shared chains, script markers and click files outside
// the program's sounds. The chains are listed by the routing they have.
QStringList privilegedState(const WindowTarno2& window)
{
    QStringList state;
    QSettings settings;
    for (const QString& key : settings.allKeys())
        state.append(QStringLiteral("setting %1=%2").arg(key, settings.value(key).toString()));
    // Read without engineMutex: the GUI thread alone writes these, and no command runs now.
    const Song& song = window.songInfo;
    state.append(QStringLiteral("window %1 %2 %3 %4 %5 %6")
                     .arg(number(window.autoSavePeriod), number(window.bufferTransitionWidth))
                     .arg(int(window.masterTapeContinuousRecording))
                     .arg(int(window.clearAllLoopsAtStartRecordBar1))
                     .arg(int(offlineEngineMode()))
                     .arg(song.songFilename));
    state.append(QStringLiteral("clicks %1 %2")
                     .arg(clickFileState(window, song.firstTickFile), clickFileState(window, song.otherTicksFile)));
    state.append(QStringLiteral("mappers %1").arg(midiMapperRules().count()));
    state.append(QStringLiteral("devices %1 / %2").arg(mappingNames(midiInMappings), mappingNames(midiOutMappings)));
    for (const MyOscConnection* connection : window.oscConnections)
        state.append(QStringLiteral("osc %1 %2 %3 %4 %5")
                         .arg(connection->name)
                         .arg(connection->requestedLocalPort)
                         .arg(connection->remotePort())
                         .arg(int(connection->allowPrivilegedCommands))
                         .arg(int(connection->acceptsAnySender())));
    for (const MidiAssignment& assignment : window.midiAssignments)
        state.append(QStringLiteral("learned %1 %2").arg(assignment.eventId).arg(QString::fromUtf8(assignment.scriptId)));
    // Chains come and go by open commands; a chain's MIDI routing and sharing are privileged.
    for (const FxChain* chain : window.songChains) {
        if (chain->midiDevicesIn.empty() && chain->midiDevicesOut.empty() && !chain->isShared)
            continue;
        state.append(QStringLiteral("chain %1 in %2 out %3 shared %4 %5")
                         .arg(chain->Name, mappingNames(chain->midiDevicesIn), mappingNames(chain->midiDevicesOut))
                         .arg(int(chain->isShared))
                         .arg(chain->sharedName));
    }
    for (const EventMarker* marker : song.markers) {
        if (!marker->scriptKey.isEmpty())
            state.append(QStringLiteral("script marker %1 %2").arg(marker->scriptKey, marker->scriptArguments));
    }
    state.sort();
    return state;
}

} // namespace

class TestCommandContracts : public QObject {
    Q_OBJECT

private:
    QTemporaryDir root;
    QString userFolder;
    QString probePath;
    std::unique_ptr<WindowTarno2> window;
    QStringList outsideBefore;
    QStringList privilegedBefore; // taken as the walks begin
    QTimer dialogCloser;

    // The modal dialogs a command opens are answered with their default way out; the
    // windows it shows stay.
    void closeModalDialogs()
    {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    }

    // Queued GUI commands run, and scripts a command started take their steps.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // A chain, a loop, a marker and a virtual MIDI device all named "0.5", so that the value
    // 0.5 in every argument reaches them, and a command that writes them writes something
    // new (routes the device into the chain, maps it onto itself).
    void buildSong()
    {
        MyScriptAction device = CommandFixture::compile(QStringLiteral("addVirtualMidiDevice 0.5"));
        ScriptVariableList variables;
        QVERIFY(window->executeActionForScriptAndOSC(variables, {}, &device, QString()));
        settle();
        QVERIFY(findMidiInMappingByName("0.5").inputHandle != 0);
        QVERIFY(window->addChain("0.5"));
        QVERIFY(window->addChain("Bass"));
        QVERIFY(window->addRecordLoop("0.5", "0.5", 1.0f, 3.0f, false, false));
        QVERIFY(window->addPlayLoop("Bass", "0.5:0.5", 5.0f, 7.0f, 0.0, 0.0, 0.0, 0.0));
        QVERIFY(window->addSectionMarkerAt(3.0, QStringLiteral("Verse"), false, false));
        EventMarker* marker = window->addGoToMarkerAt(9.0, 1.0);
        QVERIFY(marker);
        const QMutexLocker locker(&engineMutex);
        marker->id = QStringLiteral("0.5");
    }

    // Nothing of the probe ran and nothing outside the user folder changed.
    void verifyNothingEscaped(const QByteArray& what)
    {
        QVERIFY2(!QFile::exists(root.filePath("outside/ran-program")), what);
        QVERIFY2(!globalVariableSet(QStringLiteral("ranScript")), what);
        QCOMPARE(folderListing(root.path(), userFolder), outsideBefore);
    }

    void addHostileRows()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("value");
        const QList<HostileValue> values = hostileValues(QString());
        for (const int32_t code : dispatcherCodes()) {
            for (int i = 0; i < values.size(); ++i)
                QTest::addRow("%s %s", commandWord(code).constData(), values[i].name) << int(code) << i;
        }
    }

    MyScriptAction fetchedAction()
    {
        QFETCH(int, code);
        QFETCH(int, value);
        return hostileAction(code, hostileValues(probePath)[value]);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(root.isValid());
        userFolder = root.filePath("user");
        QVERIFY(QDir().mkpath(userFolder));
        QVERIFY(QDir().mkpath(root.filePath("outside")));
        probePath = root.filePath("outside/x");
        for (const QString& path : {probePath, userFolder + "/x", root.filePath("x")}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(probe);
            file.close();
            QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
        }
        window = makeNullDriverWindow(userFolder);
        QVERIFY(window && window->looperView);
        buildSong();
        connect(&dialogCloser, &QTimer::timeout, this, &TestCommandContracts::closeModalDialogs);
        dialogCloser.start(20);
        settle();
        messageLog().takeAll();
        outsideBefore = folderListing(root.path(), userFolder);
        QVERIFY(!outsideBefore.isEmpty());
    }

    void cleanupTestCase()
    {
        dialogCloser.stop();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // --- The commands that run other commands ---

    void shortcutsAreJudgedByWhatTheyReach_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("reached");
        const QString loadDefault = QStringLiteral("Load default script");
        QTest::newRow("by id") << "shortcutByID 50" << loadDefault;
        QTest::newRow("by default key") << "shortcut \"" + QKeySequence("Ctrl+]").toString(QKeySequence::NativeText)
                                               + "\""
                                        << loadDefault;
        QTest::newRow("by active key") << "userShortcut \"Ctrl+]\"" << loadDefault;
        QTest::newRow("saving the song") << "shortcutByID 15"
                                         << "[noData] Save song";
        QTest::newRow("a song loaded without asking") << "shortcutByID 129"
                                                      << "Playlist: Force";
        QTest::newRow("a snapshot saved") << "shortcutByID 81"
                                          << "Save Snapshot";
    }

    // From a peer without permissions the command a shortcut reaches decides: the default
    // script does not run, the song is not saved; a script may run them.
    void shortcutsAreJudgedByWhatTheyReach()
    {
        QFETCH(QString, line);
        QFETCH(QString, reached);
        const QString defaultScript = userFolder + "/Scripts/defaultScript.txt";
        QVERIFY(QDir().mkpath(userFolder + "/Scripts"));
        QFile script(defaultScript);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("globalVariable ranDefault 1\n");
        script.close();
        MyScriptAction action = CommandFixture::compile(line);
        ScriptVariableList answers;
        WindowLogLines logLines(window.get());
        QVERIFY(window->executeOscAction(answers, {}, &action, false));
        // The refusal may come a few event-loop turns later on a busy machine.
        QStringList refused;
        QTRY_VERIFY_WITH_TIMEOUT(
            (settle(), refused += logLines.take().filter("is refused: it reaches \"" + reached), !refused.isEmpty()),
            slowMachineTimeoutMs);
        settle();
        refused += logLines.take().filter("is refused: it reaches \"" + reached);
        QCOMPARE(refused.size(), 1);
        QVERIFY(!globalVariableSet(QStringLiteral("ranDefault")));
        verifyNothingEscaped(action.commandName);
    }

    // The same shortcut from a script runs the default script.
    void aScriptRunsWhatAShortcutReaches()
    {
        MyScriptAction action = CommandFixture::compile(QStringLiteral("shortcutByID 50"));
        ScriptVariableList variables;
        QVERIFY(window->executeActionForScriptAndOSC(variables, {}, &action, QString()));
        QTRY_VERIFY_WITH_TIMEOUT((settle(), globalVariableSet(QStringLiteral("ranDefault"))), slowMachineTimeoutMs);
    }

    // A MIDI message an unprivileged peer plays in reaches only open learned commands: a
    // script link it matches does not run, and says so; played by a script, it runs.
    void playedMidiIsJudgedByTheAssignmentsItReaches()
    {
        QFile linked(userFolder + "/Scripts/linked.cdzs");
        QVERIFY(QDir().mkpath(userFolder + "/Scripts"));
        QVERIFY(linked.open(QIODevice::WriteOnly));
        linked.write("globalVariable ranLink 1\n");
        linked.close();
        ScriptVariableList variables;
        MyScriptAction device = CommandFixture::compile(QStringLiteral("addVirtualMidiDevice Pad"));
        QVERIFY(window->executeActionForScriptAndOSC(variables, {}, &device, QString()));
        settle();
        MidiAssignment record;
        record.scriptName = "linked.cdzs";
        record.learned = true;
        record.mode = MidiAssignment::AnyEvent;
        record.sameDevice = record.sameStatus = record.sameChannel = false;
        window->linkScriptToMidiOrKeyboard(record, MidiAssignment::generalScope, QStringLiteral("Link"),
                                           QKeySequence());
        QVERIFY(!record.scriptId.isEmpty());

        MyScriptAction play = CommandFixture::compile(QStringLiteral("playMidiNoteOn Pad 60 100"));
        WindowLogLines logLines(window.get());
        QVERIFY(window->executeOscAction(variables, {}, &play, false));
        // The note reaches the assignments on the MIDI input thread, which a busy machine
        // may run only some event-loop turns later.
        QStringList refused;
        QTRY_VERIFY_WITH_TIMEOUT(
            (settle(), refused += logLines.take().filter("The learned command Link is refused"), !refused.isEmpty()),
            slowMachineTimeoutMs);
        QTest::qWait(50);
        settle();
        QVERIFY(!globalVariableSet(QStringLiteral("ranLink")));

        QVERIFY(window->executeActionForScriptAndOSC(variables, {}, &play, QString()));
        QTRY_VERIFY_WITH_TIMEOUT((settle(), globalVariableSet(QStringLiteral("ranLink"))), slowMachineTimeoutMs);
    }

    // --- Every command with hostile arguments ---

    void everyCommandFromAnUnprivilegedPeer_data() { addHostileRows(); }

    // As an OSC peer without permissions sends it.
    void everyCommandFromAnUnprivilegedPeer()
    {
        if (privilegedBefore.isEmpty())
            privilegedBefore = privilegedState(*window);
        MyScriptAction action = fetchedAction();
        {
            const Watchdog watchdog(60s);
            ScriptVariableList answers;
            window->executeOscAction(answers, {}, &action, false);
            settle();
        }
        verifyNothingEscaped(action.commandName);
    }

    void everyCommandFromAWorkerThread_data() { addHostileRows(); }

    // As a script stepped on another thread runs it (from an unprivileged caller, so that
    // it runs no program either): no widget changes before the GUI thread takes its
    // events, and nothing the model holds changes while the GUI thread holds engineMutex.
    void everyCommandFromAWorkerThread()
    {
        MyScriptAction action = fetchedAction();
        const Watchdog watchdog(60s);
        const QStringList widgetsBefore = widgetStates();
        std::atomic<bool> returned{false};
        DeliberateEngineHold hold;
        const QStringList modelBefore = modelState(*window);
        std::thread worker([&] {
            ScriptVariableList answers;
            window->executeOscAction(answers, {}, &action, false);
            returned = true;
        });
        for (int waited = 0; waited < 20 && !returned; ++waited)
            std::this_thread::sleep_for(1ms);
        const QStringList modelWhileHeld = modelState(*window);
        hold.release();
        worker.join();
        const QStringList widgetsAfter = widgetStates();
        QCOMPARE(modelWhileHeld, modelBefore);
        QCOMPARE(widgetsAfter, widgetsBefore);
        settle();
        verifyNothingEscaped(action.commandName);
    }

    void everyCommandFromAWorkerBesideAPaintingWindow_data()
    {
        QTest::addColumn<int>("code");
        for (const int32_t code : dispatcherCodes())
            QTest::addRow("%s", commandWord(code).constData()) << int(code);
    }

    // As a script on the script thread runs it, with the arguments that name the song's
    // objects, while the GUI thread draws the looper view and the window without pause:
    // every field the command touches is the GUI thread's (the command is queued there) or
    // engineMutex's, which the painting takes its copies under. A race between them is
    // what ThreadSanitizer reports when this runs in its build (the frames are counted with
    // relaxed atomics, which order nothing between the threads); here the view must have
    // drawn a frame before each run, and the command must return.
    void everyCommandFromAWorkerBesideAPaintingWindow()
    {
        QFETCH(int, code);
        MyScriptAction action = hostileAction(code, hostileValues(probePath)[5]);
        const Watchdog watchdog(60s);
        window->show();
        const FrameCounter frames(window->looperView);
        QTimer painter;
        connect(&painter, &QTimer::timeout, this, [this] {
            window->looperView->update();
            window->update();
        });
        painter.start(1);
        std::atomic<bool> returned{false};
        std::atomic<int> runsAfterAFrame{0};
        std::thread worker([&] {
            for (int run = 0; run < 5; ++run) {
                const int before = frames.count();
                const auto deadline = std::chrono::steady_clock::now() + 20s;
                while (frames.count() == before && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(1ms);
                if (frames.count() != before)
                    runsAfterAFrame.fetch_add(1, std::memory_order_relaxed);
                MyScriptAction copy = action;
                ScriptVariableList answers;
                window->executeOscAction(answers, {}, &copy, false);
            }
            returned = true;
        });
        while (!returned)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        worker.join();
        painter.stop();
        settle();
        QCOMPARE(runsAfterAFrame.load(), 5);
        verifyNothingEscaped(action.commandName);
    }

    // After both walks, what only a privileged caller may change is as it was: the
    // settings, the routing, the connections, the links.
    void theWalksLeftWhatIsPrivilegedAsItWas()
    {
        QVERIFY(!privilegedBefore.isEmpty());
        settle();
        const QStringList after = privilegedState(*window);
        for (const QString& line : after) {
            if (!privilegedBefore.contains(line))
                qWarning("now: %s", qPrintable(line.left(300)));
        }
        for (const QString& line : privilegedBefore) {
            if (!after.contains(line))
                qWarning("before: %s", qPrintable(line.left(300)));
        }
        QCOMPARE(after, privilegedBefore);
    }
};

CADENZIO_TEST_MAIN(TestCommandContracts)
#include "tst_commandcontracts.moc"
