#pragma once

#include <QString>

class QApplication;

// The program's start and stop, in a fixed order. Each step writes a debug line
// "start-up: <step>" of the category "cadenzio.startup" (shown with
// QT_LOGGING_RULES="cadenzio.startup.debug=true").

// Before the application object exists: crash handler, user folder (the data folder), the
// MIDI input log, the graphics (chooseGraphics), the clock's origin, the C locale. Returns the
// user folder.
QString prepareProcess();

// With the application object: the single-instance question, the main window, the
// configuration files in their order, the theme, the version check (off the start-up
// path), the start-up script, the Qt message handler; then the event loop and the
// shutdown (transport stop, then the main window's destructor, which saves the
// configuration). Returns the exit code: the event loop's, or 0 for an early exit.
int runProgram(QApplication& application, const QString& userFolder);

// Copies every "*.xml" file of the folder into the next of its backup folders "Copies/A"
// to "Copies/J" in turn (the last one used is kept in the settings). Files equal to the
// newest backup are not copied again, and the backup of the last start that reached a
// clean exit is skipped by the rotation; without readable settings nothing is copied.
// Problems are Qt warnings only; start-up always goes on.
void backupConfigurationFiles(const QString& folder);
// Records that the start whose backup was taken last reached a clean exit: its backup
// is kept from then on.
void markBackupOfThisStartClean();
