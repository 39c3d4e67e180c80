/*
 * Captures one MIDI event for an assignment record and lets the user set how that event is used.
 * The dialog arms the record, the MIDI thread fills it, and a 50 ms timer on the GUI thread looks
 * for the captured state and then shows the event. Form edits go straight into the same record
 * through applyFormToRecord, while a change of channel or text filter goes through startWaiting
 * and begins a new capture. Both write under engineMutex, which the MIDI thread holds as well when
 * it reads the filters.
 */
#include "midi/dialogmidilearn.h"

#include "app/formbuilding.h"
#include "app/midiassignment.h"
#include "app/midistatus.h"
#include "mainwindow/windowtarno2.h"
#include "midi/mididevicelookups.h"
#include "midi/midimessagenames.h"
#include "model/enginelocks.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString waitingText = QStringLiteral("Waiting for MIDI event...");

// Sets no validator, so the field takes other text than numbers. The readers lean on toInt giving
// 0 for empty or non-numeric text.
QLineEdit* numberEdit(const char* objectName, int width, const QString& toolTip = QString())
{
    auto* edit = named<QLineEdit>(objectName);
    edit->setFixedWidth(width);
    edit->setToolTip(toolTip);
    return edit;
}

} // namespace

// The record must not be null and must outlive the dialog: fillForm reads it at once, and the poll
// and the slots go on using it. It is armed here, so a capture can begin before the dialog is on
// screen.
DialogMidiLearn::DialogMidiLearn(QWidget* parent, MidiAssignment* record, Target target)
    : MyQDialog(parent)
    , captureRecord(record)
    , target(target)
{
    buildForm();
    setAlwaysOnTop(true);
    setWindowTitle(QStringLiteral("MIDI learn"));
    connect(&pollTimer, &QTimer::timeout, this, &DialogMidiLearn::waitForMidiEvent);
    fillForm();
    // buildForm has already connected the slots, so the setters in fillForm reach
    // applyFormToRecord, which must do nothing until now. Otherwise setting minEdit would write
    // the still empty maxEdit back as 0 before fillForm had read maxValue.
    formReady = true;
    startWaiting(true);
    // fillForm may have hidden the name label or the interface box, so the layout is worked out
    // again before the window is fitted to it.
    layout()->activate();
    adjustSize();
}

// An armed record stays armed: the MIDI thread only writes into it, and the next learn
// arms it anew.
DialogMidiLearn::~DialogMidiLearn()
{
    pollTimer.stop();
}

void DialogMidiLearn::buildForm()
{
    setObjectName(QStringLiteral("DialogMidiLearn"));
    resize(790, 466);
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);

    labelActionName = named<QLabel>("labelActionName", QStringLiteral("Action name"));
    QFont nameFont = labelActionName->font();
    nameFont.setPointSize(12);
    labelActionName->setFont(nameFont);
    labelActionName->setAlignment(Qt::AlignCenter);
    labelContext = named<QLabel>("labelContext", QStringLiteral("Context"));
    QFont contextFont = labelContext->font();
    contextFont.setBold(true);
    labelContext->setFont(contextFont);
    labelContext->setAlignment(Qt::AlignCenter);
    layout->addWidget(labelActionName);
    layout->addWidget(labelContext);

    auto* typeBox = named<QGroupBox>("groupBox_2", QStringLiteral("MIDI event type and parameters"));
    auto* typeLayout = new QVBoxLayout(typeBox);
    controlButton = named<QRadioButton>("controlButton", QStringLiteral("Control"));
    controlButton->setToolTip(QStringLiteral(
        "<html><head/><body><p>For parameters with range of values (ex. knobs or sliders). Min and Max can be set to "
        "scale values. Min and max must be between 0 and 127 inclusively.</p></body></html>"));
    const QString scaleTip = QStringLiteral(
        "<html><head/><body><p>Use to map the MIDI event value. NewValue = min + (Value - min)/(max-min) "
        "</p></body></html>");
    minEdit = numberEdit("minEdit", 40, scaleTip);
    maxEdit = numberEdit("maxEdit", 40, scaleTip);
    typeLayout->addLayout(rowOf({controlButton, named<QLabel>("label", QStringLiteral("Min: ")), minEdit,
                                 named<QLabel>("label_2", QStringLiteral("Max: ")), maxEdit}));
    toggleButton = named<QRadioButton>("toggleButton", QStringLiteral("Toggle"));
    toggleButton->setToolTip(QStringLiteral(
        "<html><head/><body><p>Use to map a MIDI button or pad to an on/off parameter. Debouncing time can be use to "
        "avoid mutiple toggles (can occur with pads for example)</p></body></html>"));
    debounceToggleTimeEdit = numberEdit("debounceToggleTimeEdit", 80);
    typeLayout->addLayout(rowOf(
        {toggleButton, named<QLabel>("label_3", QStringLiteral("Debouncing time (in ms)")), debounceToggleTimeEdit}));
    gateButton = named<QRadioButton>("gateButton", QStringLiteral("Gate"));
    gateButton->setToolTip(QStringLiteral(
        "<html><head/><body><p>Used to trigger and event from a MIDI button. When a MIDI button send more than one "
        "event, you can specify which event will be the trigger.</p></body></html>"));
    rankGateEdit = numberEdit("rankGateEdit", 80,
                              QStringLiteral("<html><head/><body><p>When a MIDI button send more than one event, you "
                                             "can specify which event will be the trigger.</p></body></html>"));
    typeLayout->addLayout(rowOf(
        {gateButton,
         named<QLabel>("label_4", QStringLiteral("Which event to use has a trigger (1 = first, 2 = second, etc)")),
         rankGateEdit}));
    pitchBendButton = named<QRadioButton>("pitchBendButton", QStringLiteral("Pitch Bend"));
    pitchBendButton->setToolTip(QStringLiteral(
        "<html><head/><body><p>For Pitch Bend event only. Pitch Bend event have more resolution than Control Event. "
        "Values are between 0 and 16383. </p></body></html>"));
    anyEventButton = named<QRadioButton>("anyEventButton", QStringLiteral("Any event"));
    anyEventButton->setToolTip(QStringLiteral(
        "<html><head/><body><p>For any event with same Device, Status and/or Channel. This type is often use with "
        "script where the parsing is made within the script. When linking the script to the event, it is suggested "
        "to check &quot;Use MIDI event as arg.&quot; to receive all MIDI event data.</p></body></html>"));
    checkBoxSameDevice = named<QCheckBox>("checkBoxSameDevice", QStringLiteral("Device"));
    checkBoxSameStatus = named<QCheckBox>("checkBoxSameStatus", QStringLiteral("Status"));
    checkBoxSameChannel = named<QCheckBox>("checkBoxSameChannel", QStringLiteral("Channel"));
    typeLayout->addLayout(rowOf({pitchBendButton}));
    typeLayout->addLayout(rowOf({anyEventButton, named<QLabel>("label_6", QStringLiteral("With same")),
                                 checkBoxSameDevice, checkBoxSameStatus, checkBoxSameChannel}));
    // Makes the five types exclusive whatever parents the rows give the buttons, so at most one
    // branch in applyFormToRecord matches.
    eventTypeGroup = new QButtonGroup(this);
    eventTypeGroup->setObjectName(QStringLiteral("eventTypeGroup"));
    for (QRadioButton* button : {controlButton, toggleButton, gateButton, pitchBendButton, anyEventButton})
        eventTypeGroup->addButton(button);
    layout->addWidget(typeBox);

    auto* messageBox = named<QGroupBox>("midiMessage", QStringLiteral("MIDI message"));
    messageBox->setMinimumHeight(125);
    auto* messageLayout = new QVBoxLayout(messageBox);
    messageLabel = named<QLabel>("messageLabel", QStringLiteral("Message Label"));
    QFont messageFont = messageLabel->font();
    messageFont.setPointSize(10);
    messageFont.setBold(true);
    messageLabel->setFont(messageFont);
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setMinimumHeight(50);
    messageLabel->setToolTip(QStringLiteral(
        "<html><head/><body><p>MIDI event received will be showned here. Hit Retry to wait for a new one.</p><p>If "
        "the dialog is called from a chain, make sure the chain ca receive events from the MIDI device (Select audio "
        "and MIDI IO button).</p></body></html>"));
    auto* retryButton = named<QPushButton>("retryButton", QStringLiteral("Learn Again"));
    retryButton->setToolTip(QStringLiteral(
        "<html><head/><body><p>Clear the received MIDI events and wait for a new want.</p></body></html>"));
    midiChannelComboBox = named<QComboBox>("midiChannelComboBox");
    // Item 0 is All and item n is channel n, which startWaiting relies on. Adding the first item
    // changes the current index, but the slots are not connected yet, so startWaiting does not run
    // before the filter fields exist.
    midiChannelComboBox->addItem(QStringLiteral("All"));
    for (int channel = 1; channel <= 16; ++channel)
        midiChannelComboBox->addItem(QString::number(channel));
    midiChannelComboBox->setMaximumWidth(80);
    lineEditIncludeFilter = named<QLineEdit>("lineEditIncludeFilter");
    lineEditIncludeFilter->setMaximumWidth(150);
    lineEditExcludeFilter = named<QLineEdit>("lineEditExcludeFilter");
    lineEditExcludeFilter->setMaximumWidth(150);
    messageLayout->addWidget(messageLabel);
    messageLayout->addLayout(rowOf({retryButton, named<QLabel>("label_8", QStringLiteral("Filter:")),
                                    named<QLabel>("label_5", QStringLiteral("MIDI channel: ")), midiChannelComboBox,
                                    named<QLabel>("label_7", QStringLiteral("Include:")), lineEditIncludeFilter,
                                    named<QLabel>("label_9", QStringLiteral("Exclude:")), lineEditExcludeFilter}));
    layout->addWidget(messageBox);

    auto* contextBox = named<QGroupBox>("groupBox", QStringLiteral("Context"));
    contextBox->setFixedHeight(70);
    checkBoxSongSpecific = named<QCheckBox>("checkBoxSongSpecific", QStringLiteral("Song specific"));
    checkBoxOnLyWhenInterfaceIsVisible =
        named<QCheckBox>("checkBoxOnLyWhenInterfaceIsVisible", QStringLiteral("Only when Interface is visible"));
    auto* contextLayout = new QHBoxLayout(contextBox);
    contextLayout->addWidget(checkBoxSongSpecific);
    contextLayout->addWidget(checkBoxOnLyWhenInterfaceIsVisible);
    contextLayout->addStretch();
    layout->addWidget(contextBox);

    auto* midiConsoleButton = named<QPushButton>("midiConsoleButton", QStringLiteral("MIDI console..."));
    midiConsoleButton->setMinimumWidth(100);
    auto* acceptButton = named<QPushButton>("acceptButton", QStringLiteral("Accept"));
    acceptButton->setToolTip(QStringLiteral("Map the MIDI event and close the dialog"));
    // With autoDefault off on all four buttons, Enter typed in a number or filter field presses
    // none of them.
    acceptButton->setAutoDefault(false);
    auto* cancelButton = named<QPushButton>("cancelButton", QStringLiteral("Cancel"));
    cancelButton->setAutoDefault(false);
    retryButton->setAutoDefault(false);
    midiConsoleButton->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(midiConsoleButton);
    buttons->addStretch();
    buttons->addWidget(acceptButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    QWidget* order[] = {
        controlButton,      toggleButton,        debounceToggleTimeEdit, minEdit,        maxEdit,
        gateButton,         rankGateEdit,        pitchBendButton,        anyEventButton, checkBoxSameDevice,
        checkBoxSameStatus, checkBoxSameChannel, midiConsoleButton,      acceptButton,   cancelButton};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // Ties the slots to children by object name, so the strings given to named are part of the
    // wiring: renaming one cuts its slot off without a build error. It comes last because only
    // children that exist by now are found.
    QMetaObject::connectSlotsByName(this);
}

void DialogMidiLearn::fillForm()
{
    const MidiAssignment& record = *captureRecord;
    labelActionName->setText(QString::fromUtf8(record.name));
    labelActionName->setVisible(!record.name.isEmpty());
    labelContext->setText(QString::fromUtf8(record.scopeText()));
    minEdit->setText(QString::number(record.minValue));
    maxEdit->setText(QString::number(record.maxValue));
    debounceToggleTimeEdit->setText(QString::number(record.debounceMs));
    rankGateEdit->setText(QString::number(record.rankGate));
    checkBoxSongSpecific->setChecked(record.songSpecific);
    // Only for these two scopes is the interface box offered. For others it is hidden and
    // unticked, so applyFormToRecord passes false for it.
    const bool interfaceContext = record.scope & (MidiAssignment::qmlFactoryScope | MidiAssignment::qmlUserScope);
    checkBoxOnLyWhenInterfaceIsVisible->setVisible(interfaceContext);
    checkBoxOnLyWhenInterfaceIsVisible->setChecked(interfaceContext
                                                   && (record.scope & MidiAssignment::interfaceShownScope));
    checkBoxSameDevice->setChecked(record.sameDevice);
    checkBoxSameStatus->setChecked(record.sameStatus);
    checkBoxSameChannel->setChecked(record.sameChannel);
    // Indexed by mode, so the order must be that of the mode values. A mode outside 0 to 4 ticks
    // no button, and applyFormToRecord then leaves the mode as it is.
    QRadioButton* const modeButtons[] = {controlButton, toggleButton, gateButton, pitchBendButton, anyEventButton};
    if (record.mode >= 0 && record.mode < int(std::size(modeButtons)))
        modeButtons[record.mode]->setChecked(true);
}

// Drops whatever was captured and arms the record for a new event, with the channel and text
// filters as they now stand. The record is armed whatever arm says; arm decides only whether the
// poll timer is started.
void DialogMidiLearn::startWaiting(bool arm)
{
    messageLabel->setText(waitingText);
    {
        // The MIDI thread reads the filters while it holds the lock; the texts are strings.
        const QMutexLocker locker(&engineMutex);
        MidiAssignment& record = *captureRecord;
        record.learned = false;
        // The combo index less 1: All gives -1, channel 1 gives 0 and channel 16 gives 15.
        record.captureChannel = midiChannelComboBox->currentIndex() - 1;
        record.includeText = lineEditIncludeFilter->text();
        record.excludeText = lineEditExcludeFilter->text();
        // Starts at 1, or for a gate at the rank typed: 3 gives 3, and an empty field, read as 0,
        // gives 1.
        record.captureState = record.mode == MidiAssignment::Gate ? std::max(1, rankGateEdit->text().toInt()) : 1;
    }
    if (arm)
        pollTimer.start(50);
}

// A record already holding a captured event keeps it: re-arming here would let a stray
// event replace the one the label shows. "Learn Again" arms it anew.
void DialogMidiLearn::applyFormToRecord()
{
    if (!formReady)
        return;
    {
        const QMutexLocker locker(&engineMutex);
        MidiAssignment& record = *captureRecord;
        // Read once under the lock and used for both writes of captureState below, so they agree
        // on whether an event is held.
        const bool keepCapture = record.captureState == MidiAssignment::captured;
        if (!keepCapture)
            record.captureState = 1;
        if (controlButton->isChecked())
            record.mode = MidiAssignment::Control;
        else if (toggleButton->isChecked())
            record.mode = MidiAssignment::Toggle;
        else if (pitchBendButton->isChecked())
            record.mode = MidiAssignment::PitchBend;
        else if (anyEventButton->isChecked())
            record.mode = MidiAssignment::AnyEvent;
        else if (gateButton->isChecked()) {
            record.mode = MidiAssignment::Gate;
            // While still waiting, the rank replaces the 1 set above, held to 1 to 10: 25 gives
            // 10, and toUInt reads empty or negative text as 0, which gives 1.
            if (!keepCapture)
                record.captureState = int32_t(std::clamp(rankGateEdit->text().toUInt(), 1u, 10u));
        }
        record.minValue = minEdit->text().toInt();
        record.maxValue = maxEdit->text().toInt();
        // An empty field gives 1 and 9000 gives 5000. Only the record is limited; the field keeps
        // the text as typed.
        record.debounceMs = std::clamp(debounceToggleTimeEdit->text().toInt(), 1, 5000);
        const int rank = rankGateEdit->text().toInt();
        record.rankGate = rank < 0 ? 1 : rank;
        record.songSpecific = checkBoxSongSpecific->isChecked();
        record.setOnlyWhenInterfaceShown(checkBoxOnLyWhenInterfaceIsVisible->isChecked());
        record.sameDevice = checkBoxSameDevice->isChecked();
        record.sameStatus = checkBoxSameStatus->isChecked();
        record.sameChannel = checkBoxSameChannel->isChecked();
        // False only for the full range: 0 and 127 give false, 0 and 100 give true.
        record.minMaxChanged = record.minValue != 0 || record.maxValue != 127;
    }
    // Read again after the writes, so the label shows the context of the record as it now stands.
    labelContext->setText(QString::fromUtf8(captureRecord->scopeText()));
}

// Run by pollTimer, which keeps the widget work on the GUI thread. Once it sees the captured state
// it shows the event, stops the timer and brings the dialog to the front; startWaiting sets the
// timer going again.
void DialogMidiLearn::waitForMidiEvent()
{
    if (captureRecord->captureState != MidiAssignment::captured)
        return;
    // Comes first because it may change the record's mode, and the description is to be made from
    // the record as it then stands.
    followCapturedControl();
    messageLabel->setText(eventDescription(captureRecord, true));
    pollTimer.stop();
    raise();
    activateWindow();
    show();
    captureRecord->learned = true;
}

// Picks the event type that suits the captured message. Pitch bend selects Pitch Bend, and a
// controller or either kind of pressure selects Control; with a trigger target all of these select
// Gate. Other messages, such as notes, leave the type alone, as does a type the user has already
// clicked.
void DialogMidiLearn::followCapturedControl()
{
    if (target == Target::asRecorded || eventTypeChosen)
        return;
    const int32_t status = captureRecord->status;
    const bool pitchBend = status == MidiStatus::pitchBend;
    if (!pitchBend && status != MidiStatus::controller && status != MidiStatus::channelPressure
        && status != MidiStatus::polyPressure)
        return;
    QRadioButton* type = target == Target::trigger ? gateButton : (pitchBend ? pitchBendButton : controlButton);
    type->setChecked(true);
    // setChecked emits no clicked signal, so the new type has to be written from here. The state
    // is captured by now, so the event is kept.
    applyFormToRecord();
}

// Learn Again does not clear the flag, so a type once clicked also holds for later captures in
// this dialog.
void DialogMidiLearn::chooseEventType()
{
    eventTypeChosen = true;
    applyFormToRecord();
}

// The type buttons use clicked because toggled would also fire for the setChecked calls in
// fillForm and followCapturedControl, and those would then count as the user's choice.
void DialogMidiLearn::on_controlButton_clicked()
{
    chooseEventType();
}
void DialogMidiLearn::on_toggleButton_clicked()
{
    chooseEventType();
}
void DialogMidiLearn::on_gateButton_clicked()
{
    chooseEventType();
}
void DialogMidiLearn::on_pitchBendButton_clicked()
{
    chooseEventType();
}
void DialogMidiLearn::on_anyEventButton_clicked()
{
    chooseEventType();
}
// Runs at each keystroke, so typing 127 into an empty field stores 1, 12 and then 127.
void DialogMidiLearn::on_minEdit_textChanged(const QString&)
{
    applyFormToRecord();
}
void DialogMidiLearn::on_maxEdit_textChanged(const QString&)
{
    applyFormToRecord();
}
void DialogMidiLearn::on_debounceToggleTimeEdit_textChanged(const QString&)
{
    applyFormToRecord();
}
void DialogMidiLearn::on_rankGateEdit_textChanged(const QString&)
{
    applyFormToRecord();
}
// stateChanged also fires when fillForm ticks the box; formReady makes that call return at once.
void DialogMidiLearn::on_checkBoxSameDevice_stateChanged(int)
{
    applyFormToRecord();
}
void DialogMidiLearn::on_checkBoxSameStatus_stateChanged(int)
{
    applyFormToRecord();
}
void DialogMidiLearn::on_checkBoxSameChannel_stateChanged(int)
{
    applyFormToRecord();
}
// A click brings both stateChanged and released, so the form is written twice with the same
// values.
void DialogMidiLearn::on_checkBoxSongSpecific_released()
{
    applyFormToRecord();
}
void DialogMidiLearn::on_checkBoxSongSpecific_stateChanged(int)
{
    applyFormToRecord();
}
void DialogMidiLearn::on_checkBoxOnLyWhenInterfaceIsVisible_stateChanged(int)
{
    applyFormToRecord();
}
void DialogMidiLearn::on_retryButton_clicked()
{
    startWaiting(true);
}
// This slot and the two filter slots below restart the capture, since an event taken under the old
// filters may not fit the new ones. A captured event is dropped, and typing in a filter arms the
// record again at each keystroke.
void DialogMidiLearn::on_midiChannelComboBox_currentIndexChanged(int)
{
    startWaiting(true);
}
void DialogMidiLearn::on_lineEditIncludeFilter_textChanged(const QString&)
{
    startWaiting(true);
}
void DialogMidiLearn::on_lineEditExcludeFilter_textChanged(const QString&)
{
    startWaiting(true);
}

void DialogMidiLearn::on_midiConsoleButton_clicked()
{
    // Without a main window the button does nothing.
    if (mainWindow)
        mainWindow->on_actionShow_Midi_Console_triggered();
}

// learned stays as the poll left it: true only when an event was captured since the last
// arming.
void DialogMidiLearn::on_acceptButton_clicked()
{
    // The record counts channels from 0 and the name from 1, so channel 0 is passed as 1.
    captureRecord->mappedName =
        QByteArray::fromStdString(midiDeviceText(captureRecord->device, captureRecord->channel + 1));
    accept();
}

// Clears learned so that an event already captured does not count. The fields that
// applyFormToRecord wrote while the dialog was open keep their new values in the record.
void DialogMidiLearn::on_cancelButton_clicked()
{
    captureRecord->learned = false;
    reject();
}
