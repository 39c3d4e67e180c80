/*
 * Builds a key-capturing form from a shortcut entry and then keeps its state in the label texts:
 * the new-key label holds either the prompt or the key to apply. A press is claimed in event,
 * turned into text in keyPressEvent, and followed by a refresh of the colours and of the line
 * naming the key's owner; the reset button takes the same last two steps. accept looks the owner
 * up again and closes the dialog only when the key is free or the user agrees to take it over.
 */
#include "commands/dialogcaptureuserkeysequence.h"

#include "app/custommessagebox.h"
#include "app/formbuilding.h"
#include "commands/shortcutentry.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// Doubles as the mark for "nothing captured yet": newKeyText compares the label with this text, so
// the label has to be filled from this constant.
const QString promptText = QStringLiteral(".. hit a key or a set of keys...");

QLabel* valueLabel(const char* objectName, const QString& text)
{
    auto* label = named<QLabel>(objectName, text);
    // Without this QLabel guesses the format, and a command name containing tags would be shown as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void highlightWhen(QLabel* label, bool highlighted)
{
    label->setStyleSheet(highlighted ? QStringLiteral("color: rgb(255, 150, 0);") : QStringLiteral("color: white;"));
}

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

// entry must not be null: its name is copied here because accept needs it for its question long
// after the entry was read.
DialogCaptureUserKeySequence::DialogCaptureUserKeySequence(QWidget* parent, const ShortcutEntry* entry,
                                                           KeyOwnerLookup ownerOf)
    : MyQDialog(parent)
    , ownerOf(std::move(ownerOf))
    , commandName(entry->name)
{
    setObjectName(QStringLiteral("DialogCaptureUserKeySequence"));
    setWindowTitle(QStringLiteral("Shortcut properties"));
    buildForm(entry);
    // Qt wires on_pushButtonResetTodefault_clicked by looking for a child with that object name,
    // so this must follow buildForm, and renaming either the button or the slot breaks the link.
    QMetaObject::connectSlotsByName(this);
    setAlwaysOnTop(true);
    // The dialog itself takes the focus so that presses come straight to keyPressEvent; a focused
    // button or check box would use keys such as Space for itself.
    setFocusPolicy(Qt::StrongFocus);
    setFocus();
    updateLabelColours();
}

// Laid out rather than placed: every label gets the room its text needs, a long command
// name included.
void DialogCaptureUserKeySequence::buildForm(const ShortcutEntry* entry)
{
    auto* group = named<QGroupBox>("groupBox", QStringLiteral("New shortcut"), this);
    auto* form = new QFormLayout(group);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* name = valueLabel("labelShortcutName", entry->name);
    name->setWordWrap(true);
    form->addRow(named<QLabel>("label", QStringLiteral("Shortcut for :")), name);
    labelDefaultShortcut = valueLabel("labelDefaultShortcut", entry->defaultKey.toString(QKeySequence::PortableText));
    form->addRow(named<QLabel>("label_7", QStringLiteral("Default shortcut :")), labelDefaultShortcut);
    labelActualShortcut = valueLabel("labelActualShortcut", entry->activeKey.toString(QKeySequence::PortableText));
    form->addRow(named<QLabel>("label_3", QStringLiteral("Actual shortcut :")), labelActualShortcut);
    labelNewShortcut = valueLabel("labelNewShortcut", promptText);
    form->addRow(named<QLabel>("label_6", QStringLiteral("New shortcut :")), labelNewShortcut);
    labelKeyInUse = valueLabel("labelKeyInUse", QString());
    labelKeyInUse->setWordWrap(true);
    labelKeyInUse->setStyleSheet(QStringLiteral("color: rgb(255, 150, 0);"));
    labelKeyInUse->hide();
    form->addRow(labelKeyInUse);
    checkBoxSongSpecific = named<QCheckBox>("checkBoxSongSpecific", QStringLiteral("SongSpecific"));
    checkBoxSongSpecific->setChecked(entry->songSpecific);
    form->addRow(QString(), checkBoxSongSpecific);

    auto* reset = named<QPushButton>("pushButtonResetTodefault", QStringLiteral("Reset to default shortcut"));
    QDialogButtonBox* buttonBox = dialogButtonBox(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(reset);
    buttons->addStretch();
    buttons->addWidget(buttonBox);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    // The outer layout already belongs to the dialog, so adding the row makes the dialog the
    // parent of the reset button, which was created without one.
    layout->addLayout(buttons);
    setMinimumWidth(455);
}

// The result can be empty: resetting a command whose default is no key puts an empty text in the
// label, which differs from the prompt and is returned as it is.
QString DialogCaptureUserKeySequence::newKeyText() const
{
    return labelNewShortcut->text() == promptText ? labelActualShortcut->text() : labelNewShortcut->text();
}

bool DialogCaptureUserKeySequence::isSongSpecific() const
{
    return checkBoxSongSpecific->isChecked();
}

void DialogCaptureUserKeySequence::updateLabelColours()
{
    highlightWhen(labelActualShortcut, labelActualShortcut->text() != labelDefaultShortcut->text());
    // The prompt differs from the default as well, so the new-key label is highlighted from the
    // start.
    highlightWhen(labelNewShortcut, labelNewShortcut->text() != labelDefaultShortcut->text());
}

void DialogCaptureUserKeySequence::on_pushButtonResetTodefault_clicked()
{
    labelNewShortcut->setText(labelDefaultShortcut->text());
    updateLabelColours();
    showKeyOwner();
}

KeyOwner DialogCaptureUserKeySequence::ownerOfNewKey() const
{
    const QString text = newKeyText();
    // No lookup, no key, or the key the command already has: none of these can be a conflict, so
    // an owner without a name is returned.
    if (!ownerOf || text.isEmpty() || text == labelActualShortcut->text())
        return {};
    return ownerOf(QKeySequence(text, QKeySequence::NativeText));
}

void DialogCaptureUserKeySequence::showKeyOwner()
{
    const KeyOwner owner = ownerOfNewKey();
    // Done before the early return, so a free key pressed after a used one takes the old warning
    // away.
    labelKeyInUse->setVisible(!owner.name.isEmpty());
    if (owner.name.isEmpty())
        return;
    const QString used = QStringLiteral("%1 is the key of %2").arg(newKeyText(), quoted(owner.name));
    labelKeyInUse->setText(owner.keepsKey ? used + QStringLiteral(", which keeps it: choose another key.")
                                          : used + QStringLiteral(": OK gives it to this command instead."));
}

void DialogCaptureUserKeySequence::accept()
{
    const KeyOwner owner = ownerOfNewKey();
    if (owner.name.isEmpty()) {
        MyQDialog::accept();
        return;
    }
    showKeyOwner();
    const QString key = newKeyText();
    // A kept key ends the attempt: the dialog stays open and the user can press another key at
    // once.
    if (owner.keepsKey) {
        showNonModalWarningBox(this, QStringLiteral("Key in use"),
                               QStringLiteral("%1 is the key of %2, which cannot be given another. Choose another key.")
                                   .arg(key, quoted(owner.name)));
        return;
    }
    // The three texts go into one arg call, which fills both %2 places and does not search the
    // inserted names for further markers. An answer other than Yes leaves the dialog open with the
    // captured key still shown.
    const QMessageBox::StandardButton answer =
        showModalQuestionBox(this, QStringLiteral("Key in use"),
                             QStringLiteral("%1 is the key of %2.\nGive it to %3 and leave %2 without a key?")
                                 .arg(key, quoted(owner.name), quoted(commandName)),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes)
        MyQDialog::accept();
}

bool DialogCaptureUserKeySequence::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return MyQDialog::event(event);
}

// Shift is part of a letter's or named key's combination; digits and punctuation arrive
// as the shifted character already, so Shift is not added to them. The event is taken
// whole: Escape and Return become shortcuts instead of closing the dialog.
void DialogCaptureUserKeySequence::keyPressEvent(QKeyEvent* event)
{
    // Accepted before the sequence is tested, so a press that yields no sequence is not passed on
    // to the parent either.
    event->accept();
    const QKeySequence sequence = keyPressSequence(event);
    if (sequence.isEmpty())
        return;
    // Replaces the earlier capture rather than adding to it: after two presses only the second
    // counts.
    labelNewShortcut->setText(sequence.toString(QKeySequence::NativeText));
    updateLabelColours();
    showKeyOwner();
}
