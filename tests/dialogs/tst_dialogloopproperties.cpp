/*
 * Drives the loop properties dialog and the chooser for many selected loops through their own
 * widgets, looked up by name, and checks both what the form shows and what lands in the Loop. A
 * test builds a fixture, sets up the loop, opens a dialog that reads its values, edits fields and
 * presses a button. Apply writes the form to the loop. Cancel and OK take in the texts and boxes
 * but leave the loop alone, so that changedProperties can then tell which properties differ and
 * applyToLoop can write a selection of them to any loop. The chooser turns the set of changed
 * properties into the set to pass on. Each test makes its own objects, so the order of the tests
 * does not matter.
 */
#include "dialogs/dialogloopproperties.h"
#include "dialogs/dialogselectlooppropertieschanges.h"
#include "model/loop.h"
#include "model/modelfixture.h"

#include "formfields.h"
#include "testmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <functional>
#include <memory>

namespace {

// A song at 120 BPM in 4/4 with the chain "Keys": a record loop "A" on bars 1 to 3 and a
// play loop of it on bars 5 to 7.
struct LoopFixture : ModelFixture {
    // The link comes last because it needs both loops. Tests that need a play loop on its own undo
    // it with resetPlayLink().
    LoopFixture()
    {
        keys = addChain("Keys");
        record = keys->track->addLoop("A", "recordA", 1.0, 3.0, Loop::recordLoop, addedByTheView);
        play = keys->track->addLoop("A", "playA", 5.0, 7.0, Loop::playLoop, addedByTheView);
        play->setRecordLink(record);
    }
    // The dialog reads the loop when it is built, so values a test wants to see in the form must
    // be set before this call. The dialog points into the fixture's song and loop: declare the
    // fixture first, so that it is destroyed last.
    std::unique_ptr<DialogLoopProperties> dialog(Loop* loop)
    {
        return std::make_unique<DialogLoopProperties>(&song, nullptr, loop);
    }

    FxChain* keys;
    Loop* record;
    Loop* play;
};

// Types into a line edit as the user does, ending with Enter.
void typeInto(QWidget& dialog, const char* name, const QString& text)
{
    auto* edit = field<QLineEdit>(dialog, name);
    // With the old text selected, the first key replaces it instead of adding to it. Keys pass
    // through the field's validator, unlike setText(), so a character it finds invalid does not
    // get in.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    // Enter makes the line edit emit editingFinished, but only if its validator accepts the text.
    QTest::keyClick(edit, Qt::Key_Return);
}

QString text(QWidget& dialog, const char* name)
{
    return field<QLineEdit>(dialog, name)->text();
}

void click(QWidget& dialog, QDialogButtonBox::StandardButton button)
{
    // button() returns null for a standard button the box does not have, so the dialog must offer
    // the one asked for.
    field<QDialogButtonBox>(dialog, "buttonBox")->button(button)->click();
}

// Moves a slider the way a drag does. triggerAction() emits actionTriggered and then sets the
// value, whereas a plain setValue() would emit valueChanged alone and pass by a handler of user
// actions.
void moveSlider(QWidget& dialog, const char* name, int position)
{
    auto* slider = field<QSlider>(dialog, name);
    slider->setSliderPosition(position);
    slider->triggerAction(QAbstractSlider::SliderMove);
}

// Builds a selection with a single flag set. Comparing with it checks two things at once: that
// this flag is set and that the others are clear.
LoopPropertySelection only(LoopProperty property)
{
    LoopPropertySelection selection;
    selection[property] = true;
    return selection;
}

} // namespace

// Qt Test runs the private slots one after another. A slot whose name ends in _data fills the
// table for the slot of the same name without the suffix, which then runs once for each row.
class TestDialogLoopProperties : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensWithTheValuesOfTheLoop()
    {
        LoopFixture fixture;
        Loop* loop = fixture.record;
        // Volume and overdub ratio are factors in the loop and percentages on the sliders: 0.5
        // becomes position 50 and 1.5 becomes 150. The volume label shows decibels, 20 *
        // log10(0.5) = -6.02, rounded to -6.0.
        loop->loopVolume = 0.5f;
        loop->loopOverdubRatio = 1.5f;
        // Fades are stored as fractions of 1 and shown in percent, so 0.25 opens as 25 and 0.75 as
        // 75.
        loop->loopFadeIn = 0.25f;
        loop->loopFadeOut = 0.75f;
        loop->enterLoopScriptFilename = "enter.txt";
        loop->leaveScriptApplyToLinkedPlayLoops = true;
        const auto dialog = fixture.dialog(loop);
        QCOMPARE(dialog->windowTitle(), QString("Loop properties"));
        QVERIFY(dialog->alwaysOnTop);
        QCOMPARE(field<QLabel>(*dialog, "labelType")->text(), QString("Record loop"));
        QCOMPARE(field<QLabel>(*dialog, "labelID")->text(), QString("recordA"));
        QCOMPARE(text(*dialog, "lineEditName"), QString("A"));
        QCOMPARE(text(*dialog, "lineEditLoopStart"), QString("1"));
        QCOMPARE(text(*dialog, "lineEditLoopEnd"), QString("3"));
        // The length is derived from the bounds: 3 - 1 = 2 bars.
        QCOMPARE(text(*dialog, "lineEditLoopLength"), QString("2"));
        QCOMPARE(field<QSlider>(*dialog, "volumeSlider")->value(), 50);
        QCOMPARE(field<QLabel>(*dialog, "labelVolume")->text(), QString("-6.0 dB"));
        QCOMPARE(field<QSlider>(*dialog, "overDubRatioSlider")->value(), 150);
        QCOMPARE(field<QLabel>(*dialog, "labelOverdubRatio")->text(), QString("150.00 %"));
        QCOMPARE(field<QDoubleSpinBox>(*dialog, "doubleSpinBoxFadeIn")->value(), 25.0);
        QCOMPARE(field<QDoubleSpinBox>(*dialog, "doubleSpinBoxFadeOut")->value(), 75.0);
        QCOMPARE(text(*dialog, "lineEditEnterScript"), QString("enter.txt"));
        QVERIFY(field<QCheckBox>(*dialog, "checkBoxLeaveApplyToLinked")->isChecked());
        // The four units are the ones theDelayIsTypedInItsUnit goes through: Bars, Ticks, sec and
        // ms.
        QCOMPARE(field<QComboBox>(*dialog, "offsetUnityComboBox")->count(), 4);
        // Confirmed untouched, nothing differs.
        click(*dialog, QDialogButtonBox::Cancel);
        QVERIFY(dialog->changedProperties(loop).none());
        // Without a loop to compare with, nothing counts as changed.
        QVERIFY(dialog->changedProperties(nullptr).none());
    }

    // Checks isHidden() and not isVisible(): the tests do not show the dialogs, and a child of a
    // window that is not shown is not visible even when its row belongs to the form. isHidden()
    // tells whether the widget itself was hidden.
    void eachKindShowsItsRows()
    {
        LoopFixture fixture;
        Loop* automation =
            fixture.keys->track->addLoop("Auto", "auto", 9.0, 10.0, Loop::automationLoop, addedByTheView);
        const auto record = fixture.dialog(fixture.record);
        QVERIFY(field<QGroupBox>(*record, "groupBox_2")->isHidden());
        QVERIFY(!field<QSlider>(*record, "overDubRatioSlider")->isHidden());

        const auto play = fixture.dialog(fixture.play);
        QCOMPARE(field<QLabel>(*play, "labelType")->text(), QString("Play loop"));
        QCOMPARE(field<QLabel>(*play, "label")->text(), QString("Linked to: "));
        // The name of a linked play loop cannot be edited in its dialog.
        QVERIFY(!field<QLineEdit>(*play, "lineEditName")->isEnabled());
        QVERIFY(field<QSlider>(*play, "overDubRatioSlider")->isHidden());
        QVERIFY(field<QCheckBox>(*play, "checkBoxEnterApplyToLinked")->isHidden());
        QVERIFY(!field<QGroupBox>(*play, "groupBox_2")->isHidden());
        QCOMPARE(field<QLabel>(*play, "labelLinkID")->text(), QString("recordA"));

        const auto automationDialog = fixture.dialog(automation);
        QCOMPARE(field<QLabel>(*automationDialog, "labelType")->text(), QString("Automation loop"));
        // The name doubles as the failure message, which tells which widget of the list was left
        // showing.
        for (const char* name : {"volumeSlider", "overDubRatioSlider", "doubleSpinBoxFadeIn", "pushButton",
                                 "groupBox_2", "checkBoxLeaveApplyToLinked"})
            QVERIFY2(field<QWidget>(*automationDialog, name)->isHidden(), name);

        // The label is filled when a dialog opens, so the cleared link is checked in a new one.
        fixture.play->resetPlayLink();
        QCOMPARE(field<QLabel>(*fixture.dialog(fixture.play), "labelLinkID")->text(), QString());
    }

    // Every property on its own: its edit in the form sets its flag and no other.
    void eachEditSetsItsOwnFlag()
    {
        using Edit = std::function<void(QWidget&)>;
        // setText() does not emit editingFinished, so these edits reach the dialog only when a
        // button makes it read its fields. The captured pointers refer to string literals, which
        // outlive the stored function.
        const auto typed = [](const char* name, const char* value) -> Edit {
            return [=](QWidget& dialog) { field<QLineEdit>(dialog, name)->setText(value); };
        };
        const auto ticked = [](const char* name) -> Edit {
            return [=](QWidget& dialog) { field<QCheckBox>(dialog, name)->setChecked(true); };
        };
        // The value must differ from the one the loop opens with, or no flag is set. The entries
        // below stay clear of the defaults, 0 for the fade-in and 100 for the fade-out.
        const auto spun = [](const char* name, double value) -> Edit {
            return [=](QWidget& dialog) { field<QDoubleSpinBox>(dialog, name)->setValue(value); };
        };
        const std::pair<LoopProperty, Edit> edits[] = {
            {volumeProperty, [](QWidget& dialog) { moveSlider(dialog, "volumeSlider", 70); }},
            {overdubRatioProperty, [](QWidget& dialog) { moveSlider(dialog, "overDubRatioSlider", 80); }},
            {delayProperty, typed("offsetBarLineEdit", "0.5")},
            {playbackSpeedProperty, ticked("reverseCheckBox")},
            {changeMidiPitchProperty, ticked("changeMidiPitchWithSpeedCheckBox")},
            {midiTransposeProperty, typed("midiTransposeLineEdit", "-3")},
            {alternativeNameProperty, typed("lineEditAltName", "Other")},
            {fadeInProperty, spun("doubleSpinBoxFadeIn", 10.0)},
            {fadeOutProperty, spun("doubleSpinBoxFadeOut", 90.0)},
            {fadeInStartVolumeProperty, spun("doubleSpinBoxFadeInStartVolume", 20.0)},
            {fadeOutEndVolumeProperty, spun("doubleSpinBoxFadeOutEndVolume", 30.0)},
            {loopLengthProperty, [](QWidget& dialog) { typeInto(dialog, "lineEditLoopLength", "1"); }},
            {enterScriptProperty, typed("lineEditEnterScript", "in.txt")},
            {enterScriptArgumentsProperty, typed("lineEditEnterScriptArguments", "1 2")},
            {leaveScriptProperty, typed("lineEditLeaveScript", "out.txt")},
            {leaveScriptArgumentsProperty, typed("lineEditLeaveScriptArguments", "3")},
            {enterScriptLinkedProperty, ticked("checkBoxEnterApplyToLinked")},
            {leaveScriptLinkedProperty, ticked("checkBoxLeaveApplyToLinked")},
        };
        // A property added to the enum without an entry here fails at this line instead of going
        // untested.
        QCOMPARE(int(std::size(edits)), int(loopPropertyCount));
        for (const auto& [property, edit] : edits) {
            // Each entry gets a new loop and dialog, since an edit left over from the entry before
            // would set a second flag.
            LoopFixture fixture;
            // A play loop serves for every entry, even for the overdub ratio and the checkboxes
            // its dialog hides: a hidden widget still takes the edit, and changedProperties
            // reports it whatever the kind of loop.
            const auto dialog = fixture.dialog(fixture.play);
            edit(*dialog);
            click(*dialog, QDialogButtonBox::Cancel); // takes the texts and boxes, writes nothing
            QCOMPARE(dialog->changedProperties(fixture.play), only(property));
        }
    }

    // Play-loop properties reach play loops only, the overdub ratio every other loop.
    void theApplyTableFollowsTheKindOfLoop()
    {
        LoopFixture fixture;
        const auto dialog = fixture.dialog(fixture.play);
        moveSlider(*dialog, "volumeSlider", 40);
        typeInto(*dialog, "offsetBarLineEdit", "0.5");
        typeInto(*dialog, "speedLineEdit", "2");
        field<QLineEdit>(*dialog, "midiTransposeLineEdit")->setText("5");
        field<QLineEdit>(*dialog, "lineEditAltName")->setText("Alt");
        // The transpose and the alternative name were set without Enter, so this click is what
        // brings them into the dialog. Nothing is written to the play loop yet.
        click(*dialog, QDialogButtonBox::Cancel);
        // All flags are set, so whatever is left out is held back by the kind of the target loop
        // and not by the selection. Of the edits above only the volume, 40 / 100 = 0.4, reaches
        // the record loop.
        dialog->applyToLoop(fixture.record, LoopPropertySelection().set(), false);
        QCOMPARE(fixture.record->loopVolume, 0.4f);
        QCOMPARE(fixture.record->offsetBar, 0.0);
        QCOMPARE(fixture.record->playbackSpeed, 1.0);
        QCOMPARE(fixture.record->midiNoteTranspose, 0);
        QCOMPARE(fixture.record->loopAlternativeName, QString());

        const auto recordDialog = fixture.dialog(fixture.record);
        moveSlider(*recordDialog, "overDubRatioSlider", 60);
        // This dialog was opened after the record loop had received the volume 0.4. It hands that
        // on to the play loop, while its ratio of 0.6 is held back and the play loop keeps 1.0.
        recordDialog->applyToLoop(fixture.play, LoopPropertySelection().set(), false);
        QCOMPARE(fixture.play->loopOverdubRatio, 1.0f);
        QCOMPARE(fixture.play->loopVolume, 0.4f);
        recordDialog->applyToLoop(fixture.record, only(overdubRatioProperty), false);
        QCOMPARE(fixture.record->loopOverdubRatio, 0.6f);

        // The same dialog and selection as for the record loop, now on a play loop: the delay,
        // speed, transpose and alternative name are written.
        dialog->applyToLoop(fixture.play, LoopPropertySelection().set(), false);
        QCOMPARE(fixture.play->offsetBar, 0.5);
        QCOMPARE(fixture.play->playbackSpeed, 2.0);
        QCOMPARE(fixture.play->midiNoteTranspose, 5);
        QCOMPARE(fixture.play->loopAlternativeName, QString("Alt"));
        // Only what is selected is written.
        fixture.record->loopVolume = 0.9f;
        // The dialog still holds a volume of 0.4, so the 0.9 would be lost if an unselected
        // property were written.
        dialog->applyToLoop(fixture.record, only(fadeInProperty), false);
        QCOMPARE(fixture.record->loopVolume, 0.9f);
    }

    // 120 BPM in 4/4: a bar lasts 4 beats, 2 seconds.
    void theDelayIsTypedInItsUnit_data()
    {
        // The column "bars" is what the loop must store, "shown" is what the field must hold after
        // Enter. The field keeps the number in the chosen unit and is not converted to bars.
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("bars");
        QTest::addColumn<QString>("shown");
        QTest::newRow("bars") << "Bars"
                              << "1.5" << 1.5 << "1.5";
        // 6 beats / 4 beats per bar = 1.5 bars.
        QTest::newRow("ticks are beats") << "Ticks"
                                         << "6" << 1.5 << "6";
        // 3 seconds / 2 seconds per bar = 1.5 bars.
        QTest::newRow("seconds") << "sec"
                                 << "3" << 1.5 << "3";
        // 500 ms is 0.5 seconds, and 0.5 / 2 = 0.25 bars.
        QTest::newRow("milliseconds") << "ms"
                                      << "500" << 0.25 << "500";
        // The loop starts with no delay, so the delay that is kept is 0 and the field shows it
        // again.
        QTest::newRow("not a number keeps the delay") << "sec"
                                                      << "abc" << 0.0 << "0";
    }

    void theDelayIsTypedInItsUnit()
    {
        QFETCH(QString, unit);
        QFETCH(QString, typed);
        QFETCH(double, bars);
        QFETCH(QString, shown);
        LoopFixture fixture;
        fixture.play->resetPlayLink(); // the delay is kept as it is, not wrapped
        const auto dialog = fixture.dialog(fixture.play);
        // The unit is chosen first, so that the number typed next is read in it.
        field<QComboBox>(*dialog, "offsetUnityComboBox")->setCurrentText(unit);
        typeInto(*dialog, "offsetBarLineEdit", typed);
        QCOMPARE(text(*dialog, "offsetBarLineEdit"), shown);
        click(*dialog, QDialogButtonBox::Apply);
        // The delay is stored in bars whatever the unit. The unit is stored beside it, so that the
        // dialog can show the delay in it again.
        QCOMPARE(fixture.play->offsetBar, bars);
        QCOMPARE(fixture.play->delayUnity, unit);
    }

    void aDelayOpensInTheLoopsUnit()
    {
        LoopFixture fixture;
        // Half a bar lasts 1 second, hence the 1000 ms in the field.
        fixture.play->offsetBar = 0.5;
        fixture.play->delayUnity = "ms";
        QCOMPARE(text(*fixture.dialog(fixture.play), "offsetBarLineEdit"), QString("1000"));
        // A unit of no table keeps the field empty and becomes "Bars" when written.
        fixture.play->delayUnity = "Beats";
        const auto dialog = fixture.dialog(fixture.play);
        QCOMPARE(text(*dialog, "offsetBarLineEdit"), QString());
        QCOMPARE(field<QComboBox>(*dialog, "offsetUnityComboBox")->currentText(), QString("Bars"));
        click(*dialog, QDialogButtonBox::Apply);
        QCOMPARE(fixture.play->delayUnity, QString("Bars"));
        // The empty field must not be read as a delay of 0: the loop keeps its half bar while its
        // unit changes.
        QCOMPARE(fixture.play->offsetBar, 0.5);
    }

    // The number in the field is read in the unit chosen afterwards.
    void aUnitChangeReadsTheFieldInTheNewUnit()
    {
        LoopFixture fixture;
        fixture.play->resetPlayLink();
        const auto dialog = fixture.dialog(fixture.play);
        // Entered as 2 bars at first. The change to seconds below leaves the 2 standing, and it
        // then means 2 / 2 = 1 bar.
        typeInto(*dialog, "offsetBarLineEdit", "2");
        field<QComboBox>(*dialog, "offsetUnityComboBox")->setCurrentText("sec");
        click(*dialog, QDialogButtonBox::Ok);
        // The delay still differs after OK, so OK has not written it. The caller does that with
        // applyToLoop.
        QCOMPARE(dialog->changedProperties(fixture.play), only(delayProperty));
        dialog->applyToLoop(fixture.play, only(delayProperty), true);
        QCOMPARE(fixture.play->offsetBar, 1.0); // 2 seconds
    }

    // The loop stores one signed speed, which the form splits into a positive number and the
    // Reverse box. A typed minus sign ticks the box and is dropped from the field.
    void theSpeedKeepsItsSignInReverse()
    {
        LoopFixture fixture;
        const auto dialog = fixture.dialog(fixture.play);
        auto* reverse = field<QCheckBox>(*dialog, "reverseCheckBox");
        typeInto(*dialog, "speedLineEdit", "-2");
        QVERIFY(reverse->isChecked());
        QCOMPARE(text(*dialog, "speedLineEdit"), QString("2"));
        // A speed of 0 is raised to 0.0001, the smallest value seen here, so the loop does not
        // come to a standstill.
        typeInto(*dialog, "speedLineEdit", "0");
        QCOMPARE(text(*dialog, "speedLineEdit"), QString("0.0001"));
        // Text that is no number keeps the speed from before, here the 0.0001.
        typeInto(*dialog, "speedLineEdit", "fast");
        QCOMPARE(text(*dialog, "speedLineEdit"), QString("0.0001"));
        // This button resets only the amount. Reverse stays ticked, so Apply writes -1.
        field<QPushButton>(*dialog, "resetSpeedPushButton")->click();
        QCOMPARE(text(*dialog, "speedLineEdit"), QString("1"));
        QVERIFY(reverse->isChecked());
        click(*dialog, QDialogButtonBox::Apply);
        QCOMPARE(fixture.play->playbackSpeed, -1.0);
        // Unlike the speed's own reset, this one clears Reverse as well.
        field<QPushButton>(*dialog, "pushButton")->click(); // reset all
        QVERIFY(!reverse->isChecked());
        // A loop playing backwards opens with Reverse ticked and its speed positive.
        fixture.play->playbackSpeed = -0.5;
        const auto reversed = fixture.dialog(fixture.play);
        QVERIFY(field<QCheckBox>(*reversed, "reverseCheckBox")->isChecked());
        QCOMPARE(text(*reversed, "speedLineEdit"), QString("0.5"));
    }

    void resetsSetTheirDefaults()
    {
        LoopFixture fixture;
        // The values start away from their defaults, so that each reset has something to change.
        fixture.record->loopVolume = 0.3f;
        fixture.record->loopOverdubRatio = 0.5f;
        fixture.record->loopFadeIn = 0.2f;
        const auto dialog = fixture.dialog(fixture.record);
        field<QPushButton>(*dialog, "resetVolumePushButton")->click();
        QCOMPARE(field<QLabel>(*dialog, "labelVolume")->text(), QString("0 dB"));
        QCOMPARE(field<QSlider>(*dialog, "volumeSlider")->value(), 100);
        // Asking for the slider's context menu resets it. The signal is emitted directly, which
        // stands in for a right click.
        emit field<QSlider>(*dialog, "overDubRatioSlider")->customContextMenuRequested(QPoint());
        QCOMPARE(field<QLabel>(*dialog, "labelOverdubRatio")->text(), QString("100 %"));
        field<QPushButton>(*dialog, "pushButtonResetFadeValues")->click();
        QCOMPARE(field<QDoubleSpinBox>(*dialog, "doubleSpinBoxFadeIn")->value(), 0.0);
        // 100 is the default for the fade-out and 0 for the fade-in, so a reset must not treat the
        // two alike.
        QCOMPARE(field<QDoubleSpinBox>(*dialog, "doubleSpinBoxFadeOut")->value(), 100.0);
        click(*dialog, QDialogButtonBox::Apply);
        QCOMPARE(fixture.record->loopVolume, 1.0f);
        QCOMPARE(fixture.record->loopOverdubRatio, 1.0f);
        QCOMPARE(fixture.record->loopFadeIn, 0.0f);
    }

    // The timeline starts at bar 1, and so may a loop: its bounds stay editable there.
    void theBoundsFollowTheirRules_data()
    {
        // "start" and "end" are the bounds expected afterwards, in the fields as well as in the
        // loop. The loop opens at 1 to 3, so a row that expects these two values either refuses
        // the input or types what was there.
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::newRow("end of a loop at bar 1") << "lineEditLoopEnd"
                                                << "5" << 1.0 << 5.0;
        QTest::newRow("start at bar 1") << "lineEditLoopStart"
                                        << "1" << 1.0 << 3.0;
        // Moving the start leaves the end in place: 2 to 3, which shortens the loop to 1 bar.
        QTest::newRow("start later") << "lineEditLoopStart"
                                     << "2" << 2.0 << 3.0;
        // Bar 0.5 lies before bar 1, where the timeline begins, so the old start comes back.
        QTest::newRow("start before the timeline") << "lineEditLoopStart"
                                                   << "0.5" << 1.0 << 3.0;
        QTest::newRow("start after the end") << "lineEditLoopStart"
                                             << "4" << 1.0 << 3.0;
        // An end equal to the start is refused too, since it would leave a loop of length 0.
        QTest::newRow("end before the start") << "lineEditLoopEnd"
                                              << "1" << 1.0 << 3.0;
        // A new length keeps the start and moves the end: 1 + 4.5 = 5.5.
        QTest::newRow("length") << "lineEditLoopLength"
                                << "4.5" << 1.0 << 5.5;
        QTest::newRow("no length") << "lineEditLoopLength"
                                   << "0" << 1.0 << 3.0;
    }

    void theBoundsFollowTheirRules()
    {
        QFETCH(QString, fieldName);
        QFETCH(QString, typed);
        QFETCH(double, start);
        QFETCH(double, end);
        LoopFixture fixture;
        const auto dialog = fixture.dialog(fixture.record);
        typeInto(*dialog, qPrintable(fieldName), typed);
        QCOMPARE(text(*dialog, "lineEditLoopStart").toDouble(), start);
        QCOMPARE(text(*dialog, "lineEditLoopEnd").toDouble(), end);
        // Whichever field was edited, the length must agree with the two bounds, also after a
        // refused input.
        QCOMPARE(text(*dialog, "lineEditLoopLength").toDouble(), end - start);
        click(*dialog, QDialogButtonBox::Apply);
        QCOMPARE(fixture.record->loopStart, start);
        QCOMPARE(fixture.record->loopEnd, end);
    }

    // The song ends at its last bar (Song::maximumBar): a bound or a length beyond it is
    // refused as a bound before the start is, the fields show the loop's bounds again and
    // Apply leaves the loop where it is; the fields' validators refuse a bar past it too.
    // (A play loop: a record loop that far would take its buffer along.)
    void theBoundsStopAtTheSongsLastBar_data()
    {
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("typed");
        // True where the field's validator already turns the text down, false where only the
        // dialog's own check does.
        QTest::addColumn<bool>("pastTheValidator");
        QTest::newRow("end past the last bar") << "lineEditLoopEnd"
                                               << "50001" << true;
        QTest::newRow("end a billion bars away") << "lineEditLoopEnd"
                                                 << "1000000000" << true;
        // 49996 is acceptable as a length, but from the loop's start it gives 5 + 49996 = 50001,
        // the same end as in the first row. Only a check that knows the start can refuse it.
        QTest::newRow("length past the last bar") << "lineEditLoopLength"
                                                  << "49996" << false;
    }
    void theBoundsStopAtTheSongsLastBar()
    {
        QFETCH(QString, fieldName);
        QFETCH(QString, typed);
        QFETCH(bool, pastTheValidator);
        LoopFixture fixture;
        const auto dialog = fixture.dialog(fixture.play);
        auto* edit = field<QLineEdit>(*dialog, qPrintable(fieldName));
        // validate() takes its text by reference and may change it, so it gets a copy and "typed"
        // stays as it was.
        QString candidate = typed;
        int position = 0;
        QCOMPARE(edit->validator()->validate(candidate, position) != QValidator::Acceptable, pastTheValidator);
        // Past the validator, as a paste of a fixed-up text would be.
        edit->setText(typed);
        // Emitted by hand because Enter would not emit it for a text the validator refuses, and
        // the dialog's own check would then go untried.
        Q_EMIT edit->editingFinished();
        QCOMPARE(text(*dialog, "lineEditLoopStart").toDouble(), 5.0);
        QCOMPARE(text(*dialog, "lineEditLoopEnd").toDouble(), 7.0);
        QCOMPARE(text(*dialog, "lineEditLoopLength").toDouble(), 2.0);
        click(*dialog, QDialogButtonBox::Apply);
        QCOMPARE(fixture.play->loopStart, 5.0);
        QCOMPARE(fixture.play->loopEnd, 7.0);
    }

    // A record loop's buffer is built anew only when its bounds change: OK without an
    // edit leaves the loop's audio where it is.
    void unchangedBoundsKeepTheBuffer()
    {
        LoopFixture fixture;
        Loop* loop = ModelFixture::addRampLoop(fixture.keys->track, "Ramp", 9.0, 10.0);
        // The address is kept, not the contents: a rebuilt buffer with equal samples would still
        // be a different one.
        const float* samples = loop->bufs.channels[0];
        const int32_t frames = loop->totalBufferSize;
        const auto dialog = fixture.dialog(loop);
        click(*dialog, QDialogButtonBox::Ok);
        dialog->applyToLoop(loop, dialog->changedProperties(loop), true);
        QCOMPARE(loop->bufs.channels[0], samples);
        // The end moves from bar 10 to bar 11, so the loop grows from one bar to two and its
        // buffer must double. No button is pressed before the call below, as Enter has already
        // passed on the new end.
        typeInto(*dialog, "lineEditLoopEnd", "11");
        dialog->applyToLoop(loop, dialog->changedProperties(loop), true);
        QCOMPARE(loop->loopEnd, 11.0);
        QCOMPARE(loop->totalBufferSize, 2 * frames);
        // Sample i of the ramp holds the value i, so the last frame of the old bar shows that the
        // audio was carried over into the longer buffer.
        QCOMPARE(loop->bufs.channels[0][frames - 1], float(frames - 1));
    }

    // The length passed on keeps each loop's own start.
    void theLengthGoesFromTheLoopsOwnStart()
    {
        LoopFixture fixture;
        const auto dialog = fixture.dialog(fixture.record);
        typeInto(*dialog, "lineEditLoopLength", "3");
        // The dialog belongs to the record loop, which starts at bar 1. The play loop must end at
        // 5 + 3 = 8, not at 1 + 3 = 4.
        dialog->applyToLoop(fixture.play, only(loopLengthProperty), false);
        QCOMPARE(fixture.play->loopStart, 5.0);
        QCOMPARE(fixture.play->loopEnd, 8.0);
    }

    void applyThenCancelKeepsWhatApplyWrote()
    {
        LoopFixture fixture;
        const auto dialog = fixture.dialog(fixture.record);
        moveSlider(*dialog, "volumeSlider", 25);
        click(*dialog, QDialogButtonBox::Apply);
        QCOMPARE(fixture.record->loopVolume, 0.25f);
        // changedProperties compares the form with the loop as it is now, so nothing differs once
        // Apply has written it.
        QVERIFY(dialog->changedProperties(fixture.record).none());
        moveSlider(*dialog, "overDubRatioSlider", 120);
        click(*dialog, QDialogButtonBox::Cancel);
        QCOMPARE(fixture.record->loopVolume, 0.25f);
        QCOMPARE(fixture.record->loopOverdubRatio, 1.0f);
        // Cancel leaves the slider at 120 while the loop keeps 1.0, so the ratio is reported. The
        // volume, written before, is not.
        QCOMPARE(dialog->changedProperties(fixture.record), only(overdubRatioProperty));
    }

    // ---- Many loops selected ----

    void theChoiceOpensWithOnlyChangedTicked()
    {
        DialogSelectLoopPropertiesChanges choice;
        QCOMPARE(choice.windowTitle(), QString("Many loops selected"));
        QVERIFY(choice.alwaysOnTop);
        QVERIFY(choice.isOnlyChangedPropertiesChecked());
        QVERIFY(!choice.isAllPropertiesChecked());
        // The loop casts each number to the enum, so the properties must be numbered from 0
        // without gaps.
        for (int property = 0; property < loopPropertyCount; ++property)
            QVERIFY(!choice.isPropertyChecked(LoopProperty(property)));
    }

    // There are three ways to choose: only the changed properties, all of them, or single ones.
    // Ticking a box of one way clears the boxes of the others.
    void theWaysExcludeEachOther()
    {
        DialogSelectLoopPropertiesChanges choice;
        field<QCheckBox>(choice, "volumeCheckBox")->setChecked(true);
        // Boxes for single properties do not exclude each other: the volume is still ticked after
        // this one.
        field<QCheckBox>(choice, "loopLengthCheckBox")->setChecked(true);
        QVERIFY(!choice.isOnlyChangedPropertiesChecked());
        QVERIFY(!choice.isAllPropertiesChecked());
        QVERIFY(choice.isPropertyChecked(volumeProperty));
        field<QCheckBox>(choice, "allPropertiesCheckBox")->setChecked(true);
        QVERIFY(!choice.isPropertyChecked(volumeProperty));
        QVERIFY(!choice.isPropertyChecked(loopLengthProperty));
        field<QCheckBox>(choice, "onlyChangepropertiesCheckBox")->setChecked(true);
        QVERIFY(!choice.isAllPropertiesChecked());
        // Unticking changes nothing else.
        field<QCheckBox>(choice, "onlyChangepropertiesCheckBox")->setChecked(false);
        QVERIFY(!choice.isAllPropertiesChecked());
        // With no box ticked the selection is empty, even though a changed property is passed in.
        QCOMPARE(choice.selection(only(volumeProperty)), LoopPropertySelection());
    }

    void theSelectionFollowsTheWay()
    {
        DialogSelectLoopPropertiesChanges choice;
        LoopPropertySelection changed;
        changed[fadeInStartVolumeProperty] = true;
        changed[delayProperty] = true;
        // The way "only changed" is ticked from the start and returns the given set as it is.
        QCOMPARE(choice.selection(changed), changed);
        field<QCheckBox>(choice, "allPropertiesCheckBox")->setChecked(true);
        // "All properties" leaves out three of them: the end volume of the fade-out and the
        // arguments of both scripts. A property that should join this way must be taken into
        // account here.
        LoopPropertySelection all = LoopPropertySelection().set();
        all[fadeOutEndVolumeProperty] = false;
        all[enterScriptArgumentsProperty] = false;
        all[leaveScriptArgumentsProperty] = false;
        QCOMPARE(choice.selection(changed), all);
        // Script arguments can still be picked one by one, although "all" leaves them out. Ticking
        // this box also ends that way.
        field<QCheckBox>(choice, "checkBoxLeaveLoopScriptArguments")->setChecked(true);
        field<QCheckBox>(choice, "fadeOutCheckBox")->setChecked(true);
        LoopPropertySelection picked;
        // The picked set ignores "changed": the delay and the start volume of the fade-in are in
        // that set but not in this one.
        picked[leaveScriptArgumentsProperty] = picked[fadeOutProperty] = true;
        QCOMPARE(choice.selection(changed), picked);
    }
};

// The moc file is included below the class because the generated code needs its full definition,
// which exists only in this source file.
CADENZIO_TEST_MAIN(TestDialogLoopProperties)
#include "tst_dialogloopproperties.moc"
