// Notes keep who played them. An OSC peer without permissions plays notes into a virtual
// device while a loop records them; the song is saved and opened again, and the loop plays:
// the performer's script link, learned on any event, does not run from them, and says so.
// The same notes played by the performer run it when the loop plays them back.
#include "app/midiassignment.h"
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/track.h"
#include "script/myscriptengine.h"
#include "script/scriptvariables.h"

#include "commands/commandfixture.h"
#include "mainwindow/nulldriverwindow.h"
#include "testmain.h"
#include "windowloglines.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <memory>

namespace {

QString globalVariableValue(const QString& name)
{
    const QMutexLocker stepping(&scriptSteppingMutex);
    for (const MyAlias& alias : globalVariables) {
        if (alias.variable == name)
            return alias.replacement;
    }
    return {};
}

} // namespace

class TestRecordedSender : public QObject {
    Q_OBJECT

private:
    // Each test starts in a folder of its own: the loop records again as the song plays,
    // so a window left modified notes its backup, which the next start would offer.
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<WindowTarno2> window;

    // As a script (the performer's own) runs it.
    void runAsScript(const QString& line)
    {
        MyScriptAction action = CommandFixture::compile(line);
        ScriptVariableList variables;
        QVERIFY2(window->executeActionForScriptAndOSC(variables, {}, &action, QString()), qPrintable(line));
    }

    // As an OSC peer sends it, over a connection that allows privileged commands or not.
    void runAsPeer(const QString& line, bool privileged)
    {
        MyScriptAction action = CommandFixture::compile(line);
        ScriptVariableList variables;
        QVERIFY2(window->executeOscAction(variables, {}, &action, privileged), qPrintable(line));
    }

    double songBar() const
    {
        const QMutexLocker locker(&engineMutex);
        return window->songInfo.currentBar();
    }

    bool waitForBar(double bar) const
    {
        return QTest::qWaitFor([&] { return songBar() >= bar; }, slowMachineTimeoutMs);
    }

    Loop* take() const
    {
        FxChain* keys = window->findChainByName(QStringLiteral("Keys"));
        return keys && keys->track ? keys->track->findLoop(QStringLiteral("Take")) : nullptr;
    }

    // The song's chain "Keys" hears the virtual device "Pad" and holds the record loop
    // "Take" over bar 2; the script link "Link" answers any event from anywhere.
    void buildSong()
    {
        runAsScript(QStringLiteral("addVirtualMidiDevice Pad"));
        QVERIFY(window->addChain(QStringLiteral("Keys")));
        QCoreApplication::processEvents();
        runAsScript(QStringLiteral("setMidiInputs Keys Pad"));
        QVERIFY(window->addRecordLoop(QStringLiteral("Keys"), QStringLiteral("Take"), 2.0f, 3.0f, false, false));
        runAsScript(QStringLiteral("setTempo 240"));
        QVERIFY(QDir().mkpath(folder->filePath("Scripts")));
        QFile linked(folder->filePath("Scripts/linked.cdzs"));
        QVERIFY(linked.open(QIODevice::WriteOnly));
        linked.write("globalVariable ranLink 1\n");
        linked.close();
        MidiAssignment link;
        link.scriptName = "linked.cdzs";
        link.learned = true;
        link.mode = MidiAssignment::AnyEvent;
        link.sameDevice = link.sameStatus = link.sameChannel = false;
        window->linkScriptToMidiOrKeyboard(link, MidiAssignment::generalScope, QStringLiteral("Link"), QKeySequence());
        QVERIFY(!link.scriptId.isEmpty());
    }

    // Records note 61 in the middle of bar 2, played by the peer or by the performer (on
    // every channel the device's mapping takes).
    void recordNote(bool byPeer)
    {
        runAsScript(QStringLiteral("setBar 1"));
        window->on_recordButton_clicked();
        QVERIFY(waitForBar(2.3));
        const auto play = [&](const QString& line) {
            if (byPeer)
                runAsPeer(line, false);
            else
                runAsScript(line);
        };
        play(QStringLiteral("playMidiNoteOn Pad 61 100"));
        QVERIFY(waitForBar(2.6));
        play(QStringLiteral("playMidiNoteOff Pad 61"));
        QVERIFY(waitForBar(3.2));
        window->stopTransportAndWait();
        const std::vector<bool> marks = restrictionMarks();
        QVERIFY(!marks.empty());
        QCOMPARE(marks, std::vector<bool>(marks.size(), byPeer));
    }

    // Whether each event of the loop was played by a caller without the permission.
    std::vector<bool> restrictionMarks() const
    {
        Loop* loop = take();
        std::vector<bool> marks;
        if (!loop)
            return marks;
        marks.reserve(1024);
        const QMutexLocker locker(&engineMutex);
        for (const MidiEvent* event : loop->midiEvents)
            marks.push_back(event->restrictedSender);
        return marks;
    }

    // Saves the song, opens it again and plays the loop once, the link's mark cleared.
    void playTheSavedSongAgain()
    {
        const QString path = folder->filePath("Songs/Taken.xml");
        QVERIFY(QDir().mkpath(folder->filePath("Songs")));
        QVERIFY(window->saveSong(path, true, true, false));
        const std::vector<bool> recorded = restrictionMarks();
        QVERIFY(window->openSong(path, false, false));
        QCOMPARE(restrictionMarks(), recorded);
        runAsScript(QStringLiteral("globalVariable ranLink 0"));
        runAsScript(QStringLiteral("setBar 1"));
        window->on_playPauseButton_clicked();
        QVERIFY(waitForBar(3.2));
    }

private Q_SLOTS:
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        window = makeNullDriverWindow(folder->path());
        QVERIFY(window);
        buildSong();
    }

    void cleanup()
    {
        if (window)
            window->stopTransportAndWait();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The playback reaches the link, which refuses it; the link's script does not run.
    void aPeersNotesDoNotRunTheLinkWhenTheLoopPlays()
    {
        recordNote(true);
        WindowLogLines log(window.get());
        playTheSavedSongAgain();
        QStringList refused;
        QTRY_VERIFY_WITH_TIMEOUT((refused += log.take().filter("The learned command Link is refused"),
                                  !refused.isEmpty()),
                                 slowMachineTimeoutMs);
        window->stopTransportAndWait();
        QCoreApplication::processEvents();
        QCOMPARE(globalVariableValue(QStringLiteral("ranLink")), QStringLiteral("0"));
    }

    void thePerformersNotesRunTheLinkWhenTheLoopPlays()
    {
        recordNote(false);
        WindowLogLines log(window.get());
        playTheSavedSongAgain();
        QTRY_COMPARE_WITH_TIMEOUT(globalVariableValue(QStringLiteral("ranLink")), QStringLiteral("1"),
                                  slowMachineTimeoutMs);
        QCOMPARE(log.take().filter("is refused").size(), qsizetype(0));
    }
};

CADENZIO_TEST_MAIN(TestRecordedSender)
#include "tst_recordedsender.moc"
