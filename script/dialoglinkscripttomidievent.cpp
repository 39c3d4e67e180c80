/*
 * Runs the form that gathers what a script link needs and puts the result in two places, the
 * caller's record and the dialog's own linkEntry. The constructor builds the widgets and fills
 * them from the record; the two learn buttons each run a nested modal dialog, one on the record
 * and one on linkEntry; accepting writes the remaining widget values out. The song specific box is
 * shared by both paths: its state is handed over before a learn dialog opens and taken back once
 * something was learned.
 */
#include "script/dialoglinkscripttomidievent.h"

#include "app/filehelpers.h"
#include "app/formbuilding.h"
#include "app/midiassignment.h"
#include "app/modalloops.h"
#include "commands/dialogcaptureuserkeysequence.h"
#include "mainwindow/windowtarno2.h"
#include "midi/dialogmidilearn.h"
#include "script/myscript.h"
#include "script/myscriptengine.h"
#include "script/scriptfiledialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPushButton>
#include <QRadioButton>

#include <limits>

namespace {

// The "Use MIDI event as arg." choice of the last accepted link: the default of the next
// new one. Not saved.
bool useMidiEventChoice = false;

// Makes a named child of parent at an exact pixel rectangle, as the group box has no layout to
// place its controls. The parent is passed after args because widget constructors such as
// QLabel(text, parent) take it last.
template <typename Widget, typename... Args>
Widget* placed(QWidget* parent, const char* objectName, const QRect& geometry, Args&&... args)
{
    auto* widget = named<Widget>(objectName, std::forward<Args>(args)..., parent);
    widget->setGeometry(geometry);
    return widget;
}

void rightAlignedLabel(QWidget* parent, const char* objectName, const QString& text, const QRect& geometry)
{
    placed<QLabel>(parent, objectName, geometry, text)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

} // namespace

DialogLinkScriptToMidiEvent::DialogLinkScriptToMidiEvent(int flags, QWidget* parent, MidiAssignment* record)
    : MyQDialog(parent)
    , captureRecord(record)
    , contextFlags(flags)
{
    buildForm();
    setAlwaysOnTop(true);
    if (captureRecord)
        fillForm();
    // QLineEdit emits textChanged only when the text differs, so a name that stays empty would
    // leave OK enabled without this direct call.
    on_lineEditScriptFilename_textChanged(lineEditScriptFilename->text());
}

void DialogLinkScriptToMidiEvent::buildForm()
{
    setObjectName(QStringLiteral("DialogLinkScriptToMidiEvent"));
    setWindowTitle(QStringLiteral("Link Events to Script"));
    resize(556, 272);
    auto* group = named<QGroupBox>("groupBox", QStringLiteral("MIDI or Keyboard triggered script"));
    group->setMinimumSize(530, 220);
    rightAlignedLabel(group, "label", QStringLiteral("Script:"), {0, 30, 104, 20});
    lineEditScriptFilename = placed<QLineEdit>(group, "lineEditScriptFilename", {110, 30, 291, 22});
    placed<QPushButton>(group, "pushButtonBrowseFilename", {410, 30, 101, 24}, QStringLiteral("Browse..."));
    rightAlignedLabel(group, "label_4", QStringLiteral("Arguments:"), {0, 70, 104, 16});
    lineEditArguments = placed<QLineEdit>(group, "lineEditArguments", {110, 70, 401, 22});
    lineEditArguments->setClearButtonEnabled(true);
    rightAlignedLabel(group, "label_2", QStringLiteral("MIDI event:"), {0, 110, 104, 20});
    placed<QPushButton>(group, "pushButtonMidiLearn", {110, 110, 261, 24}, QStringLiteral("MIDI learn..."));
    radioButtonUseMidiEvent = placed<QRadioButton>(group, "radioButtonUseMidiEvent", {380, 110, 151, 20},
                                                   QStringLiteral("Use MIDI event as arg."));
    rightAlignedLabel(group, "label_3", QStringLiteral("Keyboard event:"), {0, 150, 104, 20});
    placed<QPushButton>(group, "pushButtonKeyboardLearn", {110, 150, 401, 24},
                        QStringLiteral("Keyboard shortcut learn..."));
    checkBoxSongSpecific =
        placed<QCheckBox>(group, "checkBoxSongSpecific", {110, 190, 121, 20}, QStringLiteral("Song specific"));
    checkBoxSongSpecific->setToolTip(
        QStringLiteral("<html><head/><body><p>If checked, this assignation will be saved with the song. Otherwise, "
                       "the assignation will be global (for all songs).</p></body></html>"));
    checkBoxOnLyWhenInterfaceIsVisible =
        placed<QCheckBox>(group, "checkBoxOnLyWhenInterfaceIsVisible", {260, 190, 221, 20},
                          QStringLiteral("Only when Interface is visible"));
    buttonBox = dialogButtonBox(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* layout = new QGridLayout(this);
    layout->addWidget(group, 0, 0);
    layout->addWidget(buttonBox, 2, 0);
    // Slots named on_<object name>_<signal> are matched with the dialog's children by name, so
    // this must come after the layout has made the group a child. Renaming a widget or a slot cuts
    // its connection without a compile error.
    QMetaObject::connectSlotsByName(this);
}

void DialogLinkScriptToMidiEvent::fillForm()
{
    MidiAssignment& record = *captureRecord;
    // Cleared so that a flag left from an earlier capture is not taken for an event learned in
    // this dialog.
    record.learned = false;
    bool loaded = false;
    {
        // The script and its shortcut entry are read under the lock and only copies of their
        // values are kept, so nothing in the form points into the engine after the block.
        const QMutexLocker stepping(&scriptSteppingMutex);
        if (const MyScript* script = scriptEngine.findScript(QString::fromUtf8(record.scriptId))) {
            loaded = true;
            lineEditScriptFilename->setText(script->fileName);
            lineEditArguments->setText(script->arguments);
            radioButtonUseMidiEvent->setChecked(script->useMidiEventAsArguments);
            if (script->shortcutEntry) {
                linkEntry.activeKey = script->shortcutEntry->activeKey;
                linkEntry.name = script->shortcutEntry->name;
            }
            linkEntry.songSpecific = record.songSpecific;
        }
    }
    // Without a loaded script the form falls back to the text in the record. The name is shown
    // relative to "Interfaces" when the user interface flag is set, otherwise to "./Scripts", the
    // factory interface flag included.
    if (!loaded) {
        const QString folder =
            (contextFlags & MidiAssignment::qmlUserScope) ? QStringLiteral("Interfaces") : QStringLiteral("./Scripts");
        lineEditScriptFilename->setText(pathRelativeToFolder(QString::fromUtf8(record.scriptName), folder));
        lineEditArguments->setText(QString::fromUtf8(record.scriptArguments));
        radioButtonUseMidiEvent->setChecked(useMidiEventChoice);
    }
    checkBoxSongSpecific->setChecked(record.songSpecific);
    const bool interfaceContext = contextFlags & (MidiAssignment::qmlFactoryScope | MidiAssignment::qmlUserScope);
    checkBoxOnLyWhenInterfaceIsVisible->setVisible(interfaceContext);
    // writeContext reads this box even while it is hidden, so outside an interface it must be
    // unchecked: flags 0x80 alone give a hidden, unchecked box, 0x20 with 0x80 a visible, checked
    // one.
    checkBoxOnLyWhenInterfaceIsVisible->setChecked(interfaceContext
                                                   && (contextFlags & MidiAssignment::interfaceShownScope));
}

void DialogLinkScriptToMidiEvent::on_lineEditScriptFilename_textChanged(const QString& text)
{
    buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!text.isEmpty());
}

void DialogLinkScriptToMidiEvent::on_pushButtonBrowseFilename_clicked()
{
    const QString file = openScriptFileDialog(this, lineEditScriptFilename->text());
    if (!file.isEmpty())
        lineEditScriptFilename->setText(file);
}

void DialogLinkScriptToMidiEvent::writeContext()
{
    captureRecord->songSpecific = checkBoxSongSpecific->isChecked();
    captureRecord->setOnlyWhenInterfaceShown(checkBoxOnLyWhenInterfaceIsVisible->isChecked());
}

void DialogLinkScriptToMidiEvent::on_pushButtonMidiLearn_clicked()
{
    if (!captureRecord)
        return;
    // The learn dialog works on the record itself, so the boxes are written to it first; otherwise
    // it would start from the choices the record came with.
    writeContext();
    {
        DialogMidiLearn learn(this, captureRecord);
        runModal(learn);
    }
    // Success is judged by the record's learned flag, not by the dialog's result code.
    if (!captureRecord->learned)
        return;
    learnedByMidi = true;
    captureRecord->midiLearnId = std::numeric_limits<uint32_t>::max();
    // The learn dialog had the record to edit, so the box is set again from it;
    // on_buttonBox_accepted would otherwise write the older choice back.
    checkBoxSongSpecific->setChecked(captureRecord->songSpecific);
}

void DialogLinkScriptToMidiEvent::on_pushButtonKeyboardLearn_clicked()
{
    if (!captureRecord)
        return;
    linkEntry.songSpecific = checkBoxSongSpecific->isChecked();
    linkEntry.name = QStringLiteral("Execute ") + lineEditScriptFilename->text();
    DialogCaptureUserKeySequence capture(mainWindow, &linkEntry);
    // On a cancelled capture activeKey keeps its former value; name and songSpecific were already
    // changed, but on_buttonBox_accepted sets both again.
    if (runModal(capture) != QDialog::Accepted)
        return;
    // The text is parsed in the native form, where modifiers can be spelled differently from the
    // portable form, as on macOS.
    linkEntry.activeKey = QKeySequence(capture.newKeyText(), QKeySequence::NativeText);
    linkEntry.songSpecific = capture.isSongSpecific();
    linkEntry.applyKey();
    checkBoxSongSpecific->setChecked(linkEntry.songSpecific);
}

// The script is not loaded here: the link loads it when it is made, and a copy loaded
// here as well would stay behind, resident and unused, for every link.
void DialogLinkScriptToMidiEvent::on_buttonBox_accepted()
{
    if (!captureRecord)
        return;
    MidiAssignment& record = *captureRecord;
    record.scriptName = lineEditScriptFilename->text().toUtf8();
    record.scriptArguments = lineEditArguments->text().toUtf8();
    record.useMidiEventAsArguments = radioButtonUseMidiEvent->isChecked();
    writeContext();
    // The name is built again because the file may have been changed after a key was learned:
    // "demo.cdzs" gives "Execute demo.cdzs", whatever name the capture dialog was shown.
    linkEntry.name = QStringLiteral("Execute ") + QString::fromUtf8(record.scriptName);
    linkEntry.songSpecific = record.songSpecific;
    record.name = linkEntry.name.toUtf8();
    useMidiEventChoice = record.useMidiEventAsArguments;
    linkEntry.applyKey();
}
