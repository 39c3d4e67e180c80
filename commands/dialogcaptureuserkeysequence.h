#pragma once

#include "app/myqdialog.h"
#include "commands/shortcutentry.h"

#include <QKeySequence>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class ShortcutEntry;

// Captures the next key combination the user presses as a command's new shortcut; shows
// the command's name, default and actual key, offers the default back and holds the
// song-specific flag. It reads the entry only while it is built and never changes it: after
// an accepted run the caller finds the entry again (a song load may have deleted it
// meanwhile), reads newKeyText (and isSongSpecific) and applies them. Every key is captured, Escape and
// Return included; only the buttons close it. A key another command has is named at once;
// OK then asks whether this command takes it (the other is left without a key) or the
// user chooses another. GUI thread.
class DialogCaptureUserKeySequence : public MyQDialog {
    Q_OBJECT

public:
    using KeyOwnerLookup = std::function<KeyOwner(const QKeySequence& key)>;

    // ownerOf is asked each time a key is captured and at OK (the commands may change
    // while the dialog is up); without it no key counts as used.
    DialogCaptureUserKeySequence(QWidget* parent, const ShortcutEntry* entry, KeyOwnerLookup ownerOf = {});

    // The captured key's native text; the actual key while none was captured.
    QString newKeyText() const;
    bool isSongSpecific() const;
    // The actual and the new key are highlighted while they differ from the default.
    void updateLabelColours();

public Q_SLOTS:
    void on_pushButtonResetTodefault_clicked();
    // A used key is given to this command only when the user agrees.
    void accept() override;

protected:
    // Takes every key before the shortcut map sees it, so a key that a command already
    // uses arrives here as a key press instead of running that command.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildForm(const ShortcutEntry* entry);
    // Names the command that has the new key, if any.
    void showKeyOwner();
    KeyOwner ownerOfNewKey() const;

    KeyOwnerLookup ownerOf;
    QString commandName;
    QLabel* labelDefaultShortcut;
    QLabel* labelActualShortcut;
    QLabel* labelNewShortcut;
    QLabel* labelKeyInUse;
    QCheckBox* checkBoxSongSpecific;
};
