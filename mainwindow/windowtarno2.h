#pragma once

#include "app/messagequeue.h"
#include "engine/plugincatalogue.h"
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

    // Plug-in hosting -----------------------------------------------------------------
    // Writes every configuration file into the configuration folder (so far the plug-in
    // catalogue's "./MyPluginList.xml" and "./MyPathList.xml"), then makes the data folder
    // current. GUI thread.
    void saveAllConfFiles();
    // Called when a plug-in's creation found whether it has a sidechain input (2) or not
    // (1): when the first catalogue record of the name holds another value, every record
    // of the name takes it and the configuration files are saved. GUI thread.
    void setPluginSidechainState(const QString& name, int32_t value);

    QString dataFolder;                    // the user folder
    QString configurationFolder;           // where the configuration files live
    bool configurationFolderIsNew = false; // a per-machine folder that is still empty
    QString workingFolder;                 // current folder when the window was built
    QString projectFilePath;               // the song's file; empty while untitled

    MessageQueue messageQueue;             // log lines from every thread (see logMessage)
    std::atomic<bool> printingError{true}; // while off, error lines are not logged

    Song songInfo;
    int audioEngineMode = 1; // 1 real time; 2 offline rendering of the engine (fixed random values)

    // Plug-in hosting
    PluginCatalogue pluginCatalogue;  // every plug-in class known, read at start-up
    bool useRecycleBin = true;        // removed plug-ins are parked for reuse (MyConf.xml setting)
    bool pluginLoadErrorFlag = false; // a plug-in was not in the catalogue or could not be loaded

Q_SIGNALS:
    // One formatted line of the message log, on the GUI thread, in order.
    void logLineReady(const QString& line);

private:
    void drainMessageQueue();
    // Reads the catalogue files in the configuration folder; on a first launch (no
    // folder list yet) offers the first scan.
    void readPluginCatalogueFiles();

    QTimer transportTimer;
};

// The one main window; null before it is built and after it is gone.
extern WindowTarno2* mainWindow;
