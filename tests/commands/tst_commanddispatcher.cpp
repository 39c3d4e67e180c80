// The command dispatcher of scripts, OSC and QML, family by family, over a small song: two
// chains ("Drums" with the record loop "Riff", "Bass" with a play loop of it). Each case
// runs command lines and reads the song's state (or the answer) afterwards.
#include "app/messagelog.h"
#include "dialogs/dialogrecorder.h"
#include "engine/fxchain.h"
#include "engine/pluginrecycling.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/windowtarno2.h"
#include "midi/mididevicelists.h"
#include "midi/mididispatch.h"
#include "midi/midiinputlog.h"
#include "midi/midimapper.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"
#include "script/myscriptaction.h"
#include "script/scriptkeywords.h"
#include "script/scriptvariables.h"
#include "widgets/formselectoutputsource.h"

#include "briefhold.h"
#include "commandfixture.h"
#include "deliberatehold.h"
#include "testmain.h"
#include "virtualmidideliveries.h"

#include <QDoubleSpinBox>
#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>
#include <QTranslator>

#include <atomic>
#include <memory>

// Rows carry command lines, the name of an object, a field and the expected text. run() fills in
// the ids and passes the line to the fixture; loopField(), markerField(), chainField(),
// songField() and midiField() then turn the model's state into text, so one test body serves a
// whole family of commands. A new command mostly needs a row, and sometimes a new field in one of
// these readers.
class TestCommandDispatcher : public QObject {
    Q_OBJECT

private:
    // The fixture owns the window. The three plain pointers below are borrowed from it and must
    // not be used once the fixture is gone.
    std::unique_ptr<CommandFixture> fixture;
    WindowTarno2* window = nullptr;
    Loop* riff = nullptr;
    Loop* play = nullptr;

    Song& song() { return window->songInfo; }
    // The result says whether the dispatcher knows the command, not whether it changed something:
    // a line with a missing target returns true as well. The effect has to be read from the song
    // afterwards.
    bool run(const QString& line) { return fixture->run(expand(line)); }
    QString variable(const QString& name) const { return fixture->variable(expand(name)); }

    // "$riff" and "$play" are the two loops' ids, "$id(Name)" the id of the marker of
    // that name: lines and answers name them before the test knows them.
    QString expand(QString text) const
    {
        // Without the loops, before init() has made them, the placeholders turn into empty text.
        text.replace(QStringLiteral("$riff"), riff ? riff->loopID : QString());
        text.replace(QStringLiteral("$play"), play ? play->loopID : QString());
        static const QRegularExpression markerId(QStringLiteral("\\$id\\(([^)]*)\\)"));
        // The match is made afresh after each replacement, because the inserted id shifts the
        // positions of what follows. In "setMarkerBar $id(Stop) 5" the captured name is "Stop",
        // and the whole "$id(Stop)" gives way to that marker's id, or to nothing when there is no
        // such marker.
        for (QRegularExpressionMatch match = markerId.match(text); match.hasMatch(); match = markerId.match(text)) {
            const EventMarker* marker = window->songInfo.findMarkerByIdOrName(match.captured(1));
            text.replace(match.capturedStart(), match.capturedLength(), marker ? marker->id : QString());
        }
        return text;
    }

    // "Chain:Name" is the first loop of that name on the chain's track.
    Loop* loopAt(const QString& where) const
    {
        // "Drums:Riff" splits into the chain "Drums" and the loop "Riff". value() gives an empty
        // text for a part that is missing, so a name without a colon finds no chain or loop
        // instead of reading past the list.
        const QStringList parts = where.split(QLatin1Char(':'));
        const FxChain* chain = window->findChainByName(parts.value(0));
        return chain && chain->track ? chain->track->findLoop(parts.value(1)) : nullptr;
    }

    // Six significant digits without trailing zeros: 4.0 becomes "4", and a float set to 0.3
    // becomes "0.3", its rounding error hidden. The expected texts of the rows depend on this
    // form.
    static QString number(double value) { return QString::number(value, 'g', 6); }

    QString loopField(const QString& where, const QString& field) const
    {
        const Loop* loop = loopAt(where);
        // "exists" has an answer for a missing loop too. The other fields give "<no loop>", so a
        // failed comparison shows that the loop was absent and not that its value was wrong.
        if (!loop)
            return field == QLatin1String("exists") ? QStringLiteral("0") : QStringLiteral("<no loop>");
        if (field == QLatin1String("exists"))
            return QStringLiteral("1");
        if (field == QLatin1String("bounds"))
            return number(loop->loopStart) + QLatin1Char('-') + number(loop->loopEnd);
        if (field == QLatin1String("type"))
            return QString::number(loop->loopType);
        // The two flags stand side by side, muteWhileRecording first, so a row also sees that
        // setting one has cleared the other.
        if (field == QLatin1String("mute"))
            return QStringLiteral("%1/%2")
                .arg(int(loop->muteWhileRecording))
                .arg(int(loop->muteWhileRecordingButNotPlaying));
        if (field == QLatin1String("link")) {
            const Loop* record = loop->linkedRecordLoop();
            return record && record->track ? *record->track->chainName + QLatin1Char(':') + record->loopName
                                           : QStringLiteral("<none>");
        }
        if (field == QLatin1String("volume"))
            return number(loop->loopVolume);
        if (field == QLatin1String("fadeIn"))
            return number(loop->loopFadeIn) + QLatin1Char('/') + number(loop->loopFadeInStartVolume);
        if (field == QLatin1String("fadeOut"))
            return number(loop->loopFadeOut) + QLatin1Char('/') + number(loop->loopFadeOutEndVolume);
        if (field == QLatin1String("alt"))
            return loop->loopAlternativeName;
        if (field == QLatin1String("color"))
            return loop->useCustomColor ? loop->customColor.name() : QStringLiteral("none");
        // The current state, the next state, and 1 when this loop is the song's jam loop. "1/8/0"
        // is thus a loop in state 1 that goes on to state 8 and is not the jam loop.
        if (field == QLatin1String("jam"))
            return QStringLiteral("%1/%2/%3")
                .arg(loop->cycleState)
                .arg(loop->nextCycleState)
                .arg(int(window->songInfo.loopUsedForJam == loop));
        if (field == QLatin1String("lock"))
            return QString::number(loop->LockedState);
        if (field == QLatin1String("overdub"))
            return number(loop->loopOverdubRatio);
        if (field == QLatin1String("offset"))
            return number(loop->offsetBar);
        // In order: the ramp waits for its start, it is rising now, its present gain, and whether
        // it is in force.
        if (field == QLatin1String("ramp"))
            return QStringLiteral("%1/%2/%3/%4")
                .arg(int(loop->lockRampUpPending))
                .arg(int(loop->lockRampingUp))
                .arg(number(loop->lockRampGain))
                .arg(int(loop->lockRampActive));
        if (field == QLatin1String("selected"))
            return QString::number(int(loop->selected));
        // The count is that of the track the loop sits on, so the loop named by the row must still
        // be there.
        if (field == QLatin1String("loops"))
            return QString::number(loop->track->loops.size());
        if (field == QLatin1String("speed"))
            return number(loop->playbackSpeed) + QLatin1Char('/') + QString::number(loop->midiNoteTranspose);
        // No row expects this text, so a misspelt field name fails the row instead of passing
        // unnoticed. The other readers end the same way.
        return QStringLiteral("<unknown field>");
    }

    QString markerField(const QString& name, const QString& field)
    {
        // The lock covers the search and the reads after it, because the marker pointer leads into
        // the list that the engine and the commands share.
        const QMutexLocker locker(&engineMutex);
        const EventMarker* marker = song().findMarkerByIdOrName(name);
        // The count comes before the check for a missing marker: the row "delete all" asks for it
        // when the marker it names is gone.
        if (field == QLatin1String("count"))
            return QString::number(song().markers.size());
        if (!marker)
            return QStringLiteral("<no marker>");
        if (field == QLatin1String("type"))
            return QString::number(marker->markerType);
        if (field == QLatin1String("bar"))
            return number(marker->markerBar);
        if (field == QLatin1String("values"))
            return number(marker->value1) + QLatin1Char('/') + number(marker->value2) + QLatin1Char('/')
                   + number(marker->value3);
        if (field == QLatin1String("jam"))
            return number(marker->value2) + QLatin1Char('/') + number(marker->value3);
        // The meaning of trackName depends on the type of marker: the rows find a chain there for
        // a jam marker, a loop for a lock marker and the script file for a script marker. The
        // arguments follow the bar, as in "x.cdzs|a b".
        if (field == QLatin1String("track"))
            return marker->trackName + QLatin1Char('|') + marker->scriptArguments;
        if (field == QLatin1String("removes"))
            return QString::number(int(marker->deleteAfterUse));
        if (field == QLatin1String("active"))
            return QStringLiteral("%1/%2").arg(int(marker->active)).arg(int(marker->showMarkerName));
        if (field == QLatin1String("color"))
            return marker->color.name();
        return QStringLiteral("<unknown field>");
    }

    QString chainField(const QString& name, const QString& field)
    {
        // The lookup takes a position as well as a name: the row "duplicate" finds the third chain
        // as "3".
        const FxChain* chain = window->findChainByName(name);
        if (field == QLatin1String("exists"))
            return QString::number(int(chain != nullptr));
        if (!chain)
            return QStringLiteral("<no chain>");
        // The position as set, then the gains of the two channels that were worked out from it, so
        // a row checks that both were updated together.
        if (field == QLatin1String("pan"))
            return number(chain->Pan) + QLatin1Char('/') + number(chain->panGain[0]) + QLatin1Char('/')
                   + number(chain->panGain[1]);
        if (field == QLatin1String("monitor"))
            return QStringLiteral("%1/%2").arg(chain->monitorModePlayRec).arg(chain->monitorModePause);
        if (field == QLatin1String("volume"))
            return number(chain->Volume);
        if (field == QLatin1String("display"))
            return QString::number(int(chain->visibleInLooperView));
        if (field == QLatin1String("active"))
            return QString::number(int(chain->isActive()));
        // Quantizing belongs to the chain's track, so this field needs a chain that has one.
        if (field == QLatin1String("quantize"))
            return QStringLiteral("%1/%2/%3/%4")
                .arg(number(chain->track->quantizeValue()))
                .arg(int(chain->track->quantizeNoteOn))
                .arg(int(chain->track->quantizeNoteOff))
                .arg(number(chain->track->quantizeStrength));
        if (field == QLatin1String("color"))
            return chain->chainColor;
        return QStringLiteral("<unknown field>");
    }

    QString songField(const QString& field)
    {
        // The lock is held until the text is built, as the engine moves the tick and reads the
        // other song values on its own thread.
        const QMutexLocker locker(&engineMutex);
        const Song& s = song();
        if (field == QLatin1String("armed"))
            return QString::number(int(s.recordArmed));
        if (field == QLatin1String("startTick"))
            return number(s.startTick);
        if (field == QLatin1String("tick"))
            return number(s.tick);
        if (field == QLatin1String("freeTempo"))
            return QString::number(int(s.computeTempoFromFirstRecordLoop));
        if (field == QLatin1String("preRecord"))
            return number(s.midiPreRecordBar);
        if (field == QLatin1String("autoSave"))
            return number(window->autoSavePeriod);
        if (field == QLatin1String("transition"))
            return number(window->bufferTransitionWidth);
        if (field == QLatin1String("ticksBeforePlay"))
            return QString::number(s.nbMetronomeTickBeforeStartPlaying);
        if (field == QLatin1String("alwaysOnPlay"))
            return QString::number(int(s.playMetronomeAlwaysOn));
        if (field == QLatin1String("looperMode"))
            return QString::number(window->looperMode);
        // Each line is written as bar@width, in list order and separated by semicolons; "5.002@3"
        // is one line of width 3 at bar 5.002.
        if (field == QLatin1String("gridLines")) {
            QStringList bars;
            for (const auto& line : window->looperView->customGridLines)
                bars.append(number(line.bar) + QLatin1Char('@') + QString::number(line.width));
            return bars.join(QLatin1Char(';'));
        }
        if (field == QLatin1String("gridFlags"))
            return QString::number(window->looperView->gridFlags);
        if (field == QLatin1String("tempo"))
            return number(s.tempo);
        if (field == QLatin1String("tickFiles")) {
            // The program's own sounds as "sounds:" and the name.
            const QString sounds = window->factoryFolder + QStringLiteral("/data/Sounds/");
            // The installation path differs from machine to machine, so it is shortened to
            // "sounds:". A path the user gave outside that folder stays as it is, which lets the
            // rows tell the two cases apart.
            return QString(s.firstTickFile + QLatin1Char('|') + s.otherTicksFile)
                .replace(sounds, QStringLiteral("sounds:"));
        }
        if (field == QLatin1String("clearAtBar1"))
            return QString::number(int(window->clearAllLoopsAtStartRecordBar1));
        return QStringLiteral("<unknown field>");
    }

private Q_SLOTS:
    // Qt Test calls this before each test and again before each data row, so no row sees the
    // changes of another. If a check fails here, the test itself is not run.
    void init()
    {
        fixture = std::make_unique<CommandFixture>();
        window = fixture->window.get();
        QVERIFY(window);
        QVERIFY(window->looperView);
        QVERIFY(window->addChain("Drums"));
        QVERIFY(window->addChain("Bass"));
        // Many rows rest on these numbers: Riff spans bars 1 to 3 and the play loop 5 to 7. The
        // play loop takes the name of its record loop, so it is found as "Bass:Riff", and a plain
        // "Riff" means the record loop on the first chain.
        riff = window->addRecordLoop("Drums", "Riff", 1.0f, 3.0f, false, false);
        play = window->addPlayLoop("Bass", "Drums:Riff", 5.0f, 7.0f, 0.0, 0.0, 0.0, 0.0);
        QVERIFY(riff && play);
        // Building the song may log messages. They are dropped here because later tests count
        // messages exactly.
        messageLog().takeAll();
    }

    void cleanup()
    {
        // The borrowed pointers are cleared before the fixture takes the window and its loops with
        // it, so nothing is left pointing at freed objects.
        riff = play = nullptr;
        window = nullptr;
        fixture.reset();
    }

    // --- The frame ---

    void codesOfOtherDispatchersAreNotHandled()
    {
        // A missing action counts as not handled and must not be read.
        QVERIFY(!window->executeActionForScriptAndOSC(fixture->variables, {}, nullptr, QString()));
        for (const int32_t code : {0, 275, -1, int32_t(scriptCode("for")), int32_t(scriptCode("setScriptName"))}) {
            // The action is a valid one whose code is then replaced. Its name and number would
            // work for setLoopVolume, so the code is the one reason for a refusal, and the
            // unchanged volume at the end shows that the arguments were not acted on.
            MyScriptAction action = CommandFixture::compile(QStringLiteral("setLoopVolume Riff 0.5"));
            action.code = code;
            QVERIFY2(!window->executeActionForScriptAndOSC(fixture->variables, {}, &action, QString()),
                     qPrintable(QString::number(code)));
        }
        QCOMPARE(riff->loopVolume, 1.0f);
    }

    void missingTargetsAreStillHandled_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("deleteLoop") << "deleteLoop Nobody";
        QTest::newRow("setLoopVolume") << "setLoopVolume Nobody 0.5";
        QTest::newRow("deleteMarker") << "deleteMarker Nobody";
        QTest::newRow("setChainPan") << "setChainPan Nobody 1";
        QTest::newRow("getLoopStart") << "getLoopStart v Nobody";
        QTest::newRow("getMarkerName by id") << "getMarkerName v Nobody";
        QTest::newRow("no arguments") << "setLoopFadeIn";
    }
    void missingTargetsAreStillHandled()
    {
        QFETCH(QString, line);
        // Handled means that the command is known here. If a missing target gave false, a caller
        // would take the command for one of another dispatcher.
        QVERIFY(run(line));
        // Each track still has the one loop init() gave it, so the command did not fall back to
        // some other loop.
        QCOMPARE(riff->track->loops.size(), size_t(1));
        QCOMPARE(play->track->loops.size(), size_t(1));
        QVERIFY(variable("v") == QLatin1String("<none>") || variable("v").isEmpty());
    }

    void answersHaveTheirFormats_data()
    {
        // The format is tested along with the value, since scripts and OSC clients receive text:
        // gains come with eight decimals, the tempo as short as possible, counts as plain
        // integers.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a half") << QStringList{"setMainVolume 0.5", "getMainVolume v"} << "v"
                                << "0.50000000";
        QTest::newRow("tempo 120") << QStringList{"getTempo t"} << "t"
                                   << "120";
        QTest::newRow("tempo 97.5") << QStringList{"setTempo 97.5", "getTempo t"} << "t"
                                    << "97.5";
        QTest::newRow("integer") << QStringList{"getNbLoopsForTrack n Drums"} << "n"
                                 << "1";
        // 16, 32 and 48 are 10, 20 and 30 in hexadecimal, hence one text "#102030". Given three
        // variables, getLoopColor answers the decimal components instead, as the loop queries
        // show.
        QTest::newRow("colour") << QStringList{"setLoopColor Riff 16 32 48", "getLoopColor c Riff"} << "c"
                                << "#102030";
        QTest::newRow("text unchanged") << QStringList{"getLoopType t Riff"} << "t"
                                        << "Record";
        // The number is left out, so 0 is squared and still answered in the full format.
        QTest::newRow("a missing number reads 0") << QStringList{"convertLinearToQuadratic q"} << "q"
                                                  << "0.00000000";
    }
    void answersHaveTheirFormats()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        for (const QString& line : lines)
            QVERIFY(run(line));
        QCOMPARE(variable(name), expected);
    }

    // An answer under a name the caller has replaces its value.
    void anAnswerReplacesTheVariable()
    {
        QVERIFY(run("getTempo t"));
        QVERIFY(run("setTempo 90"));
        QVERIFY(run("getTempo t"));
        // A second entry of the same name would leave two values for t, and a search from the
        // front would go on finding the old tempo 120.
        QCOMPARE(fixture->variables.size(), size_t(1));
        QCOMPARE(variable("t"), QString("90"));
    }

    // --- Threads ---

    // A command for widgets called on another thread runs on the GUI thread, later; one
    // that only sets a loop's value runs at once on the calling thread.
    void guiCommandsFromAnotherThreadAreQueued()
    {
        // Both start with the value that fails the test, so a thread that ends before its checks
        // cannot pass by accident.
        bool addedOnTheCallingThread = true;
        float volumeOnTheCallingThread = 0.0f;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            ScriptVariableList variables;
            MyScriptAction add = CommandFixture::compile(QStringLiteral("addChain Keys"));
            QVERIFY(window->executeActionForScriptAndOSC(variables, {}, &add, QString()));
            // The chain is looked for right after the call, on the calling thread. It cannot be
            // there yet, as the GUI thread is held up in wait() below and handles no events.
            addedOnTheCallingThread = window->findChainByName(QStringLiteral("Keys")) != nullptr;
            MyScriptAction volume = CommandFixture::compile(QStringLiteral("setLoopVolume Riff 0.25"));
            QVERIFY(window->executeActionForScriptAndOSC(variables, {}, &volume, QString()));
            volumeOnTheCallingThread = riff->loopVolume;
        }));
        thread->start();
        // The wait also shows that the caller is not blocked: if the command waited for the GUI
        // thread, which stands here, neither could go on. Once the thread has ended, its two
        // results can be read without a lock.
        QVERIFY(thread->wait(slowMachineTimeoutMs));
        QVERIFY(!addedOnTheCallingThread);
        QCOMPARE(volumeOnTheCallingThread, 0.25f);
        // Now the event loop turns again and delivers the queued command, which adds the chain.
        QTRY_VERIFY_WITH_TIMEOUT(window->findChainByName(QStringLiteral("Keys")) != nullptr, slowMachineTimeoutMs);
    }

    void theGuiThreadSetHoldsWidgetCommands()
    {
        // The words are compiled without arguments, so the code alone has to tell that the command
        // touches widgets.
        for (const char* word :
             {"addChain", "addTrack", "addPlugin", "deleteTrack", "duplicateTrack", "shareChain", "clearSelectedLoops",
              "hideWidget", "showWidget", "setLooperMode", "loadPreset", "selectLoop", "selectMarker", "selectTrack",
              "unselectAllLoops", "unselectAllMarkers", "deleteSelectedLoops", "deleteAllLoops"}) {
            MyScriptAction action = CommandFixture::compile(QString::fromLatin1(word));
            QVERIFY2(window->commandNeedsGuiThread(action), word);
        }
    }

    // --- OSC ---

    // Over a connection that does not allow it, a command that runs a program is refused
    // and logged; a harmless one runs.
    void oscRefusesPrivilegedCommandsUnlessAllowed()
    {
        const QString marker = fixture->folder.filePath("ran");
        // The file that touch creates is the proof that the program ran. The quotes keep the
        // program and its path together as one argument.
        MyScriptAction exec = CommandFixture::compile(QStringLiteral("execShellCommand \"touch %1\"").arg(marker));
        ScriptVariableList variables;
        // The last parameter says whether this connection may run privileged commands. A refused
        // command is still reported as handled, so the caller does not look for another
        // dispatcher; the log tells of the refusal.
        QVERIFY(window->executeOscAction(variables, {}, &exec, false));
        QVERIFY(!QFile::exists(marker));
        QVERIFY(messageLog().takeAll().filter("execShellCommand is refused").size() == 1);
        MyScriptAction volume = CommandFixture::compile(QStringLiteral("setLoopVolume Riff 0.5"));
        QVERIFY(window->executeOscAction(variables, {}, &volume, false));
        QCOMPARE(riff->loopVolume, 0.5f);
        // The same action is sent again with the permission given, so the difference in outcome
        // comes from the permission and nothing else.
        QVERIFY(window->executeOscAction(variables, {}, &exec, true));
        // The program runs on a worker after the call has returned; without this wait the file
        // might not exist yet.
        window->scriptWorkers->waitForDone();
        QVERIFY(QFile::exists(marker));
    }

    // The OSC path answers into the variables the OSC layer sends back; a command that
    // stores nothing leaves them empty.
    void oscAnswersAreTheStoredVariables()
    {
        ScriptVariableList variables;
        MyScriptAction set = CommandFixture::compile(QStringLiteral("setTempo 100"));
        QVERIFY(window->executeOscAction(variables, {}, &set, false));
        QVERIFY(variables.empty());
        MyScriptAction get = CommandFixture::compile(QStringLiteral("getTempo tempo"));
        // The answer lands in the list that was empty until now, so the one entry is the answer,
        // held as the text "100" and not as a number.
        QVERIFY(window->executeOscAction(variables, {}, &get, false));
        QCOMPARE(variables.size(), size_t(1));
        QCOMPARE(variables.front().replacement, QString("100"));
    }

    // --- Loops ---

    void loopCommands_data()
    {
        // The lines run in order, the loop is named as loopAt() reads it, and the field is one
        // that loopField() knows.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("loop");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // Bars count from 1, so a start of 0 is raised to 1, and an end that does not lie after
        // the start is put one bar behind it: 0 to 0 becomes 1 to 2.
        QTest::newRow("record loop at bar 0") << QStringList{"addRecordLoop Bass Pad 0 0"} << "Bass:Pad"
                                              << "bounds"
                                              << "1-2";
        QTest::newRow("record loop type") << QStringList{"addRecordLoop Bass Pad 2 4"} << "Bass:Pad"
                                          << "type"
                                          << "3";
        QTest::newRow("mute while recording") << QStringList{"addRecordLoop Bass Pad 2 4 mute"} << "Bass:Pad"
                                              << "mute"
                                              << "1/0";
        // The second word does not add to the first but replaces it: with one "mute" the flags are
        // 1/0, with two they are 0/1, so the two modes exclude each other.
        QTest::newRow("both mutes") << QStringList{"addRecordLoop Bass Pad 2 4 mute mute"} << "Bass:Pad"
                                    << "mute"
                                    << "0/1";
        QTest::newRow("play loop linked") << QStringList{} << "Bass:Riff"
                                          << "link"
                                          << "Drums:Riff";
        QTest::newRow("play loop speed") << QStringList{"addPlayLoop Bass Drums:Riff 9 11 0 0.5 1 -3.9"} << "Bass:Riff"
                                         << "exists"
                                         << "1";
        // The loop is made although there is no record loop called Nothing. It takes that name and
        // stays without a link.
        QTest::newRow("play loop without record") << QStringList{"addPlayLoop Drums Nothing 9 11"} << "Drums:Nothing"
                                                  << "link"
                                                  << "<none>";
        QTest::newRow("volume") << QStringList{"setLoopVolume Riff 0.25"} << "Drums:Riff"
                                << "volume"
                                << "0.25";
        // 1.5 is outside the range, and with it the valid second value 0.2 is dropped too: the
        // fade stays 0/0 and is not set halfway.
        QTest::newRow("fade in out of range") << QStringList{"setLoopFadeIn Riff 1.5 0.2"} << "Drums:Riff"
                                              << "fadeIn"
                                              << "0/0";
        QTest::newRow("fade out") << QStringList{"setLoopFadeOut Riff 0.5 0.3"} << "Drums:Riff"
                                  << "fadeOut"
                                  << "0.5/0.3";
        // A loop from 2 to 2 would have no length, so the command leaves the old bounds 1 to 3.
        QTest::newRow("bounds refused") << QStringList{"setLoopStartAndEnd Riff 2 2"} << "Drums:Riff"
                                        << "bounds"
                                        << "1-3";
        QTest::newRow("bounds") << QStringList{"setLoopStartAndEnd Riff 2 4"} << "Drums:Riff"
                                << "bounds"
                                << "2-4";
        QTest::newRow("rename") << QStringList{"setLoopName Riff Groove"} << "Drums:Groove"
                                << "exists"
                                << "1";
        QTest::newRow("empty name kept") << QStringList{"setLoopName Riff \"\""} << "Drums:Riff"
                                         << "exists"
                                         << "1";
        // The play loop is addressed by its id, because both loops are called Riff and the name
        // would lead to the record loop.
        QTest::newRow("alternative name") << QStringList{"setLoopAltName $play Alt"} << "Bass:Riff"
                                          << "alt"
                                          << "Alt";
        QTest::newRow("colour") << QStringList{"setLoopColor Riff 255 0 0"} << "Drums:Riff"
                                << "color"
                                << "#ff0000";
        QTest::newRow("colour name") << QStringList{"setLoopColor Riff blue"} << "Drums:Riff"
                                     << "color"
                                     << "#0000ff";
        // Without a colour the command turns the custom colour off, so the first line sets one to
        // have something to remove.
        QTest::newRow("colour off") << QStringList{"setLoopColor Riff red", "setLoopColor Riff"} << "Drums:Riff"
                                    << "color"
                                    << "none";
        // Setting the state directly writes the current and the next state and makes the loop the
        // song's jam loop. In the following row setLoopNextJamState changes the next state and
        // nothing else.
        QTest::newRow("jam overdub") << QStringList{"setLoopJamState Riff 6"} << "Drums:Riff"
                                     << "jam"
                                     << "6/6/1";
        QTest::newRow("next jam") << QStringList{"setLoopNextJamState Riff 8"} << "Drums:Riff"
                                  << "jam"
                                  << "1/8/0";
        QTest::newRow("lock") << QStringList{"setLoopLockState Riff 3"} << "Drums:Riff"
                              << "lock"
                              << "3";
        QTest::newRow("overdub ratio") << QStringList{"setLoopOverdubRatio Riff 0.5"} << "Drums:Riff"
                                       << "overdub"
                                       << "0.5";
        // The ratio has a meaning for record loops; on a play loop the command is accepted and the
        // value stays at 1.
        QTest::newRow("overdub ratio of a play loop") << QStringList{"setLoopOverdubRatio $play 0.5"} << "Bass:Riff"
                                                      << "overdub"
                                                      << "1";
        QTest::newRow("delay") << QStringList{"setLoopDelay $play 0.5"} << "Bass:Riff"
                               << "offset"
                               << "0.5";
        // Bar 2 lies inside Riff's bars 1 to 3, so the cut leaves two loops on the track.
        QTest::newRow("cut") << QStringList{"cutLoop Riff 2"} << "Drums:Riff"
                             << "loops"
                             << "2";
        QTest::newRow("delete") << QStringList{"deleteLoop Riff"} << "Drums:Riff"
                                << "exists"
                                << "0";
        QTest::newRow("mute by loop") << QStringList{"setMuteLoopWhileRecording Riff 1 0"} << "Drums:Riff"
                                      << "mute"
                                      << "1/0";
        // When both flags are 1 the second one decides and the result is 0/1, just as with two
        // mute words in addRecordLoop.
        QTest::newRow("mute but not playing") << QStringList{"setMuteLoopWhileRecording Riff 1 1"} << "Drums:Riff"
                                              << "mute"
                                              << "0/1";
        // With four arguments the first one is the chain; the two flags are then the third and
        // fourth.
        QTest::newRow("mute by chain") << QStringList{"setMuteLoopWhileRecording Drums Riff 0 1"} << "Drums:Riff"
                                       << "mute"
                                       << "0/1";
        // With 1 the ramp starts right away, from a gain of 0. With 0, in the next row, it is only
        // made ready: it waits, and the gain is still 1.
        QTest::newRow("ramp at once") << QStringList{"armRampUpRecording Riff 1"} << "Drums:Riff"
                                      << "ramp"
                                      << "0/1/0/1";
        QTest::newRow("ramp armed") << QStringList{"armRampUpRecording Riff 0"} << "Drums:Riff"
                                    << "ramp"
                                    << "1/0/1/1";
        // The second argument chooses between overdubbing, state 6, and recording, state 2. Both
        // write the current and next state and make Riff the jam loop.
        QTest::newRow("jam mode overdub") << QStringList{"startJamMode Riff 1"} << "Drums:Riff"
                                          << "jam"
                                          << "6/6/1";
        QTest::newRow("jam mode record") << QStringList{"startJamMode Riff"} << "Drums:Riff"
                                         << "jam"
                                         << "2/2/1";
        QTest::newRow("select") << QStringList{"selectLoop Riff"} << "Drums:Riff"
                                << "selected"
                                << "1";
        QTest::newRow("unselect") << QStringList{"selectLoop Riff", "unselectAllLoops"} << "Drums:Riff"
                                  << "selected"
                                  << "0";
        QTest::newRow("delete all") << QStringList{"deleteAllLoops"} << "Drums:Riff"
                                    << "exists"
                                    << "0";
    }
    void loopCommands()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, loop);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        // A question of the looper view is answered with yes, so that a command that asks first
        // does not wait for a user.
        window->looperView->yesNoQuestion = [](const QString&, const QString&) { return true; };
        for (const QString& line : lines)
            QVERIFY2(run(line), qPrintable(line));
        QCOMPARE(loopField(loop, field), expected);
    }

    // The speed and transposition of a new play loop: the transposition truncated, the
    // speed kept only when not 0.
    void playLoopSpeedAndTransposition()
    {
        // After the names come start, end, offset, speed, the flag for pitch following the speed,
        // and the transposition. -3.9 becomes -3, cut toward zero, where rounding would give -4.
        QVERIFY(run("addPlayLoop Drums Riff 9 11 0.5 0.5 1 \"-3.9\""));
        // New loops go to the end of the track's list, so the last one is the loop just made.
        // Looking it up by name would find the record loop Riff, which is on the same track.
        const Loop* loop = window->findChainByName("Drums")->track->loops.back();
        QCOMPARE(loop->playbackSpeed, 0.5);
        QVERIFY(loop->changeMidiPitchWithSpeed);
        QCOMPARE(loop->midiNoteTranspose, -3);
        QCOMPARE(loop->offsetBar, 0.5);
        QVERIFY(run("addPlayLoop Drums Riff 12 13 0 0 1 0"));
        QCOMPARE(window->findChainByName("Drums")->track->loops.back()->playbackSpeed, 1.0);
    }

    void loopQueries_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // The query works in both directions: given a name it answers the id, given an id it
        // answers the name.
        QTest::newRow("name gives id") << QStringList{"getLoopName v Riff"} << "v"
                                       << "$riff";
        QTest::newRow("id gives name") << QStringList{"getLoopName v $riff"} << "v"
                                       << "Riff";
        // A record loop answers with its ordinary name, although the line before tried to give it
        // another. In the next row the play loop does keep the alternative name.
        QTest::newRow("alt of a record loop") << QStringList{"setLoopAltName Riff Alt", "getLoopAltName v $riff"} << "v"
                                              << "Riff";
        QTest::newRow("alt of a play loop") << QStringList{"setLoopAltName $play Alt", "getLoopAltName v $play"} << "v"
                                            << "Alt";
        QTest::newRow("start") << QStringList{"getLoopStart v Riff"} << "v"
                               << "1.00000000";
        QTest::newRow("end") << QStringList{"getLoopEnd v Riff"} << "v"
                             << "3.00000000";
        QTest::newRow("data of a play loop") << QStringList{"getLoopEndOfData v $play"} << "v"
                                             << "<none>";
        QTest::newRow("data of an empty record loop") << QStringList{"getLoopStartOfData v Riff"} << "v"
                                                      << "-1.00000000";
        // Positions count from 1. Drums has one loop, so 0 and 2 in the next rows are both
        // outside.
        QTest::newRow("first loop of a track") << QStringList{"getLoopIDForTrack v Drums 1"} << "v"
                                               << "$riff";
        QTest::newRow("position 0") << QStringList{"getLoopIDForTrack v Drums 0"} << "v"
                                    << "<none>";
        QTest::newRow("position past the count") << QStringList{"getLoopIDForTrack v Drums 2"} << "v"
                                                 << "<none>";
        QTest::newRow("count of no chain") << QStringList{"getNbLoopsForTrack v Nobody"} << "v"
                                           << "0";
        QTest::newRow("type of a play loop") << QStringList{"getLoopType v $play"} << "v"
                                             << "Play";
        QTest::newRow("track") << QStringList{"getLoopTrack v $play"} << "v"
                               << "Bass";
        QTest::newRow("link of a play loop") << QStringList{"getLoopLink v $play"} << "v"
                                             << "$riff";
        // A record loop answers with its own id, so a script can ask for the recorded material
        // without knowing the type of loop first.
        QTest::newRow("link of a record loop") << QStringList{"getLoopLink v Riff"} << "v"
                                               << "$riff";
        QTest::newRow("colour with one argument") << QStringList{"getLoopColor v"} << "v"
                                                  << "<none>";
        // With three variables and a loop, each variable takes one component: r is 16, g is 32 and
        // b is 48.
        QTest::newRow("colour components")
            << QStringList{"setLoopColor Riff 16 32 48", "getLoopColor r g b Riff"} << "g"
            << "32";
        QTest::newRow("lock") << QStringList{"setLoopLockState Riff 2", "getLoopLockState v Riff"} << "v"
                              << "2";
        QTest::newRow("jam") << QStringList{"getLoopJamState v Riff"} << "v"
                             << "1";
        QTest::newRow("next jam") << QStringList{"setLoopNextJamState Riff 24", "getLoopNextJamState v Riff"} << "v"
                                  << "24";
        QTest::newRow("overdub ratio") << QStringList{"getLoopOverdubRatio v Riff"} << "v"
                                       << "1.00000000";
        // The first part stays the same loop object to the outside: it keeps the id that Riff had
        // before the cut.
        QTest::newRow("cut answers both parts")
            << QStringList{"cutLoop Riff 2 first second", "getLoopName v second"} << "first"
            << "$riff";
        // Bar 9 is outside Riff, so there is no second part and its variable gets no id.
        QTest::newRow("cut outside stores only the first") << QStringList{"cutLoop Riff 9 first second"} << "second"
                                                           << "<none>";
    }
    void loopQueries()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        for (const QString& line : lines)
            QVERIFY2(run(line), qPrintable(line));
        // The expected text is expanded here and not in the rows, because Qt Test builds the rows
        // before init() has made the loops and their ids.
        QCOMPARE(variable(name), expand(expected));
    }

    // --- Automation ---

    void automationCommands_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("loop");
        QTest::addColumn<QString>("expected");
        // Points are written as x:y. The value 1.7 is limited to 1, and the new point stands
        // between the two end points that the test body puts on the curve at 0 and 1.
        QTest::newRow("clamped point") << QStringList{"addPointToAutomationCurve Drums Auto Vol 0.5 1.7"}
                                       << "Drums:Auto"
                                       << "0:0.5;0.5:1;1:0.5";
        // An x of -0.2 is limited to 0, where there is a point already. That one takes the new
        // value 0.3, so there are still two points.
        QTest::newRow("clamped x") << QStringList{"addPointToAutomationCurve Drums Auto Vol \"-0.2\" 0.3"}
                                   << "Drums:Auto"
                                   << "0:0.3;1:0.5";
        // Four arguments fit neither the form with the curve's name, which has three, nor the one
        // with chain, loop and curve, which has five.
        QTest::newRow("four arguments do nothing")
            << QStringList{"addPointToAutomationCurve Drums Auto Vol 0.5"} << "Drums:Auto"
            << "0:0.5;1:0.5";
        // The two positions differ by 0.0000001 and count as the same place, so the second value
        // replaces the first instead of adding a point next to it.
        QTest::newRow("replaces a near point")
            << QStringList{"addPointToAutomationCurve Vol 0.5 0.1", "addPointToAutomationCurve Vol 0.5000001 0.9"}
            << "Drums:Auto"
            << "0:0.5;0.5:0.9;1:0.5";
        // Both chains have a curve Vol. The name alone means the one on the first chain, Drums, so
        // this row expects the curve on Bass to be untouched.
        QTest::newRow("by name edits the first chain's")
            << QStringList{"addPointToAutomationCurve Vol 0.5 0.1"} << "Bass:Auto"
            << "0:0.5;1:0.5";
        QTest::newRow("clear") << QStringList{"clearAutomationCurve Drums Auto Vol"} << "Drums:Auto"
                               << "";
        QTest::newRow("clear by name") << QStringList{"clearAutomationCurve Vol"} << "Drums:Auto"
                                       << "";
        // Two arguments are no valid form either: clearing takes the curve's name, or chain, loop
        // and curve.
        QTest::newRow("clear with two arguments") << QStringList{"clearAutomationCurve Drums Vol"} << "Drums:Auto"
                                                  << "0:0.5;1:0.5";
    }
    void automationCommands()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, loop);
        QFETCH(QString, expected);
        AutomationTarget target;
        target.type = AutomationTarget::global;
        target.generalId = AutomationTarget::volume;
        // Loops and curves of the same names are made on both chains, so that a command that edits
        // the wrong one is noticed.
        for (const char* chain : {"Drums", "Bass"}) {
            QVERIFY(run(QStringLiteral("addAutomationLoop %1 Auto 5 7").arg(chain)));
            auto* automation = static_cast<AutomationLoop*>(loopAt(QStringLiteral("%1:Auto").arg(chain)));
            // The static_cast above checks nothing, so the type of the loop is confirmed before it
            // is used as an automation loop.
            QVERIFY(automation && automation->isAutomationLoop());
            // The lock covers the building of the curve and is let go at the end of each pass,
            // before the next command line runs.
            const QMutexLocker locker(&engineMutex);
            AutomationCurve* curve = automation->addCurve("Vol", target);
            // Two points at half height are the starting state "0:0.5;1:0.5" that the rows'
            // expected texts build on.
            curve->setPoint(0.0, 0.5, {.clamp = true});
            curve->setPoint(1.0, 0.5, {.clamp = true});
        }
        for (const QString& line : lines)
            QVERIFY2(run(line), qPrintable(line));
        const auto* automation = static_cast<const AutomationLoop*>(loopAt(loop));
        QStringList points;
        for (const AutomationPoint& point : automation->findCurve("Vol")->points())
            points.append(number(point.x) + QLatin1Char(':') + number(point.y));
        QCOMPARE(points.join(QLatin1Char(';')), expected);
    }

    void aCurveCommandOnARecordLoopDoesNothing()
    {
        // The chain and the loop exist, but Riff is a record loop and has no curves. The commands
        // have to look at the type before they treat it as an automation loop; they count as
        // handled either way.
        QVERIFY(run("addPointToAutomationCurve Drums Riff Vol 0.5 0.5"));
        QVERIFY(run("setAutomationCurveBaseline Drums Riff Vol 0.5"));
        QCOMPARE(riff->loopType, int32_t(Loop::recordLoop));
    }

    // --- Markers ---

    void markerCommands_data()
    {
        // A marker made without a name gets a fixed one by its kind, such as Stop, Pause or GoTo,
        // and the rows find it by that. The type is compared as a number, so a changed value shows
        // up here.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("stop") << QStringList{"addStopMarker 3"} << "Stop"
                              << "type"
                              << "2";
        QTest::newRow("temporary stop") << QStringList{"addTemporaryStopMarker 3"} << "Stop"
                                        << "type"
                                        << "4096";
        QTest::newRow("pause") << QStringList{"addPauseMarker 4"} << "Pause"
                               << "bar"
                               << "4";
        QTest::newRow("temporary pause") << QStringList{"addTemporaryPauseMarker 4 1"} << "Pause"
                                         << "removes"
                                         << "1";
        QTest::newRow("goto") << QStringList{"addGoToMarker 5 2"} << "GoTo"
                              << "values"
                              << "2/0/0";
        // A destination of 0 means that the tempo changes without a jump: the marker's own bar 6
        // is stored as destination. The next row gives bar 2, and that is kept.
        QTest::newRow("tempo change") << QStringList{"addChangeTempoMarker 6 100 0"} << "CT"
                                      << "values"
                                      << "6/100/0";
        QTest::newRow("tempo change destination") << QStringList{"addChangeTempoMarker 6 100 2"} << "CT"
                                                  << "values"
                                                  << "2/100/0";
        QTest::newRow("section") << QStringList{"addSectionMarker 2 Verse"} << "Verse"
                                 << "type"
                                 << "512";
        QTest::newRow("temporary section") << QStringList{"addTemporarySectionMarker 2 Verse 1"} << "Verse"
                                           << "type"
                                           << "16384";
        QTest::newRow("script") << QStringList{"addScriptMarker 2 S x.cdzs \"a b\""} << "S"
                                << "track"
                                << "x.cdzs|a b";
        // Bar 0.5 lies before the song's first bar, so no marker is made. The same goes for the
        // next row, where the script file is empty.
        QTest::newRow("script before bar 1") << QStringList{"addScriptMarker 0.5 S x.cdzs"} << "S"
                                             << "type"
                                             << "<no marker>";
        QTest::newRow("script without file") << QStringList{"addScriptMarker 2 S \"\""} << "S"
                                             << "type"
                                             << "<no marker>";
        QTest::newRow("temporary script") << QStringList{"addTemporaryScriptMarker 2 S x.cdzs \"\" 1"} << "S"
                                          << "removes"
                                          << "1";
        // The two flags are stored in reverse order: the third argument 1 ends up in value3 and
        // the fourth, 0, in value2, which the field prints as "0/1".
        QTest::newRow("jam") << QStringList{"addJamMarker 3 Drums 1 0"} << "StartJam"
                             << "jam"
                             << "0/1";
        QTest::newRow("jam track") << QStringList{"addJamMarker 3 Drums 0 1"} << "StartJam"
                                   << "track"
                                   << "Drums|";
        QTest::newRow("lock loop") << QStringList{"addTemporaryLockLoopMarker Riff 4"} << "Lock loop"
                                   << "track"
                                   << "Riff|";
        QTest::newRow("temporary goto") << QStringList{"addTemporaryGoToMarker 7 1 1"} << "_TemporaryMarker_"
                                        << "removes"
                                        << "1";
        QTest::newRow("delete") << QStringList{"addStopMarker 3", "deleteMarker Stop"} << "Stop"
                                << "type"
                                << "<no marker>";
        // The number is a marker type, and 2 is the type of a stop marker. The pause marker is
        // left, so one marker remains. Without a number, in the next row, none does.
        QTest::newRow("delete all of a type")
            << QStringList{"addStopMarker 3", "addPauseMarker 4", "deleteAllMarkers 2"} << "Pause"
            << "count"
            << "1";
        QTest::newRow("delete all") << QStringList{"addStopMarker 3", "addPauseMarker 4", "deleteAllMarkers"} << "Pause"
                                    << "count"
                                    << "0";
        QTest::newRow("jumpTo") << QStringList{"jumpTo 9"} << "jumpTo"
                                << "values"
                                << "9/0/0";
        // The marker of a plain jumpTo is used once and then goes. With mode 1 it stays, and with
        // mode 2 it is a permanent goto marker under the given name.
        QTest::newRow("jumpTo removes") << QStringList{"jumpTo 9"} << "jumpTo"
                                        << "removes"
                                        << "1";
        QTest::newRow("jumpTo mode 1 stays") << QStringList{"jumpTo 9 1"} << "jumpTo"
                                             << "removes"
                                             << "0";
        QTest::newRow("jumpTo mode 2 permanent") << QStringList{"jumpTo 9 2 Back"} << "Back"
                                                 << "type"
                                                 << "8";
        QTest::newRow("set name") << QStringList{"addStopMarker 3", "setMarkerName $id(Stop) End"} << "End"
                                  << "bar"
                                  << "3";
        QTest::newRow("set bar") << QStringList{"addStopMarker 3", "setMarkerBar $id(Stop) 5"} << "Stop"
                                 << "bar"
                                 << "5";
        // Switching a marker off also hides its name: both values go to 0.
        QTest::newRow("set inactive") << QStringList{"addStopMarker 3", "setMarkerActiveState $id(Stop) 0"} << "Stop"
                                      << "active"
                                      << "0/0";
        QTest::newRow("set colour") << QStringList{"addStopMarker 3", "setMarkerColor $id(Stop) 1 2 3"} << "Stop"
                                    << "color"
                                    << "#010203";
    }
    void markerCommands()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, marker);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        // A line is expanded when its turn comes, so $id(Stop) in the second line finds the marker
        // that the first line has just made.
        for (const QString& line : lines)
            QVERIFY2(run(line), qPrintable(line));
        QCOMPARE(markerField(marker, field), expected);
    }

    void aLyricsLineMarkerIsNeverDeleted()
    {
        // The marker is put into the song directly. deleteMarker then counts as handled, yet the
        // marker can still be found with its type 1024.
        QVERIFY(song().addMarker("Line", EventMarker::lyricsLineMarker, 2.0, true));
        QVERIFY(run("deleteMarker Line"));
        QCOMPARE(markerField("Line", "type"), QString("1024"));
    }

    // jumpTo places its marker just ahead of the play head: one block on.
    void jumpToGoesJustAheadOfThePlayHead()
    {
        {
            // The inner block gives the lock back before the command runs, because jumpTo takes it
            // itself.
            const QMutexLocker locker(&engineMutex);
            // In four-beat bars tick 8 is bar 8 / 4 + 1 = 3.
            song().tick = 8.0; // bar 3
        }
        QVERIFY(run("jumpTo 9"));
        const QMutexLocker locker(&engineMutex);
        const EventMarker* marker = song().findMarkerByIdOrName("jumpTo");
        QVERIFY(marker);
        // The beats of one block divided by the beats of a bar give the length of a block in bars,
        // which is added to the play head's bar 3.
        QCOMPARE(marker->markerBar, 3.0 + song().beatsPerBlock / song().numerator);
        QCOMPARE(marker->markerType, int32_t(EventMarker::temporaryGotoMarker));
    }

    // Among 20 000 markers a marker command holds the engine lock briefly: jumpTo and a new
    // marker take their place in the list by halving it, a marker switched off in place is
    // sorted aside, and moving the play head walks no marker.
    void markerCommandsAmongManyMarkersHoldBriefly_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("jumpTo") << "jumpTo 9";
        QTest::newRow("setBar") << "setBar 9";
        QTest::newRow("jumpTo, permanent") << "jumpTo 9 2 Back";
        QTest::newRow("a stop marker") << "addStopMarker 3";
        // M10000 stands in the middle of the list, at bar 1 + 10000 * 0.01 = 101, so neither end
        // of the list makes it quick to find.
        QTest::newRow("switched off") << "setMarkerActiveState $id(M10000) 0";
    }
    void markerCommandsAmongManyMarkersHoldBriefly()
    {
        QFETCH(QString, line);
        std::vector<EventMarker*> made;
        // The markers are made in order, a hundredth of a bar apart, from bar 1 to bar 200.99, and
        // go into the song in one step instead of 20 000 commands.
        for (int k = 0; k < 20000; ++k)
            made.push_back(new EventMarker(&song(), QStringLiteral("M%1").arg(k), EventMarker::stopMarker, 1.0 + k * 0.01));
        song().appendMarkers(made);
        // The probe is set up after the list is filled, so it measures the command and not the
        // preparation.
        LockHoldProbe probe(engineMutex);
        QVERIFY2(run(line), qPrintable(line));
        // What counts is the longest single hold and not their sum, as the audio thread has to
        // wait for one hold at a time.
        QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
    }

    // The engine block walks the markers under engineMutex: a marker setter run on another
    // thread waits for it before it changes the marker.
    void markerSettersWaitForTheEngineLock()
    {
        QVERIFY(run("addStopMarker 3"));
        // The id is filled in before the thread starts, so the other thread needs the marker list
        // for the command itself and for nothing else.
        MyScriptAction setBar = CommandFixture::compile(expand("setMarkerBar $id(Stop) 5"));
        // One thread writes the flag and the other reads it while both are running, hence the
        // atomic.
        std::atomic<bool> done{false};
        std::unique_ptr<QThread> thread(QThread::create([&] {
            ScriptVariableList variables;
            window->executeActionForScriptAndOSC(variables, {}, &setBar, QString());
            done = true;
        }));
        {
            // The lock is held to the end of this block. The thread starts inside it, so its
            // command is certain to meet a lock that is taken.
            const DeliberateEngineHold hold;
            thread->start();
            // The pause gives the other thread time to reach the lock. Without it the next check
            // could pass merely because the thread had not begun.
            QTest::qWait(200);
            QVERIFY(!done);
            // The marker is read directly and not through markerField(), since this thread holds
            // the engine lock already.
            QCOMPARE(song().findMarkerByIdOrName("Stop")->markerBar, 3.0);
        }
        QVERIFY(thread->wait(slowMachineTimeoutMs));
        QCOMPARE(markerField("Stop", "bar"), QString("5"));
    }

    void markerQueries_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("expected");
        // A query for a missing marker still stores a number: 0 in the usual format for the bar,
        // and a plain 0 for the type and the active state.
        QTest::newRow("bar of no marker") << QStringList{"getMarkerBar v Nobody"} << "0.00000000";
        QTest::newRow("bar") << QStringList{"addStopMarker 3", "getMarkerBar v $id(Stop)"} << "3.00000000";
        QTest::newRow("name") << QStringList{"addStopMarker 3", "getMarkerName v $id(Stop)"} << "Stop";
        QTest::newRow("type") << QStringList{"addStopMarker 3", "getMarkerType v $id(Stop)"} << "2";
        QTest::newRow("type of no marker") << QStringList{"getMarkerType v Nobody"} << "0";
        QTest::newRow("active by name") << QStringList{"addStopMarker 3", "getMarkerActiveState v Stop"} << "1";
        QTest::newRow("active of no marker") << QStringList{"getMarkerActiveState v Nobody"} << "0";
        QTest::newRow("parameter 4") << QStringList{"addStopMarker 3", "getMarkerParameter v $id(Stop) 4"} << "0";
        // The parameter's number picks both the value and its format: 1 is value1 with eight
        // decimals, 4 a plain integer, 11 the name. For 12 the answer is an empty text.
        QTest::newRow("parameter 12") << QStringList{"addStopMarker 3", "getMarkerParameter v $id(Stop) 12"} << "";
        QTest::newRow("parameter 1") << QStringList{"addGoToMarker 5 2", "getMarkerParameter v $id(GoTo) 1"}
                                     << "2.00000000";
        QTest::newRow("parameter 11") << QStringList{"addStopMarker 3", "getMarkerParameter v $id(Stop) 11"} << "Stop";
    }
    void markerQueries()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, expected);
        for (const QString& line : lines)
            QVERIFY2(run(line), qPrintable(line));
        QCOMPARE(variable("v"), expected);
    }

    // --- Chains ---

    void chainCommands_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("chain");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // 1.8 is limited to 1, the far end, where the first channel is silent and the second at
        // full gain.
        QTest::newRow("pan clamped") << QStringList{"setChainPan Drums 1.8"} << "Drums"
                                     << "pan"
                                     << "1/0/1";
        // At -0.5 the first channel keeps full gain and the second falls to 1 - 0.5 = 0.5. Moving
        // away from the centre lowers one side and does not raise the other.
        QTest::newRow("track pan") << QStringList{"setTrackPan Drums \"-0.5\""} << "Drums"
                                   << "pan"
                                   << "-0.5/1/0.5";
        QTest::newRow("record monitor mode") << QStringList{"setChainRecordPlayMonitorMode Drums 2"} << "Drums"
                                             << "monitor"
                                             << "2/2";
        // The two numbers are the modes for playing or recording and for pause, 0/2 in a new
        // chain. A mode of 5 leads to 0 and is not stored.
        QTest::newRow("record monitor mode 5") << QStringList{"setChainRecordPlayMonitorMode Drums 5"} << "Drums"
                                               << "monitor"
                                               << "0/2";
        QTest::newRow("stop monitor mode") << QStringList{"setTrackStopMonitorMode Drums 1"} << "Drums"
                                           << "monitor"
                                           << "0/1";
        // With a third argument the command does nothing, and the modes stay at their starting
        // values 0/2.
        QTest::newRow("stop monitor mode with three arguments")
            << QStringList{"setChainStopMonitorMode Drums 1 1"} << "Drums"
            << "monitor"
            << "0/2";
        QTest::newRow("volume") << QStringList{"setChainVolume Drums 0.5"} << "Drums"
                                << "volume"
                                << "0.5";
        // The chain is given by its position, counted from 1, so 2 is Bass. -6 dB is 10 to the
        // power of -6/20, about 0.501187.
        QTest::newRow("volume dB") << QStringList{"setTrackVolumeDB 2 \"-6\""} << "Bass"
                                   << "volume"
                                   << "0.501187";
        QTest::newRow("hidden") << QStringList{"setTrackDisplayState Drums 0"} << "Drums"
                                << "display"
                                << "0";
        QTest::newRow("inactive") << QStringList{"setTrackActiveState Drums 0"} << "Drums"
                                  << "active"
                                  << "0";
        // With both flags 0 there would be nothing to quantize, so the note-ons are switched on,
        // and a strength of 0 is read as 100. The next row gives values that are kept as they are.
        QTest::newRow("quantize note-ons only") << QStringList{"quantizeTrack Drums 0.25 0 0 0"} << "Drums"
                                                << "quantize"
                                                << "0.25/1/0/100";
        QTest::newRow("quantize note-offs") << QStringList{"quantizeTrack Drums 0.25 0 1 50"} << "Drums"
                                            << "quantize"
                                            << "0.25/0/1/50";
        // A chain's colour is kept without the leading "#", unlike the colour name a loop gives.
        QTest::newRow("colour") << QStringList{"setChainColor Drums 255 0 0"} << "Drums"
                                << "color"
                                << "ff0000";
        QTest::newRow("add chain") << QStringList{"addChain Keys"} << "Keys"
                                   << "exists"
                                   << "1";
        QTest::newRow("add track") << QStringList{"addTrack Keys"} << "Keys"
                                   << "exists"
                                   << "1";
        QTest::newRow("delete without asking") << QStringList{"deleteTrack Bass 1"} << "Bass"
                                               << "exists"
                                               << "0";
        // Two chains are there from init(), so the copy is the third. It is looked up by position,
        // which does not depend on the name it gets.
        QTest::newRow("duplicate") << QStringList{"duplicateTrack Drums"} << "3"
                                   << "exists"
                                   << "1";
    }
    void chainCommands()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, chain);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        for (const QString& line : lines)
            QVERIFY2(run(line), qPrintable(line));
        // Objects given to deleteLater() are removed through an event, and no event loop runs
        // between the commands and the check, so these events are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // a closed strip goes
        QCOMPARE(chainField(chain, field), expected);
    }

    void chainQueries_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("active of no chain") << QStringList{"getTrackActiveState v Nobody"} << "v"
                                            << "0";
        // The answers for a missing chain differ: it counts as displayed, 1, but as not active, 0.
        QTest::newRow("display of no chain") << QStringList{"getTrackDisplayState v Nobody"} << "v"
                                             << "1";
        QTest::newRow("position") << QStringList{"getTrackPosition v Bass"} << "v"
                                  << "2";
        QTest::newRow("bank") << QStringList{"getBankInfo bank size"} << "size"
                              << "8";
        QTest::newRow("volume") << QStringList{"setChainVolume Drums 0.5", "getTrackVolume v Drums"} << "v"
                                << "0.50000000";
        // A gain of 0 has no finite value in decibels; the logarithm gives minus infinity, which
        // is answered as "-inf".
        QTest::newRow("volume dB of silence")
            << QStringList{"setChainVolume Drums 0", "getTrackVolumeDB v Drums"} << "v"
            << "-inf";
        QTest::newRow("colour") << QStringList{"setChainColor Drums 16 32 48", "getTrackColor r g b Drums"} << "b"
                                << "48";
        QTest::newRow("addPlugin with one argument") << QStringList{"addPlugin v"} << "v"
                                                     << "<none>";
        QTest::newRow("addPlugin of no plug-in") << QStringList{"addPlugin v Drums NoSuchPlugin"} << "v"
                                                 << "";
    }
    void chainQueries()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        for (const QString& line : lines)
            QVERIFY2(run(line), qPrintable(line));
        QCOMPARE(variable(name), expected);
    }

    void pluginRecyclingNames()
    {
        // The setting is read through a free function and not through the window, so it is not
        // part of what the fixture builds anew. The test ends with recycling enabled again.
        QVERIFY(run("disablePluginRecycling Sampler"));
        QVERIFY(isPluginRecyclingDisabled("Sampler"));
        QVERIFY(run("enablePluginRecycling Sampler"));
        QVERIFY(!isPluginRecyclingDisabled("Sampler"));
    }

    // --- Transport, tempo, song settings, metronome and view ---

    void songCommands_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("arm") << QStringList{"armRecord"} << "armed"
                             << "1";
        QTest::newRow("disarm") << QStringList{"armRecord", "armRecord 0"} << "armed"
                                << "0";
        // In looper mode 2 recording stays armed: the armRecord 0 that follows has no effect.
        QTest::newRow("looper mode 2 arms") << QStringList{"setLooperMode 2 0", "armRecord 0"} << "armed"
                                            << "1";
        // Ticks count from 0 and bars from 1, so bar 3 of a song in four-beat bars begins at (3 -
        // 1) * 4 = 8.
        QTest::newRow("start bar") << QStringList{"setStartBar 3"} << "startTick"
                                   << "8";
        QTest::newRow("bar") << QStringList{"setBar 3"} << "tick"
                             << "8";
        // Only a 1 switches the mode on. The first line does so, and the 2 that follows switches
        // it off again.
        QTest::newRow("free tempo 2 is off") << QStringList{"setFreeTempoMode 1", "setFreeTempoMode 2"} << "freeTempo"
                                             << "0";
        QTest::newRow("free tempo") << QStringList{"setFreeTempoMode 1"} << "freeTempo"
                                    << "1";
        // 1.5 is out of range and is dropped, not limited, so the value stays at the 0.125 it had.
        QTest::newRow("pre-record out of range") << QStringList{"setMidiPreRecordBar 1.5"} << "preRecord"
                                                 << "0.125";
        QTest::newRow("pre-record") << QStringList{"setMidiPreRecordBar 0.5"} << "preRecord"
                                    << "0.5";
        QTest::newRow("autosave refused") << QStringList{"setAutoSavePeriod 2"} << "autoSave"
                                          << "5";
        QTest::newRow("autosave") << QStringList{"setAutoSavePeriod 0.25"} << "autoSave"
                                  << "0.25";
        QTest::newRow("autosave off") << QStringList{"setAutoSavePeriod \"-1\""} << "autoSave"
                                      << "-1";
        // Here a bad value is limited instead of refused: a negative width becomes 0.
        QTest::newRow("transition width") << QStringList{"setBufferTransitionWidth \"-1\""} << "transition"
                                          << "0";
        QTest::newRow("count-in truncated") << QStringList{"setMetronomeNbTickBeforePlay 3.9"} << "ticksBeforePlay"
                                            << "3";
        // The count-in is held between 0 and 64, which keeps a mistyped number from delaying the
        // start without end. Fractions are cut off, so 3.9 above gives 3.
        QTest::newRow("count-in bounded") << QStringList{"setMetronomeNbTickBeforePlay 100000000"} << "ticksBeforePlay"
                                          << "64";
        QTest::newRow("count-in not negative")
            << QStringList{"setMetronomeNbTickBeforePlay \"-5\""} << "ticksBeforePlay"
            << "0";
        QTest::newRow("always on needs 1") << QStringList{"setMetronomeAlwaysOnPlay 2"} << "alwaysOnPlay"
                                           << "0";
        QTest::newRow("always on") << QStringList{"setMetronomeAlwaysOnPlay 1"} << "alwaysOnPlay"
                                   << "1";
        // A bare file name means a sound in the program's own folder, while the row after this one
        // shows that a full path is used as given.
        QTest::newRow("tick files") << QStringList{"setMetronomeFirstTickFile a.wav",
                                                   "setMetronomeOtherTicksFile b.wav"}
                                    << "tickFiles"
                                    << "sounds:a.wav|sounds:b.wav";
        QTest::newRow("a tick file's path") << QStringList{"setMetronomeFirstTickFile \"/clicks/a.wav\"",
                                                           "setMetronomeOtherTicksFile b.wav"}
                                            << "tickFiles"
                                            << "/clicks/a.wav|sounds:b.wav";
        QTest::newRow("clear at bar 1") << QStringList{"setClearAllLoopsAtStartRecordBar1 0"} << "clearAtBar1"
                                        << "0";
        QTest::newRow("tempo") << QStringList{"setTempo 100"} << "tempo"
                               << "100";
        // With 1 as the second argument the mode left behind is remembered: first 0, then 1. One
        // reset leads back from 2 to 1, and the second reset in the next row leads to 0.
        QTest::newRow("looper mode stack")
            << QStringList{"setLooperMode 1 1", "setLooperMode 2 1", "resetLooperMode"} << "looperMode"
            << "1";
        QTest::newRow("looper mode stack emptied")
            << QStringList{"setLooperMode 1 1", "setLooperMode 2 1", "resetLooperMode", "resetLooperMode"}
            << "looperMode"
            << "0";
        // 4.9995 and 5.0005 are both 0.0005 away from bar 5 and are removed, while 5.002 is 0.002
        // away and stays.
        QTest::newRow("grid lines removed within 0.001")
            << QStringList{"addCustomGridLine 4.9995 2 red", "addCustomGridLine 5.0005 2 red",
                           "addCustomGridLine 5.002 3 red", "removeCustomGridLine 5"}
            << "gridLines"
            << "5.002@3";
        QTest::newRow("grid line before bar 1") << QStringList{"addCustomGridLine 0.5 2 red"} << "gridLines"
                                                << "";
        QTest::newRow("grid line without width") << QStringList{"addCustomGridLine 2 0 red"} << "gridLines"
                                                 << "";
        QTest::newRow("grid lines all removed")
            << QStringList{"addCustomGridLine 2 1 red", "removeAllCustomGridLines"} << "gridLines"
            << "";
        QTest::newRow("grid option bits") << QStringList{"setGridLinesVisibility 1"} << "gridFlags"
                                          << "1";
    }
    void songCommands()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        for (const QString& line : lines)
            QVERIFY2(run(line), qPrintable(line));
        QCOMPARE(songField(field), expected);
    }

    void anInvalidAutosavePeriodIsLogged()
    {
        // The refused command still counts as handled. The message is how a script's author learns
        // of it, so it has to name the value and the ones allowed.
        QVERIFY(run("setAutoSavePeriod 2"));
        QCOMPARE(messageLog()
                     .takeAll()
                     .filter("setAutoSavePeriod: invalid value (2). Valid value: -1, 0.25, 0.5, 1, "
                             "5, 10, 15, 30, 60")
                     .size(),
                 1);
    }

    // The live recorder's commands reach it once it exists (before, they do nothing); a
    // word it does not know is logged as an error.
    void liveRecorderCommands()
    {
        // These three lines come before the recorder exists. They have to be accepted, and the
        // check after them makes sure that none of them creates it.
        QVERIFY(fixture->runAll({"controlLiveAudioRecorder record", "setLiveAudioRecorderDuration 1",
                                 "selectLiveAudioRecorderOutputs 1 Drums"}));
        QVERIFY(!window->findChild<DialogRecorder*>());
        QVERIFY(run("showLiveAudioRecorder 0 0 0 0 0"));
        auto* recorder = window->findChild<DialogRecorder*>();
        QVERIFY(recorder);
        QVERIFY(run("setLiveAudioRecorderDuration 0.5"));
        // The widgets are found by their object names, so renaming them in the form breaks this
        // test even if the commands still work.
        QCOMPARE(recorder->findChild<QDoubleSpinBox*>("doubleSpinBoxDuration")->value(), 0.5);
        QVERIFY(run("selectLiveAudioRecorderOutputs 1 Drums Bass"));
        // The selection is read from the widget itself, which shows that the command reached what
        // the user sees. The leading 1 of the command chooses the outputs of tracks, and the names
        // follow in the order given.
        const OutputSourceSelection& selection =
            recorder->findChild<FormSelectOutputSource*>("widgetSourceOutput")->selection;
        QCOMPARE(selection.mode, int(OutputSourceSelection::trackOutputs));
        QCOMPARE(selection.trackNames, QStringList({"Drums", "Bass"}));
        QVERIFY(run("controlLiveAudioRecorder enableCycling"));
        QVERIFY(recorder->cycling);
        // Messages of the earlier lines are thrown away, so the one looked for below comes from
        // the unknown word.
        messageLog().takeAll();
        QVERIFY(run("controlLiveAudioRecorder dance 1"));
        QVERIFY(messageLog().takeAll().join('\n').contains("controlLiveAudioRecorder: action not supported - dance"));
    }

    // --- MIDI ---

    // What the MIDI input saw since the ring was emptied: "status data1 data2" in hex.
    static QString midiInputSeen()
    {
        QStringList messages;
        // The log is a ring, and reading from slot 0 gives the order of arrival as long as it was
        // emptied before and has not wrapped round. The second condition keeps the loop inside the
        // ring.
        for (int slot = 0; slot < midiInputLogIndex.load() && slot < midiInputLogSize; ++slot) {
            MidiInputLogEntry entry;
            // A slot that cannot be read is left out of the list.
            if (readMidiInputLogEntry(slot, entry))
                messages.append(QString::number(entry.shortMessage, 16));
        }
        return messages.join(QLatin1Char(' '));
    }

    static int mappingsNamed(const std::vector<MidiDeviceMapping>& mappings, const char* name)
    {
        return int(std::count_if(mappings.begin(), mappings.end(), [name](const MidiDeviceMapping& mapping) {
            return mapping.deviceMappedName == name;
        }));
    }

    QString midiField(const QString& field)
    {
        if (field == QLatin1String("rules"))
            return QString::number(midiMapperRules().count());
        // Input and output mappings are counted separately and by the name Pad, so the second
        // device Other, which is there in each row, does not disturb the numbers.
        if (field == QLatin1String("mappings"))
            return QStringLiteral("%1/%2")
                .arg(mappingsNamed(midiInMappings, "Pad"))
                .arg(mappingsNamed(midiOutMappings, "Pad"));
        if (field == QLatin1String("seen"))
            return midiInputSeen();
        return QStringLiteral("<unknown field>");
    }

    void midiCommands_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // Adding the same device twice leaves one mapping for input and one for output.
        QTest::newRow("virtual device once")
            << QStringList{"addVirtualMidiDevice Pad", "addVirtualMidiDevice Pad"} << "mappings"
            << "1/1";
        QTest::newRow("virtual device deleted")
            << QStringList{"addVirtualMidiDevice Pad", "deleteVirtualMidiDevice Pad"} << "mappings"
            << "0/0";
        QTest::newRow("mapper") << QStringList{"addMidiMapper id Pad Other"} << "rules"
                                << "1";
        // The long form has seven arguments after the variable and the short one two. Here 144 is
        // the MIDI status of a note-on and 176 that of a controller.
        QTest::newRow("full mapper") << QStringList{"addMidiMapper id Pad 144 0 10 Other 176 20"} << "rules"
                                     << "1";
        QTest::newRow("mapper of no device") << QStringList{"addMidiMapper id Pad Nobody"} << "rules"
                                             << "0";
        QTest::newRow("mappers deleted") << QStringList{"addMidiMapper id Pad Other", "addMidiMapper id Pad Other",
                                                        "deleteAllMidiMappers"}
                                         << "rules"
                                         << "0";
        QTest::newRow("no rule of that id")
            << QStringList{"addMidiMapper id Pad Other", "deleteAllMidiMappers nosuch"} << "rules"
            << "1";
        // $mapper stands for the id that addMidiMapper stored in the variable "id"; the test body
        // puts it in just before the line runs.
        QTest::newRow("rule of that id") << QStringList{"addMidiMapper id Pad Other", "deleteAllMidiMappers $mapper"}
                                         << "rules"
                                         << "0";
        QTest::newRow("play note on every channel of the input")
            << QStringList{"playMidiNoteOn Pad 60 100"} << "seen" << [] {
                   QStringList all;
                   // The message is packed with the status in the lowest byte: 0x64 is the
                   // velocity 100, 0x3c the note 60 and 0x90 a note-on for the first channel.
                   // Adding the channel number gives the other fifteen, in the order they are
                   // expected to arrive.
                   for (int channel = 0; channel < 16; ++channel)
                       all.append(QString::number(0x643c90 + channel, 16));
                   return all.join(QLatin1Char(' '));
               }();
        // 64.9 is cut to 64, which is 0x40, and controller 7 is the middle byte. The status bytes
        // b0 and b2 are the channels 1 and 3 that the test body sets for Pad's output.
        QTest::newRow("controller to the output's channels") << QStringList{"sendMidiCC Pad 7 64.9"} << "seen"
                                                             << "4007b0 4007b2";
    }
    void midiCommands()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        QVERIFY(run("addVirtualMidiDevice Other"));
        // Rows that begin by adding a device make Pad themselves, since that is what they test;
        // the others find it ready.
        if (!lines.front().startsWith("addVirtualMidiDevice"))
            QVERIFY(run("addVirtualMidiDevice Pad"));
        for (MidiDeviceMapping& mapping : midiOutMappings) {
            // The channels are a bit mask with the first channel in the lowest bit: 5 is binary
            // 101.
            if (mapping.deviceMappedName == "Pad")
                mapping.channel = 0x0005; // channels 1 and 3
        }
        // The log is emptied after the devices are set up, so its first slot holds the first
        // message of the row, as midiInputSeen() expects.
        resetMidiInputLog();
        for (const QString& line : lines)
            QVERIFY2(run(QString(line).replace("$mapper", variable("id"))), qPrintable(line));
        // The messages arrive on another thread. Without this wait the log could be read before
        // they are in.
        QVERIFY(virtualMidiDeliveriesEnded()); // what is sent to Pad comes in on the MIDI input thread
        QCOMPARE(midiField(field), expected);
        // Rules and device lists are global and not reached through the window, so the row removes
        // what it added before the next one counts them.
        run("deleteAllMidiMappers");
        run("deleteVirtualMidiDevice Pad");
        run("deleteVirtualMidiDevice Other");
    }

    void midiCommandMessages()
    {
        // Five words fit neither form of the command. It is handled, makes no rule and says in the
        // log how many arguments it got.
        QVERIFY(run("addMidiMapper a b c d e"));
        QCOMPARE(messageLog()
                     .takeAll()
                     .filter("addMidiMapper : wrong number of arguments, need 2 or 7! Nb of arguments provided: 5")
                     .size(),
                 1);
        QVERIFY(run("addMidiMapper id Nowhere Nobody"));
        QCOMPARE(messageLog().takeAll().filter("addMidiMapper : device not found!  Nowhere Nobody").size(), 1);
        // Without a rule there is no id to store, so a script can tell from the variable that the
        // mapping was not made.
        QCOMPARE(variable("id"), QString("<none>"));
        QVERIFY(run("sendMidiRawBytes Nobody \"F0 F7\""));
        QCOMPARE(
            messageLog().takeAll().filter("ERROR! sendMidiRawBytes command. Unknown MIDI Out device: Nobody").size(),
            1);
    }

    // --- System, text, variables, scripts and tests ---

    void systemCommands_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("dB to linear") << "convertDBToLinear v \"-6\""
                                      << "0.50118721";
        QTest::newRow("linear to dB of 0") << "convertLinearToDB v 0"
                                           << "-inf";
        QTest::newRow("quadratic") << "convertLinearToQuadratic v 0.5"
                                   << "0.25000000";
        // One command writes the bytes as plain pairs, the other puts an "h" behind each; 65 and
        // 66 are 41 and 42 in hexadecimal, the codes of A and B.
        QTest::newRow("string to hex") << "convertStringToHex v AB"
                                       << "41 42";
        QTest::newRow("decimals to hex") << "convertDecimalsToHex v \"65 66\""
                                         << "41h 42h";
        // Characters count from 1. "abc" has no character 0 and no character 4, so the next two
        // rows leave the variable without a value.
        QTest::newRow("character 1") << "getCharacterAt v abc 1"
                                     << "a";
        QTest::newRow("character 0") << "getCharacterAt v abc 0"
                                     << "<none>";
        QTest::newRow("character 4") << "getCharacterAt v abc 4"
                                     << "<none>";
        QTest::newRow("length in bytes") << "getNbCharacters v abc"
                                         << "3";
        // Both places where the pattern matches are replaced, not just the first.
        QTest::newRow("regex") << "regexReplace v abcb b X"
                               << "aXcX";
        QTest::newRow("script state of none") << "getScriptState v nosuch"
                                              << "0";
    }
    void systemCommands()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QVERIFY(run(line));
        QCOMPARE(variable("v"), expected);
    }

    void thresholds()
    {
        // A 0 stands for the usual value, as do the arguments that are left out: the second
        // threshold alone takes the number given, 0.02.
        QVERIFY(run("setThresholds 0 0.02"));
        QCOMPARE(window->testsSizeThreshold, 0.0002f);
        QCOMPARE(window->testsNbSamplesThreshold, 0.02f);
        QCOMPARE(window->testsIntegralThreshold, 0.05f);
        QCOMPARE(window->testsMinMaxThreshold, 0.15f);
        QCOMPARE(window->testsSumErrorThreshold, 400.0f);
        QVERIFY(run("resetThresholds"));
        QCOMPARE(window->testsNbSamplesThreshold, 0.01f);
    }

    void globalVariablesAndTestName()
    {
        QVERIFY(run("globalVariable g 7.5 2"));
        // The list is global and may hold variables of other tests, so the entry is looked up by
        // name and not by its place.
        const auto found = std::find_if(globalVariables.begin(), globalVariables.end(),
                                        [](const MyAlias& alias) { return alias.variable == "g"; });
        QVERIFY(found != globalVariables.end());
        // With a step of 2, the value 7.5 goes down to 6 and not to the nearer 8.
        QCOMPARE(found->replacement, QString("6"));
        QVERIFY(run("setTestName Take"));
        QCOMPARE(window->testName, QString("Take"));
    }

    // The shell form runs through /bin/sh; a failure is logged unless the report flag is 0.
    // Programs run on a worker, so that the window goes on while they run; the command
    // returns at once.
    void execCommands()
    {
        // The command returns before its program has run. Files and messages are therefore looked
        // at only after the workers have finished.
        const auto runAndWait = [this](const QString& line) {
            const bool handled = run(line);
            window->scriptWorkers->waitForDone();
            return handled;
        };
        const QString shellFile = fixture->folder.filePath("shell");
        // The redirection with ">" needs a shell, so the file shows that one was used. The other
        // command, below, starts touch with its argument directly.
        QVERIFY(runAndWait(QStringLiteral("execShellCommand \"echo hi > '%1'\"").arg(shellFile)));
        QVERIFY(QFile::exists(shellFile));
        const QString programFile = fixture->folder.filePath("program");
        QVERIFY(runAndWait(QStringLiteral("execSystemCommand \"touch %1\"").arg(programFile)));
        QVERIFY(QFile::exists(programFile));
        messageLog().takeAll();
        QVERIFY(runAndWait("execShellCommand \"exit 3\" 0"));
        QVERIFY(messageLog().takeAll().filter("execShellCommand").isEmpty());
        QVERIFY(runAndWait("execShellCommand \"exit 3\""));
        // Both filters have to fit the same message, so it must hold the command's name as well as
        // the failed command line.
        QCOMPARE(messageLog().takeAll().filter("ERROR: execShellCommand: ").filter("Arg: \"exit 3\"").size(), 1);
        QVERIFY(runAndWait("execSystemCommand"));
        QCOMPARE(messageLog().takeAll().filter("execSystemCommand: no command provided").size(), 1);
    }

    void aPatternFromOutsideCannotHangTheCommand()
    {
        // The nested repetition can split the 40 letters in about 2 to the power of 40 ways, and
        // the final b makes each of them fail at the end of the text. The matcher has to give up
        // at its limit, and the answer then holds the error text.
        QVERIFY(run(QStringLiteral("regexReplace v %1 \"(a+)+$\" X").arg(QString(40, QLatin1Char('a')) + "b")));
        QVERIFY(variable("v").contains("too complex") || variable("v").contains("limit"));
    }

    // --- Paths ---

    void pathsLeaveNoFolder_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("loadSong climbs") << "loadSong \"../Live.xml\"";
        QTest::newRow("loadSong absolute") << "loadSong \"/etc/passwd\"";
        QTest::newRow("loadSong separator") << "loadSong \"sub/Live.xml\"";
        QTest::newRow("saveSong climbs") << "saveSong \"../Evil.xml\"";
        QTest::newRow("saveSong absolute") << "saveSong \"/tmp/Evil.xml\"";
        QTest::newRow("loadChain climbs") << "loadChain \"../Lead.xml\"";
        QTest::newRow("loadTrack backslash") << "loadTrack \"..\\Lead.xml\"";
    }
    void pathsLeaveNoFolder()
    {
        QFETCH(QString, line);
        // The number of chains before the command is kept, so that a file loaded in spite of the
        // refusal would show.
        const size_t chains = window->songChains.size();
        QVERIFY(run(line));
        // Exactly one message is expected: the command is handled, refused and reported once.
        QCOMPARE(messageLog().takeAll().filter("is no plain file name").size(), 1);
        QCOMPARE(window->songChains.size(), chains);
        QVERIFY(!QFile::exists(fixture->folder.filePath("Evil.xml")));
        // Loading a song would replace the present one and its loops, so the loop still on its
        // track shows that the song was not touched.
        QVERIFY(riff->track); // the song stays
    }

    // A chain saved by name loads back from "FxChains" as a plain file name; the folder's
    // name is no text to translate.
    void chainFilesRoundTripInTheirFolder()
    {
        struct EveryTextTranslated : QTranslator {
            QString translate(const char*, const char* source, const char*, int) const override
            {
                // Text that goes through translation comes back with a prefix, so a folder name
                // that was translated by mistake would no longer be "FxChains" and the file would
                // not be found there.
                return QStringLiteral("Translated ") + QString::fromUtf8(source);
            }
            // A translator that has loaded no file reports itself as empty. This one makes its
            // texts up, so it has to say that it has some.
            bool isEmpty() const override { return false; }
        } translator;
        QCoreApplication::installTranslator(&translator);
        // The volume is changed from its usual value, so that the chain loaded later can be
        // recognised as the one saved here.
        QVERIFY(run("setChainVolume Drums 0.25"));
        QVERIFY(run("saveChain Drums 1"));
        QVERIFY(QFile::exists(fixture->folder.filePath("FxChains/Drums.xml")));
        QVERIFY(run("loadChain Drums.xml"));
        // Two chains from init() and the loaded one make three. The loaded chain comes last, which
        // is why the volume is read from the end of the list.
        QCOMPARE(window->songChains.size(), size_t(3));
        QCOMPARE(window->songChains.back()->Volume, 0.25f);
        QCoreApplication::removeTranslator(&translator);
    }

    void songsSaveAndReportInTheirFolder()
    {
        QVERIFY(run("saveSong"));
        // Without a name nothing may be written. Both a missing folder and an empty one are fine,
        // since either means that no song file was made.
        QVERIFY(!QDir(fixture->folder.filePath("Songs")).exists() || QDir(fixture->folder.filePath("Songs")).isEmpty());
        QVERIFY(QDir().mkpath(fixture->folder.filePath("Songs")));
        QVERIFY(run("saveSong Live.xml"));
        QVERIFY(QFile::exists(fixture->folder.filePath("Songs/Live.xml")));
        messageLog().takeAll();
        // The last argument, 1, keeps the command quiet about a missing file. The same line
        // without it, below, logs one error with the name as it was given.
        QVERIFY(run("loadSong Missing.xml 0 0 1"));
        QVERIFY(messageLog().takeAll().filter("File does not exist").isEmpty());
        QVERIFY(run("loadSong Missing.xml"));
        QCOMPARE(messageLog().takeAll().filter("ERROR! loadSong command. File does not exist: Missing.xml").size(), 1);
    }

    // A name without the suffix is saved as the song document it names, with its side
    // folder, and becomes the current song; loading by that name finds it again.
    void aSongNameWithoutSuffixSavesTheDocument()
    {
        QVERIFY(QDir().mkpath(fixture->folder.filePath("Songs")));
        QVERIFY(run("saveSong privsong"));
        const QString document = fixture->folder.filePath("Songs/privsong.xml");
        QVERIFY(QFileInfo(document).isFile());
        // The check asks for a file and not for mere existence, because a folder of that name
        // would be no mistake here.
        QVERIFY(!QFileInfo(fixture->folder.filePath("Songs/privsong")).isFile());
        QCOMPARE(window->projectFilePath, document);
        messageLog().takeAll();
        QVERIFY(run("loadSong privsong"));
        QVERIFY(messageLog().takeAll().filter("File does not exist").isEmpty());
        // The document found by the short name is the same as before, so saving and loading
        // complete the name in the same way.
        QCOMPARE(window->projectFilePath, document);
    }
};

CADENZIO_TEST_MAIN(TestCommandDispatcher)
#include "tst_commanddispatcher.moc"
