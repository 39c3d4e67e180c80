/*
 * Lets the user say which properties of one marker go to the others. The "all" box, the "only
 * changed" box and the boxes for single properties are linked when the form is built, and
 * selection() turns their state into one property set once the dialog is accepted. The dialog
 * itself touches no marker: the caller passes in what was changed and copies what comes back.
 */
#include "dialogs/dialogmanymarkersselected.h"
#include "ui_dialogmanymarkersselected.h"

#include "dialogs/propertychoiceboxes.h"

DialogManyMarkersSelected::DialogManyMarkersSelected(QWidget* parent)
    : MyQDialog(parent)
    , ui(new Ui::DialogManyMarkersSelected)
{
    ui->setupUi(this);
    setAlwaysOnTop(true);
    // The box at index n stands for the MarkerProperty with value n, as isPropertyChecked and
    // selection index by it: a property added or moved in the enum needs the same place here.
    propertyBoxes = {ui->checkBoxActive,         ui->checkBoxName,
                     ui->checkBoxShowName,       ui->checkBoxBar,
                     ui->checkBoxMarkerType,     ui->checkBoxDontPlayMetronome,
                     ui->checkBoxDestination,    ui->checkBoxStartJamTrack,
                     ui->checkBoxStartInOverdub, ui->checkBoxLockOtherRecord,
                     ui->checkBoxScriptFile,     ui->checkBoxScriptArguments};
    ui->checkBoxOnlyPropertiesChanged->setChecked(true);
    linkPropertyChoiceBoxes(ui->checkBoxAllproperties, ui->checkBoxOnlyPropertiesChanged,
                            QList<QCheckBox*>(propertyBoxes.begin(), propertyBoxes.end()));
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

DialogManyMarkersSelected::~DialogManyMarkersSelected()
{
    delete ui;
}

bool DialogManyMarkersSelected::isAllPropertiesChecked() const
{
    return ui->checkBoxAllproperties->isChecked();
}

bool DialogManyMarkersSelected::isOnlyPropertiesChangedChecked() const
{
    return ui->checkBoxOnlyPropertiesChanged->isChecked();
}

bool DialogManyMarkersSelected::isPropertyChecked(MarkerProperty property) const
{
    return propertyBoxes[size_t(property)]->isChecked();
}

MarkerPropertySelection DialogManyMarkersSelected::selection(const MarkerPropertySelection& changed) const
{
    // The two general boxes win over the single ones, and "all" over "only changed", so single
    // ticks count when neither is checked.
    if (isAllPropertiesChecked())
        return MarkerPropertySelection().set();
    if (isOnlyPropertiesChangedChecked())
        return changed;
    MarkerPropertySelection ticked;
    for (size_t property = 0; property < propertyBoxes.size(); ++property)
        ticked[property] = propertyBoxes[property]->isChecked();
    return ticked;
}
