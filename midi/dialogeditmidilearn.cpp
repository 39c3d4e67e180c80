/*
 * Edits one stored MIDI association through a private copy, so that what the user changes reaches
 * the stored entry only on OK. The constructor builds the form, takes the copy and shows it; from
 * then on fillForm carries the copy into the widgets and readForm carries the widgets back.
 * Toggling an option runs both in that order, while MIDI learn and the browse buttons change the
 * copy directly and then refill. A flag raised during a refill keeps the signals of the widgets
 * being filled from starting another read.
 */
#include "midi/dialogeditmidilearn.h"

#include "app/formbuilding.h"
#include "app/modalloops.h"
#include "app/textclassification.h"
#include "mainwindow/windowtarno2.h"
#include "midi/dialogmidilearn.h"
#include "midi/heldassignment.h"
#include "midi/mididevicelookups.h"
#include "midi/midilearnflow.h"
#include "midi/midimessagenames.h"
#include "model/enginelocks.h"
#include "remote/interfacefolders.h"
#include "script/scriptfiledialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Changes one flag and leaves the others in the word as they are: with bits 5, clearing bit 4
// gives 5 & ~4 = 1, and setting it again gives 5. The scope depends on this, since the form shows
// only some of its text and flags through widgets.
void setBit(int32_t& bits, int32_t bit, bool on)
{
    bits = on ? bits | bit : bits & ~bit;
}

} // namespace

// Both records are needed: if either is null the form is built but stays unfilled, without event
// types in the list. Neither pointer is taken over here, so both records must outlive the dialog.
DialogEditMidiLearn::DialogEditMidiLearn(QWidget* parent, HeldAssignment* edited, MidiAssignment* capture)
    : MyQDialog(parent)
{
    buildForm();
    if (!edited || !capture)
        return;
    target = edited;
    captureRecord = capture;
    working = target->entry();
    // The list index is used as the mode itself, in fillForm and readForm alike, so the items must
    // go in by ascending mode without gaps, and Control has to be 0.
    for (int mode = MidiAssignment::Control; mode <= MidiAssignment::AnyEvent; ++mode)
        comboBoxEventType->addItem(MidiAssignment::eventTypeName(mode));
    // An association without an interface has nothing to show here. The hidden widgets are still
    // filled and read, so their scope flags survive the round trip unchanged.
    if (working.interfacePathId <= 0) {
        for (QWidget* widget :
             std::initializer_list<QWidget*>{lineEditInterfacePath, radioButtonQMLFactory, radioButtonQMLUser,
                                             checkBoxInterfaceVisible, groupBoxQmlInterface})
            widget->hide();
    }
    groupBoxScript->setVisible(!working.scriptName.isEmpty());
    fillForm();
}

DialogEditMidiLearn::~DialogEditMidiLearn() = default;

// Creates the widgets in code, with object names that are part of the behaviour: the slots are
// found through them. Renaming a widget without its on_..._ slot silently cuts the connection,
// apart from a warning at run time.
void DialogEditMidiLearn::buildForm()
{
    setObjectName(QStringLiteral("DialogEditMidiLearn"));
    setWindowTitle(QStringLiteral("Edit MIDI event"));
    resize(681, 547);
    auto* layout = new QVBoxLayout(this);

    labelEventCategory = named<QLabel>("labelEventCategory", QStringLiteral("Event Category"));
    QFont categoryFont = labelEventCategory->font();
    categoryFont.setPointSize(12);
    labelEventCategory->setFont(categoryFont);
    labelEventCategory->setAlignment(Qt::AlignCenter);
    labelContext = named<QLabel>("labelContext", QStringLiteral("Context"));
    QFont contextFont = labelContext->font();
    contextFont.setBold(true);
    labelContext->setFont(contextFont);
    labelContext->setAlignment(Qt::AlignCenter);
    layout->addWidget(labelEventCategory);
    layout->addWidget(labelContext);

    groupBoxScript = named<QGroupBox>("groupBoxScript", QStringLiteral("Script"));
    lineEditScript = named<QLineEdit>("lineEditScript");
    lineEditArguments = named<QLineEdit>("lineEditArguments");
    checkBoxUseMIDIEventAsArgs =
        named<QCheckBox>("checkBoxUseMIDIEventAsArgs", QStringLiteral("Use MIDI event as arguments"));
    auto* scriptLayout = new QVBoxLayout(groupBoxScript);
    auto* scriptRow = rowOf({named<QLabel>("label_10", QStringLiteral("Script: ")), lineEditScript,
                             named<QPushButton>("pushButtonBrowseScript", QStringLiteral("Browse"))});
    scriptRow->setStretchFactor(lineEditScript, 1);
    scriptLayout->addLayout(scriptRow);
    auto* argumentsRow = rowOf({named<QLabel>("label_11", QStringLiteral("Arguments:")), lineEditArguments});
    argumentsRow->setStretchFactor(lineEditArguments, 1);
    scriptLayout->addLayout(argumentsRow);
    scriptLayout->addWidget(checkBoxUseMIDIEventAsArgs);
    layout->addWidget(groupBoxScript);

    auto* contextBox = named<QGroupBox>("groupBox_3", QStringLiteral("Context"));
    checkBoxSongSpecific = named<QCheckBox>("checkBoxSongSpecific", QStringLiteral("Song Specific"));
    radioButtonQMLFactory = named<QRadioButton>("radioButtonQMLFactory", QStringLiteral("Factory Interface"));
    radioButtonQMLUser = named<QRadioButton>("radioButtonQMLUser", QStringLiteral("User Interface"));
    // Radio buttons with the same parent exclude each other by default, and a checked one cannot
    // be clicked off. Here each button stands for its own scope flag, so one, both or neither may
    // be checked.
    radioButtonQMLFactory->setAutoExclusive(false);
    radioButtonQMLUser->setAutoExclusive(false);
    checkBoxInterfaceVisible =
        named<QCheckBox>("checkBoxInterfaceVisible", QStringLiteral("Only when Interface visible"));
    auto* contextLayout = new QVBoxLayout(contextBox);
    contextLayout->addLayout(rowOf({checkBoxSongSpecific, radioButtonQMLFactory, radioButtonQMLUser}));
    contextLayout->addWidget(checkBoxInterfaceVisible);
    layout->addWidget(contextBox);

    auto* eventBox = named<QGroupBox>("groupBox_2", QStringLiteral("MIDI event"));
    auto* eventLayout = new QGridLayout(eventBox);
    labelMidiEventHumanReadable = named<QLabel>("labelMidiEventHumanReadable", QStringLiteral("Note On"));
    labelMidiEventHumanReadable->setAlignment(Qt::AlignCenter);
    eventLayout->addWidget(labelMidiEventHumanReadable, 0, 0, 1, 4);
    lineEditDevice = named<QLineEdit>("lineEditDevice");
    comboBoxEventType = named<QComboBox>("comboBoxEventType");
    lineEditMsg = named<QLineEdit>("lineEditMsg");
    lineEditStatus = named<QLineEdit>("lineEditStatus");
    lineEditChannel = named<QLineEdit>("lineEditChannel");
    lineEditNote = named<QLineEdit>("lineEditNote");
    lineEditVelocity = named<QLineEdit>("lineEditVelocity");
    lineEditMin = named<QLineEdit>("lineEditMin");
    lineEditMax = named<QLineEdit>("lineEditMax");
    const std::pair<const char*, const char*> labels[] = {
        {"label", "Device:"},           {"label_2", "Event type:"}, {"label_3", "Msg:"},
        {"label_4", "Status:"},         {"label_5", "Channel:"},    {"label_6", "Parameter/Note:"},
        {"label_7", "Value/Velocity:"}, {"label_8", "Min:"},        {"label_9", "Max"}};
    // The order must match the labels above, because the loop pairs the two arrays by index.
    QWidget* const fields[] = {lineEditDevice, comboBoxEventType, lineEditMsg, lineEditStatus, lineEditChannel,
                               lineEditNote,   lineEditVelocity,  lineEditMin, lineEditMax};
    // Two label and field pairs share a grid row, below the event's name in row 0. Index 5, the
    // note, lands in row 1 + 5 / 2 = 3 with its label in column 2 and its field in column 3. The
    // ninth pair ends in row 5, which leaves row 6 for the learn button; more than ten pairs would
    // run into it.
    for (size_t i = 0; i < std::size(fields); ++i) {
        const int line = 1 + int(i) / 2;
        const int column = (int(i) % 2) * 2;
        eventLayout->addWidget(named<QLabel>(labels[i].first, QLatin1String(labels[i].second)), line, column);
        eventLayout->addWidget(fields[i], line, column + 1);
    }
    eventLayout->addWidget(named<QPushButton>("pushButtonMIDILearn", QStringLiteral("MIDI Learn...")), 6, 0, 1, 4);
    layout->addWidget(eventBox);

    groupBoxQmlInterface = named<QGroupBox>("groupBoxQmlInterface", QStringLiteral("QML Interface"));
    lineEditInterfacePath = named<QLineEdit>("lineEditInterfacePath");
    auto* interfaceLayout = new QVBoxLayout(groupBoxQmlInterface);
    auto* interfaceRow = rowOf({named<QLabel>("label_14", QStringLiteral("Interface path: ")), lineEditInterfacePath,
                                named<QPushButton>("pushButtonBrowseInterface", QStringLiteral("Browse"))});
    interfaceRow->setStretchFactor(lineEditInterfacePath, 1);
    interfaceLayout->addLayout(interfaceRow);
    layout->addWidget(groupBoxQmlInterface);

    auto* buttonBox = dialogButtonBox(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttonBox);
    // This has to come last: it searches the children the dialog has at this moment, so a widget
    // added later would get no slot.
    QMetaObject::connectSlotsByName(this);
}

// The decoder normalises the event it names (data 1 of a pitch bend becomes -1, for
// example); the form shows, and OK stores, the normalised values.
void DialogEditMidiLearn::fillForm()
{
    if (updating)
        return;
    // setChecked emits stateChanged when the state changes, and that slot calls refresh. Without
    // the flag, the first box to change would read fields further down that still hold the old
    // text, and overwrite the copy with them.
    updating = true;
    labelEventCategory->setText(QString::fromUtf8(working.name));
    QString eventName;
    // Runs before the number fields are set, because they must show the values this call leaves in
    // the copy.
    describeEvent(eventName, &working, true);
    labelMidiEventHumanReadable->setText(eventName);
    // Device 0 has no device text to look up, so the mapped name stands in. The field is read-only
    // and readForm skips it; another device comes in only through MIDI learn.
    lineEditDevice->setText(working.device != 0
                                ? QString::fromStdString(midiDeviceText(working.device, working.channel + 1))
                                : QString::fromUtf8(working.mappedName));
    lineEditDevice->setReadOnly(true);
    comboBoxEventType->setCurrentIndex(working.mode);
    lineEditMsg->setText(QString::number(working.msg));
    lineEditStatus->setText(QString::number(working.status));
    // Channels are stored from 0 and shown from 1: stored 9 appears as 10, and readForm subtracts
    // the 1 again. Both sides must change together.
    lineEditChannel->setText(QString::number(working.channel + 1));
    lineEditNote->setText(QString::number(working.data1));
    lineEditVelocity->setText(QString::number(working.value, 'g', 6));
    lineEditMin->setText(QString::number(working.minValue));
    lineEditMax->setText(QString::number(working.maxValue));
    labelContext->setText(QString::fromUtf8(working.scopeText()));
    checkBoxSongSpecific->setChecked(working.songSpecific);
    radioButtonQMLFactory->setChecked(working.scope & MidiAssignment::qmlFactoryScope);
    radioButtonQMLUser->setChecked(working.scope & MidiAssignment::qmlUserScope);
    checkBoxInterfaceVisible->setChecked(working.scope & MidiAssignment::interfaceShownScope);
    lineEditScript->setText(QString::fromUtf8(working.scriptName));
    lineEditArguments->setText(QString::fromUtf8(working.scriptArguments));
    checkBoxUseMIDIEventAsArgs->setChecked(working.useMidiEventAsArguments);
    lineEditInterfacePath->setText(interfaceDisplayPathOf(working));
    // The layout is brought up to date first, so that adjustSize works from the size the new
    // contents and hidden groups need.
    layout()->activate();
    adjustSize();
    updating = false;
}

// Takes the widgets into the working copy and, with apply set, writes that copy to the stored
// entry. It does nothing during a refill or without an entry to edit. Text that is no whole number
// reads as 0, so an empty channel field gives channel -1. The interface path is not read, since
// the copy holds only its hash.
void DialogEditMidiLearn::readForm(bool apply)
{
    if (updating || !target)
        return;
    // A stored mode outside the list shows no item; it keeps its value.
    if (comboBoxEventType->currentIndex() >= 0)
        working.mode = comboBoxEventType->currentIndex();
    working.msg = lineEditMsg->text().toInt();
    working.status = lineEditStatus->text().toInt();
    working.data1 = lineEditNote->text().toInt();
    working.minValue = lineEditMin->text().toInt();
    working.maxValue = lineEditMax->text().toInt();
    working.channel = lineEditChannel->text().toInt() - 1;
    working.value = float(lineEditVelocity->text().toInt());
    // Derived from the limits on each read: 0 to 127 counts as unchanged, while 10 to 127 or 0 to
    // 100 sets the flag.
    working.minMaxChanged = working.minValue != 0 || working.maxValue != 127;
    working.songSpecific = checkBoxSongSpecific->isChecked();
    setBit(working.scope, MidiAssignment::qmlFactoryScope, radioButtonQMLFactory->isChecked());
    setBit(working.scope, MidiAssignment::qmlUserScope, radioButtonQMLUser->isChecked());
    setBit(working.scope, MidiAssignment::interfaceShownScope, checkBoxInterfaceVisible->isChecked());
    working.scriptName = lineEditScript->text().toUtf8();
    working.scriptArguments = lineEditArguments->text().toUtf8();
    working.useMidiEventAsArguments = checkBoxUseMIDIEventAsArgs->isChecked();
    if (!apply)
        return;
    // The song is marked as modified only if the write returns true, so a refused write leaves its
    // state alone.
    written = target->write(working);
    if (written && mainWindow)
        mainWindow->songInfo.setModified(true);
}

// The read must come first, or the refill would discard what was typed. The refill then updates
// the texts that depend on the toggled option, such as the context line. Called during a refill,
// both halves return at once.
void DialogEditMidiLearn::refresh()
{
    readForm(false);
    fillForm();
}

// The one place that reads with apply set; every other path ends at the working copy.
void DialogEditMidiLearn::on_buttonBox_accepted()
{
    readForm(true);
}

// Typed changes not read yet are replaced by the refill, as the learn dialog opens with
// the association as it was last read.
void DialogEditMidiLearn::on_pushButtonMIDILearn_clicked()
{
    if (!captureRecord)
        return;
    {
        // The record may still be armed from an earlier learn: the MIDI thread reads it.
        const QMutexLocker locker(&engineMutex);
        *captureRecord = working;
    }
    DialogMidiLearn learn(this, captureRecord);
    runModal(learn);
    // Without a learned event the form is not refilled, so text typed before the learn stays in
    // its fields.
    if (!captureRecord->learned)
        return;
    // The whole record comes back, not just the event; the stored entry still waits for OK.
    working = *captureRecord;
    fillForm();
}

// Also fires when fillForm sets the box, unlike the clicked signals of the radio buttons, which
// setChecked does not emit.
void DialogEditMidiLearn::on_checkBoxSongSpecific_stateChanged(int)
{
    refresh();
}
void DialogEditMidiLearn::on_radioButtonQMLFactory_clicked()
{
    refresh();
}
void DialogEditMidiLearn::on_radioButtonQMLUser_clicked()
{
    refresh();
}
void DialogEditMidiLearn::on_checkBoxInterfaceVisible_stateChanged(int)
{
    refresh();
}
void DialogEditMidiLearn::on_checkBoxUseMIDIEventAsArgs_stateChanged(int)
{
    refresh();
}

// A cancelled choice keeps the script of the working copy, and the refill puts that name back even
// over one typed but not yet read.
void DialogEditMidiLearn::on_pushButtonBrowseScript_clicked()
{
    const QString file = openScriptFileDialog(this, lineEditScript->text());
    if (!file.isEmpty())
        working.scriptName = file.toUtf8();
    fillForm();
    raise();
    activateWindow();
}

// The chosen file names the association's interface by the hash of its display path; a
// cancelled choice keeps the one it had. Typed changes not read yet are replaced by the
// refill, as after the other browse.
void DialogEditMidiLearn::on_pushButtonBrowseInterface_clicked()
{
    if (mainWindow) {
        const QString chosen = browseInterfaceFile(this, mainWindow->interfaceFolders(),
                                                   working.scope & factoryInterfaceContext,
                                                   lineEditInterfacePath->text());
        if (!chosen.isEmpty())
            working.interfacePathId = hashString(chosen);
    }
    // The refill turns the stored hash back into a path through interfaceDisplayPathOf, so the
    // field shows what the association resolves to. Without a main window this is all that
    // happens.
    fillForm();
}
