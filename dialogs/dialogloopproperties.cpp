/*
 * Edits one loop's properties in copies: the constructor reads the loop into members and widgets,
 * and the entry and reset slots change those copies alone. Every click in the button box first
 * gathers the fields into the members through takeTextValues. A button with the Apply role then
 * finds the loop again, compares it with the copies under engineMutex and has applyToLoop write
 * the properties that differ. Bounds go a separate way, through writeBounds and the loop's
 * setStartEnd, after that lock is released. The copies outlast the click, so changedProperties and
 * applyToLoop can also be given another loop as target.
 */
#include "dialogs/dialogloopproperties.h"
#include "ui_dialogloopproperties.h"

#include "app/myvolumeslider.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/song.h"
#include "script/scriptfiledialog.h"

#include <QDoubleValidator>
#include <QMutexLocker>

#include <array>
#include <cmath>

namespace {

// The order is a contract: an entry's position is also its combo box index, the index compared
// with the loop's delayUnitIndex, and the unit number given to Song::barsToUnit and
// Song::unitToBars.
const std::array<QString, 4> delayUnits{QStringLiteral("Bars"), QStringLiteral("Ticks"), QStringLiteral("sec"),
                                        QStringLiteral("ms")};

// The timeline starts at bar 1: a loop may start there, never before.
constexpr double firstBar = 1.0;
// The smallest magnitude a speed entry yields: typing 0 gives 0.0001, so the speed never becomes
// zero by an entry.
constexpr float lowestSpeed = 0.0001f;

// Six significant digits, so the text can be coarser than the value: 1234.5678 shows as 1234.57.
// Code that needs the full value must use the member and not read the field back.
QString numberText(double value)
{
    return QString::number(value, 'g', 6);
}

// Text that is no number, an empty field included, reads as 0. As a start that fails the check
// against bar 1, and as a length the check for more than 0.
double fieldNumber(const QLineEdit* field)
{
    return field->text().toDouble();
}

} // namespace

// Without a loop the dialog is built with its buttons connected, but no field is filled and no
// validator is set. With one, fillFromLoop has to come first, because fillDelay and the slider
// lines below use the members it sets.
DialogLoopProperties::DialogLoopProperties(Song* song, QWidget* parent, Loop* editedLoop)
    : MyQDialog(parent)
    , ui(new Ui::DialogLoopProperties)
    , song(song)
{
    ui->setupUi(this);
    setAlwaysOnTop(true);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    if (!editedLoop)
        return;
    const Loop* loop = editedLoop;
    // Apply reaches the loop through this record by way of findEditedLoop, not through the pointer
    // passed in here.
    edited = EditedLoop(loop);
    editedStart = loop->loopStart;
    editedEnd = loop->loopEnd;
    editedLength = loop->loopEnd - loop->loopStart;
    for (QLineEdit* field : {ui->lineEditLoopStart, ui->lineEditLoopEnd, ui->lineEditLoopLength}) {
        // The lower limit is 0 and not bar 1 because the length field shares this validator and a
        // length of 0.5 bars is valid; takeBounds enforces bar 1 for the start. The field is the
        // validator's parent and deletes it.
        auto* validator = new QDoubleValidator(0.0, Song::maximumBar, 3, field);
        validator->setNotation(QDoubleValidator::StandardNotation);
        field->setValidator(validator);
    }
    fillFromLoop(loop);
    fillDelay(loop);
    showKind(loop);
    ui->labelID->setText(loop->loopID);
    showBounds();
    // setValue does not emit actionTriggered, so the slider slots stay quiet and the members keep
    // their precision: a volume of 0.555 puts the slider at 55 while volume remains 0.555.
    ui->volumeSlider->setValue(int(volume * 100.0f));
    ui->overDubRatioSlider->setValue(int(overdubRatio * 100.0f));
    setDbLabel(ui->labelVolume, volume);
    showOverdubRatio();
    // Comes after showKind, so that the dialog shrinks to the rows left visible.
    adjustSize();
}

DialogLoopProperties::~DialogLoopProperties()
{
    delete ui;
}

// The result can be null, and callers must check it before they write.
Loop* DialogLoopProperties::findEditedLoop()
{
    return edited.findForEdit(parentWidget(), QStringLiteral("its properties were open"));
}

// The name is not among the properties applyToLoop writes, so a caller that wants the typed name
// takes it from here.
QString DialogLoopProperties::loopNameText() const
{
    return ui->lineEditName->text();
}

// The values scripts set from their own thread are read in one hold of engineMutex.
void DialogLoopProperties::fillFromLoop(const Loop* loop)
{
    double playbackSpeed = 1.0;
    {
        const QMutexLocker lock(&engineMutex);
        volume = loop->loopVolume;
        overdubRatio = loop->loopOverdubRatio;
        offsetBars = float(loop->offsetBar);
        delayUnit = loop->delayUnity;
        changeMidiPitchWithSpeed = loop->changeMidiPitchWithSpeed;
        midiTranspose = loop->midiNoteTranspose;
        playbackSpeed = loop->playbackSpeed;
    }
    // The sign and the magnitude are kept apart: -0.5 checks the reverse box and leaves 0.5 in
    // speed. signedSpeed joins them again for comparing and writing.
    ui->reverseCheckBox->setChecked(playbackSpeed < 0.0);
    speed = float(std::abs(playbackSpeed));
    ui->lineEditEnterScript->setText(loop->enterLoopScriptFilename);
    ui->lineEditEnterScriptArguments->setText(loop->enterLoopScriptArguments);
    ui->lineEditLeaveScript->setText(loop->leaveLoopScriptFilename);
    ui->lineEditLeaveScriptArguments->setText(loop->leaveLoopScriptArguments);
    ui->checkBoxEnterApplyToLinked->setChecked(loop->enterScriptApplyToLinkedPlayLoops);
    ui->checkBoxLeaveApplyToLinked->setChecked(loop->leaveScriptApplyToLinkedPlayLoops);
    ui->changeMidiPitchWithSpeedCheckBox->setChecked(changeMidiPitchWithSpeed);
    ui->speedLineEdit->setText(numberText(speed));
    ui->midiTransposeLineEdit->setText(QString::number(midiTranspose));
    ui->lineEditName->setText(loop->loopName);
    ui->lineEditAltName->setText(loop->loopAlternativeName);
    // The loop holds fades as fractions and the boxes show percent, so 0.25 appears as 25;
    // fadeValue divides by 100 on the way back.
    ui->doubleSpinBoxFadeIn->setValue(loop->loopFadeIn * 100.0);
    ui->doubleSpinBoxFadeOut->setValue(loop->loopFadeOut * 100.0);
    ui->doubleSpinBoxFadeInStartVolume->setValue(loop->loopFadeInStartVolume * 100.0);
    ui->doubleSpinBoxFadeOutEndVolume->setValue(loop->loopFadeOutEndVolume * 100.0);
}

// The first unit added becomes current ("Bars"); the loop's own unit then, when it is one
// of the table. An unknown unit leaves the delay field empty.
void DialogLoopProperties::fillDelay(const Loop* loop)
{
    for (const QString& unit : delayUnits)
        ui->offsetUnityComboBox->addItem(unit);
    // The index is asked of the loop and not derived from delayUnit, which the index-changed slot
    // may have just set to "Bars" when the first item was added.
    const int index = loop->delayUnitIndex();
    if (index < 0)
        return;
    ui->offsetUnityComboBox->setCurrentIndex(index);
    // offsetBars stays in bars whatever the unit; the conversion is for the text alone.
    ui->offsetBarLineEdit->setText(numberText(Song::barsToUnit(song, index, offsetBars)));
}

// Hides what does not apply to the loop's kind. A loop that is neither a record nor an automation
// loop is treated as a play loop. The overdub row disappears for play loops in step with
// applyToLoop, which does not write that ratio to them.
void DialogLoopProperties::showKind(const Loop* loop)
{
    QString kind;
    if (loop->isRecordLoop()) {
        kind = QStringLiteral("Record loop");
        ui->groupBox_2->hide();
    } else if (loop->isAutomationLoop()) {
        kind = QStringLiteral("Automation loop");
        hideAutomationRows();
    } else {
        kind = QStringLiteral("Play loop");
        ui->label->setText(QStringLiteral("Linked to: "));
        ui->lineEditName->setEnabled(false);
        QWidget* const hidden[] = {ui->label_5,
                                   ui->overDubRatioSlider,
                                   ui->labelOverdubRatio,
                                   ui->resetOverdubRatioPushButton,
                                   ui->checkBoxEnterApplyToLinked,
                                   ui->checkBoxLeaveApplyToLinked};
        for (QWidget* widget : hidden)
            widget->hide();
        // A play loop may have no linked record loop; its link label is empty then.
        const Loop* linked = loop->linkedRecordLoop();
        ui->labelLinkID->setText(linked ? linked->loopID : QString());
    }
    ui->labelType->setText(kind);
}

void DialogLoopProperties::hideAutomationRows()
{
    QWidget* const hidden[] = {ui->groupBox_2,
                               ui->pushButton,
                               ui->label_3,
                               ui->volumeSlider,
                               ui->labelVolume,
                               ui->resetVolumePushButton,
                               ui->label_5,
                               ui->overDubRatioSlider,
                               ui->labelOverdubRatio,
                               ui->resetOverdubRatioPushButton,
                               ui->label_6,
                               ui->doubleSpinBoxFadeIn,
                               ui->label_15,
                               ui->doubleSpinBoxFadeInStartVolume,
                               ui->label_7,
                               ui->doubleSpinBoxFadeOut,
                               ui->label_16,
                               ui->doubleSpinBoxFadeOutEndVolume,
                               ui->pushButtonResetFadeValues,
                               ui->checkBoxEnterApplyToLinked,
                               ui->checkBoxLeaveApplyToLinked};
    for (QWidget* widget : hidden)
        widget->hide();
}

// Also serves as the undo for a refused entry: the three fields return to the last accepted
// bounds.
void DialogLoopProperties::showBounds()
{
    ui->lineEditLoopStart->setText(numberText(editedStart));
    ui->lineEditLoopEnd->setText(numberText(editedEnd));
    ui->lineEditLoopLength->setText(numberText(editedLength));
}

void DialogLoopProperties::showOverdubRatio()
{
    // A ratio of exactly 1 reads "100 %" without decimals, while 0.5 reads "50.00 %".
    // resetOverdubRatio does not lead back here, since setting a slider's value does not emit
    // actionTriggered.
    if (overdubRatio == 1.0f)
        resetOverdubRatio();
    else
        ui->labelOverdubRatio->setText(QString::number(overdubRatio * 100.0f, 'f', 2) + QStringLiteral(" %"));
}

// ---- Entries ----

void DialogLoopProperties::on_offsetBarLineEdit_returnPressed()
{
    const int unit = ui->offsetUnityComboBox->currentIndex();
    bool isNumber = false;
    const float value = ui->offsetBarLineEdit->text().toFloat(&isNumber);
    // An entry that is no number leaves the delay as it was, and the line below puts the old value
    // back into the field.
    if (isNumber)
        offsetBars = float(Song::unitToBars(song, unit, value));
    ui->offsetBarLineEdit->setText(numberText(Song::barsToUnit(song, unit, offsetBars)));
}

// The number in the field is not converted: the next delay entry reads it in the new unit.
void DialogLoopProperties::on_offsetUnityComboBox_currentIndexChanged(int index)
{
    // A combo box reports -1 when it has no current item; the unit is kept then.
    if (index >= 0 && index < int(delayUnits.size()))
        delayUnit = delayUnits[size_t(index)];
}

void DialogLoopProperties::on_speedLineEdit_returnPressed()
{
    bool isNumber = false;
    const float value = ui->speedLineEdit->text().toFloat(&isNumber);
    if (isNumber)
        speed = value;
    // A negative entry means reverse: -2 checks the box and stores 2. A positive entry does not
    // uncheck it, so typing 1 for a reversed loop leaves it reversed.
    if (speed < 0.0f) {
        ui->reverseCheckBox->setChecked(true);
        speed = -speed;
    }
    if (speed < lowestSpeed)
        speed = lowestSpeed;
    ui->speedLineEdit->setText(numberText(speed));
}

void DialogLoopProperties::takeBounds(bool endField)
{
    const double start = fieldNumber(ui->lineEditLoopStart);
    const double end = fieldNumber(ui->lineEditLoopEnd);
    // Start 5 and end 9 are accepted and give a length of 4; start 9 and end 9 are refused. Only
    // the bound that was edited is stored, so the other one is not replaced by its rounded text.
    if (start >= firstBar && start < end && end <= Song::maximumBar) {
        if (endField)
            editedEnd = end;
        else
            editedStart = start;
        editedLength = end - start;
        ui->lineEditLoopLength->setText(numberText(editedLength));
        return;
    }
    showBounds();
}

void DialogLoopProperties::on_lineEditLoopStart_editingFinished()
{
    takeBounds(false);
}

void DialogLoopProperties::on_lineEditLoopEnd_editingFinished()
{
    takeBounds(true);
}

void DialogLoopProperties::on_lineEditLoopLength_editingFinished()
{
    const double start = fieldNumber(ui->lineEditLoopStart);
    const double length = fieldNumber(ui->lineEditLoopLength);
    // A new length moves the end and leaves the start: start 5 with length 2.5 puts the end at
    // 7.5. An end beyond Song::maximumBar is refused and the old bounds are shown again.
    if (start < start + length && length > 0.0 && start + length <= Song::maximumBar) {
        editedEnd = start + length;
        editedLength = length;
        ui->lineEditLoopEnd->setText(numberText(editedEnd));
        return;
    }
    showBounds();
}

void DialogLoopProperties::on_volumeSlider_actionTriggered(int)
{
    // While actionTriggered is emitted, sliderPosition already has the new position but value()
    // still has the old one, so the position must be read here. Position 50 gives 0.5.
    volume = float(ui->volumeSlider->sliderPosition()) / 100.0f;
    setDbLabel(ui->labelVolume, volume);
}

void DialogLoopProperties::on_overDubRatioSlider_actionTriggered(int)
{
    overdubRatio = float(ui->overDubRatioSlider->sliderPosition()) / 100.0f;
    showOverdubRatio();
}

// ---- Resets ----

void DialogLoopProperties::resetVolume()
{
    // Setting the value does not run the slider's slot, so the label and the member are set by
    // hand to match.
    ui->volumeSlider->setValue(100);
    ui->labelVolume->setText(QStringLiteral("0 dB"));
    volume = 1.0f;
}

void DialogLoopProperties::resetOverdubRatio()
{
    ui->overDubRatioSlider->setValue(100);
    ui->labelOverdubRatio->setText(QStringLiteral("100 %"));
    overdubRatio = 1.0f;
}

void DialogLoopProperties::on_volumeSlider_customContextMenuRequested(const QPoint&)
{
    // A context menu request on the slider acts as its reset button.
    resetVolume();
}

void DialogLoopProperties::on_resetVolumePushButton_clicked()
{
    resetVolume();
}

void DialogLoopProperties::on_overDubRatioSlider_customContextMenuRequested(const QPoint&)
{
    resetOverdubRatio();
}

void DialogLoopProperties::on_resetOverdubRatioPushButton_clicked()
{
    resetOverdubRatio();
}

void DialogLoopProperties::on_resetDelayPushButton_clicked()
{
    ui->offsetBarLineEdit->setText(QStringLiteral("0"));
    // setText does not emit returnPressed, so the slot is called directly to bring offsetBars in
    // line with the text.
    on_offsetBarLineEdit_returnPressed();
}

void DialogLoopProperties::on_resetSpeedPushButton_clicked()
{
    // The reverse box is left alone: a reversed loop stays reversed, at speed 1.
    ui->speedLineEdit->setText(QStringLiteral("1"));
    on_speedLineEdit_returnPressed();
}

void DialogLoopProperties::on_resetTranspAndPitchShiftPushButton_clicked()
{
    // These two have no slot that updates their members; takeTextValues reads them at the next
    // button click.
    ui->midiTransposeLineEdit->setText(QStringLiteral("0"));
    ui->changeMidiPitchWithSpeedCheckBox->setChecked(false);
}

void DialogLoopProperties::on_pushButtonResetFadeValues_clicked()
{
    // The fades have no members at all: the boxes are their only copy, and fadeValue reads them
    // when comparing and writing.
    ui->doubleSpinBoxFadeIn->setValue(0.0);
    ui->doubleSpinBoxFadeOut->setValue(100.0);
    ui->doubleSpinBoxFadeInStartVolume->setValue(0.0);
    ui->doubleSpinBoxFadeOutEndVolume->setValue(0.0);
}

// The overdub ratio, the fades, the bounds, the names and the scripts keep their values.
void DialogLoopProperties::on_pushButton_clicked()
{
    // Like the single resets, this changes the dialog's copies; the loop keeps its values until
    // Apply.
    resetVolume();
    on_resetDelayPushButton_clicked();
    on_resetSpeedPushButton_clicked();
    ui->midiTransposeLineEdit->setText(QStringLiteral("0"));
    ui->changeMidiPitchWithSpeedCheckBox->setChecked(false);
    ui->reverseCheckBox->setChecked(false);
}

void DialogLoopProperties::on_pushButtonEnterBrowse_clicked()
{
    const QString chosen = openScriptFileDialog(this, ui->lineEditEnterScript->text());
    // An empty result leaves the script already entered in place.
    if (!chosen.isEmpty())
        ui->lineEditEnterScript->setText(chosen);
}

void DialogLoopProperties::on_pushButtonleaveBrowse_clicked()
{
    const QString chosen = openScriptFileDialog(this, ui->lineEditLeaveScript->text());
    if (!chosen.isEmpty())
        ui->lineEditLeaveScript->setText(chosen);
}

// ---- Comparing and writing ----

void DialogLoopProperties::takeTextValues()
{
    // Text typed without pressing Enter has not reached the members yet, so the two return slots
    // are run here. Bad numbers fall back to the previous delay and speed, while a transposition
    // that is no whole number becomes 0.
    on_offsetBarLineEdit_returnPressed();
    on_speedLineEdit_returnPressed();
    changeMidiPitchWithSpeed = ui->changeMidiPitchWithSpeedCheckBox->isChecked();
    enterScript = ui->lineEditEnterScript->text();
    enterScriptArguments = ui->lineEditEnterScriptArguments->text();
    leaveScript = ui->lineEditLeaveScript->text();
    leaveScriptArguments = ui->lineEditLeaveScriptArguments->text();
    enterApplyToLinked = ui->checkBoxEnterApplyToLinked->isChecked();
    leaveApplyToLinked = ui->checkBoxLeaveApplyToLinked->isChecked();
    bool isNumber = false;
    const int transpose = ui->midiTransposeLineEdit->text().toInt(&isNumber);
    midiTranspose = isNumber ? transpose : 0;
}

void DialogLoopProperties::on_buttonBox_clicked(QAbstractButton* button)
{
    takeTextValues();
    if (ui->buttonBox->buttonRole(button) != QDialogButtonBox::ApplyRole)
        return;
    Loop* loop = findEditedLoop();
    if (!loop)
        return;
    LoopPropertySelection changed;
    {
        // Held for the comparison, so that the values scripts set are read together, and released
        // before applyToLoop, which locks engineMutex itself.
        const QMutexLocker lock(&engineMutex);
        changed = changedProperties(loop);
    }
    applyToLoop(loop, changed, true);
}

float DialogLoopProperties::fadeValue(int property) const
{
    // property must be one of the four fade properties. The boxes stand in the order of those
    // enumerators, as do the pointers in applyToLoop; changing one order alone would mix up the
    // fades.
    const QDoubleSpinBox* boxes[] = {ui->doubleSpinBoxFadeIn, ui->doubleSpinBoxFadeOut,
                                     ui->doubleSpinBoxFadeInStartVolume, ui->doubleSpinBoxFadeOutEndVolume};
    return float(boxes[property - fadeInProperty]->value() / 100.0);
}

float DialogLoopProperties::signedSpeed() const
{
    return speed * (ui->reverseCheckBox->isChecked() ? -1.0f : 1.0f);
}

// Compares target with the dialog's copies; nothing is selected for a null target. takeTextValues
// must have run, or typed text is missed, and the caller holds engineMutex, as
// on_buttonBox_clicked does.
LoopPropertySelection DialogLoopProperties::changedProperties(const Loop* target) const
{
    LoopPropertySelection changed;
    if (!target)
        return changed;
    changed[volumeProperty] = target->loopVolume != volume;
    changed[overdubRatioProperty] = target->loopOverdubRatio != overdubRatio;
    // Amount and unit form one property: a change of either selects both for writing.
    changed[delayProperty] = target->offsetBar != double(offsetBars) || target->delayUnity != delayUnit;
    changed[playbackSpeedProperty] = target->playbackSpeed != double(signedSpeed());
    changed[changeMidiPitchProperty] = target->changeMidiPitchWithSpeed != changeMidiPitchWithSpeed;
    changed[midiTransposeProperty] = target->midiNoteTranspose != midiTranspose;
    changed[alternativeNameProperty] = ui->lineEditAltName->text() != target->loopAlternativeName;
    changed[fadeInProperty] = target->loopFadeIn != fadeValue(fadeInProperty);
    changed[fadeOutProperty] = target->loopFadeOut != fadeValue(fadeOutProperty);
    changed[fadeInStartVolumeProperty] = target->loopFadeInStartVolume != fadeValue(fadeInStartVolumeProperty);
    changed[fadeOutEndVolumeProperty] = target->loopFadeOutEndVolume != fadeValue(fadeOutEndVolumeProperty);
    // Only the length is compared, so moving bars 1 to 5 to bars 3 to 7 selects nothing here.
    // Apply still writes the move, because writeBounds compares both bounds itself when it uses
    // the edited ones.
    changed[loopLengthProperty] = target->loopEnd - target->loopStart != editedLength;
    changed[enterScriptProperty] = target->enterLoopScriptFilename != enterScript;
    changed[enterScriptArgumentsProperty] = target->enterLoopScriptArguments != enterScriptArguments;
    changed[leaveScriptProperty] = target->leaveLoopScriptFilename != leaveScript;
    changed[leaveScriptArgumentsProperty] = target->leaveLoopScriptArguments != leaveScriptArguments;
    changed[enterScriptLinkedProperty] = target->enterScriptApplyToLinkedPlayLoops != enterApplyToLinked;
    changed[leaveScriptLinkedProperty] = target->leaveScriptApplyToLinkedPlayLoops != leaveApplyToLinked;
    return changed;
}

// Writes the selected properties into target, which need not be the loop the dialog was opened
// for. With useEditedBounds the target takes the edited start and end; without it, it keeps its
// own start and can take the edited length. engineMutex must not be held by the caller.
void DialogLoopProperties::applyToLoop(Loop* target, const LoopPropertySelection& selection, bool useEditedBounds)
{
    if (!target)
        return;
    {
        const QMutexLocker lock(&engineMutex);
        if (selection[volumeProperty])
            target->loopVolume = volume;
        float* const fades[] = {&target->loopFadeIn, &target->loopFadeOut, &target->loopFadeInStartVolume,
                                &target->loopFadeOutEndVolume};
        for (int property = fadeInProperty; property <= fadeOutEndVolumeProperty; ++property) {
            if (selection[size_t(property)])
                *fades[property - fadeInProperty] = fadeValue(property);
        }
        const std::pair<LoopProperty, std::pair<QString*, const QString*>> texts[] = {
            {enterScriptProperty, {&target->enterLoopScriptFilename, &enterScript}},
            {enterScriptArgumentsProperty, {&target->enterLoopScriptArguments, &enterScriptArguments}},
            {leaveScriptProperty, {&target->leaveLoopScriptFilename, &leaveScript}},
            {leaveScriptArgumentsProperty, {&target->leaveLoopScriptArguments, &leaveScriptArguments}}};
        for (const auto& [property, field] : texts) {
            if (selection[property])
                *field.first = *field.second;
        }
        if (selection[enterScriptLinkedProperty])
            target->enterScriptApplyToLinkedPlayLoops = enterApplyToLinked;
        if (selection[leaveScriptLinkedProperty])
            target->leaveScriptApplyToLinkedPlayLoops = leaveApplyToLinked;
        // Delay, speed, pitch, transposition and alternative name go to play loops alone, the
        // overdub ratio to the other kinds; a selected property that does not fit the target's
        // kind is ignored.
        if (target->isPlayLoop())
            writePlayLoopProperties(target, selection);
        else if (selection[overdubRatioProperty])
            target->loopOverdubRatio = overdubRatio;
    }
    // Runs after the block above has released engineMutex, since its options ask setStartEnd to
    // lock the engine.
    writeBounds(target, useEditedBounds, selection[loopLengthProperty]);
    target->noteChange();
    // The shift drops every property numbered below enterScriptProperty, so any() tells whether
    // one from there upwards was selected. This needs the script properties to remain the last
    // ones of the enumeration.
    const bool scriptsChanged = (selection >> enterScriptProperty).any();
    if (scriptsChanged)
        target->registerLoopScripts();
}

// engineMutex held.
void DialogLoopProperties::writePlayLoopProperties(Loop* target, const LoopPropertySelection& selection) const
{
    if (selection[delayProperty]) {
        target->setOffsetBar(offsetBars);
        target->delayUnity = delayUnit;
    }
    if (selection[playbackSpeedProperty])
        target->playbackSpeed = signedSpeed();
    if (selection[changeMidiPitchProperty])
        target->changeMidiPitchWithSpeed = changeMidiPitchWithSpeed;
    if (selection[midiTransposeProperty])
        target->midiNoteTranspose = midiTranspose;
    if (selection[alternativeNameProperty])
        target->loopAlternativeName = ui->lineEditAltName->text();
}

// Bounds that are the loop's own are not written again: a record loop's buffer would be
// built anew for nothing (and its recording moved aside meanwhile).
void DialogLoopProperties::writeBounds(Loop* target, bool useEditedBounds, bool lengthSelected) const
{
    const LoopBoundsOptions options{.resize = true, .placeRow = true, .lockEngine = true, .continuity = true};
    if (useEditedBounds) {
        double start = editedStart;
        double end = editedEnd;
        // A negative bound is replaced by the target's own: start 3 and end -1 on a loop ending at
        // 9 give 3 to 9. When neither is positive, nothing is written.
        if (start > 0.0 && end < 0.0)
            end = target->loopEnd;
        else if (start < 0.0 && end > 0.0)
            start = target->loopStart;
        if (start > 0.0 && end > start && (start != target->loopStart || end != target->loopEnd))
            target->setStartEnd(start, end, options);
        return;
    }
    // The target keeps its start: a loop starting at 5 with an edited length of 4 gets its end at
    // 9, and is left alone when it already ends there.
    const double end = target->loopStart + editedLength;
    if (lengthSelected && editedLength > 0.0 && end != target->loopEnd)
        target->setStartEnd(target->loopStart, end, options);
}
