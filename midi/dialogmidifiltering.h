#pragma once

#include "app/myqdialog.h"

#include <array>

class QCheckBox;
struct MidiDeviceMapping;

// Chooses which kinds of channel message an input mapping lets through: its six include
// flags, written into the mapping only on OK. The caller sets mapping, then
// loadIncludeFlags, then runs it. GUI thread.
class DialogMidiFiltering : public MyQDialog {
    Q_OBJECT

public:
    explicit DialogMidiFiltering(QWidget* parent = nullptr);

    // Ticks the boxes of the mapping's flags that are true; nothing without a mapping.
    void loadIncludeFlags();

    MidiDeviceMapping* mapping = nullptr; // not owned

public Q_SLOTS:
    void on_buttonBox_accepted();

private:
    // In the order of the flags: note on/off, controller, program change, note
    // aftertouch, channel aftertouch, pitch bend.
    std::array<QCheckBox*, 6> boxes{};
};
