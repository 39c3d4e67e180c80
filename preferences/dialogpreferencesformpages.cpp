// The pages of the MIDI, OSC and Shortcuts tabs. Their tables, buttons and fields come
// with the Preferences pages' work (issue 54); each page holds for now the widgets that
// the dialog's load and apply reach (general settings kept on those tabs). The Plugins
// and Audio pages have files of their own.
#include "preferences/dialogpreferencesform.h"

#include "app/formbuilding.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace Ui {

void DialogPreferences::buildMidiPage()
{
    midiInEnablingTab = named<QTabWidget>("midiInEnablingTab");
    midiInEnablingTab->addTab(named<QWidget>("Mappings"), text("MIDI Mapping"));
    midiInEnablingTab->addTab(named<QWidget>("MidiEnabling"), text("MIDI Enabling"));
    pushButtonRescanMidiDevices = named<QPushButton>("pushButtonRescanMidiDevices", text("Rescan All MIDI Devices"));
    pushButtonRescanMidiDevices->setMinimumWidth(200);
    auto* layout = new QVBoxLayout(tabMidi);
    layout->addWidget(midiInEnablingTab);
    layout->addLayout(rowOf({pushButtonRescanMidiDevices}));
}

void DialogPreferences::buildOscPage()
{
    new QVBoxLayout(tabOSC);
}

void DialogPreferences::buildShortcutsPage()
{
    auto* banks = named<QGroupBox>("groupBoxTrackBanks", text("Track Banks"));
    lineEditNbOfTracksPerBank = named<QLineEdit>("lineEditNbOfTracksPerBank");
    lineEditNbOfTracksPerBank->setMaximumWidth(60);
    comboBoxNbOfTrackBanks = named<QComboBox>("comboBoxNbOfTrackBanks");
    comboBoxNbOfTrackBanks->setMaximumWidth(60);
    comboBoxNbOfTrackBanks->setMaxCount(16);
    for (int bank = 1; bank <= 16; ++bank)
        comboBoxNbOfTrackBanks->addItem(QString::number(bank));
    auto* row = rowOf({named<QLabel>("label_12", text("Number of tracks per Bank : ")), lineEditNbOfTracksPerBank,
                       named<QLabel>("label_11", text("Number of track Banks :")), comboBoxNbOfTrackBanks});
    banks->setLayout(row);
    auto* layout = new QVBoxLayout(tabShortcuts);
    layout->addWidget(banks);
    layout->addStretch();
}

} // namespace Ui
