/*
 * Builds a form of three mutually exclusive radio buttons and a song-specific check box, and turns
 * the selection into a number for the caller to read once the dialog has closed. The constructor
 * makes and lays out the widgets, then connects the click slots by object name. Those slots only
 * enable or disable the check box; the answer itself is read straight from the buttons.
 */
#include "midi/dialogmidilearninterfacetype.h"

#include "app/formbuilding.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

DialogMidiLearnInterfaceType::DialogMidiLearnInterfaceType(QWidget* parent)
    : MyQDialog(parent)
    , keepWhileShown(named<QRadioButton>(
          "radioButtonKeepMidiLearnInterfaceShown",
          QStringLiteral("Keep these MIDI learn only available when this interface is shown again")))
    , keepAlways(
          named<QRadioButton>("radioButtonKeepMidiLearn",
                              QStringLiteral("Make the MIDI learn avalaible even if this interface is not shown")))
    , deleteAll(named<QRadioButton>("radioButtonDeleteMidiLearn",
                                    QStringLiteral("Delete all MIDI learn associations added ")))
    , songSpecific(new QCheckBox(QStringLiteral(
          "Song specific (if checked, these MIDI learn associations will only be available with this song)")))
{
    setObjectName(QStringLiteral("DialogMidiLearnInterfaceType"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(596, 255);
    songSpecific->setObjectName(QStringLiteral("checkBoxSongSpecific"));
    auto* group = new QGroupBox(QStringLiteral("New MIDI Learn Associations"));
    group->setObjectName(QStringLiteral("groupBox"));
    auto* groupLayout = new QVBoxLayout(group);
    auto* label = new QLabel(QStringLiteral("At least one MIDI learn was added with this interface. Do you want to:"));
    label->setObjectName(QStringLiteral("label"));
    groupLayout->addWidget(label);
    auto* choices = new QButtonGroup(this);
    for (QRadioButton* button : {keepWhileShown, keepAlways, deleteAll}) {
        choices->addButton(button);
        groupLayout->addWidget(button);
    }
    groupLayout->addWidget(songSpecific);
    keepWhileShown->setChecked(true);
    auto* buttonBox = dialogButtonBox(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttonBox);
    // Finds the children by object name, so it has to follow the layouts that make the buttons
    // descendants of this dialog. A renamed button would lose its on_..._clicked slot without a
    // build error.
    QMetaObject::connectSlotsByName(this);
    setAlwaysOnTop(true);
}

int DialogMidiLearnInterfaceType::choice() const
{
    if (deleteAll->isChecked())
        return 1;
    if (keepAlways->isChecked())
        return 3;
    // The group is exclusive and the constructor checks one button, so clicks move the selection
    // but cannot clear it; 0 is a fallback.
    return keepWhileShown->isChecked() ? 2 : 0;
}

bool DialogMidiLearnInterfaceType::isSongSpecific() const
{
    return songSpecific->isChecked();
}

void DialogMidiLearnInterfaceType::on_radioButtonKeepMidiLearnInterfaceShown_clicked()
{
    songSpecific->setEnabled(true);
}

void DialogMidiLearnInterfaceType::on_radioButtonKeepMidiLearn_clicked()
{
    songSpecific->setEnabled(true);
}

void DialogMidiLearnInterfaceType::on_radioButtonDeleteMidiLearn_clicked()
{
    // Disabling keeps the tick: ticked, then delete chosen, gives choice() 1 with isSongSpecific()
    // still true.
    songSpecific->setEnabled(false);
}
