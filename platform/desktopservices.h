#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QUrl;

// The freedesktop.org services of the user's session bus. Without a session bus (no
// desktop, as in the tests) nothing is asked and the answers say so.

// Asks the file manager to show the file selected (FileManager1.ShowItems). The answer
// comes later on the context's thread, or at once without a session bus: shown, or why not.
void showItemInFileManager(const QString& absoluteFilePath, QObject* context,
                           const std::function<void(bool shown, const QString& error)>& done);

// Keeps the screen saver and the system's power saving away for the life of the process,
// or until releaseScreenSaver (ScreenSaver.Inhibit); false when there is no session bus
// to ask. Asking again while held changes nothing. GUI thread.
bool inhibitScreenSaver(const QString& applicationName, const QString& reason);
// Lets the screen saver and power saving work again (ScreenSaver.UnInhibit): at once when
// the inhibition's answer has come, otherwise as soon as it comes. GUI thread.
void releaseScreenSaver();

// Opens a local file with the desktop's default application for its type (for a text
// file, the user's text editor); false when the desktop could start none. GUI thread.
// Replaceable, so that tests see what would be opened without starting a program.
using LocalFileOpener = bool (*)(const QString& absoluteFilePath);
extern LocalFileOpener localFileOpener;

// Opens a web address in the user's default browser (the shell's "open"); false when the
// desktop could start none. GUI thread. Replaceable, so that tests see what would be
// opened without starting a browser.
using WebPageOpener = bool (*)(const QUrl& address);
extern WebPageOpener webPageOpener;

// Opens a file in the desktop's text editor: the default application for plain text,
// whatever the file's own type, so that a QML interface or a script is shown for editing
// and never run. Started directly (no shell), the path passed as one argument. False
// when the desktop names no text editor or it could not be started. GUI thread.
// Replaceable, so that tests see what would be opened without starting a program.
using TextFileOpener = bool (*)(const QString& absoluteFilePath);
extern TextFileOpener textFileOpener;

// The program and arguments that a desktop entry's Exec line gives for one local file:
// %f, %F, %u and %U become the file (as one argument; a word that holds the code with
// other text is dropped), the other field codes go, "%%" is a percent sign. Empty when
// the line names no program.
QStringList desktopExecCommand(const QString& execLine, const QString& absoluteFilePath);
