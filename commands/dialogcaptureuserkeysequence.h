#pragma once

#include "app/myqdialog.h"

class QCheckBox;
class QLabel;
class ShortcutEntry;

// Captures the next key combination the user presses as a command's new shortcut; shows
// the command's name, default and actual key, offers the default back and holds the
// song-specific flag. It reads the entry only while it is built and never changes it: after
// an accepted run the caller finds the entry again (a song load may have deleted it
// meanwhile), reads newKeyText (and isSongSpecific) and applies them. Every key is captured, Escape and
// Return included; only the buttons close it. GUI thread.
class DialogCaptureUserKeySequence : public MyQDialog {
    Q_OBJECT

public:
    DialogCaptureUserKeySequence(QWidget* parent, const ShortcutEntry* entry);

    // The captured key's native text; the actual key while none was captured.
    QString newKeyText() const;
    bool isSongSpecific() const;
    // The actual and the new key are highlighted while they differ from the default.
    void updateLabelColours();

public Q_SLOTS:
    void on_pushButtonResetTodefault_clicked();

protected:
    // Takes every key before the shortcut map sees it, so a key that a command already
    // uses arrives here as a key press instead of running that command.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* labelDefaultShortcut;
    QLabel* labelActualShortcut;
    QLabel* labelNewShortcut;
    QCheckBox* checkBoxSongSpecific;
};
