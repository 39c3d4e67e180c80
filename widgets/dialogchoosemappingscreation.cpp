/*
 * Reduces the three radio buttons of the form to the single number the caller reads after an
 * accepted exec().
 */
#include "widgets/dialogchoosemappingscreation.h"

#include "ui_dialogchoosemappingscreation.h"

DialogChooseMappingsCreation::DialogChooseMappingsCreation(QWidget* parent)
    : MyQDialog(parent)
    , ui(std::make_unique<Ui::DialogChooseMappingsCreation>())
{
    ui->setupUi(this);
    setAlwaysOnTop(true);
}

DialogChooseMappingsCreation::~DialogChooseMappingsCreation() = default;

int DialogChooseMappingsCreation::choice() const
{
    if (ui->radioButtonDefaultMappings->isChecked())
        return 0;
    if (ui->radioButtonPreviousMappings->isChecked())
        return 1;
    if (ui->radioButtonNoMappings->isChecked())
        return 2;
    // With no button checked the answer is 0, the same as for the default ports.
    return 0;
}
