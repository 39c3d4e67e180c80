#pragma once

#include "app/midiassignment.h"
#include "app/myqdialog.h"

class HeldAssignment;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// Edits one MIDI-learn association field by field: its event (typed, or learned again
// through the learn dialog on the capture record), type and range, context and, for a
// script link, the script, its arguments and whether the event is passed to it. Works on
// a copy; OK writes the copy through the held association, which finds it again in its
// list (or tells the user it is gone), and marks the song modified. Callers lower the
// always-on-top windows around exec. GUI thread.
class DialogEditMidiLearn : public MyQDialog {
    Q_OBJECT

public:
    // Without both pointers the dialog stays empty and OK writes nothing.
    DialogEditMidiLearn(QWidget* parent, HeldAssignment* target, MidiAssignment* captureRecord);
    ~DialogEditMidiLearn() override;

    // Whether OK wrote the association (it was still in its list).
    bool applied() const { return written; }

public Q_SLOTS:
    void on_buttonBox_accepted();
    void on_pushButtonMIDILearn_clicked();
    void on_checkBoxSongSpecific_stateChanged(int);
    void on_radioButtonQMLFactory_clicked();
    void on_radioButtonQMLUser_clicked();
    void on_checkBoxInterfaceVisible_stateChanged(int);
    void on_checkBoxUseMIDIEventAsArgs_stateChanged(int);
    void on_pushButtonBrowseScript_clicked();
    void on_pushButtonBrowseInterface_clicked();

private:
    void buildForm();
    void fillForm();
    // Reads the whole form into the copy; with apply the copy goes into the target.
    void readForm(bool apply);
    void refresh();

    MidiAssignment working;
    HeldAssignment* target = nullptr;
    MidiAssignment* captureRecord = nullptr;
    bool updating = false;
    bool written = false;

    QLabel* labelEventCategory = nullptr;
    QLabel* labelContext = nullptr;
    QGroupBox* groupBoxScript = nullptr;
    QLineEdit* lineEditScript = nullptr;
    QLineEdit* lineEditArguments = nullptr;
    QCheckBox* checkBoxUseMIDIEventAsArgs = nullptr;
    QCheckBox* checkBoxSongSpecific = nullptr;
    QRadioButton* radioButtonQMLFactory = nullptr;
    QRadioButton* radioButtonQMLUser = nullptr;
    QCheckBox* checkBoxInterfaceVisible = nullptr;
    QLabel* labelMidiEventHumanReadable = nullptr;
    QLineEdit* lineEditDevice = nullptr;
    QComboBox* comboBoxEventType = nullptr;
    QLineEdit* lineEditMsg = nullptr;
    QLineEdit* lineEditStatus = nullptr;
    QLineEdit* lineEditChannel = nullptr;
    QLineEdit* lineEditNote = nullptr;
    QLineEdit* lineEditVelocity = nullptr;
    QLineEdit* lineEditMin = nullptr;
    QLineEdit* lineEditMax = nullptr;
    QGroupBox* groupBoxQmlInterface = nullptr;
    QLineEdit* lineEditInterfacePath = nullptr;
};
