#pragma once

#include "app/dialogerrorconsole.h"
#include "engine/enginecontext.h"
#include "engine/plugincatalogue.h"
#include "script/variablestore.h"

#include <QMainWindow>
#include <QString>
#include <QTimer>

class QApplication;
class QPushButton;
class QKeyEvent;

// The main window: the hub of the program and the owner of the song's objects. There is
// one, reached through mainWindow from GUI-side code while it exists. It is the engine's
// context (EngineContext, with the song model's SongContext below it): the song, the
// chains and the engine's state are members the engine and the model reach without the
// window.
class WindowTarno2 : public QMainWindow, public EngineContext {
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

    // Run every 20 ms on the GUI thread: among its work it moves the message log's queued
    // lines on to the error console.
    void updateTransportButtons();

    // Plug-in hosting -----------------------------------------------------------------
    // Writes every configuration file into the configuration folder (so far the plug-in
    // catalogue's "./MyPluginList.xml" and "./MyPathList.xml"), then makes the data folder
    // current. GUI thread.
    void saveAllConfFiles();
    // When the first catalogue record of the name holds another sidechain state, every
    // record of the name takes it and the configuration files are saved. GUI thread.
    void setPluginSidechainState(const QString& name, int32_t value) override;
    // The palette's "Default Chain Color" as hexadecimal RGB without "#".
    QString defaultChainColor() const override;

    QString dataFolder;                    // the user folder
    QString configurationFolder;           // where the configuration files live
    bool configurationFolderIsNew = false; // a per-machine folder that is still empty
    QString workingFolder;                 // current folder when the window was built

    // --- The audio device (windowtarno2audio.cpp) ---

    // Stops and reopens the current driver (Reset-ASIO button, script command
    // restartASIODriver, a change of driver in the preferences); the engine pauses
    // meanwhile. A driver that does not start is reported in a box. GUI thread.
    void restartAsioDriver();
    // Once a second: the Reset-ASIO button's colour and visibility for the driver state.
    void setAsioResetButtonState(bool driverLoaded);
    // Shows the Reset-ASIO button also while a driver runs (showResetASIOInUI).
    void setResetAsioButtonVisible(bool visible);

    bool showResetASIOInUI = false;                   // keep the Reset-ASIO button visible while a driver runs
    QPushButton* pushButtonResetAsioDriver = nullptr; // red while no driver runs; restarts the driver

    // --- The error and log console ---

    // Shows the console, raised when asked, at the place it had when it was hidden (a
    // moved console keeps its place). Any thread: from another one it re-posts itself.
    void showErrorConsole(bool raise);

    // Runs one command line (a command word and its arguments) as an anonymous
    // one-action script; true when the command was recognised and started.
    bool executeCommandScript(const QString& command, const QString& parameters, bool printNewVariablesInConsole);

    DialogErrorConsole errorConsole; // the error and log console; a window of its own

    float treeWidgetItemFontSize = 8.0f; // point size of the browsers' tree items

    // --- Start-up and shutdown ---

    // Reads the main configuration file ("./MyConf.xml" at start-up) into the settings
    // below; what it lacks keeps its default. False for a missing or damaged file (a
    // damaged one is logged). Defined in windowtarno2conf.cpp.
    bool readConf(const QString& path);
    // Writes the settings to the main configuration file; false when it cannot be written
    // (logged).
    bool saveConf(const QString& path);

    // Fills the persistent rack from the persistent-chains file; a missing file leaves it empty.
    void openPersistentChains(const QString& path);
    // Re-applies the colour palette to what is coloured once (mode buttons, looper view, markers).
    void updateColorsFromPalette();
    // Maximises the window when it was left maximised, and restores the splitter sizes.
    void restoreWindowState();
    // The number of plug-in folder entries of the plug-in catalogue.
    int countPluginPaths() const;
    // Loads a script file and starts it at once; returns its id, empty when nothing was
    // started. With warnIfUnableToLoad false a missing file is silent.
    QString loadScript(const QString& defaultFolder, const QString& currentFolder, const QString& fileName,
                       const QString& arguments = QString(), bool warnIfUnableToLoad = true, bool songSpecific = false);
    // Opens the welcome and tutorial launcher.
    void showWelcomeAndTutorialDialog();
    // Gives an empty song the chain "New" and shows a hint for 6 seconds.
    void addFirstChainWithHint();
    // Sees every key press and release first: Ctrl switches the looper view's temporary
    // mouse mode. Never consumes the event.
    void handleControlKeyForLooperView(QKeyEvent* event);

    QString confFileVersion;                   // version of the program that last wrote MyConf.xml
    QString firstVersion;                      // version of the first run that wrote it
    bool checkForNewerVersionAtStartup = true; // ask the vendor for a newer version at start-up
    bool showTutorialAtStartup = true;         // open the welcome and tutorial launcher at start-up
    bool maximizedState = false;               // the window was maximised when it last closed
    bool consoleCommandIsEnabled = false;      // the console offers its command input
    float volumeSliderMaxScale = 2.0f;         // maximum gain of every volume fader
    int nbChainFiles = 0;                      // chain files found by the chain browser's last fill
    int nbSongs = 0;                           // songs found by the song browser's last fill
    int maxNbOfTracks = 0;                     // usage counters of MyConf.xml, reported by the version check
    int maxNbOfLoops = 0;
    int nbOfScripts = 0;
    int nbOfInterfaces = 0;
    int nbOfExecutions = 0; // program runs, raised by one when MyConf.xml is read
    int nbOfInterfaceExecutions = 0;
    bool confFileDamaged = false; // MyConf.xml could not be read: exit leaves it as it is

    VariableStore variableStore; // script and QML variables
    // Song values published as script variables go into variableStore.
    void publishVariable(const char* name, const QString& value) override;

    // Plug-in hosting
    PluginCatalogue pluginCatalogue; // every plug-in class known, read at start-up

public Q_SLOTS:
    // The engine's reset handling, then the transport buttons follow.
    void handleDriverReset() override;
    void on_pushButtonResetAsioDriver_clicked();
    // showErrorConsole's way onto the GUI thread.
    void showErrorConsoleQueued(bool raise);
    // "Show Error/Log console...": shows and raises the console.
    void on_actionShow_Error_console_triggered();

Q_SIGNALS:
    // One formatted line of the message log, on the GUI thread, in order.
    void logLineReady(const QString& line);

private:
    void drainMessageQueue();
    void openAudioDevice();
    void closeAudioDevice();
    void createResetAsioButton();
    // Reads the catalogue files in the configuration folder; on a first launch (no
    // folder list yet) offers the first scan.
    void readPluginCatalogueFiles();

    QTimer transportTimer;
    QTimer driverStateTimer;           // once a second: the Reset-ASIO button
    bool lastDriverLoadedState = true; // of setAsioResetButtonState
};

// The one main window; null before it is built and after it is gone.
extern WindowTarno2* mainWindow;
