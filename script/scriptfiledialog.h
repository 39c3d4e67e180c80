#pragma once

#include <QString>

class QWidget;

// The file dialog "Open script File" of the dialogs that name a script (link, script
// button, marker, MIDI-learn edit): it starts at the current file, a relative name
// counting from the user's scripts folder (the folder itself for an empty name), and gives the chosen file relative to
// that folder when it lies inside it, else as chosen; an empty text when cancelled. Dialogs that stay on top leave that
// layer while it is open. GUI thread; modal.
QString openScriptFileDialog(QWidget* parent, const QString& currentFileName);

// The platform's open-file dialog the chooser runs; replaceable so that tests can answer.
using ScriptFileChooser = QString (*)(QWidget* parent, const QString& caption, const QString& start,
                                      const QString& filter);
extern ScriptFileChooser scriptFileChooser;
