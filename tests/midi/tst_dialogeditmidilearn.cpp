/*
 * Drives the MIDI association dialog through its real widgets and checks what ends up in the
 * stored association. Except in the test without a target, an association goes into a list, the
 * dialog gets a HeldAssignment on it, and the list's element is compared after the dialog closes.
 * Because exec blocks, edits and the closing click are queued beforehand and run inside the
 * dialog's own event loop. The association and the capture record are declared before the dialog
 * that points to them, so they are destroyed after it.
 */
#include "app/midiassignment.h"
#include "app/textclassification.h"
#include "commands/commandfixture.h"
#include "mainwindow/windowtarno2.h"
#include "midi/dialogeditmidilearn.h"
#include "midi/dialogmidilearn.h"
#include "midi/heldassignment.h"
#include "midi/midimessagenames.h"

#include "formfields.h"
#include "testmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <vector>

namespace {

// A Control association of controller 7 on channel 2 (0-based 1), scaled 0..100.
MidiAssignment controller()
{
    // Values differ from one another and from plain defaults where possible, so a field that is
    // lost or swapped shows up in a comparison. The tests build their variants by changing single
    // fields of this record.
    MidiAssignment assignment;
    assignment.name = "Main Volume";
    assignment.mode = MidiAssignment::Control;
    assignment.msg = 963;
    assignment.status = 0xB0;
    assignment.channel = 1;
    assignment.data1 = 7;
    assignment.value = 64.0f;
    assignment.maxValue = 100;
    assignment.minMaxChanged = true;
    assignment.debounceMs = 300;
    assignment.mappedName = "Pads";
    assignment.scope = MidiAssignment::generalScope | MidiAssignment::interfaceShownScope;
    return assignment;
}

// The association in a list of its own, held for the dialog as the unlearn dialog and
// the script manager hold theirs.
struct Edited {
    explicit Edited(const MidiAssignment& assignment)
        : list{assignment}
        , held(list, assignment, nullptr)
    {
    }
    // Reads the list's own element, not the record passed to the constructor, so a test sees what
    // was written through held. The reference stays good as long as the list neither grows nor
    // loses that element.
    const MidiAssignment& target() const { return list.front(); }

    // Must stay declared before held: members are built in declaration order, and held is
    // constructed from this list.
    std::vector<MidiAssignment> list;
    HeldAssignment held;
};

// Runs the dialog, doing act once it is shown, then pressing OK or Cancel.
int runDialog(DialogEditMidiLearn& dialog, std::function<void()> act, QDialogButtonBox::StandardButton press)
{
    // Queued before exec, which blocks: a zero timer fires once the dialog's event loop runs. With
    // the dialog as context object, the call is dropped if the dialog is gone.
    QTimer::singleShot(0, &dialog, [&dialog, act, press] {
        if (act)
            act();
        // Pressed after act has returned, so a nested dialog that act opens and waits for is
        // finished by then.
        field<QDialogButtonBox>(dialog, "buttonBox")->button(press)->click();
    });
    return dialog.exec();
}

} // namespace

// The edit dialog on one association: what OK writes back, what Cancel leaves, and the
// learn again through the capture record.
class TestDialogEditMidiLearn : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // OK without changes keeps the association, the fields without a control included.
    void okWithoutChangesKeepsTheAssociation()
    {
        Edited edited(controller());
        const MidiAssignment& target = edited.target();
        MidiAssignment capture;
        DialogEditMidiLearn dialog(nullptr, &edited.held, &capture);
        // isHidden is asked instead of isVisible because the dialog is not on screen yet:
        // isVisible would be false for every group, while isHidden tells which ones were hidden
        // explicitly.
        QVERIFY(field<QGroupBox>(dialog, "groupBoxScript")->isHidden());
        QVERIFY(field<QGroupBox>(dialog, "groupBoxQmlInterface")->isHidden());
        QCOMPARE(field<QLineEdit>(dialog, "lineEditChannel")->text(), QStringLiteral("2"));
        QCOMPARE(field<QLineEdit>(dialog, "lineEditDevice")->text(), QStringLiteral("Pads"));
        QCOMPARE(runDialog(dialog, {}, QDialogButtonBox::Ok), int(QDialog::Accepted));
        // A fresh copy serves as reference, since OK may have written to target.
        const MidiAssignment original = controller();
        QVERIFY(target.learnsTheSameAs(original));
        QCOMPARE(target.debounceMs, 300);
        QCOMPARE(target.scope, original.scope); // the hidden interface box kept bit 0x80
        QCOMPARE(target.mode, int(MidiAssignment::Control));
        QVERIFY(target.minMaxChanged);
    }

    // Typed fields are read as integers when OK is pressed.
    void okWritesTheTypedFields_data()
    {
        // The last three columns are the expected results after one field is typed; the columns a
        // row does not aim at keep the values of controller().
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("minMaxChanged");
        QTest::addColumn<float>("value");
        // The field counts channels from 1 and the record from 0, so a typed 0 is stored as 0 - 1
        // = -1.
        QTest::newRow("channel 0") << "lineEditChannel"
                                   << "0" << -1 << true << 64.0f;
        // The flag starts as true with a maximum of 100; typing 127 has to turn it off.
        QTest::newRow("max 127") << "lineEditMax"
                                 << "127" << 1 << false << 64.0f;
        // The result is 0, neither the typed 0.5 nor the earlier 64.
        QTest::newRow("fractional value") << "lineEditVelocity"
                                          << "0.5" << 1 << true << 0.0f;
    }
    void okWritesTheTypedFields()
    {
        QFETCH(QString, fieldName);
        QFETCH(QString, text);
        Edited edited(controller());
        const MidiAssignment& target = edited.target();
        MidiAssignment capture;
        DialogEditMidiLearn dialog(nullptr, &edited.held, &capture);
        // Capturing by reference is fine here, because runDialog does not return before the lambda
        // has run.
        runDialog(
            dialog, [&] { field<QLineEdit>(dialog, fieldName.toLatin1().constData())->setText(text); },
            QDialogButtonBox::Ok);
        QTEST(target.channel, "channel");
        QTEST(target.minMaxChanged, "minMaxChanged");
        QTEST(target.value, "value");
    }

    // Cancel leaves the association as it was.
    void cancelLeavesTheAssociation()
    {
        Edited edited(controller());
        const MidiAssignment& target = edited.target();
        MidiAssignment capture;
        DialogEditMidiLearn dialog(nullptr, &edited.held, &capture);
        runDialog(
            dialog, [&] { field<QLineEdit>(dialog, "lineEditNote")->setText(QStringLiteral("9")); },
            QDialogButtonBox::Cancel);
        // The typed 9 must not have reached the record, which still holds 7.
        QCOMPARE(target.data1, 7);
    }

    // A pitch bend is stored as the decoder names it: data 1 becomes -1.
    void aPitchBendStoresTheDecodedDataOne()
    {
        // Data 1 starts at 12, so the -1 expected below can come only from pressing OK, even
        // though no field is edited.
        MidiAssignment bend = controller();
        bend.status = 0xE0;
        bend.data1 = 12;
        Edited edited(bend);
        const MidiAssignment& target = edited.target();
        MidiAssignment capture;
        DialogEditMidiLearn dialog(nullptr, &edited.held, &capture);
        QVERIFY(!field<QLabel>(dialog, "labelMidiEventHumanReadable")->text().isEmpty());
        runDialog(dialog, {}, QDialogButtonBox::Ok);
        QCOMPARE(target.data1, -1);
        QCOMPARE(target.status, 0xE0);
    }

    // A script link shows its script; OK writes the edited arguments.
    void aScriptLinkEditsItsScript()
    {
        MidiAssignment link = controller();
        // The script name is what sets this record apart from the first test's, where the script
        // group is hidden.
        link.scriptName = "intro.cdzs";
        Edited edited(link);
        const MidiAssignment& target = edited.target();
        MidiAssignment capture;
        DialogEditMidiLearn dialog(nullptr, &edited.held, &capture);
        QVERIFY(!field<QGroupBox>(dialog, "groupBoxScript")->isHidden());
        QCOMPARE(field<QLineEdit>(dialog, "lineEditScript")->text(), QStringLiteral("intro.cdzs"));
        runDialog(
            dialog,
            [&] {
                field<QLineEdit>(dialog, "lineEditArguments")->setText(QStringLiteral("1 2"));
                field<QCheckBox>(dialog, "checkBoxUseMIDIEventAsArgs")->setChecked(false);
            },
            QDialogButtonBox::Ok);
        QCOMPARE(target.scriptArguments, QByteArray("1 2"));
        QVERIFY(!target.useMidiEventAsArguments);
    }

    // Without a target the dialog stays empty and OK writes nothing.
    void withoutATargetNothingIsWritten()
    {
        MidiAssignment capture;
        DialogEditMidiLearn dialog(nullptr, nullptr, &capture);
        QCOMPARE(field<QComboBox>(dialog, "comboBoxEventType")->count(), 0);
        // OK still closes the dialog as accepted; a null target must not keep it open.
        QCOMPARE(runDialog(dialog, {}, QDialogButtonBox::Ok), int(QDialog::Accepted));
    }

    // Learning again opens the learn dialog on the capture record filled with the
    // association; the captured event replaces the old one, the rest stays.
    void learningAgainTakesTheNewEvent()
    {
        Edited edited(controller());
        const MidiAssignment& target = edited.target();
        MidiAssignment capture;
        DialogEditMidiLearn dialog(nullptr, &edited.held, &capture);
        QString shownName;
        auto* timer = new QTimer(&dialog);
        // The timer goes on ticking while the click on the learn button is still being handled,
        // which is how the learn dialog can be served from here.
        connect(timer, &QTimer::timeout, &dialog, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* learn = qobject_cast<DialogMidiLearn*>(widget);
                if (!learn || !learn->isVisible())
                    continue;
                // The name read from the label doubles as a marker that the event was offered, so
                // later ticks do not offer it again.
                if (shownName.isEmpty()) {
                    shownName = field<QLabel>(*learn, "labelActionName")->text();
                    // Stands in for an incoming event, put straight into the record the dialog was
                    // given: status 0x90, channel 3 and data 1 of 40 replace 0xB0, 1 and 7.
                    capture.offerToCapture(0, 963, 0x90, 3, 40, 90.0f, passesTextFilter);
                }
                // Accepting waits until the record has taken the event, in this tick or a later
                // one.
                if (capture.learned)
                    field<QPushButton>(*learn, "acceptButton")->click();
            }
        });
        timer->start(20);
        runDialog(
            dialog, [&] { field<QPushButton>(dialog, "pushButtonMIDILearn")->click(); }, QDialogButtonBox::Ok);
        QCOMPARE(shownName, QStringLiteral("Main Volume"));
        QCOMPARE(target.status, 0x90);
        QCOMPARE(target.channel, 3);
        QCOMPARE(target.data1, 40);
        QCOMPARE(target.maxValue, 100);
        QCOMPARE(target.name, QByteArray("Main Volume"));
    }

    // An association of a factory interface shows the interface's display path; Browse
    // names another file, whose display path's hash OK stores.
    void theInterfaceIsShownAndBrowsed()
    {
        CommandFixture fixture;
        WindowTarno2& window = *fixture.window;
        // Set before the dialog is built, so that {Factory} stands for this temporary folder. The
        // display path leaves out Interfaces: Program/Interfaces/Pads/Drums.qml is shown as
        // {Factory}/Pads/Drums.qml.
        window.factoryFolder = fixture.folder.filePath("Program");
        const QString interfaces = window.factoryFolder + "/Interfaces";
        QVERIFY(QDir().mkpath(interfaces + "/Pads"));
        for (const QString& file : {interfaces + "/Pads/Drums.qml", interfaces + "/Other.qml"}) {
            QFile qml(file);
            QVERIFY(qml.open(QIODevice::WriteOnly));
            qml.write("import QtQuick\nItem {}\n");
        }
        MidiAssignment assignment = controller();
        // Replaces the scopes of controller() instead of adding to them.
        assignment.scope = MidiAssignment::qmlFactoryScope;
        // The record carries only a hash of the display path, so the text shown in the dialog has
        // to be a path with this same hash.
        assignment.interfacePathId = hashString("{Factory}/Pads/Drums.qml");
        Edited edited(assignment);
        MidiAssignment capture;
        DialogEditMidiLearn dialog(nullptr, &edited.held, &capture);
        QVERIFY(!field<QGroupBox>(dialog, "groupBoxQmlInterface")->isHidden());
        QCOMPARE(field<QLineEdit>(dialog, "lineEditInterfacePath")->text(), QString("{Factory}/Pads/Drums.qml"));

        const QString other = interfaces + "/Other.qml";
        const auto choose = [other] {
            // Polls for the file dialog, which appears only during the Browse click. It captures
            // the path by value, as it runs after choose has returned.
            auto* timer = new QTimer(qApp);
            QObject::connect(timer, &QTimer::timeout, [timer, other] {
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    auto* files = qobject_cast<QFileDialog*>(widget);
                    if (!files || !files->isVisible())
                        continue;
                    // Stopped at once so that no further tick handles the same dialog; deletion is
                    // deferred because the timer's own slot is still running.
                    timer->stop();
                    timer->deleteLater();
                    files->selectFile(other);
                    // accept is protected in QFileDialog, so it is invoked by name; queued, it
                    // runs after this slot has returned.
                    QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
                    return;
                }
            });
            timer->start(20);
        };
        const int result = runDialog(
            dialog,
            [&dialog, choose] {
                // Has to come before the click, which is not over until a file has been chosen.
                choose();
                field<QPushButton>(dialog, "pushButtonBrowseInterface")->click();
                // A failed comparison leaves only this lambda, so OK is still pressed and the
                // dialog does not hang.
                QCOMPARE(field<QLineEdit>(dialog, "lineEditInterfacePath")->text(), QString("{Factory}/Other.qml"));
            },
            QDialogButtonBox::Ok);
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(edited.target().interfacePathId, hashString("{Factory}/Other.qml"));
        // Clears the song's modified state before the fixture and its window are destroyed.
        window.songInfo.setModified(false);
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
CADENZIO_TEST_MAIN(TestDialogEditMidiLearn)
#include "tst_dialogeditmidilearn.moc"
