#pragma once

#include "app/myqdialog.h"
#include "commands/shortcutentry.h"

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class QRadioButton;
struct MidiAssignment;

// Prepares a script link: the script file and its argument line, whether a MIDI trigger
// passes the event as arguments, the learned MIDI event (through the learn dialog on the
// capture record) and the key (through the key capture dialog on a scratch entry), and
// the link's context. It edits the caller's capture record and its own linkEntry; the
// caller makes the link from them after an accepted run. GUI thread.
class DialogLinkScriptToMidiEvent : public MyQDialog {
    Q_OBJECT

public:
    // contextFlags: 0x20 factory or 0x40 user QML interface, 0x80 only while it is
    // shown. Without a record the buttons do nothing and OK only closes.
    DialogLinkScriptToMidiEvent(int contextFlags, QWidget* parent, MidiAssignment* captureRecord);

    ShortcutEntry linkEntry{QString(), 0}; // scratch: name, activeKey and songSpecific
    bool learnedByMidi = false;            // a MIDI event was learned in this dialog

public Q_SLOTS:
    void on_pushButtonMidiLearn_clicked();
    void on_buttonBox_accepted();
    void on_pushButtonBrowseFilename_clicked();
    void on_pushButtonKeyboardLearn_clicked();
    void on_lineEditScriptFilename_textChanged(const QString& text);

private:
    void buildForm();
    void fillForm();
    void writeContext();

    MidiAssignment* captureRecord;
    int contextFlags;
    QLineEdit* lineEditScriptFilename;
    QLineEdit* lineEditArguments;
    QRadioButton* radioButtonUseMidiEvent;
    QCheckBox* checkBoxSongSpecific;
    QCheckBox* checkBoxOnLyWhenInterfaceIsVisible;
    QDialogButtonBox* buttonBox;
};
