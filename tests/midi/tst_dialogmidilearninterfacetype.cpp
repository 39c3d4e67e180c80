#include "midi/dialogmidilearninterfacetype.h"

#include "testmain.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

// The question asked as an interface with new MIDI-learn associations closes.
class TestDialogMidiLearnInterfaceType : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each answer's number; OK at once keeps the associations while the interface shows.
    void theChoiceNamesTheAnswer_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("choice");
        QTest::newRow("untouched") << QString() << 2;
        QTest::newRow("delete") << "radioButtonDeleteMidiLearn" << 1;
        QTest::newRow("keep always") << "radioButtonKeepMidiLearn" << 3;
        QTest::newRow("keep while shown") << "radioButtonKeepMidiLearnInterfaceShown" << 2;
    }
    void theChoiceNamesTheAnswer()
    {
        QFETCH(QString, button);
        DialogMidiLearnInterfaceType dialog;
        if (!button.isEmpty())
            dialog.findChild<QRadioButton*>(button)->click();
        QTimer::singleShot(0, &dialog, [&dialog] {
            dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QTEST(dialog.choice(), "choice");
        QVERIFY(!dialog.isSongSpecific());
    }

    // Delete greys the song box out but keeps its state; a keep answer enables it again.
    void deleteGreysTheSongBoxOut()
    {
        DialogMidiLearnInterfaceType dialog;
        auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("checkBoxSongSpecific"));
        box->setChecked(true);
        dialog.findChild<QRadioButton*>(QStringLiteral("radioButtonDeleteMidiLearn"))->click();
        QVERIFY(!box->isEnabled());
        QVERIFY(dialog.isSongSpecific());
        dialog.findChild<QRadioButton*>(QStringLiteral("radioButtonKeepMidiLearn"))->click();
        QVERIFY(box->isEnabled());
    }

    // Escape rejects: the caller keeps the window open.
    void escapeRejects()
    {
        DialogMidiLearnInterfaceType dialog;
        QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Escape); });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    }
};

CADENZIO_TEST_MAIN(TestDialogMidiLearnInterfaceType)
#include "tst_dialogmidilearninterfacetype.moc"
