#pragma once

#include "app/dialogerrorconsole.h"
#include "engine/asiodevicemanager.h"
#include "engine/plugincatalogue.h"
#include "model/song.h"
#include "script/variablestore.h"

#include <QMainWindow>
#include <QMutex>
#include <QString>
#include <QTimer>

#include <atomic>
#include <vector>

class AutomationTarget;
class EventMarker;
class FxChain;
class Loop;
class QApplication;
class QPushButton;
class QKeyEvent;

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

    // Run every 20 ms on the GUI thread: among its work it moves the message log's queued
    // lines on to the error console.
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


    Song songInfo;
    int audioEngineMode = 1; // 1 real time; 2 offline rendering of the engine (fixed random values)

    // --- The audio device (windowtarno2audio.cpp) ---

    // Stops and reopens the current driver (Reset-ASIO button, script command
    // restartASIODriver, a change of driver in the preferences); the engine pauses
    // meanwhile. A driver that does not start is reported in a box. GUI thread.
    void restartAsioDriver();
    // After every successful driver start: sets the chains up for the driver's block
    // size and rate, and lets the engine run blocks of that size again.
    void updateAllChainsAudioSetup(bool atStart);
    // Re-resolves by mapped name the input, output and tap ports of every song,
    // persistent and metronome chain, giving found ports fresh buffers; create makes
    // missing ports (unmapped). The caller holds engineMutex.
    void rebindAudioPorts(bool create);
    // Once a second: the Reset-ASIO button's colour and visibility for the driver state.
    void setAsioResetButtonState(bool driverLoaded);
    // Shows the Reset-ASIO button also while a driver runs (showResetASIOInUI).
    void setResetAsioButtonVisible(bool visible);
    // Applies the song's tempo and signature again after the block size or the rate
    // changed; nothing while no engine rate is known. lockLoops: loops change under
    // engineMutex.
    void applyTempoAndSignature(double tempo, int32_t numerator, int32_t denominator, bool boundsFlag, bool lockLoops);
    // Script command resetOfflineTime: restarts the simulated clock in offline engine
    // mode; false, changing nothing, in any other mode.
    bool resetOfflineTime();

    AsioDeviceManager asioDeviceManager;           // audio driver, named ports, offline renderer
    std::vector<FxChain*> songChains;              // the song's chains in rack order; owned
    std::vector<FxChain*> persistentChains;        // the persistent chains; owned
    std::vector<FxChain*> metronomeChains;         // the two metronome chains; owned
    std::atomic<int> chainsBlockSize{0};           // block size the chains are set up for; the engine skips other blocks
    std::atomic<bool> songProcessingEnabled{true}; // while false the engine skips its blocks (song or driver opening)
    std::atomic<bool> driverRestarting{false};     // set under engineMutex while the driver restarts; the engine skips blocks
    bool showResetASIOInUI = false;                // keep the Reset-ASIO button visible while a driver runs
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
    // Asks the audio thread to stop (or pause) at the end of its next block; lock: take
    // engineMutex. Returns at once while the song neither runs nor pauses.
    void requestTransportStop(bool lock, bool stop, double targetBeat);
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
    bool confFileDamaged = false;     // MyConf.xml could not be read: exit leaves it as it is

    // ---- Song model: chains, loops and markers as the song model reaches them ----

    // Caches in firstRecordLoop the unlocked record loop with the earliest start on the
    // active song chains (master tape excluded); ties: the earlier end, then the selected
    // track. GUI thread, or any thread holding engineMutex.
    void findFirstRecordLoop();
    // Clears every reference the window keeps to a loop that leaves its track or dies.
    void forgetLoop(const Loop* loop);
    // songLength = the largest loop end and the last active marker's bar.
    void computeSongEnd();
    // Asks the looper view to repaint at its next frame. Any thread.
    void requestViewRepaint();
    // Recomputes the rows of every song track for the looper view and repaints it.
    void computeAllverticalSlots();
    // The first loop of a song chain's track whose name or id is the text, or null.
    Loop* findLoopByNameOrId(const QString& text) const;
    // The first loop of the type starting exactly at the bar on an active song chain,
    // skipping locked loops (and, when asked, loops with content; the song's pending jam
    // loop still counts as empty with MIDI only). Null when none.
    Loop* findLoopStartingAt(int loopType, double bar, bool skipLoopsWithContent) const;
    // The loop a play loop plays: its record loop's best take when it uses best takes and
    // the take has as many samples as the record loop, else its record loop.
    Loop* getLinkedRecordLoop(const Loop* playLoop) const;
    // The song chain with that chain name, track name or 1-based number, or null.
    FxChain* findChainByName(const QString& text) const;
    // The target's present normalized value, NaN when it cannot be resolved.
    double getAutomationParameterValue(const AutomationTarget& target) const;
    // Audio thread: sets a target from an automation value clamped to [0, 1], skipping a
    // value the target already has. False (and logged) for a target out of reach.
    bool setParameterFromAutomation(const AutomationTarget& target, double value);

    FxChain* masterTapeChain = nullptr;     // the chain "__MasterTape__", when there is one
    Loop* masterTapeLoop = nullptr;         // the loop the master tape records into
    int64_t masterTapePosition = 0;         // its recording position in samples
    Loop* firstRecordLoop = nullptr;        // cache of findFirstRecordLoop
    Loop* freeTempoLoop = nullptr;          // the loop of a running free-tempo first recording
    Loop* lastCreatedLoop = nullptr;        // script variables "lastCreatedLoopID" and "...Color"
    Loop* lastCreatedRecordLoop = nullptr;  // "lastCreatedRecordLoopID" and "...Color"
    Loop* lastCreatedPlayLoop = nullptr;    // "lastCreatedPlayLoopID" and "...Color"
    EventMarker* lastCreatedMarker = nullptr; // "lastCreatedMarkerID"
    float bufferTransitionWidth = 0.006f;   // de-click ramp length in seconds
    int looperMode = 0;                     // 0, 1 or 2 (script command "setLooperMode")
    VariableStore variableStore;            // script and QML variables
    std::atomic<bool> viewRepaintRequested{false}; // polled by the looper view

    // Plug-in hosting
    PluginCatalogue pluginCatalogue;  // every plug-in class known, read at start-up
    bool useRecycleBin = true;        // removed plug-ins are parked for reuse (MyConf.xml setting)
    bool pluginLoadErrorFlag = false; // a plug-in was not in the catalogue or could not be loaded

public Q_SLOTS:
    // Queued to the GUI thread by a driver's reset request: stops the driver, which
    // stays stopped until the user restarts it.
    void handleDriverReset();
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
    QTimer driverStateTimer;            // once a second: the Reset-ASIO button
    QMutex driverResetMutex;            // handleDriverReset against itself
    bool lastDriverLoadedState = true;  // of setAsioResetButtonState
};

// The one main window; null before it is built and after it is gone.
extern WindowTarno2* mainWindow;
