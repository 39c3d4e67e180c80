// The script button dialog: the OK state and its warning, the command check, a new
// button placed and saved, an edit of a command button, Cancel after a colour choice.
#include "script/dialogscriptbutton.h"
#include "script/myscriptbutton.h"

#include "mainwindow/songsession.h"
#include "messageboxes.h"
#include "testfiles.h"
#include "testmain.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <memory>

class TestDialogScriptButton : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SongSession> session;
    WindowTarno2* window = nullptr;

    static QPushButton* okButton(const DialogScriptButton& dialog)
    {
        return dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok);
    }
    static QLineEdit* field(const DialogScriptButton& dialog, const char* name)
    {
        return dialog.findChild<QLineEdit*>(name);
    }

private Q_SLOTS:
    void init()
    {
        session = std::make_unique<SongSession>();
        window = session->window.get();
    }
    void cleanup()
    {
        takeMessageBoxes();
        session.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // With both the file and the command empty OK is disabled and the warning shown;
    // typing into either enables OK.
    void okNeedsAFileOrACommand()
    {
        DialogScriptButton dialog(window, QString(), QString());
        auto* warning = dialog.findChild<QLabel*>("labelWarningProvideAAcript");
        QVERIFY(!okButton(dialog)->isEnabled());
        QVERIFY(!warning->isHidden());
        field(dialog, "lineEditScriptCommand")->setText("print");
        QVERIFY(okButton(dialog)->isEnabled());
        QVERIFY(warning->isHidden());
        field(dialog, "lineEditScriptCommand")->clear();
        field(dialog, "lineEditScriptFilename")->setText("a.cdzs");
        QVERIFY(okButton(dialog)->isEnabled());
    }

    // A command is one keyword alone, neither doNothing nor endScript; anything else keeps
    // the dialog open with the warning and makes no button.
    void theCommandIsChecked_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("print") << "print" << true;
        QTest::newRow("print with a word") << "print hello" << false;
        QTest::newRow("no keyword") << "hello" << false;
        QTest::newRow("doNothing") << "doNothing" << false;
        QTest::newRow("endScript") << "endScript" << false;
    }
    void theCommandIsChecked()
    {
        QFETCH(QString, command);
        QFETCH(bool, accepted);
        DialogScriptButton dialog(window, QString(), QString());
        field(dialog, "lineEditScriptCommand")->setText(command);
        okButton(dialog)->click();
        QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
        QCOMPARE(window->scriptButtons.size(), size_t(accepted ? 2 : 0));
        if (accepted)
            QVERIFY(window->scriptButtons.front()->isACommand);
        else
            QCOMPARE(takeMessageBoxes(), QStringList({"The Script Command provided is not a command!"}));
    }

    // A new button for a script of the scripts folder shows its relative path; OK (the
    // file winning over a command) places the pair in its row and writes the file of its
    // kind.
    void aNewButtonIsPlacedAndSaved()
    {
        const QString script = window->dataFolder + "/Scripts/Live/intro.cdzs";
        QVERIFY(QDir().mkpath(window->dataFolder + "/Scripts/Live"));
        writeFile(script, "print intro\n");
        DialogScriptButton dialog(window, script, "1 2");
        QCOMPARE(field(dialog, "lineEditScriptFilename")->text(), QString("Live/intro.cdzs"));
        QCOMPARE(field(dialog, "lineEditButtonText")->text(), QString("Script"));
        field(dialog, "lineEditButtonText")->setText("Intro");
        field(dialog, "lineEditScriptCommand")->setText("print");
        dialog.findChild<QComboBox*>("comboBoxPosition")->setCurrentIndex(1);
        dialog.findChild<QTextEdit*>("textEditDescription")->setPlainText("two\nlines");
        okButton(dialog)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(window->scriptButtons.size(), size_t(2));
        const MyScriptButton* panel = window->scriptButtons.front();
        QCOMPARE(panel->filename, QString("Live/intro.cdzs"));
        QVERIFY(!panel->isACommand);
        QCOMPARE(panel->arguments, QString("1 2"));
        QCOMPARE(panel->position, 1);
        QCOMPARE(window->buttonsWindow.rowLayout(1)->count(), 1);
        ScriptWidgetsContent saved;
        QCOMPARE(readScriptWidgetsFile(window->scriptWidgetsPath(false), saved), XmlFileState::Parsed);
        QCOMPARE(saved.buttons.size(), size_t(1));
        QCOMPARE(saved.buttons[0].description, QString("two\nlines"));
    }

    // Editing a command button shows the command in the command field, the file empty;
    // Cancel after a colour choice leaves the button as it was.
    void editingACommandButton()
    {
        ScriptButtonRecord settings;
        settings.buttonLabel = "Slow";
        settings.filename = "setTempo";
        settings.arguments = "90";
        QVERIFY(window->addUIScriptButton(settings, false, true));
        MyScriptButton* panel = window->scriptButtons.front();
        DialogScriptButton dialog(window, panel);
        QCOMPARE(field(dialog, "lineEditScriptCommand")->text(), QString("setTempo"));
        QCOMPARE(field(dialog, "lineEditScriptFilename")->text(), QString());
        QCOMPARE(field(dialog, "lineEditScriptArguments")->text(), QString("90"));
        dialog.buttonColor = "ff0000";
        dialog.showExampleColor();
        dialog.reject();
        QCOMPARE(panel->buttonColor, QString());
    }

    // A new song deletes the song's button while its dialog is up: OK changes nothing (the
    // deleted button is not written to) and says so.
    void aButtonDeletedMeanwhileIsNotEdited()
    {
        ScriptButtonRecord settings;
        settings.buttonLabel = "Slow";
        settings.filename = "setTempo";
        QVERIFY(window->addUIScriptButton(settings, true, true));
        DialogScriptButton dialog(window, window->scriptButtons.front());
        QTimer::singleShot(0, &dialog, [this, &dialog] {
            window->newSong(true);
            field(dialog, "lineEditButtonText")->setText("Fast");
            okButton(dialog)->click();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(window->scriptButtons.empty());
        QCOMPARE(takeMessageBoxes(),
                 QStringList({"The script button was deleted while the dialog was open; nothing was changed."}));
    }
};

CADENZIO_TEST_MAIN(TestDialogScriptButton)
#include "tst_dialogscriptbutton.moc"
