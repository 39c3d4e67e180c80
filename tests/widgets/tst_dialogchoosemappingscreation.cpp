/*
 * Drives the dialog as a user would: widgets are looked up by object name, clicked, and the
 * outcome is read from choice() and result(). A data table pairs a radio button with the number
 * that accepting must give, and a second test covers exclusivity, the button texts and Cancel. The
 * dialogs are built without a parent on the stack, so no state passes between runs.
 */
#include "widgets/dialogchoosemappingscreation.h"

#include "testmain.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

// How the named ports of a new audio interface are made: the choice the preferences store
// as the device manager's mapping-creation mode.
class TestDialogChooseMappingsCreation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Accepting without touching the buttons keeps the previous driver's mappings (1).
    void theChoiceFollowsTheButtons_data()
    {
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<int>("choice");
        // The empty name makes the test skip its click, so this 1 comes from the dialog's initial
        // state, while "previous" reaches 1 by clicking.
        QTest::newRow("untouched") << QString() << 1;
        QTest::newRow("default") << "radioButtonDefaultMappings" << 0;
        QTest::newRow("previous") << "radioButtonPreviousMappings" << 1;
        QTest::newRow("none") << "radioButtonNoMappings" << 2;
    }
    void theChoiceFollowsTheButtons()
    {
        QFETCH(QString, clicked);
        QFETCH(int, choice);
        DialogChooseMappingsCreation dialog(nullptr);
        QCOMPARE(dialog.windowTitle(), QString("New Audio Interface Dialog"));
        QCOMPARE(dialog.findChild<QGroupBox*>("groupBox")->title(), QString("Choose Mappings Creation method"));
        QVERIFY(dialog.alwaysOnTop);
        // show() returns at once, unlike exec(), so the test can go on to click the buttons
        // itself.
        dialog.show();
        if (!clicked.isEmpty())
            dialog.findChild<QRadioButton*>(clicked)->click();
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.choice(), choice);
    }

    // One choice at a time; the texts the user reads.
    void oneChoiceAtATime()
    {
        DialogChooseMappingsCreation dialog(nullptr);
        auto* defaults = dialog.findChild<QRadioButton*>("radioButtonDefaultMappings");
        auto* previous = dialog.findChild<QRadioButton*>("radioButtonPreviousMappings");
        auto* none = dialog.findChild<QRadioButton*>("radioButtonNoMappings");
        QCOMPARE(defaults->text(),
                 QString("Create default Mappings (Input0, Ouput0, etc.) and those used by the current song"));
        QCOMPARE(previous->text(), QString("Create Mappings based on Mappings for previous Audio Driver"));
        QCOMPARE(none->text(), QString("Do not create any mappings other than those used by the current song"));
        // The order matters: "none" is checked first so that the click on "defaults" has something
        // to uncheck. "previous" must be off too, although it is the choice an untouched dialog
        // gives.
        none->click();
        defaults->click();
        QVERIFY(!none->isChecked());
        QVERIFY(!previous->isChecked());
        QCOMPARE(dialog.choice(), 0);
        dialog.show();
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
};

CADENZIO_TEST_MAIN(TestDialogChooseMappingsCreation)
#include "tst_dialogchoosemappingscreation.moc"
