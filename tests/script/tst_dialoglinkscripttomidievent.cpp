#include "app/midiassignment.h"
#include "commands/dialogcaptureuserkeysequence.h"
#include "mainwindow/windowtarno2.h"
#include "script/dialoglinkscripttomidievent.h"
#include "script/myscript.h"
#include "script/myscriptengine.h"

#include "testmain.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

QPushButton* okButton(QWidget& dialog)
{
    return dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
}

// Runs the dialog, doing act once it shows, then pressing OK.
int acceptAfter(DialogLinkScriptToMidiEvent& dialog, std::function<void()> act)
{
    QTimer::singleShot(0, &dialog, [&dialog, act] {
        if (act)
            act();
        okButton(dialog)->click();
    });
    return dialog.exec();
}

// How many scripts of the engine were loaded from the file.
int scriptsOf(const QString& fileName)
{
    std::vector<MyScript*> scripts;
    const QMutexLocker stepping(&scriptSteppingMutex);
    scriptEngine.listedScripts(scripts);
    return int(std::count_if(scripts.begin(), scripts.end(),
                             [&](const MyScript* script) { return script->fileName.endsWith(fileName); }));
}

} // namespace

// The script link dialog: its form, what it writes into the capture record, and that a
// link made from it leaves one resident script.
class TestDialogLinkScriptToMidiEvent : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder;
    std::unique_ptr<WindowTarno2> window;

private Q_SLOTS:
    void initTestCase()
    {
        window = std::make_unique<WindowTarno2>(qApp, folder.path());
        window->startEngine();
        QDir(folder.path()).mkpath("Scripts");
        QFile file(folder.filePath("Scripts/intro.cdzs"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("print intro\n");
    }
    void cleanupTestCase() { window.reset(); }

    // At the dialog's own size every label shows its whole text.
    void theLabelsShowTheirWholeText()
    {
        MidiAssignment record;
        DialogLinkScriptToMidiEvent dialog(1, nullptr, &record);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty())
                QVERIFY2(label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(label->text()),
                         qPrintable(label->text()));
        }
    }

    // OK is enabled only while a file is named.
    void okNeedsAFile()
    {
        MidiAssignment record;
        DialogLinkScriptToMidiEvent dialog(1, nullptr, &record);
        QVERIFY(!okButton(dialog)->isEnabled());
        dialog.findChild<QLineEdit*>(QStringLiteral("lineEditScriptFilename"))->setText(QStringLiteral("a.cdzs"));
        QVERIFY(okButton(dialog)->isEnabled());
        dialog.findChild<QLineEdit*>(QStringLiteral("lineEditScriptFilename"))->clear();
        QVERIFY(!okButton(dialog)->isEnabled());
    }

    // The interface box shows for interface contexts only, ticked with bit 0x80.
    void theInterfaceBoxFollowsTheContext_data()
    {
        QTest::addColumn<int>("context");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("general") << 1 << false << false;
        QTest::newRow("user interface, shown only") << 0xC0 << true << true;
        QTest::newRow("factory interface") << 0x20 << true << false;
    }
    void theInterfaceBoxFollowsTheContext()
    {
        QFETCH(int, context);
        MidiAssignment record;
        DialogLinkScriptToMidiEvent dialog(context, nullptr, &record);
        auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("checkBoxOnLyWhenInterfaceIsVisible"));
        QTEST(!box->isHidden(), "shown");
        QTEST(box->isChecked(), "ticked");
    }

    // Accepting writes the form into the record and names the link; the next new link
    // starts with the accepted "Use MIDI event as arg." choice.
    void acceptingWritesTheRecord()
    {
        MidiAssignment record;
        DialogLinkScriptToMidiEvent dialog(1, nullptr, &record);
        QVERIFY(!dialog.findChild<QRadioButton*>(QStringLiteral("radioButtonUseMidiEvent"))->isChecked());
        acceptAfter(dialog, [&] {
            dialog.findChild<QLineEdit*>(QStringLiteral("lineEditScriptFilename"))
                ->setText(QStringLiteral("intro.cdzs"));
            dialog.findChild<QLineEdit*>(QStringLiteral("lineEditArguments"))->setText(QStringLiteral("1 \"a b\""));
            dialog.findChild<QRadioButton*>(QStringLiteral("radioButtonUseMidiEvent"))->setChecked(true);
            dialog.findChild<QCheckBox*>(QStringLiteral("checkBoxSongSpecific"))->setChecked(true);
        });
        QCOMPARE(record.scriptName, QByteArray("intro.cdzs"));
        QCOMPARE(record.scriptArguments, QByteArray("1 \"a b\""));
        QVERIFY(record.useMidiEventAsArguments);
        QVERIFY(record.songSpecific);
        QCOMPARE(record.name, QByteArray("Execute intro.cdzs"));
        QCOMPARE(dialog.linkEntry.name, QStringLiteral("Execute intro.cdzs"));
        MidiAssignment next;
        DialogLinkScriptToMidiEvent nextDialog(1, nullptr, &next);
        QVERIFY(nextDialog.findChild<QRadioButton*>(QStringLiteral("radioButtonUseMidiEvent"))->isChecked());
    }

    // A link made from the accepted dialog leaves exactly one resident script: the
    // dialog itself loads none.
    void aLinkLeavesOneScript()
    {
        const int before = scriptsOf(QStringLiteral("intro.cdzs"));
        MidiAssignment record;
        DialogLinkScriptToMidiEvent dialog(1, window.get(), &record);
        acceptAfter(dialog, [&] {
            dialog.findChild<QLineEdit*>(QStringLiteral("lineEditScriptFilename"))
                ->setText(QStringLiteral("intro.cdzs"));
        });
        QVERIFY(record.scriptId.isEmpty());
        window->linkScriptToMidiOrKeyboard(record, 1, dialog.linkEntry.name, QKeySequence(QStringLiteral("F9")));
        QVERIFY(!record.scriptId.isEmpty());
        QCOMPARE(scriptsOf(QStringLiteral("intro.cdzs")), before + 1);
    }

    // A cancelled key capture keeps the key and the song box as they were.
    void aCancelledKeyCaptureKeepsTheKey()
    {
        MidiAssignment record;
        DialogLinkScriptToMidiEvent dialog(1, nullptr, &record);
        dialog.linkEntry.activeKey = QKeySequence(QStringLiteral("F6"));
        QTimer::singleShot(0, &dialog, [] {
            auto* timer = new QTimer;
            QObject::connect(timer, &QTimer::timeout, [timer] {
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    if (auto* capture = qobject_cast<DialogCaptureUserKeySequence*>(widget);
                        capture && capture->isVisible()) {
                        QTest::keyPress(capture, Qt::Key_F2);
                        capture->reject();
                        timer->deleteLater();
                        return;
                    }
                }
            });
            timer->start(20);
        });
        dialog.findChild<QPushButton*>(QStringLiteral("pushButtonKeyboardLearn"))->click();
        QCOMPARE(dialog.linkEntry.activeKey, QKeySequence(QStringLiteral("F6")));
        QVERIFY(!dialog.findChild<QCheckBox*>(QStringLiteral("checkBoxSongSpecific"))->isChecked());
    }
};

CADENZIO_TEST_MAIN(TestDialogLinkScriptToMidiEvent)
#include "tst_dialoglinkscripttomidievent.moc"
