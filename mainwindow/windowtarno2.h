#pragma once

#include "app/dialogerrorconsole.h"
#include "app/messagequeue.h"
#include "model/song.h"

#include <QMainWindow>
#include <QString>
#include <QTimer>

#include <atomic>

class QApplication;

// The main window: the hub of the program and the owner of the song's objects. There is
// one, reached through mainWindow from every subsystem while it exists.
class WindowTarno2 : public QMainWindow {
    Q_OBJECT

public:
    // userFolder: the user folder with forward slashes (see findUserFolder). Sets
    // mainWindow; the folder that is current now becomes the working folder.
    WindowTarno2(QApplication* application, const QString& userFolder, QWidget* parent = nullptr);
    ~WindowTarno2() override;

    // Writes the song document to path, relative to the working folder, which it makes
    // current first. adoptPath makes path the song's file; refreshBrowsers updates the
    // file browsers afterwards. Returns success. The crash handler calls it on the
    // crashing thread without any lock.
    bool saveSong(const QString& path, bool withLoopDataFiles, bool adoptPath, bool refreshBrowsers);

    // Run every 20 ms on the GUI thread: among its work it moves the queued log lines on
    // to the error console.
    void updateTransportButtons();

    QString dataFolder;                    // the user folder
    QString configurationFolder;           // where the configuration files live
    bool configurationFolderIsNew = false; // a per-machine folder that is still empty
    QString workingFolder;                 // current folder when the window was built
    QString projectFilePath;               // the song's file; empty while untitled

    MessageQueue messageQueue;             // log lines from every thread (see logMessage)
    std::atomic<bool> printingError{true}; // while off, error lines are not logged

    Song songInfo;
    int audioEngineMode = 1; // 1 real time; 2 offline rendering of the engine (fixed random values)

    // --- The error and log console ---

    // Shows the console, raised when asked, at the place it had when it was hidden (a
    // moved console keeps its place). Any thread: from another one it re-posts itself.
    void showErrorConsole(bool raise);

    // Runs one command line (a command word and its arguments) as an anonymous
    // one-action script; true when the command was recognised and started.
    bool executeCommandScript(const QString& command, const QString& parameters, bool printNewVariablesInConsole);

    DialogErrorConsole errorConsole; // the error and log console; a window of its own

    float treeWidgetItemFontSize = 8.0f; // point size of the browsers' tree items

public Q_SLOTS:
    // showErrorConsole's way onto the GUI thread.
    void showErrorConsoleQueued(bool raise);
    // "Show Error/Log console...": shows and raises the console.
    void on_actionShow_Error_console_triggered();

Q_SIGNALS:
    // One formatted line of the message log, on the GUI thread, in order.
    void logLineReady(const QString& line);

private:
    void drainMessageQueue();

    QTimer transportTimer;
};

// The one main window; null before it is built and after it is gone.
extern WindowTarno2* mainWindow;
