#pragma once

#include "app/myqdialog.h"

#include <QTimer>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct MidiAssignment;

// Captures one incoming MIDI event into a capture record the caller owns, and lets the
// user say how the association reads it (event type, range, debounce, the "same" flags,
// the context). The dialog arms the record, polls it every 50 ms and writes the form into
// it as it is edited; it stores no association itself. After exec the caller tests only
// the record's learned flag and, when set, completes the record and keeps a copy. Escape
// and the close button keep learned as it is; only Cancel clears it. GUI thread; the MIDI
// thread fills the record under engineMutex, which every write of the dialog takes too.
class DialogMidiLearn : public MyQDialog {
    Q_OBJECT

public:
    // What the learned event is to drive: a command a press triggers, or a value that a
    // knob or slider sets (a volume, a pan, a plug-in parameter, a value-only command);
    // asRecorded: the record's event type is kept, whatever is learned.
    enum class Target { asRecorded, trigger, continuous };

    // A captured controller, pressure or pitch bend is read, unless the user chose the
    // event type in this dialog, by its value for a continuous target (Control, Pitch Bend)
    // and at the value it was learned at for a triggered one (Gate): the record keeps the
    // type of the last learn, and a Gate on a knob acts at one value only, a Control on a
    // foot switch at its press and at its release.
    DialogMidiLearn(QWidget* parent, MidiAssignment* captureRecord, Target target = Target::asRecorded);
    ~DialogMidiLearn() override;

    // Arms the record: clears learned and writes the channel and text filters and the
    // countdown (a Gate counts to its rank); with arm the poll (re)starts.
    void startWaiting(bool arm);

public Q_SLOTS:
    void on_controlButton_clicked();
    void on_toggleButton_clicked();
    void on_gateButton_clicked();
    void on_pitchBendButton_clicked();
    void on_anyEventButton_clicked();
    void on_minEdit_textChanged(const QString&);
    void on_maxEdit_textChanged(const QString&);
    void on_debounceToggleTimeEdit_textChanged(const QString&);
    void on_rankGateEdit_textChanged(const QString&);
    void on_checkBoxSameDevice_stateChanged(int);
    void on_checkBoxSameStatus_stateChanged(int);
    void on_checkBoxSameChannel_stateChanged(int);
    void on_checkBoxSongSpecific_released();
    void on_checkBoxSongSpecific_stateChanged(int);
    void on_checkBoxOnLyWhenInterfaceIsVisible_stateChanged(int);
    void on_retryButton_clicked();
    void on_midiChannelComboBox_currentIndexChanged(int);
    void on_lineEditIncludeFilter_textChanged(const QString&);
    void on_lineEditExcludeFilter_textChanged(const QString&);
    void on_midiConsoleButton_clicked();
    void on_acceptButton_clicked();
    void on_cancelButton_clicked();
    // The poll: once the MIDI thread has captured an event, shows it and sets learned.
    void waitForMidiEvent();

private:
    void buildForm();
    void fillForm();
    // Every edit of the event settings; nothing before the form is filled.
    void applyFormToRecord();
    // A user's click on an event type, which the captured event then leaves alone.
    void chooseEventType();
    // The event type the target reads a captured controller with.
    void followCapturedControl();

    QTimer pollTimer;
    MidiAssignment* captureRecord;
    Target target;
    bool formReady = false;
    bool eventTypeChosen = false;

    QLabel* labelActionName = nullptr;
    QLabel* labelContext = nullptr;
    QButtonGroup* eventTypeGroup = nullptr;
    QRadioButton* controlButton = nullptr;
    QRadioButton* toggleButton = nullptr;
    QRadioButton* gateButton = nullptr;
    QRadioButton* pitchBendButton = nullptr;
    QRadioButton* anyEventButton = nullptr;
    QLineEdit* minEdit = nullptr;
    QLineEdit* maxEdit = nullptr;
    QLineEdit* debounceToggleTimeEdit = nullptr;
    QLineEdit* rankGateEdit = nullptr;
    QCheckBox* checkBoxSameDevice = nullptr;
    QCheckBox* checkBoxSameStatus = nullptr;
    QCheckBox* checkBoxSameChannel = nullptr;
    QLabel* messageLabel = nullptr;
    QComboBox* midiChannelComboBox = nullptr;
    QLineEdit* lineEditIncludeFilter = nullptr;
    QLineEdit* lineEditExcludeFilter = nullptr;
    QCheckBox* checkBoxSongSpecific = nullptr;
    QCheckBox* checkBoxOnLyWhenInterfaceIsVisible = nullptr;
};
