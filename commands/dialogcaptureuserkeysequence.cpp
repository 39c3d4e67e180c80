#include "commands/dialogcaptureuserkeysequence.h"

#include "app/formbuilding.h"
#include "commands/shortcutentry.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

const QString promptText = QStringLiteral(".. hit a key or a set of keys...");

QLabel* placedLabel(QWidget* parent, const char* objectName, const QString& text, const QRect& geometry,
                    bool rightAligned)
{
    auto* label = named<QLabel>(objectName, text, parent);
    label->setGeometry(geometry);
    if (rightAligned)
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

void highlightWhen(QLabel* label, bool highlighted)
{
    label->setStyleSheet(highlighted ? QStringLiteral("color: rgb(255, 150, 0);") : QStringLiteral("color: white;"));
}

} // namespace

DialogCaptureUserKeySequence::DialogCaptureUserKeySequence(QWidget* parent, const ShortcutEntry* entry)
    : MyQDialog(parent)
{
    setObjectName(QStringLiteral("DialogCaptureUserKeySequence"));
    setWindowTitle(QStringLiteral("Shortcut properties"));
    resize(455, 252);
    auto* group = named<QGroupBox>("groupBox", QStringLiteral("New shortcut"), this);
    group->setGeometry(9, 9, 431, 191);
    placedLabel(group, "label", QStringLiteral("Shorcut for :"), {30, 30, 81, 20}, true);
    placedLabel(group, "labelShortcutName", entry->name, {120, 30, 301, 20}, false);
    placedLabel(group, "label_7", QStringLiteral("Default shortcut :"), {10, 60, 101, 20}, true);
    labelDefaultShortcut =
        placedLabel(group, "labelDefaultShortcut", entry->defaultKey.toString(QKeySequence::PortableText),
                    {120, 60, 301, 20}, false);
    placedLabel(group, "label_3", QStringLiteral("Actual shortcut :"), {30, 90, 81, 20}, true);
    labelActualShortcut = placedLabel(group, "labelActualShortcut",
                                      entry->activeKey.toString(QKeySequence::PortableText), {120, 90, 301, 20}, false);
    placedLabel(group, "label_6", QStringLiteral("New shortcut :"), {30, 120, 81, 20}, true);
    labelNewShortcut = placedLabel(group, "labelNewShortcut", promptText, {120, 120, 301, 20}, false);
    checkBoxSongSpecific = named<QCheckBox>("checkBoxSongSpecific", QStringLiteral("SongSpecific"), group);
    checkBoxSongSpecific->setGeometry(120, 150, 141, 20);
    checkBoxSongSpecific->setChecked(entry->songSpecific);
    auto* reset = named<QPushButton>("pushButtonResetTodefault", QStringLiteral("Reset to default shortcut"), this);
    reset->setGeometry(20, 214, 161, 23);
    QDialogButtonBox* buttonBox = dialogButtonBox(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttonBox->setParent(this);
    buttonBox->setGeometry(260, 210, 181, 32);
    QMetaObject::connectSlotsByName(this);
    setAlwaysOnTop(true);
    setFocusPolicy(Qt::StrongFocus);
    setFocus();
    updateLabelColours();
}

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
    highlightWhen(labelNewShortcut, labelNewShortcut->text() != labelDefaultShortcut->text());
}

void DialogCaptureUserKeySequence::on_pushButtonResetTodefault_clicked()
{
    labelNewShortcut->setText(labelDefaultShortcut->text());
    updateLabelColours();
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
    event->accept();
    const QKeySequence sequence = keyPressSequence(event);
    if (sequence.isEmpty())
        return;
    labelNewShortcut->setText(sequence.toString(QKeySequence::NativeText));
    updateLabelColours();
}
