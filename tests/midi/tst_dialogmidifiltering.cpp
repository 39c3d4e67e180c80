/*
 * Drives the modal event filter dialog against a local mapping and checks both directions: flags
 * to boxes, and boxes back to flags. Each test with a mapping hands its address to the dialog and
 * then calls loadIncludeFlags(), which has to come second because it fills the boxes from that
 * mapping. runUnticking() then plays the user, and the test reads the flags after the dialog has
 * closed.
 */
#include "app/mididevicemapping.h"
#include "midi/dialogmidifiltering.h"

#include "testmain.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>

namespace {

QCheckBox* box(QWidget& dialog, const char* name)
{
    return dialog.findChild<QCheckBox*>(QLatin1String(name));
}

// Unticks the boxes named, then presses the button.
void runUnticking(DialogMidiFiltering& dialog, const QStringList& untick, QDialogButtonBox::StandardButton press)
{
    // exec() blocks, so the clicks are queued first and run once its event loop starts. The list
    // and the button are captured by value; the dialog outlives the call, so a reference is
    // enough.
    QTimer::singleShot(0, &dialog, [&dialog, untick, press] {
        // The names must match the object names in the dialog: findChild() returns null for an
        // unknown one, and the result is used at once.
        for (const QString& name : untick)
            dialog.findChild<QCheckBox*>(name)->setChecked(false);
        dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(press)->click();
    });
    dialog.exec();
}

} // namespace

// The event filter dialog edits the six include flags of an input mapping.
class TestDialogMidiFiltering : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // All flags on: all boxes ticked, and OK keeps the mapping without a filter.
    void allFlagsShowTickedAndStay()
    {
        // Declared before the dialog, so it is destroyed after it and the pointer stays valid.
        MidiDeviceMapping mapping;
        DialogMidiFiltering dialog;
        dialog.mapping = &mapping;
        dialog.loadIncludeFlags();
        for (QCheckBox* shown : dialog.findChildren<QCheckBox*>())
            QVERIFY2(shown->isChecked(), qPrintable(shown->objectName()));
        runUnticking(dialog, {}, QDialogButtonBox::Ok);
        QVERIFY(!MidiDeviceMapping::hasEventFilter(&mapping));
    }

    // Each box writes its own flag only.
    void eachBoxWritesItsFlag_data()
    {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<int>("flag");
        // The order is that of the flags array in eachBoxWritesItsFlag(), since the index links
        // the two: row 1 unticks checkBoxCCInclude and expects flags[1], eventController, to be
        // false.
        const char* const names[] = {"checkBoxNoteOnNoteOffInclude",
                                     "checkBoxCCInclude",
                                     "checkBoxPCInclude",
                                     "checkBoxNoteAftertouchInclude",
                                     "checkBoxChannelAftertouchInclude",
                                     "checkBoxPitchBendInclude"};
        for (int flag = 0; flag < 6; ++flag)
            QTest::newRow(names[flag]) << QString::fromLatin1(names[flag]) << flag;
    }
    void eachBoxWritesItsFlag()
    {
        QFETCH(QString, boxName);
        QFETCH(int, flag);
        MidiDeviceMapping mapping;
        DialogMidiFiltering dialog;
        dialog.mapping = &mapping;
        dialog.loadIncludeFlags();
        runUnticking(dialog, {boxName}, QDialogButtonBox::Ok);
        const MidiEventFilter& filter = mapping.includeMidiEvents;
        const bool flags[] = {filter.eventNoteOnNoteOff,  filter.eventController,        filter.eventProgramChange,
                              filter.eventNoteAfterTouch, filter.eventChannelAfterTouch, filter.eventPitchBend};
        // A fresh mapping has all six flags on, so for flag 2 the expected values are true, true,
        // false, true, true, true.
        for (int i = 0; i < 6; ++i)
            QCOMPARE(flags[i], i != flag);
        QVERIFY(MidiDeviceMapping::hasEventFilter(&mapping));
    }

    // A false flag shows unticked; Cancel changes nothing.
    void cancelKeepsTheFlags()
    {
        MidiDeviceMapping mapping;
        mapping.includeMidiEvents.eventController = false;
        DialogMidiFiltering dialog;
        dialog.mapping = &mapping;
        dialog.loadIncludeFlags();
        QVERIFY(!box(dialog, "checkBoxCCInclude")->isChecked());
        // Unticks a box whose flag is still true, so a write on Cancel would show.
        runUnticking(dialog, {"checkBoxPitchBendInclude"}, QDialogButtonBox::Cancel);
        QVERIFY(mapping.includeMidiEvents.eventPitchBend);
        QVERIFY(!mapping.includeMidiEvents.eventController);
    }

    // Without a mapping the boxes stay unticked and OK does nothing.
    void withoutAMappingNothingChanges()
    {
        DialogMidiFiltering dialog;
        dialog.loadIncludeFlags();
        for (QCheckBox* shown : dialog.findChildren<QCheckBox*>())
            QVERIFY(!shown->isChecked());
        runUnticking(dialog, {}, QDialogButtonBox::Ok);
    }
};

CADENZIO_TEST_MAIN(TestDialogMidiFiltering)
#include "tst_dialogmidifiltering.moc"
