#pragma once

#include "app/myqdialog.h"

class QCheckBox;
class QRadioButton;

// Asks, as a QML interface window closes, what becomes of the MIDI-learn associations
// made for its controls while it was open: kept only while the interface is shown, kept
// always, or deleted; and whether they belong to the current song. The caller applies
// the answer. GUI thread.
class DialogMidiLearnInterfaceType : public MyQDialog {
    Q_OBJECT

public:
    explicit DialogMidiLearnInterfaceType(QWidget* parent = nullptr);

    // 1 delete, 3 keep always, 2 keep while the interface is shown; 0 with none selected.
    int choice() const;
    // The song-specific box's state, whether or not it is enabled.
    bool isSongSpecific() const;

public Q_SLOTS:
    void on_radioButtonKeepMidiLearnInterfaceShown_clicked();
    void on_radioButtonKeepMidiLearn_clicked();
    void on_radioButtonDeleteMidiLearn_clicked();

private:
    QRadioButton* keepWhileShown;
    QRadioButton* keepAlways;
    QRadioButton* deleteAll;
    QCheckBox* songSpecific;
};
