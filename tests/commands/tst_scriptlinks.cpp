#include "app/midiassignment.h"
#include "commands/myqshortcut.h"
#include "commands/scriptlinks.h"
#include "commands/shortcutentry.h"
#include "files/xmlfile.h"
#include "mainwindow/windowtarno2.h"
#include "remote/myqmlinterface.h"
#include "script/myscript.h"
#include "script/myscriptengine.h"

#include "printedlines.h"
#include "testfiles.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QPointer>
#include <QQuickWidget>
#include <QTemporaryDir>

namespace {

MidiAssignment linkRecord(const QString& script, const QString& arguments, bool midiArguments)
{
    MidiAssignment record;
    record.scriptName = script.toUtf8();
    record.scriptArguments = arguments.toUtf8();
    record.useMidiEventAsArguments = midiArguments;
    record.msg = 144;
    record.data1 = 60;
    record.device = 7;
    return record;
}

} // namespace

// Script links: a learned MIDI event or a key that runs a script file with arguments.
class TestScriptLinks : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder;
    std::unique_ptr<WindowTarno2> window;
    std::unique_ptr<PrintedLines> printed; // what the scripts print

    void writeScript(const QString& name, const QByteArray& text)
    {
        QDir(folder.path()).mkpath("Scripts");
        QFile file(folder.filePath("Scripts/" + name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

private Q_SLOTS:
    void initTestCase()
    {
        window = std::make_unique<WindowTarno2>(qApp, folder.path());
        window->startEngine();
        // Scripts print while their output is shown.
        window->errorConsole.show();
        writeScript("a.cdzs", "print ranA $nbArgs $arg1\n");
        writeScript("c.cdzs", "print midi $nbArgs $arg1 $arg3 $arg4 $arg5\n");
        writeScript("b.cdzs", "print ranB\n");
        printed = std::make_unique<PrintedLines>();
    }
    void cleanupTestCase()
    {
        printed.reset();
        window.reset();
    }
    void init() { printed->clear(); }
    void cleanup()
    {
        while (!window->midiAssignments.empty())
            window->unlearnScriptLink(0);
    }

    void scriptFoldersOfEachContext()
    {
        const QString data = QDir::fromNativeSeparators(folder.path());
        const QStringList user = window->getScriptFolders(0x40);
        QVERIFY(user.value(0).endsWith("/./Scripts"));
        QVERIFY(user.value(1).endsWith("/Interfaces"));
        QVERIFY(user.value(0).startsWith(user.value(1).chopped(int(strlen("/Interfaces")))));
        QCOMPARE(window->getScriptFolders(1), (QStringList{user.value(0), QString()}));
        const QStringList factory = window->getScriptFolders(0x20);
        QCOMPARE(factory.value(0), window->factoryFolder + "/./Scripts");
        QCOMPARE(factory.value(1), QString());
    }

    // A link made by key only: the first id, the key on its entry, no MIDI event.
    void aLinkByKeyOnly()
    {
        MidiAssignment record = linkRecord("a.cdzs", "x \"y z\" w", false);
        window->linkScriptToMidiOrKeyboard(record, 1, "Link A", QKeySequence("F7"));
        QCOMPARE(window->midiAssignments.size(), size_t(1));
        const MidiAssignment& link = window->midiAssignments[0];
        QCOMPARE(link.eventId, 2054096);
        QCOMPARE(link.scope, 1);
        QCOMPARE(link.device, uint64_t(0));
        QCOMPARE(link.msg, 0);
        QCOMPARE(link.data1, 0);
        QVERIFY(!link.scriptId.isEmpty());
        const ShortcutEntry* entry = window->findShortcutById(2053096);
        QVERIFY(entry);
        QCOMPARE(entry->name, QString("Link A"));
        QCOMPARE(entry->activeKey, QKeySequence("F7"));
        QCOMPARE(entry->shortcut->value, 2053096);
        QCOMPARE(
            findShortcutByKeyText(window->myShortcutVector, QKeySequence("F7").toString(QKeySequence::NativeText))->id,
            2053096);

        // The key starts the script at the next flags pass with the link's arguments.
        entry->shortcut->activated();
        QTRY_VERIFY_WITH_TIMEOUT(printed->contains("ranA 3 x"), slowMachineTimeoutMs);
    }

    // A learned event runs the script at once with the event as its eight arguments.
    void aLinkByMidiGetsTheEvent()
    {
        MidiAssignment record = linkRecord("c.cdzs", "", true);
        record.channel = 2;
        record.learned = true;
        window->linkScriptToMidiOrKeyboard(record, 1, "Link A", QKeySequence());
        QCOMPARE(window->midiAssignments.size(), size_t(1));
        MidiAssignment matched = window->midiAssignments[0];
        QCOMPARE(matched.data1, 60);
        matched.value = 100.0f;
        window->queueMidiShortcut(matched);
        QTRY_VERIFY_WITH_TIMEOUT(printed->contains("midi 8 144 3 60 100"), slowMachineTimeoutMs);
        // By number the link runs as its key does.
        QVERIFY(window->executeShortcutById(2053096));
    }

    // Removing a link takes its entry and key object along: the id and the key go to the
    // next link, and the old key runs nothing.
    void unlearningFreesTheIdAndTheKey()
    {
        MidiAssignment a = linkRecord("a.cdzs", "", false);
        window->linkScriptToMidiOrKeyboard(a, 1, "Link A", QKeySequence("F7"));
        const QPointer<MyQShortcut> oldKey = window->findShortcutById(2053096)->shortcut;
        const QString oldScript = QString::fromUtf8(window->midiAssignments[0].scriptId);
        window->unlearnScriptLink(0);
        QVERIFY(window->midiAssignments.empty());
        QCOMPARE(window->findShortcutById(2053096), nullptr);
        QVERIFY(oldKey.isNull());
        QTRY_COMPARE(scriptEngine.findScript(oldScript), nullptr);

        MidiAssignment b = linkRecord("b.cdzs", "", false);
        window->linkScriptToMidiOrKeyboard(b, 1, "Link B", QKeySequence("F8"));
        QCOMPARE(window->midiAssignments[0].eventId, 2054096);
        QCOMPARE(findShortcutByKeyText(window->myShortcutVector, QKeySequence("F7").toString(QKeySequence::NativeText)),
                 nullptr);
        window->findShortcutById(2053096)->shortcut->activated();
        QTRY_VERIFY_WITH_TIMEOUT(printed->contains("ranB"), slowMachineTimeoutMs);
    }

    void noLinkWithoutScriptOrFreeId()
    {
        MidiAssignment none = linkRecord("", "", false);
        window->linkScriptToMidiOrKeyboard(none, 1, "None", QKeySequence());
        MidiAssignment missing = linkRecord("missing.cdzs", "", false);
        window->linkScriptToMidiOrKeyboard(missing, 1, "Missing", QKeySequence());
        QVERIFY(window->midiAssignments.empty());
        QCOMPARE(window->findShortcutById(2053096), nullptr);

        // Every id of the range but the last taken: no link, no script loaded.
        const size_t registered = window->myShortcutVector.size();
        for (int32_t k = 0; k < 2047; ++k)
            window->myShortcutVector.push_back(new ShortcutEntry("taken", 2053096 + k));
        MidiAssignment full = linkRecord("a.cdzs", "", false);
        window->linkScriptToMidiOrKeyboard(full, 1, "Full", QKeySequence());
        QVERIFY(window->midiAssignments.empty());
        QVERIFY(full.scriptId.isEmpty());
        // The last link that can be made takes 2053096 + 2046.
        delete window->myShortcutVector.back();
        window->myShortcutVector.pop_back();
        window->linkScriptToMidiOrKeyboard(full, 1, "Last", QKeySequence());
        QCOMPARE(window->midiAssignments.size(), size_t(1));
        QCOMPARE(window->midiAssignments[0].eventId, 1000 + 2053096 + 2046);
        window->unlearnScriptLink(0);
        while (window->myShortcutVector.size() > registered) {
            delete window->myShortcutVector.back();
            window->myShortcutVector.pop_back();
        }
    }

    void linksByIndex()
    {
        for (const char* name : {"a.cdzs", "b.cdzs"}) {
            MidiAssignment record = linkRecord(name, "", false);
            window->linkScriptToMidiOrKeyboard(record, 1, name, QKeySequence());
        }
        QCOMPARE(window->scriptLinkAt(-1), nullptr);
        QCOMPARE(window->scriptLinkAt(2), nullptr);
        QCOMPARE(window->scriptLinkAt(1)->eventId, 2054097);
        window->unlearnScriptLink(-1);
        QCOMPARE(window->midiAssignments.size(), size_t(1));
        QCOMPARE(window->midiAssignments[0].eventId, 2054096);
        QCOMPARE(window->findShortcutById(2053097), nullptr);
        MidiAssignment* found = nullptr;
        QVERIFY(window->findScriptLinkForShortcut(2053096, 0, found, 1));
        QCOMPARE(found, window->scriptLinkAt(0));
        QVERIFY(!window->findScriptLinkForShortcut(2053096, 0, found, 0x40));
        QCOMPARE(found, nullptr);
    }

    // A surface's script is found in its script folder, and its relative names count from
    // the QML file's folder; without a surface nothing is loaded.
    void qmlLoadsScriptsOfItsSurface()
    {
        writeScript("surface.cdzs", "print surface $arg1\n");
        // A user interface (its folder is the data folder's) whose file was never loaded.
        QQuickWidget host;
        MyQMLInterface surface(nullptr, &host, MyQMLInterface::widgetHostedFlag, QString(), 1.0f);
        surface.loadQmlFile(folder.filePath("Interfaces/Mine.qml"));
        connect(&surface, &MyQMLInterface::cdzExecute, window.get(), &WindowTarno2::onQmlCdzExecuteReceived);
        Q_EMIT surface.cdzExecute("loadScript", "surface.cdzs", "hello");
        QTRY_VERIFY_WITH_TIMEOUT(printed->contains("surface hello"), slowMachineTimeoutMs);
        window->onQmlCdzExecuteReceived("loadScript", "surface.cdzs", "direct");
        QTest::qWait(50);
        QVERIFY(!printed->contains("surface direct"));
    }

    // A command line from QML: its first word is the command, the rest its arguments.
    void qmlCommandLines()
    {
        window->onQmlScriptCommandReceived("print   one two  ");
        QTRY_VERIFY_WITH_TIMEOUT(printed->contains("one two"), slowMachineTimeoutMs);
        window->onQmlCdzExecuteReceived("scriptCommand", "print", "three");
        QTRY_VERIFY_WITH_TIMEOUT(printed->contains("three"), slowMachineTimeoutMs);
        // A blank line runs nothing (a command would print at least its empty line).
        window->onQmlScriptCommandReceived("   ");
        window->onQmlScriptCommandReceived("print after");
        QTRY_VERIFY_WITH_TIMEOUT(printed->contains("after"), slowMachineTimeoutMs);
        QVERIFY(!printed->contains(""));
    }

    // A link whose script is missing is read and kept, with no script.
    void readingLinks()
    {
        QByteArray xml =
            "<Preferences>"
            "<MidiAssigned MidiLearnIndex=\"2054100\" MidiLearnScope=\"1\" midiLearnScriptName=\"b.cdzs\"/>"
            "<MidiAssigned MidiLearnIndex=\"2054101\" MidiLearnScope=\"1\" "
            "midiLearnScriptName=\"gone.cdzs\"/>"
            "<MidiAssigned MidiLearnIndex=\"1049\" MidiLearnScope=\"1\"/></Preferences>";
        XmlDocument document;
        document.parse<0>(xml.data());
        window->readScriptLinks(document.first_node(), false);
        QCOMPARE(window->midiAssignments.size(), size_t(3));
        QVERIFY(!window->midiAssignments[0].scriptId.isEmpty());
        QVERIFY(window->midiAssignments[1].scriptId.isEmpty());
        QVERIFY(window->findShortcutById(2053100));
        QCOMPARE(window->findShortcutById(2053100)->name, QString("Execute b.cdzs"));
        QVERIFY(window->findShortcutById(2053101));
        // Reading again replaces what was read: no entry twice.
        window->readScriptLinks(document.first_node(), false);
        QCOMPARE(window->midiAssignments.size(), size_t(3));
        QCOMPARE(std::count_if(window->myShortcutVector.begin(), window->myShortcutVector.end(),
                               [](const ShortcutEntry* e) { return e->id == 2053100; }),
                 1);
    }

    // What of a song's songConf.xml would start a script when the song opens: a link that
    // names one, or a key given to a script link. Keys of commands, learned commands and a
    // file that is not read reach none.
    void aSongConfigurationThatReachesScripts_data()
    {
        QTest::addColumn<QByteArray>("shortcuts");
        QTest::addColumn<bool>("reaches");
        QTest::newRow("a link") << QByteArray(
            "<MidiAssigned MidiLearnIndex=\"2054096\" midiLearnScriptName=\"b.cdzs\"/>")
                                << true;
        QTest::newRow("a key of a link") << QByteArray("<UserShortcut shortcutId=\"2053096\" activeKey=\"F7\"/>")
                                         << true;
        QTest::newRow("a key of the last link id")
            << QByteArray("<UserShortcut shortcutId=\"2055143\" activeKey=\"F7\"/>") << true;
        QTest::newRow("a key of a command")
            << QByteArray("<UserShortcut shortcutId=\"49\" activeKey=\"F7\"/>") << false;
        QTest::newRow("a key past the links")
            << QByteArray("<UserShortcut shortcutId=\"2055144\" activeKey=\"F7\"/>") << false;
        QTest::newRow("a learned command")
            << QByteArray("<MidiAssigned MidiLearnIndex=\"1049\" midiLearnScriptName=\"\"/>") << false;
        QTest::newRow("nothing") << QByteArray() << false;
    }
    void aSongConfigurationThatReachesScripts()
    {
        QFETCH(QByteArray, shortcuts);
        QFETCH(bool, reaches);
        const QString path = folder.filePath("Song/songConf.xml");
        writeFile(path, "<Cadenzio type=\"Song configuration\"><SongSpecificShortcuts>" + shortcuts
                            + "</SongSpecificShortcuts></Cadenzio>");
        QCOMPARE(songConfigurationReachesScripts(path), reaches);
        // Outside the element the song reads, or in a damaged or missing file, nothing counts.
        writeFile(path, "<Cadenzio type=\"Song configuration\">" + shortcuts + "</Cadenzio>");
        QVERIFY(!songConfigurationReachesScripts(path));
        writeFile(path, "<Cadenzio><SongSpecificShortcuts>" + shortcuts);
        QVERIFY(!songConfigurationReachesScripts(path));
        QVERIFY(!songConfigurationReachesScripts(folder.filePath("Song/missing.xml")));
    }
};

CADENZIO_TEST_MAIN(TestScriptLinks)
#include "tst_scriptlinks.moc"
