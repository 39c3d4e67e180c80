/*
 * Lets the user choose which loop properties are passed on and turns the ticks into a
 * LoopPropertySelection. The form supplies the check boxes; the constructor gathers the property
 * boxes into one array and hands them, with the two general boxes, to linkPropertyChoiceBoxes.
 * After the dialog is accepted, selection() reads the ticks in a fixed order: all, only changed,
 * then the single boxes.
 */
#include "dialogs/dialogselectlooppropertieschanges.h"
#include "ui_dialogselectlooppropertieschanges.h"

#include "dialogs/propertychoiceboxes.h"

DialogSelectLoopPropertiesChanges::DialogSelectLoopPropertiesChanges(QWidget* parent)
    : MyQDialog(parent)
    , ui(new Ui::DialogSelectLoopPropertiesChanges)
{
    ui->setupUi(this);
    setAlwaysOnTop(true);
    // isPropertyChecked() and selection() use a LoopProperty value as the index into this array,
    // so the order here must follow the enum. Swapping two entries would still compile but pass on
    // the wrong property.
    propertyBoxes = {ui->volumeCheckBox,
                     ui->overdubRatioCheckBox,
                     ui->delayCheckBox,
                     ui->playbackSpeedCheckBox,
                     ui->changePitchCheckBox,
                     ui->midiNoteTransposeCheckBox,
                     ui->altNameCheckBox,
                     ui->fadeInCheckBox,
                     ui->fadeOutCheckBox,
                     ui->fadeInStartVolumeCheckBox,
                     ui->fadeOutEndVolumeCheckBox,
                     ui->loopLengthCheckBox,
                     ui->checkBoxEnterLoopScriptFilename,
                     ui->checkBoxEnterLoopScriptArguments,
                     ui->checkBoxLeaveLoopScriptFilename,
                     ui->checkBoxLeaveLoopScriptArguments,
                     ui->checkBoxApplyEnterScriptToLinkedLoops,
                     ui->checkBoxApplyLeaveScriptToLinkedLoops};
    ui->onlyChangepropertiesCheckBox->setChecked(true);
    linkPropertyChoiceBoxes(ui->allPropertiesCheckBox, ui->onlyChangepropertiesCheckBox,
                            QList<QCheckBox*>(propertyBoxes.begin(), propertyBoxes.end()));
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

DialogSelectLoopPropertiesChanges::~DialogSelectLoopPropertiesChanges()
{
    delete ui;
}

bool DialogSelectLoopPropertiesChanges::isAllPropertiesChecked() const
{
    return ui->allPropertiesCheckBox->isChecked();
}

bool DialogSelectLoopPropertiesChanges::isOnlyChangedPropertiesChecked() const
{
    return ui->onlyChangepropertiesCheckBox->isChecked();
}

bool DialogSelectLoopPropertiesChanges::isPropertyChecked(LoopProperty property) const
{
    return propertyBoxes[size_t(property)]->isChecked();
}

// The set is built from all bits, then four of them are overwritten from changed. If only the
// fade-in start volume was edited, "all" yields everything except the fade-out end volume and the
// two script arguments. With neither general box ticked and no single box either, the result is
// empty.
LoopPropertySelection DialogSelectLoopPropertiesChanges::selection(const LoopPropertySelection& changed) const
{
    if (isAllPropertiesChecked()) {
        LoopPropertySelection all;
        all.set();
        for (LoopProperty property : {fadeInStartVolumeProperty, fadeOutEndVolumeProperty, enterScriptArgumentsProperty,
                                      leaveScriptArgumentsProperty})
            all[property] = changed[property];
        return all;
    }
    if (isOnlyChangedPropertiesChecked())
        return changed;
    LoopPropertySelection ticked;
    for (int property = 0; property < loopPropertyCount; ++property)
        ticked[size_t(property)] = propertyBoxes[size_t(property)]->isChecked();
    return ticked;
}
