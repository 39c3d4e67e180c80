#pragma once

#include <QString>

class QWidget;

// The file dialog "Open script File" over the dialog, starting at the current file (or
// the data folder when the text names none); the chosen path, or an empty
// text when cancelled. Dialogs that stay on top leave that layer while it is open. GUI
// thread; modal.
//
// A least body, waiting for the script subsystem's scripts folder: it starts from the
// current file's folder.
QString openScriptFileDialog(QWidget* dialog, const QString& currentText);
