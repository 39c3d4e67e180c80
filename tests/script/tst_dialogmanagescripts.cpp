// The script manager: the template of new scripts byte for byte, new script names, the
// script tree's filter, hidden side folders and kept selection, and the link table's 14
// columns with its edit, unlearn and key actions.
#include "app/textclassification.h"
#include "app/midiassignment.h"
#include "commands/scriptlinks.h"
#include "commands/shortcutentry.h"
#include "platform/desktopservices.h"
#include "script/dialogmanagescripts.h"
#include "script/myscript.h"
#include "script/myscriptengine.h"

#include "mainwindow/songsession.h"
#include "messageboxes.h"
#include "testfiles.h"
#include "testmain.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

QStringList openedFiles;
bool recordOpen(const QString& path)
{
    openedFiles.append(path);
    return true;
}

QStringList promptAnswers; // an exhausted list cancels
int promptCount = 0;
bool answerPrompt(QWidget*, QString& name)
{
    ++promptCount;
    if (promptAnswers.isEmpty())
        return false;
    name = promptAnswers.takeFirst();
    return true;
}

QStringList topLevelTexts(const QTreeWidget* tree)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts.append(tree->topLevelItem(i)->text(0));
    return texts;
}

} // namespace

class TestDialogManageScripts : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SongSession> session;
    WindowTarno2* window = nullptr;
    std::unique_ptr<DialogManageScripts> dialog;

    QString scripts() const { return window->dataFolder + "/Scripts"; }
    QTreeWidget* tree() const { return dialog->findChild<QTreeWidget*>("treeWidgetScriptBrowser"); }
    QTableWidget* table() const { return dialog->findChild<QTableWidget*>("manageScriptsTableWidget"); }

    // A script link of that script, by key only or with a learned controller; a
    // song-specific one goes with the song.
    void link(const QString& script, const QKeySequence& key, bool withEvent, bool songSpecific = false)
    {
        MidiAssignment record;
        record.songSpecific = songSpecific;
        record.scriptName = script.toUtf8();
        record.scriptArguments = "first";
        record.learned = withEvent;
        if (withEvent) {
            record.msg = 963;
            record.status = 0xB0;
            record.channel = 2;
            record.data1 = 7;
            record.value = 64.5f;
            record.mode = MidiAssignment::Toggle;
        }
        window->linkScriptToMidiOrKeyboard(record, MidiAssignment::generalScope, "Execute " + script, key);
    }

    // A song-specific link of "song.cdzs" keyed Ctrl+F8, then a general one of "kept.cdzs"
    // keyed Ctrl+F9, both with a learned controller and the arguments "first".
    void songAndGeneralLinks()
    {
        writeFile(scripts() + "/song.cdzs", "print song\n");
        writeFile(scripts() + "/kept.cdzs", "print kept\n");
        link("song.cdzs", QKeySequence("Ctrl+F8"), true, true);
        link("kept.cdzs", QKeySequence("Ctrl+F9"), true);
        QCOMPARE(window->midiAssignments.size(), size_t(2));
    }

    // The table row of the link of that script, or -1.
    int rowOfScript(const QString& script) const
    {
        for (int row = 0; row < table()->rowCount(); ++row) {
            if (table()->item(row, 7)->text() == script)
                return row;
        }
        return -1;
    }

    // The scripts of the window's links, in order.
    QStringList linkedScripts() const
    {
        QStringList names;
        for (const MidiAssignment& assignment : window->midiAssignments)
            names.append(QString::fromUtf8(assignment.scriptName));
        return names;
    }

    // Whether a box tells that the link went while a dialog was open (the boxes are closed).
    static bool toldGone()
    {
        const QStringList texts = takeMessageBoxes();
        return std::any_of(texts.begin(), texts.end(),
                           [](const QString& text) { return text.contains("changed or removed"); });
    }

private Q_SLOTS:
    void init()
    {
        session = std::make_unique<SongSession>();
        window = session->window.get();
        QDir().mkpath(scripts());
        openedFiles.clear();
        localFileOpener = &recordOpen;
        promptAnswers.clear();
        promptCount = 0;
        DialogManageScripts::scriptNamePrompt = &answerPrompt;
    }
    void cleanup()
    {
        dialog.reset();
        session.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // --- New scripts ---

    // A missing template is written with its 22 lines, byte for byte, and copied into the
    // new script, which is opened; an existing template is the user's and is copied as it is.
    void newScriptCopiesTheTemplate()
    {
        dialog = std::make_unique<DialogManageScripts>();
        promptAnswers = {"intro"};
        dialog->on_pushButtonNewScript_clicked();
        const QByteArray expected = fileContent(CADENZIO_TEST_DATA "/scriptbuttons/defaultScriptHeader.cdzs");
        QCOMPARE(fileContent(window->dataFolder + "/defaultScriptHeader.cdzs"), expected);
        QCOMPARE(fileContent(scripts() + "/intro.cdzs"), expected);
        QCOMPARE(openedFiles, QStringList({QDir::cleanPath(scripts() + "/intro.cdzs")}));

        writeFile(window->dataFolder + "/defaultScriptHeader.cdzs", "// my own header\n");
        promptAnswers = {"verse"};
        dialog->on_pushButtonNewScript_clicked();
        QCOMPARE(fileContent(window->dataFolder + "/defaultScriptHeader.cdzs"), QByteArray("// my own header\n"));
        QCOMPARE(fileContent(scripts() + "/verse.cdzs"), QByteArray("// my own header\n"));
    }

    // ".txt", then ".cdzs", each stripped once from the end of the name.
    void newScriptNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("file");
        QTest::newRow("txt") << "abc.txt"
                             << "abc.cdzs";
        QTest::newRow("cdzs") << "abc.cdzs"
                              << "abc.cdzs";
        QTest::newRow("cdzs then txt") << "abc.cdzs.txt"
                                       << "abc.cdzs";
        QTest::newRow("txt then cdzs") << "abc.txt.cdzs"
                                       << "abc.txt.cdzs";
    }
    void newScriptNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, file);
        dialog = std::make_unique<DialogManageScripts>();
        promptAnswers = {typed};
        dialog->on_pushButtonNewScript_clicked();
        QVERIFY(QFile::exists(scripts() + "/" + file));
    }

    // An existing name is refused with a warning and the name asked again; the file that
    // was there stays as it was.
    void anExistingNameIsAskedAgain()
    {
        writeFile(scripts() + "/taken.cdzs", "print mine\n");
        dialog = std::make_unique<DialogManageScripts>();
        promptAnswers = {"taken", "free"};
        answerNextBox(QMessageBox::Ok);
        dialog->on_pushButtonNewScript_clicked();
        QCOMPARE(promptCount, 2);
        QCOMPARE(fileContent(scripts() + "/taken.cdzs"), QByteArray("print mine\n"));
        QVERIFY(QFile::exists(scripts() + "/free.cdzs"));
    }

    // --- The script tree ---

    // A search text matching a folder lists everything below it; a folder drums beside a
    // script drums.cdzs is not listed; a folder with nothing listed below it is left out.
    void theTreeFilters()
    {
        for (const char* folder : {"drums", "Live", "Empty"})
            QVERIFY(QDir().mkpath(scripts() + "/" + folder));
        writeFile(scripts() + "/intro.cdzs", "");
        writeFile(scripts() + "/drums.cdzs", "");
        writeFile(scripts() + "/drums/kick.cdzs", "");
        writeFile(scripts() + "/Live/verse.cdzs", "");
        writeFile(scripts() + "/Live/notes.txt", "");
        writeFile(scripts() + "/Empty/readme.txt", "");
        dialog = std::make_unique<DialogManageScripts>();
        QCOMPARE(topLevelTexts(tree()), QStringList({"drums.cdzs", "intro.cdzs", "Live"}));
        QCOMPARE(window->nbOfScripts, 3); // drums/kick.cdzs is drums.cdzs's side folder
        dialog->findChild<QLineEdit*>("lineEditFilter")->setText("live");
        QCOMPARE(topLevelTexts(tree()), QStringList({"Live"}));
        QCOMPARE(tree()->topLevelItem(0)->childCount(), 1);
        QCOMPARE(dialog->selectedScriptPath(tree()->topLevelItem(0)->child(0)),
                 QDir::cleanPath(scripts() + "/Live/verse.cdzs"));
        dialog->findChild<QLineEdit*>("lineEditFilter")->setText("kick");
        QVERIFY(topLevelTexts(tree()).isEmpty());
    }

    // Opening the dialog again selects again what was selected.
    void refreshKeepsTheSelection()
    {
        QVERIFY(QDir().mkpath(scripts() + "/Live"));
        writeFile(scripts() + "/a.cdzs", "");
        writeFile(scripts() + "/Live/b.cdzs", "");
        dialog = std::make_unique<DialogManageScripts>();
        QCOMPARE(topLevelTexts(tree()), QStringList({"a.cdzs", "Live"}));
        QTreeWidgetItem* b = tree()->topLevelItem(1)->child(0);
        QCOMPARE(b->text(0), QString("b.cdzs"));
        b->setSelected(true);
        writeFile(scripts() + "/Live/c.cdzs", "");
        dialog->refresh();
        const QList<QTreeWidgetItem*> selected = tree()->selectedItems();
        QCOMPARE(selected.size(), qsizetype(1));
        QCOMPARE(selected.first()->text(0), QString("b.cdzs"));
        QCOMPARE(selected.first()->parent()->childCount(), 2);
    }

    // --- The link table ---

    // Only script links appear, 14 columns; each row carries its index in the whole list
    // (a command assignment before them counts); a key-only link has empty event cells and
    // shows its key.
    void theTableListsTheScriptLinks()
    {
        writeFile(scripts() + "/one.cdzs", "print one\n");
        writeFile(scripts() + "/two.cdzs", "print two\n");
        MidiAssignment command;
        command.eventId = 1000 + 12;
        command.msg = 963;
        window->addLearnedAssignment(command);
        link("one.cdzs", QKeySequence(), true);
        link("two.cdzs", QKeySequence("Ctrl+F5"), false);
        dialog = std::make_unique<DialogManageScripts>();
        QTableWidget* t = table();
        QCOMPARE(t->columnCount(), 14);
        QStringList headers;
        for (int c = 0; c < 14; ++c)
            headers.append(t->horizontalHeaderItem(c)->text());
        QCOMPARE(headers, QStringList({"Device", "Type", "Msg", "Channel", "Status", "Parameter", "Value", "Script",
                                       "Args", "Shortcut", "Edit", "Unlearn", "Context", "Interface"}));
        QCOMPARE(dialog->shortcutColumn, 9);
        QCOMPARE(t->rowCount(), 2);
        QHash<QString, int> rowOf;
        for (int r = 0; r < 2; ++r)
            rowOf[t->item(r, 7)->text()] = r;
        const int one = rowOf.value("one.cdzs", -1);
        const int two = rowOf.value("two.cdzs", -1);
        QVERIFY(one >= 0 && two >= 0);
        QCOMPARE(t->item(one, 1)->text(), QString("Toggle"));
        QCOMPARE(t->item(one, 2)->text(), QString("963"));
        QCOMPARE(t->item(one, 3)->text(), QString("3"));
        QCOMPARE(t->item(one, 4)->text(), QString("176"));
        QCOMPARE(t->item(one, 5)->text(), QString("7"));
        QCOMPARE(t->item(one, 6)->text(), QString("64.5"));
        QCOMPARE(t->item(one, 8)->text(), QString("first"));
        QCOMPARE(t->item(one, 9)->data(Qt::UserRole).toInt(), 1);
        QCOMPARE(t->item(two, 9)->data(Qt::UserRole).toInt(), 2);
        for (int c = 0; c < 7; ++c)
            QCOMPARE(t->item(two, c)->text(), QString());
        QCOMPARE(t->item(two, 9)->text(), QString("Ctrl+F5"));
        QCOMPARE(qobject_cast<QPushButton*>(t->cellWidget(two, 10))->text(), QString("Edit..."));
        QCOMPARE(qobject_cast<QPushButton*>(t->cellWidget(two, 11))->property("myItemNumber").toInt(), 2);
        QVERIFY(!t->item(one, 12)->text().isEmpty());
    }

    // A link learned on a QML interface shows that interface's display path; a link without
    // one, or whose interface file is gone, shows nothing.
    void theInterfaceColumnNamesTheInterface_data()
    {
        QTest::addColumn<QString>("displayPath");
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QString>("shown");
        QTest::newRow("user interface") << "{User}/Live/Pads.qml" << true << "{User}/Live/Pads.qml";
        QTest::newRow("file gone") << "{User}/Gone.qml" << false << "";
        QTest::newRow("no interface") << "" << false << "";
    }
    void theInterfaceColumnNamesTheInterface()
    {
        QFETCH(QString, displayPath);
        QFETCH(bool, fileExists);
        QFETCH(QString, shown);
        if (fileExists)
            writeFile(window->dataFolder + "/Interfaces/Live/Pads.qml", "import QtQuick\nItem {}\n");
        writeFile(scripts() + "/one.cdzs", "print one\n");
        link("one.cdzs", QKeySequence(), true);
        QCOMPARE(window->midiAssignments.size(), size_t(1));
        window->midiAssignments[0].interfacePathId = displayPath.isEmpty() ? 0 : hashString(displayPath);
        dialog = std::make_unique<DialogManageScripts>();
        QCOMPARE(table()->item(0, 13)->text(), shown);
    }

    // Unlearn asks first: No keeps the link, Yes removes it, its script and its key, and
    // the table follows; MyConf.xml is not written for it.
    void unlearnRemovesTheLink()
    {
        writeFile(scripts() + "/one.cdzs", "print one\n");
        link("one.cdzs", QKeySequence("Ctrl+F6"), false);
        const QString scriptId = QString::fromUtf8(window->midiAssignments.front().scriptId);
        dialog = std::make_unique<DialogManageScripts>();
        auto* unlearn = qobject_cast<QPushButton*>(table()->cellWidget(0, 11));
        answerNextBox(QMessageBox::No);
        unlearn->click();
        QCOMPARE(table()->rowCount(), 1);
        answerNextBox(QMessageBox::Yes);
        unlearn = qobject_cast<QPushButton*>(table()->cellWidget(0, 11));
        unlearn->click();
        QCOMPARE(table()->rowCount(), 0);
        QVERIFY(window->midiAssignments.empty());
        window->executeScriptForTimer();
        QVERIFY(!scriptEngine.findScript(scriptId));
        QVERIFY(!QFile::exists(window->confFolder + "/MyConf.xml"));
    }

    // Edit: the link's dialog edits it in place; accepted, its script is reloaded with the
    // new arguments and MyConf.xml is written; cancelled, nothing changes.
    void editReloadsTheLinksScript()
    {
        writeFile(scripts() + "/one.cdzs", "print one\n");
        link("one.cdzs", QKeySequence(), true);
        dialog = std::make_unique<DialogManageScripts>();
        whenModalDialogShows("DialogEditMidiLearn", [](QWidget* edit) {
            edit->findChild<QLineEdit*>("lineEditArguments")->setText("second");
            edit->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        qobject_cast<QPushButton*>(table()->cellWidget(0, 10))->click();
        QCOMPARE(window->midiAssignments.front().scriptArguments, QByteArray("second"));
        const MyScript* script = scriptEngine.findScript(QString::fromUtf8(window->midiAssignments.front().scriptId));
        QVERIFY(script);
        QCOMPARE(script->arguments, QString("second"));
        QCOMPARE(table()->item(0, 8)->text(), QString("second"));
        QVERIFY(QFile::exists(window->confFolder + "/MyConf.xml"));
    }

    // A click outside the Shortcut column does nothing; on it, the key capture opens on
    // the link script's entry (cancelled here: the key stays).
    void onlyTheShortcutCellAsksForAKey()
    {
        writeFile(scripts() + "/one.cdzs", "print one\n");
        link("one.cdzs", QKeySequence("Ctrl+F7"), false);
        dialog = std::make_unique<DialogManageScripts>();
        bool asked = false;
        whenModalDialogShows("DialogCaptureUserKeySequence", [&asked](QWidget* capture) {
            asked = true;
            static_cast<QDialog*>(capture)->reject();
        });
        dialog->on_manageScriptsTableWidget_cellClicked(0, 7);
        QVERIFY(!asked);
        dialog->on_manageScriptsTableWidget_cellClicked(0, 9);
        QVERIFY(asked);
        QCOMPARE(table()->item(0, 9)->text(), QString("Ctrl+F7"));
    }

    // A new song replaces the link list while a link's edit dialog is up: OK edits the
    // link found again in the new list and reloads its script, or, for a link that went
    // with the song, changes nothing and says so.
    void anEditFindsItsLinkAgain_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("arguments"); // of the links left, in order
        QTest::addColumn<bool>("told");
        QTest::newRow("kept by the new song") << "kept.cdzs" << QStringList{"second"} << false;
        QTest::newRow("gone with the song") << "song.cdzs" << QStringList{"first"} << true;
    }
    void anEditFindsItsLinkAgain()
    {
        QFETCH(QString, script);
        songAndGeneralLinks();
        dialog = std::make_unique<DialogManageScripts>();
        whenModalDialogShows("DialogEditMidiLearn", [this](QWidget* edit) {
            window->newSong(true);
            edit->findChild<QLineEdit*>("lineEditArguments")->setText("second");
            edit->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        qobject_cast<QPushButton*>(table()->cellWidget(rowOfScript(script), 10))->click();
        QCOMPARE(linkedScripts(), QStringList{"kept.cdzs"});
        QStringList arguments;
        for (const MidiAssignment& assignment : window->midiAssignments)
            arguments.append(QString::fromUtf8(assignment.scriptArguments));
        QTEST(arguments, "arguments");
        const MyScript* kept = scriptEngine.findScript(QString::fromUtf8(window->midiAssignments.front().scriptId));
        QVERIFY(kept);
        QCOMPARE(QStringList{kept->arguments}, arguments);
        QTEST(toldGone(), "told");
    }

    // A new song replaces the link list while the key capture is up: OK gives the key to
    // the link found again, or, for a link that went with the song (its entry deleted),
    // changes nothing and says so; the other link keeps its key and context.
    void aKeyFindsItsLinkAgain_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("keptKey");
        QTest::addColumn<bool>("told");
        QTest::newRow("kept by the new song") << "kept.cdzs" << "Ctrl+F10" << false;
        QTest::newRow("gone with the song") << "song.cdzs" << "Ctrl+F9" << true;
    }
    void aKeyFindsItsLinkAgain()
    {
        QFETCH(QString, script);
        songAndGeneralLinks();
        dialog = std::make_unique<DialogManageScripts>();
        whenModalDialogShows("DialogCaptureUserKeySequence", [this](QWidget* capture) {
            window->newSong(true);
            QTest::keyClick(capture, Qt::Key_F10, Qt::ControlModifier);
            static_cast<QDialog*>(capture)->accept();
        });
        dialog->on_manageScriptsTableWidget_cellClicked(rowOfScript(script), dialog->shortcutColumn);
        QCOMPARE(linkedScripts(), QStringList{"kept.cdzs"});
        QVERIFY(!window->midiAssignments.front().songSpecific);
        const MyScript* kept = scriptEngine.findScript(QString::fromUtf8(window->midiAssignments.front().scriptId));
        QVERIFY(kept && kept->shortcutEntry);
        QTEST(kept->shortcutEntry->activeKey.toString(QKeySequence::PortableText), "keptKey");
        QTEST(toldGone(), "told");
    }

    // A new song replaces the link list while the unlearn question is up: Yes removes the
    // link shown, wherever it is now, or, for a link that went with the song, nothing (not
    // the link that took its place), and says so.
    void unlearnRemovesTheLinkShown_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<bool>("told");
        QTest::newRow("kept by the new song") << "kept.cdzs" << QStringList{} << false;
        QTest::newRow("gone with the song") << "song.cdzs" << QStringList{"kept.cdzs"} << true;
    }
    void unlearnRemovesTheLinkShown()
    {
        QFETCH(QString, script);
        songAndGeneralLinks();
        dialog = std::make_unique<DialogManageScripts>();
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [this, &timer] {
            auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!question)
                return;
            timer.stop();
            window->newSong(true);
            question->button(QMessageBox::Yes)->click();
        });
        timer.start(10);
        qobject_cast<QPushButton*>(table()->cellWidget(rowOfScript(script), 11))->click();
        QTEST(linkedScripts(), "left");
        QTEST(toldGone(), "told");
        QCOMPARE(table()->rowCount(), int(window->midiAssignments.size()));
    }

    // "Link Script to MIDI or Keyboard Event..." opens the link dialog on the selected
    // script and the argument line; accepted, the link is made and listed.
    void linkButtonMakesALink()
    {
        writeFile(scripts() + "/one.cdzs", "print one\n");
        dialog = std::make_unique<DialogManageScripts>();
        tree()->topLevelItem(0)->setSelected(true);
        dialog->findChild<QLineEdit*>("lineEditScriptArguments")->setText("x y");
        QString shownFile;
        whenModalDialogShows("DialogLinkScriptToMidiEvent", [&shownFile](QWidget* linkDialog) {
            shownFile = linkDialog->findChild<QLineEdit*>("lineEditScriptFilename")->text();
            linkDialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        dialog->findChild<QPushButton*>("pushButtonLinkToMidiOrKeyboardEvent")->click();
        QCOMPARE(shownFile, QString("one.cdzs"));
        QCOMPARE(table()->rowCount(), 1);
        QCOMPARE(table()->item(0, 8)->text(), QString("x y"));
    }
};

CADENZIO_TEST_MAIN(TestDialogManageScripts)
#include "tst_dialogmanagescripts.moc"
