// The script buttons: "MyScriptWidgets.xml" read into pairs of twins in the panel and in
// the Script Buttons window, written back with what this build does not read; a damaged
// file left alone; failed writes reported (a song save without its buttons is not saved);
// edits through either copy; deleting a pair stops its scripts; command buttons; a song's
// buttons behind the song's trust question; "Edit script..." limited to the scripts folder.
#include "app/programpermission.h"
#include "commands/scriptwidgetsfile.h"
#include "mainwindow/windowtarno2form.h"
#include "platform/desktopservices.h"
#include "script/myscriptbutton.h"
#include "script/myscriptengine.h"

#include "messageboxes.h"
#include "songsession.h"
#include "testfiles.h"
#include "testmain.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

const QString fixture = QStringLiteral(CADENZIO_TEST_DATA "/scriptbuttons/MyScriptWidgets.xml");

QStringList openedFiles;
bool recordOpen(const QString& path)
{
    openedFiles.append(path);
    return true;
}

bool permissionAnswer = false;
bool answerPermission(const QString&)
{
    return permissionAnswer;
}

// Once the popup menu shows, triggers its entry of that text.
void chooseMenuEntry(const QString& text)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, text] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        timer->deleteLater();
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    timer->start(10);
}

QStringList buttonLabels(const QLayout* layout)
{
    QStringList labels;
    for (int i = 0; layout && i < layout->count(); ++i) {
        if (auto* button = qobject_cast<MyScriptButton*>(layout->itemAt(i)->widget()))
            labels.append(button->buttonLabel);
    }
    return labels;
}

} // namespace

class TestScriptButtons : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SongSession> session;
    WindowTarno2* window = nullptr;

    QString path(const QString& name) const { return session->path(name); }
    QString scripts() const { return window->dataFolder + "/Scripts"; }
    MyScriptButton* panelCopy(const QString& label) const
    {
        for (MyScriptButton* button : window->scriptButtons) {
            if (!button->inButtonsWindow && button->buttonLabel == label)
                return button;
        }
        return nullptr;
    }
    ScriptButtonRecord record(const QString& label, const QString& filename, int position) const
    {
        ScriptButtonRecord settings;
        settings.buttonLabel = label;
        settings.filename = filename;
        settings.position = position;
        return settings;
    }
    void runScriptPasses(int passes)
    {
        for (int i = 0; i < passes; ++i)
            window->executeScriptForTimer();
    }

private Q_SLOTS:
    void init()
    {
        session = std::make_unique<SongSession>();
        window = session->window.get();
        QDir().mkpath(scripts());
        openedFiles.clear();
        localFileOpener = &recordOpen;
        QSettings(QStringLiteral("Cadenzio"), QStringLiteral("Cadenzio")).remove(QStringLiteral("ProgramPermission"));
        programPermissionQuestion = &answerPermission;
        session->log();
    }
    void cleanup()
    {
        session.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // --- The file ---

    // The fixture's buttons land in their rows of the panel and of the window, twinned;
    // the element without "filename" is left out (logged), the one missing attributes
    // takes empty values and row 0, never the previous element's, and a command word is a
    // command button.
    void fixtureFillsThePanelAndTheWindow()
    {
        QVERIFY(window->readScriptWidgets(fixture, false));
        QCOMPARE(buttonLabels(window->ui->verticalLayoutTop), QStringList({"Intro"}));
        QCOMPARE(buttonLabels(window->ui->verticalLayoutMiddle), QStringList({""}));
        QCOMPARE(buttonLabels(window->ui->verticalLayoutBottom), QStringList({"Tempo"}));
        QCOMPARE(buttonLabels(window->buttonsWindow.rowLayout(0)), QStringList({"Intro"}));
        QCOMPARE(buttonLabels(window->buttonsWindow.rowLayout(1)), QStringList({""}));
        QCOMPARE(buttonLabels(window->buttonsWindow.rowLayout(2)), QStringList({"Tempo"}));
        QCOMPARE(window->scriptButtons.size(), size_t(6));
        MyScriptButton* intro = panelCopy("Intro");
        QVERIFY(intro && intro->twinButton && intro->twinButton->twinButton == intro);
        QVERIFY(intro->twinButton->inButtonsWindow);
        QCOMPARE(intro->description, QString("Starts the show\nwith two bars"));
        QCOMPARE(intro->toolTip(), QString("intro.cdzs\nStarts the show\nwith two bars"));
        QCOMPARE(intro->property("oscAddress").toString(), QString("intro"));
        QVERIFY(!intro->isACommand);
        QVERIFY(panelCopy("Tempo")->isACommand);
        const MyScriptButton* outro =
            window->ui->verticalLayoutMiddle->itemAt(0)->widget()
                ? qobject_cast<MyScriptButton*>(window->ui->verticalLayoutMiddle->itemAt(0)->widget())
                : nullptr;
        QVERIFY(outro);
        QCOMPARE(outro->filename, QString("outro.cdzs"));
        QCOMPARE(outro->arguments, QString());
        QCOMPARE(outro->position, 1);
        QCOMPARE(session->log().filter("names no file: it is left out").size(), qsizetype(1));
    }

    // Written and read again: the same buttons in the same order with the same
    // attributes, plus what this build does not know (an attribute, elements).
    void roundTripKeepsWhatThisBuildDoesNotRead()
    {
        QVERIFY(window->readScriptWidgets(fixture, false));
        const QString copy = path("MyScriptWidgets.xml");
        QVERIFY(window->saveScriptWidgets(copy, false));
        const QByteArray written = fileContent(copy);
        QVERIFY(written.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
        QVERIFY(written.contains("type=\"ScriptWidgets file\""));
        QVERIFY(written.contains("shape=\"round\""));
        QVERIFY(written.contains("<FutureButton kind=\"slider\"/>"));
        QVERIFY(written.contains("<FutureElement answer=\"42\"/>"));
        ScriptWidgetsContent original;
        ScriptWidgetsContent again;
        QCOMPARE(readScriptWidgetsFile(fixture, original), XmlFileState::Parsed);
        QCOMPARE(readScriptWidgetsFile(copy, again), XmlFileState::Parsed);
        QCOMPARE(again.buttons.size(), original.buttons.size());
        for (size_t i = 0; i < original.buttons.size(); ++i) {
            const ScriptButtonRecord& a = original.buttons[i];
            const ScriptButtonRecord& b = again.buttons[i];
            QCOMPARE(b.buttonLabel, a.buttonLabel);
            QCOMPARE(b.filename, a.filename);
            QCOMPARE(b.arguments, a.arguments);
            QCOMPARE(b.position, a.position);
            QCOMPARE(b.description, a.description);
            QCOMPARE(b.oscAddress, a.oscAddress);
            QCOMPARE(b.buttonColor, a.buttonColor);
            QCOMPARE(b.otherAttributes, a.otherAttributes);
        }
    }

    // The global file never takes the song's buttons, nor the window copies: each button
    // once, in its own file.
    void eachKindGoesToItsOwnFile()
    {
        QVERIFY(window->addUIScriptButton(record("Global", "g.cdzs", 0), false, false));
        QVERIFY(window->addUIScriptButton(record("Song", "s.cdzs", 1), true, false));
        ScriptWidgetsContent global;
        ScriptWidgetsContent song;
        QVERIFY(window->saveScriptWidgets(path("global.xml"), false));
        QVERIFY(window->saveScriptWidgets(path("song.xml"), true));
        readScriptWidgetsFile(path("global.xml"), global);
        readScriptWidgetsFile(path("song.xml"), song);
        QCOMPARE(global.buttons.size(), size_t(1));
        QCOMPARE(global.buttons[0].buttonLabel, QString("Global"));
        QCOMPARE(song.buttons.size(), size_t(1));
        QCOMPARE(song.buttons[0].buttonLabel, QString("Song"));
        QVERIFY(window->songInfo.modified); // a song's button is part of the song
    }

    // A damaged file is logged and loads nothing; saving its kind with no button leaves it
    // byte for byte, and once a button exists the damaged file is kept aside.
    void damagedFileIsLeftIntact()
    {
        const QString file = path("MyScriptWidgets.xml");
        const QByteArray damaged = "<Cadenzio><ScriptButtons><ScriptButton filename=\"a.cdzs\"";
        writeFile(file, damaged);
        QVERIFY(!window->readScriptWidgets(file, false));
        QVERIFY(window->scriptButtons.empty());
        QVERIFY(!session->log().filter(file).isEmpty());
        QVERIFY(window->saveScriptWidgets(file, false));
        QCOMPARE(fileContent(file), damaged);
        QVERIFY(window->addUIScriptButton(record("New", "n.cdzs", 0), false, false));
        QVERIFY(window->saveScriptWidgets(file, false));
        QCOMPARE(fileContent(file + ".damaged"), damaged);
        ScriptWidgetsContent saved;
        QCOMPARE(readScriptWidgetsFile(file, saved), XmlFileState::Parsed);
        QCOMPARE(saved.buttons.size(), size_t(1));
    }

    // A file that cannot be written answers false and is logged, the earlier one whole;
    // a song whose buttons could not be written is not a saved song.
    void writeFailuresAreReported()
    {
        QVERIFY(window->addUIScriptButton(record("Song", "s.cdzs", 0), true, false));
        writeFile(path("notAFolder"), "x");
        QVERIFY(!window->saveScriptWidgets(path("notAFolder/MyScriptWidgets.xml"), true));
        QVERIFY(!session->log().filter("notAFolder/MyScriptWidgets.xml").isEmpty());

        const QString song = window->dataFolder + "/Songs/live.xml";
        QVERIFY(QDir().mkpath(window->dataFolder + "/Songs/live/MyScriptWidgets.xml")); // a folder in its place
        QVERIFY(!window->saveSong(song, true, true, false));
        QVERIFY(window->songInfo.modified);
    }

    // --- Editing, deleting, running ---

    // Editing the window copy edits its panel twin: row 0 to 2 moves both copies, the
    // window copy takes the panel copy's values and the file gets them.
    void editThroughTheWindowCopyReachesBoth()
    {
        QVERIFY(window->addUIScriptButton(record("Verse", "verse.cdzs", 0), false, false));
        MyScriptButton* panel = panelCopy("Verse");
        MyScriptButton* windowCopy = panel->twinButton;
        chooseMenuEntry("Edit script button...");
        whenModalDialogShows("DialogScriptButton", [](QWidget* dialog) {
            dialog->findChild<QLineEdit*>("lineEditButtonText")->setText("Chorus");
            dialog->findChild<QComboBox*>("comboBoxPosition")->setCurrentIndex(2);
            dialog->findChild<QLineEdit*>("lineEditScriptArguments")->setText("loud");
            dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        window->showScriptButtonMenu(windowCopy);
        QCOMPARE(panel->buttonLabel, QString("Chorus"));
        QCOMPARE(windowCopy->buttonLabel, QString("Chorus"));
        QCOMPARE(windowCopy->arguments, QString("loud"));
        QCOMPARE(windowCopy->position, 2);
        QCOMPARE(buttonLabels(window->ui->verticalLayoutTop), QStringList());
        QCOMPARE(buttonLabels(window->ui->verticalLayoutBottom), QStringList({"Chorus"}));
        QCOMPARE(buttonLabels(window->buttonsWindow.rowLayout(0)), QStringList());
        QCOMPARE(buttonLabels(window->buttonsWindow.rowLayout(2)), QStringList({"Chorus"}));
        ScriptWidgetsContent saved;
        QCOMPARE(readScriptWidgetsFile(window->scriptWidgetsPath(false), saved), XmlFileState::Parsed);
        QCOMPARE(saved.buttons.size(), size_t(1));
        QCOMPARE(saved.buttons[0].buttonLabel, QString("Chorus"));
        QCOMPARE(saved.buttons[0].position, 2);
    }

    // Clicking a script button twice starts two scripts, both recorded by that copy; its
    // twin records its own; deleting the pair stops every one of them.
    void deletingAPairStopsItsScripts()
    {
        writeFile(scripts() + "/long.cdzs", "waitForSongPause\n");
        QVERIFY(window->addUIScriptButton(record("Long", "long.cdzs", 0), false, false));
        MyScriptButton* panel = panelCopy("Long");
        panel->click();
        panel->click();
        panel->twinButton->click();
        QCOMPARE(panel->startedScriptIds.size(), qsizetype(2));
        QCOMPARE(panel->twinButton->startedScriptIds.size(), qsizetype(1));
        const QStringList started = panel->startedScriptIds + panel->twinButton->startedScriptIds;
        for (const QString& id : started)
            QVERIFY(scriptEngine.isScriptRunning(id) != 0);
        chooseMenuEntry("Delete script button...");
        answerNextBox(QMessageBox::Yes);
        window->showScriptButtonMenu(panel);
        QVERIFY(window->scriptButtons.empty());
        runScriptPasses(2);
        for (const QString& id : started)
            QCOMPARE(scriptEngine.isScriptRunning(id), 0);
    }

    // The stop-script menu lists the running top-level scripts by name, one stopped only
    // by hand in italics with its note; the chosen one is stopped.
    void theStopScriptMenu()
    {
        writeFile(scripts() + "/free.cdzs", "setScriptName Free\nwaitForSongPause\n");
        writeFile(scripts() + "/manual.cdzs", "setScriptName Manual\nsetScriptStopMode 1\nwaitForSongPause\n");
        const QString free = window->loadScript(scripts(), QString(), "free.cdzs", QString(), true, false);
        const QString manual = window->loadScript(scripts(), QString(), "manual.cdzs", QString(), true, false);
        QVERIFY(!free.isEmpty() && !manual.isEmpty());
        QStringList entries;
        bool italic = false;
        auto* timer = new QTimer;
        connect(timer, &QTimer::timeout, [&, timer] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            timer->deleteLater();
            for (const QAction* action : menu->actions()) {
                entries.append(action->text());
                if (action->data().toString() == manual)
                    italic = action->font().italic();
            }
            menu->setActiveAction(menu->actions().at(entries.indexOf("Stop Free")));
            QTest::keyClick(menu, Qt::Key_Return);
        });
        timer->start(10);
        window->on_stopScriptPushButton_customContextMenuRequested(QPoint());
        QCOMPARE(entries, QStringList({"Stop Free", "Stop Manual (must be stopped manually)"}));
        QVERIFY(italic);
        runScriptPasses(2);
        QCOMPARE(scriptEngine.isScriptRunning(free), 0);
        QVERIFY(scriptEngine.isScriptRunning(manual) != 0);
        scriptEngine.stopScript(manual);
    }

    // A command button runs its one line through the script runtime at every click and
    // records nothing.
    void aCommandButtonRunsItsLine()
    {
        QVERIFY(window->addUIScriptButton(record("Slow", "setTempo", 0), false, true));
        MyScriptButton* panel = panelCopy("Slow");
        panel->arguments = "90";
        panel->click();
        QTRY_COMPARE_WITH_TIMEOUT(window->songInfo.tempo, 90.0, 10000);
        QVERIFY(panel->startedScriptIds.isEmpty());
        panel->arguments = "100";
        panel->click();
        QTRY_COMPARE_WITH_TIMEOUT(window->songInfo.tempo, 100.0, 10000);
    }

    // What a button would carry into the command line it runs is refused: a line break,
    // or a command argument whose double quotes leave a file name open.
    void unsafeButtonTextsAreRefused_data()
    {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<bool>("command");
        QTest::newRow("line break in the file") << "a.cdzs\nb.cdzs"
                                                << "" << false;
        QTest::newRow("line break in the arguments") << "launchQmlInterface"
                                                     << "\"a.qml\"\nquit" << true;
        QTest::newRow("a quote inside a quoted name") << "launchQmlInterface"
                                                      << "\"my\"show.qml\"" << true;
    }
    void unsafeButtonTextsAreRefused()
    {
        QFETCH(QString, filename);
        QFETCH(QString, arguments);
        QFETCH(bool, command);
        ScriptButtonRecord settings = record("Bad", filename, 0);
        settings.arguments = arguments;
        QVERIFY(!window->addUIScriptButton(settings, false, command));
        QVERIFY(window->scriptButtons.empty());
    }

    // "Edit script..." opens only a .cdzs or .txt file of the scripts folder; an absolute
    // path elsewhere, another kind of file, or a name that climbs out is refused.
    void editScriptOpensOnlyScriptsOfTheScriptsFolder_data()
    {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<bool>("opened");
        QTest::newRow("relative script") << "mine.cdzs" << true;
        QTest::newRow("text script") << "old.txt" << true;
        QTest::newRow("climbing out") << "../outside.cdzs" << false;
        QTest::newRow("a program") << "tool.sh" << false;
        QTest::newRow("absolute elsewhere") << "/etc/passwd" << false;
    }
    void editScriptOpensOnlyScriptsOfTheScriptsFolder()
    {
        QFETCH(QString, filename);
        QFETCH(bool, opened);
        for (const char* name : {"mine.cdzs", "old.txt", "tool.sh"})
            writeFile(scripts() + "/" + name, "print x\n");
        writeFile(window->dataFolder + "/outside.cdzs", "print x\n");
        QVERIFY(window->addUIScriptButton(record("B", filename, 0), false, false));
        QCOMPARE(window->editScriptOfButton(panelCopy("B")), opened);
        QCOMPARE(openedFiles.size(), qsizetype(opened ? 1 : 0));
        if (opened)
            QCOMPARE(openedFiles.first(), QFileInfo(scripts() + "/" + filename).canonicalFilePath());
    }

    // --- A song's buttons ---

    // A song from elsewhere whose folder holds buttons asks the trust question; refused,
    // its buttons load (and are saved with it) but run nothing.
    void aSongsButtonsRunOnlyWhenTrusted_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("trusted") << true;
        QTest::newRow("refused") << false;
    }
    void aSongsButtonsRunOnlyWhenTrusted()
    {
        QFETCH(bool, answer);
        QTemporaryDir elsewhere;
        const QString song = elsewhere.filePath("gift.xml");
        QVERIFY(QDir().mkpath(elsewhere.filePath("gift")));
        writeFile(song, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Cadenzio type=\"Project\">\n"
                        "<ProjectInfo Name=\"gift.xml\" numChains=\"0\" tempo=\"120.000000\"/>\n</Cadenzio>\n");
        writeFile(elsewhere.filePath("gift/MyScriptWidgets.xml"),
                  "<Cadenzio type=\"ScriptWidgets file\"><ScriptButtons>"
                  "<ScriptButton buttonLabel=\"Gift\" filename=\"setTempo\" arguments=\"77\" position=\"0\"/>"
                  "</ScriptButtons></Cadenzio>");
        permissionAnswer = answer;
        QVERIFY(window->openSong(song, false, false));
        MyScriptButton* gift = panelCopy("Gift");
        QVERIFY(gift && gift->songSpecific);
        QVERIFY(!window->songInfo.modified);
        gift->click();
        if (answer) {
            QTRY_COMPARE_WITH_TIMEOUT(window->songInfo.tempo, 77.0, 10000);
        } else {
            QCOMPARE(window->songInfo.tempo, 120.0);
        }
        QCOMPARE(session->log().filter("does not run: its song's folder is not trusted").size(),
                 qsizetype(answer ? 0 : 1));
    }
};

CADENZIO_TEST_MAIN(TestScriptButtons)
#include "tst_scriptbuttons.moc"
