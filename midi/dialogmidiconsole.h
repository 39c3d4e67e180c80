#pragma once

#include "app/myqdialog.h"

// The MIDI monitor: the MIDI events coming in and going out, as they pass. So far an
// empty window the main window owns; the event list arrives with the MIDI work. GUI
// thread.
class DialogMidiConsole : public MyQDialog {
    Q_OBJECT

public:
    explicit DialogMidiConsole(QWidget* parent = nullptr);
};
