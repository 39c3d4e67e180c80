// The fills of the MIDI, OSC and Shortcuts tabs. Their tables come with the Preferences
// pages' work (issue 54); what the dialog's load and apply rely on of those tabs (the
// track bank fields) is filled here already. The Plugins and Audio tabs have files of
// their own.
#include "preferences/dialogpreferences.h"

#include "mainwindow/windowtarno2.h"
#include "preferences/dialogpreferencesform.h"
#include "preferences/widgetstyles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>

// The MIDI tables come with the MIDI page (issue 54).
void DialogPreferences::fillMidiMappingTables()
{
}

void DialogPreferences::fillMidiEnableTables()
{
}

// The connection table comes with the OSC page (issue 54).
void DialogPreferences::fillOscConnectionTable()
{
}

// The shortcut tables come with the Shortcuts page (issue 54); the track bank fields
// beside them are filled with the standard table.
void DialogPreferences::fillShortcutTable(bool songSpecific)
{
    if (!songSpecific)
        updateTrackBankFields(true);
}

// The count of all tracks beside the fields comes with the Shortcuts page (issue 54).
void DialogPreferences::updateTrackBankFields(bool fromWindow)
{
    if (!mainWindow)
        return;
    if (fromWindow) {
        const QSignalBlocker quiet(ui->comboBoxNbOfTrackBanks);
        ui->comboBoxNbOfTrackBanks->setCurrentText(QString::number(mainWindow->maxNbOfTrackBanks));
        ui->lineEditNbOfTracksPerBank->setText(QString::number(mainWindow->nbOfTrackInBank));
        return;
    }
    bool read = false;
    const int tracksPerBank = ui->lineEditNbOfTracksPerBank->text().trimmed().toInt(&read);
    if (!read || tracksPerBank < 1 || tracksPerBank > tracksPerBankLimit)
        ui->lineEditNbOfTracksPerBank->setText(QString::number(mainWindow->nbOfTrackInBank));
}
