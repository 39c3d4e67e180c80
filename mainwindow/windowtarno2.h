#pragma once

#include "app/dialogerrorconsole.h"
#include "app/messageboxbudget.h"
#include "app/midiassignment.h"
#include "commands/commandhost.h"
#include "commands/controllereventqueue.h"
#include "commands/scriptwidgetsfile.h"
#include "commands/shortcutentry.h"
#include "engine/enginecontext.h"
#include "engine/plugincatalogue.h"
#include "lyrics/linedata.h"
#include "files/songfilestamps.h"
#include "files/xmlelementcopy.h"
#include "mainwindow/mytimer.h"
#include "midi/mididevicelistfile.h"
#include "platform/osc/qoscbundle.h"
#include "remote/oscconnectionsfile.h"
#include "script/dialogbuttonswindow.h"
#include "script/scripthost.h"
#include "script/scriptthread.h"
#include "script/variablestore.h"

#include <QDateTime>
#include <QDir>
#include <QFont>
#include <QElapsedTimer>
#include <QIcon>
#include <QMainWindow>
#include <QMap>
#include <QMessageBox>
#include <QModelIndex>
#include <QMutex>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AutomationCurve;
class AutomationLoop;
class ChainWidget;
struct ChainElementOptions;
class CommandCall;
class ChordsViewer;
class ConfAttributeReader;
class DialogAnalysePluginCpuUsage;
class DialogExportAudio;
class DialogInterfaceBrowser;
struct InterfaceFolders;
struct InterfaceScriptButton;
class MyQMLInterface;
class DialogManageScripts;
class DialogMidiConsole;
class DialogPreferences;
class DialogRecorder;
class DialogWelcome;
class EventMarker;
class QBoxLayout;
class QPushButton;
class MyOscConnection;
class MyQOpenGLWidget;
class MyQRubberBand;
class MyScript;
class MyScriptAction;
class MyScriptButton;
class MyVolumeSlider;
class QMenu;
class PluginFx;
class PluginWidget;
class QApplication;
class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
struct AlkProject;
class QEnterEvent;
class QKeyEvent;
class QResizeEvent;
class QScrollBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWheelEvent;
class Track;
struct QuantizeSettings;
class QMenuBar;
class QSplitter;
class QThreadPool;
class QTimer;
class ShortcutEntry;
class SongDocument;
class SongInfoDialog;
struct SongViewSettings;
class Track;

namespace Ui {
class WindowTarno2;
}

// The main window: the hub of the program and the owner of the song's objects. There is
// one, reached through mainWindow from GUI-side code while it exists. It is the engine's
// context (EngineContext, with the song model's SongContext below it): the song, the
// chains and the engine's state are members the engine and the model reach without the
// window. Everything here runs on the GUI thread unless a declaration says otherwise.
//
// The window's work is spread over files named for their theme: windowtarno2.cpp (the
// construction and teardown), windowtarno2shortcuts.cpp (the command registry and the
// controller queues), windowtarno2variables.cpp (the built-in script variables),
// windowtarno2refresh.cpp (what the refresh timer serves), windowtarno2conf.cpp (the
// configuration files), windowtarno2audio.cpp (the audio device), windowtarno2song.cpp
// (song documents and the song lifecycle), windowtarno2autosave.cpp (autosave, recovery,
// persistent chains, presets file, regression comparison), windowtarno2transport.cpp (the
// transport buttons), windowtarno2chains.cpp (chain management and monitoring modes),
// windowtarno2chainstrips.cpp (the chain strips), windowtarno2loops.cpp (the loop
// commands), windowtarno2volumes.cpp (the main and metronome volumes),
// windowtarno2layout.cpp (splitters, resize rules, UI modes, tabs, wheel),
// windowtarno2viewcontrols.cpp (zoom, scroll bars, text sizes, snapping, status labels),
// windowtarno2browsers.cpp (the browser trees and the playlist commands),
// windowtarno2playlists.cpp (playlist files and the one-playlist view),
// windowtarno2diagnostics.cpp (CPU
// report, port dump, self-test), windowtarno2monitoring.cpp (monitored chain sets and
// chain links), windowtarno2scripts.cpp (the host of the scripts, the script timer and
// where scripts enter) and windowtarno2duties.cpp (the message queue, temporary messages,
// splitter sizes, a drag dropped on losing the focus).
// The transport, metronome chains and automation binding themselves are the engine's
// (EngineContext). The form itself is windowtarno2form.h with its texts and menus.
class WindowTarno2 : public QMainWindow, public EngineContext, public ScriptHost, public CommandHost {
    Q_OBJECT

public:
    // A text with its bar: one chord or lyric of the chords viewer's sheet.
    struct BarText {
        QString text;
        double bar = 0.0;
    };
    // The on-screen message over the looper view (showTemporaryMessage).
    struct TemporaryMessage {
        bool visible = false;
        QString text;
        uint32_t startMs = 0;
        uint32_t durationMs = 0;
        float sizeFactor = 1.0f;
        float opacity = 1.0f;
    };
    // One saved view of "Toggle horizontal zoom": the main tab and the looper view's zoom.
    struct UIView {
        int32_t mode = 1; // 0 chain editor, 1 looper view, 2 persistent chains
        double pixelsPerBar = 80.0;
    };

    // Built once by the program entry with the user folder (forward slashes) current.
    // Reads the configuration folder choice, builds the form and the looper view, reads
    // the plug-in, audio, MIDI, OSC and script-button files, opens the driver, starts the
    // timers, registers the commands and the built-in variables and starts an empty song.
    // Each step writes a debug line "construction: <step>" (category "cadenzio.startup").
    // The engine block runs none of the window's code before startEngine(), which whoever
    // built the window calls once it is built (a subclass's included); a subclass calls
    // stopEngine() in its destructor.
    WindowTarno2(QApplication* application, const QString& userFolder, QWidget* parent = nullptr);
    // Saves the configuration files, closes the devices and deletes the chains before the
    // members go; each step writes "teardown: <step>".
    ~WindowTarno2() override;

    // --- Construction's own services ---

    // The number of plug-in paths of the catalogue: one per record.
    int countPluginPaths() const;
    // Connects the looper view to the window and starts the empty song.
    void wireLooperView();
    // The main volume back to 1.0 (0 dB), on the song and on its label.
    void resetMainVolume();
    // The QActions with a shortcut of each menu of the menu bar (one level), in order.
    static QList<QAction*> collectAllMenuActions(QMenuBar* menuBar);

    // --- The command registry and the controller queues (windowtarno2shortcuts.cpp) ---

    // The first registered command with the id, or null. Any thread.
    ShortcutEntry* findShortcutById(int32_t id) const;
    // The command other than the one with exceptId that has the key, which the key dialog
    // names. Any thread.
    KeyOwner keyOwner(const QKeySequence& key, int32_t exceptId) const;
    // Gives the command the key, taking it from any other command that has it. GUI thread.
    void giveKeyTo(ShortcutEntry& entry, const QKeySequence& key);
    // Queues the command of a learned assignment that an incoming MIDI event matched, with
    // that event, the song bar and the time. Any thread (the MIDI input thread).
    void queueMidiShortcut(const MidiAssignment& assignment);
    // Runs the registered command with the id; false (logged) when none is registered. A
    // command that touches widgets runs on the GUI thread: at once when called there,
    // else as soon as the GUI thread takes it. Any thread.
    bool executeShortcutById(int32_t id, bool unused = false) override;
    // The command whose default key reads the text (native form, one pair of enclosing
    // quotes removed); false, logged as an error, when none.
    bool executeShortcut(const QString& keyText) override;
    // The command whose active key reads the text in portable form; false when none.
    bool executeUserShortcut(const QString& keyText) override;
    // Queues one controller event where controllerQueueOf says; queue 0 is served at once
    // on the calling thread, queue 1 at once on the GUI thread and otherwise as soon as
    // the GUI thread's event loop takes the call (the refresh timer serves it as well).
    // Any thread.
    void queueControllerEvent(const ControllerEvent& event);
    // Serves every event of a queue (0 or 1); queue 1 only on the GUI thread.
    void dispatchControllerEvents(int queue);

    // --- The built-in variables (windowtarno2variables.cpp) ---

    // Publishes the transport flags as "isPlaying", "isRecording" and "isPaused": takes
    // them from the song (under engineMutex), then publishes them. GUI thread.
    void publishTransportState();
    // The song's transport flags into publishedTransportFlags. Under engineMutex; the
    // engine block's way (it must not allocate), through transportStateChanged.
    void storeTransportFlags();
    // publishedTransportFlags into the variable store. GUI thread.
    void publishTransportFlags();
    // Song values published as script variables go into variableStore.
    void publishVariable(const char* name, const QString& value) override;

    // --- The refresh timer's services (windowtarno2refresh.cpp) ---

    // The CPU meter of one even tick: loads from the block times, smoothed, shown.
    // (With it, the CPU label tells the blocks the engine played as silence so far.)
    void updateCpuMeter();
    void showLostBlocks();
    int lostBlocksShown = 0;
    // The four menu actions that need a selection or a clipboard.
    void updateEditActions();

    // Duties the refresh timer serves; virtual so that the timer's schedule can be watched
    // on its own (saveSnapshot too).
    virtual void pushWatchedVariablesToQml();
    virtual void updateWindowTitle();
    // The MIDI devices opened again: with closeFirst every device is closed and all are
    // opened anew (the rescan); without, the devices that appeared are opened and the
    // open ones keep running (the hot-plug poll). Then the links are refreshed and the
    // song's "MyMidiConf.xml" read again. Never under engineMutex: closing an input waits
    // for its callback.
    virtual void reopenMidiDevices(bool closeFirst);
    // Known MIDI outputs plus inputs, for the once-a-second hot-plug poll.
    virtual int countMidiDevices() const;
    // positionOnly: the song position moved; otherwise the structure selection changed.
    virtual void updateSongStructureSelectedItems(bool positionOnly);

    // Run every 20 ms on the GUI thread: among its work it moves the message log's queued
    // lines on to the error console.
    void updateTransportButtons();
    void updateTimeDisplay(double beats, bool countInShown);
    void layoutChainRack(std::vector<FxChain*>& rack, int rows) override;
    // The mixer area's width for the rack positions used.
    void sizeMixerArea(int positionsUsed);
    void renumberChainsInBank();
    void updateSongStructureView(bool rebuildTree);
    void updateChordsAndLyricsVectors();
    void updateMonitoringButtons();
    void showTemporaryMessage(const QString& text, uint32_t durationMs, float size, float opacity) override;

    // --- Construction's calls into the window's other work ---

    // Takes the plug-in lists from the catalogue again, then refills the browsers
    // (refillBrowsers, windowtarno2browsers.cpp).
    void refreshBrowsers() override;
    void initChordMagnifier();
    // Pane 0 takes the window's width times first, pane 1 times second; the sizes are
    // kept as the splitter's defaults.
    void resizeMainVerticalSplitter(double first, double second);
    void resizeStructureAndTabViewsSplitter(double first, double second);

    // --- Transport (windowtarno2transport.cpp) ---

    // Requests a full stop and waits up to stopWaitSteps engine blocks (milliseconds) for
    // it; true when the song stopped.
    bool stopTransportAndWait();
    // The refresh timer's share of the transport (engineTransport's requests, the script
    // variables, the main volume slider following automation).
    void serveWindowTransportRequests();
    void freeTempoStopPressed() override;
    bool audioExportRunning() const override;
    void monitoringChanged() override;
    void transportStateChanged() override;
    void showNoDriverMessage() override;
    void showTempoAndSignature(double tempo) override;
    void transportPositionMoved() override;
    void temporaryMarkersDeleted() override;

    static constexpr int stopWaitSteps = 100;
    std::atomic<bool> transportStatePublishRequested{false}; // the engine block changed the transport
    // The transport as last stored by whoever changed it, for the variable store.
    enum : uint8_t {
        transportRunning = 1,
        transportPaused = 2,
        transportRecording = 4,
        transportPausedWhileRecording = 8
    };
    std::atomic<uint8_t> publishedTransportFlags{0};

    // --- Chain management (windowtarno2chains.cpp) ---

    // A new song chain at the end of the song rack; null (with the no-driver message)
    // while no driver gives a rate.
    FxChain* addChain(const QString& name) override;
    // Loads a plug-in at the end of the chain the text names; the new instance's id, empty
    // when none was loaded.
    QString addPlugin(const QString& chainText, const QString& pluginName, bool flag) override;
    Track* getTrackOfChain(const QString& text) const;
    // The track of the song chain at the 0-based index, or null.
    Track* getTrackAtIndex(int index) const;
    // One entry of the chain menu for the song or the persistent rack.
    void showChainMenu(const QString& action, bool persistent);
    // Named sends whose chain the rack has become real sends; the others stay named.
    void resolveNamedChainSends(std::vector<FxChain*>& rack);
    // A copy of the source chain (settings, plug-ins with their state, sends, loops with
    // new ids, play loops relinked to the copies) right after it. Null when none was made.
    FxChain* duplicateTrack(FxChain* source) override;
    // Deletes every persistent chain (under engineMutex, deleted after it).
    void clearPersistentChains();

    // --- Loop queries (windowtarno2loops.cpp) ---

    // The looper view's selected chain and first selected loop; null without a view.
    FxChain* getSelectedChain() const;
    Loop* getSelectedLoop() const;
    // The track index a jam command's number names: below nbOfTrackInBank, within the
    // current bank; otherwise absolute.
    int jamTrackIndex(int track) const;
    // The smallest loop edge after base plus one block, or navigation marker after base;
    // the largest double when none.
    double nextLoopTarget(double base) const;

    // --- Main and metronome volumes (windowtarno2volumes.cpp) ---

    // The main output gain: the song takes it exactly, the slider and its dB label show
    // it. GUI thread (scripts, controllers, the context menu).
    void setMainVolume(double gain) override;
    // The factor on both metronome chains (0 is the soft mute); stopped, their gains take
    // it at once. widgetsFollow: the slider and the mute button show it.
    void setMetronomeAllSongsVolume(float factor, bool widgetsFollow) override;
    // The slider and label follow the song's gain when automation moved it.
    void followMainVolume();
    // --- Learn context menus (windowtarno2learnmenus.cpp) ---

    // Runs a context menu with "MIDI learn...", "Unlearn/Edit..." (when an association of
    // the event id exists) and "Keyboard shortcut..." (for a command with a key) added,
    // and carries out the learn entry chosen; the chosen action, or null. eventId is the
    // command id + 1000, or a transport code 0..6; contextFlags the scope a learned
    // association gets.
    QAction* execLearnContextMenu(QMenu& menu, int32_t eventId, const QString& learnName, const QPoint& position,
                                  int32_t contextFlags = 1);
    // Runs the MIDI learn dialog on midiLearnCapture for the event id; a learned event
    // becomes an association of the list with the context's scope, and MyConf.xml is
    // saved. True when one was learned.
    bool learnMidiForEvent(int32_t eventId, const QString& name, int32_t contextFlags);
    // Runs the unlearn dialog on the associations of the event id and context, then saves
    // MyConf.xml.
    void editLearnedForEvent(int32_t eventId, int32_t contextFlags);
    // Runs the key capture dialog for the command; accepted, the captured key becomes
    // its active key.
    void captureKeyForEntry(ShortcutEntry& entry);
    // Writes MyConf.xml into the configuration folder after a learn; a damaged file read
    // at start stays for the user to mend.
    void saveConfAfterLearn();
    // The QML controls' half (windowtarno2qml.cpp). The command a QML control names by
    // action "shortcut" (default key), "userShortcut" (active key) or "shortcutByID".
    ShortcutEntry* shortcutNamedByQml(const QString& action, const QString& parameters) const;
    // Whether the command (type "shortcut") or the script and arguments (type
    // "loadScript") of a QML control of that context and interface is bound already.
    bool qmlControlHasBinding(const QString& type, const QString& action, const QString& parameters,
                              int contextFlags, int32_t interfaceKey) const;
    // "MIDI learn..." of a QML control: the association made carries the interface.
    void learnForQmlControl(MyQMLInterface* qmlInterface, const QString& type, const QString& rawAction,
                            const QString& action, const QString& parameters, int contextFlags);
    void learnScriptLinkForQml(int contextFlags);
    // "Unlearn/Edit..." of a QML control.
    void editLearnedForQmlControl(const QString& type, const QString& action, const QString& parameters,
                                  int contextFlags, int32_t interfaceKey);
    // The transport bar's sliders, when the form has them.
    MyVolumeSlider* mainVolumeSlider() const;
    MyVolumeSlider* metronomeVolumeSlider() const;

    double shownMainVolume = 1.0; // the gain the main volume slider and label show

    // ==== Song documents (windowtarno2song.cpp, windowtarno2autosave.cpp) ====

    // The questions and file choosers of the song commands, one replaceable function each
    // so that tests can answer them. question shows a modal box kept on top.
    using SongQuestion = QMessageBox::StandardButton (*)(QWidget* parent, const QString& title, const QString& text,
                                                         QMessageBox::StandardButtons buttons);
    using SongFileChooser = QString (*)(QWidget* parent, const QString& caption, const QString& folder,
                                        const QString& filter);
    using SongMessage = void (*)(QWidget* parent, const QString& title, const QString& text);
    static SongQuestion songQuestion;
    static SongFileChooser openFileChooser;
    static SongFileChooser saveFileChooser;
    static SongMessage songMessage; // a non-modal information box

    // Writes the song document to path (relative paths count from the data folder, which
    // it makes current first) with its side files: with withLoopDataFiles the loops' data
    // files into the song folder of path; makeCurrent makes path the song's file and
    // clears the modified flags; refreshBrowsers marks a save the user asked for (it
    // consults the looper view's typed count, refreshes the browsers and tells the user of
    // a failure). False when path is empty or the document or a data file could not be
    // written: the flags and paths then stay as they were. The crash handler calls it
    // through saveCrashSong.
    bool saveSong(const QString& path, bool withLoopDataFiles, bool makeCurrent, bool refreshBrowsers) override;
    // Reads a song document into the window: settings, markers, chains with their loops
    // and data, the side files, then starts the song's start script. A missing, damaged or
    // incomplete document is logged and leaves the song, the paths and the recent projects
    // as they were. checkBackup and allowRecoveryPrompt together offer a newer backup.
    // True when the document (or its backup) was opened.
    bool openSong(const QString& path, bool checkBackup, bool allowRecoveryPrompt) override;
    // The chain of a "ChainInfo" element in the list's rack (shared chains resolved).
    FxChain* openChainInfo(const XmlNode* element, std::vector<FxChain*>& list, const QString& loopDataFolderName,
                           bool resolveShared);
    // Closes the window as a termination signal or a later start's take-over does: nothing
    // is asked (an open dialog or question is closed first), a modified song is autosaved
    // as its backup, and the configuration is saved when the window goes.
    void closeWithoutQuestions();
    // Closes the song (asking to save it unless force) and leaves an empty, untitled one;
    // false when the user cancelled or the save failed.
    bool newSong(bool force) override;
    // The place of a side file of the song in its song folder ("" when none can be derived).
    QString songSpecificFilePath(const QString& name) const;
    // The song folder of Song::songFilename, created when missing; "" when there is none.
    QString makeSongFolder();
    // The export dialog, when made, takes the new song's range (after a song is opened or
    // made).
    void resetExportRange();
    // Most recent first, at most 10, each once; only files named "*.xml"; paths inside the
    // data folder stored relative to it. atEnd appends (reading MyConf.xml).
    void addToRecentProjects(const QString& path, bool atEnd);
    void updateRecentProjectMenu();
    void openRecentFile(const QString& fileName);
    void openSongFromTreeWidget(QWidget* tree, const QString& text);
    // The "Songs" folder of the user folder, where the file dialogs start.
    QString songsFolder() const;
    // The crash handler's save to "crashFile.xml": only a song with unsaved changes; the
    // previous crash song is kept whole, its song folder too, as "crashFile-previous.xml".
    void saveCrashSong();

    // Autosave and recovery (windowtarno2autosave.cpp).
    QString backupFileName(const QString& path);
    virtual bool offerBackupRecovery(const QString& backupPath, const QString& referencePath);
    // Writes the song's backup (backupFileName of its file) and notes it as unsaved work,
    // so that a start after a kill offers it; the song's file and flags stay. Runs while
    // the song plays, pauses or records too: the loops' audio is copied in short holds of
    // engineMutex, so the block records on without a gap.
    virtual void autoSave();
    // Whether the song holds work no backup has yet: an edit since the last autosave, or
    // audio or events recorded since (a take being recorded).
    bool hasWorkSinceAutosave() const;
    // A backup or crash song written as the program went away holds work the user has not
    // seen saved: its path is noted in the data folder, and the next start offers it
    // whatever the times of the files around it (the configuration is saved after it).
    void noteUnsavedWork(const QString& songPath);
    // The song was saved or its work given up: no start offers the noted backup.
    void forgetUnsavedWork();
    // At start: offers the noted song once and forgets the note; false when there was
    // none (or its song is gone).
    bool offerNotedUnsavedWork();
    // Asks whether to open the song a previous session left unsaved, and opens it.
    bool offerUnsavedSong(const QString& path);
    // Removes from the loop data folder of a song document the files of loops the song
    // no longer has (for the documents that songs take turns in: the untitled backup and
    // the crash song).
    void pruneRecordsOutsideSong(const QString& documentPath);

    // The persistent chains file, laid out as a song document with the chains only.
    // Opening gives false for a file that is there but cannot be read (logged), true when
    // it was read or there is none.
    bool openPersistentChains(const QString& path);
    bool savePersistentChains(const QString& path);
    // The configuration's "MyPersistentChains.xml" could not be read at start: exit leaves
    // it for the user to mend rather than write the chains of this run over it.
    bool persistentChainsFileDamaged = false;

    // The built-in regression test (see SongComparer); its tolerances are the members
    // tests*Threshold and its picture goes to "./TestResults".
    int compareSongs(const QString& testSong, const QString& referenceSong, float& totalSumError, float& maxSumError) override;
    int compareAudioFiles(const QString& testPath, const QString& referencePath, float testTempo, float referenceTempo,
                          float& sumError);
    int compareMidiFiles(const QString& testPath, const QString& referencePath);


    // Loads a script file and starts it at once; returns its id, empty when nothing was
    // started. With warnIfUnableToLoad false a missing file is silent. The file must lie
    // inside one of the two folders (loadScriptFile); a name that leads elsewhere is logged
    // and not read.
    QString loadScript(const QString& defaultFolder, const QString& currentFolder, const QString& fileName,
                       const QString& arguments = QString(), bool warnIfUnableToLoad = true, bool songSpecific = false);

    // ---- Scripts (windowtarno2scripts.cpp): the window as the host of the scripts ----

    // Read under engineMutex, at once.
    SongTiming songTiming() const override;
    const VariableStore* builtInVariables() const override { return &variableStore; }
    // The command dispatcher of scripts, OSC and QML (codes 1 .. 274), judging the command by
    // the permission of the caller on this thread (a script's, callerMayRunPrivileged). Any
    // thread that steps scripts, or the GUI thread for OSC.
    bool executeActionForScriptAndOSC(ScriptVariableList& variablesVector, const QList<QByteArray>& oscAddressVector,
                                      MyScriptAction* action, const QString& namespaceString) override;
    int32_t shortcutIdByDefaultKey(const QString& keyText) const override;
    bool commandNeedsGuiThread(const MyScriptAction& action) const override;
    bool commandWaitsForProgram(const MyScriptAction& action) const override;
    bool commandEndsStep(const MyScriptAction& action) const override;
    int64_t offlineTickCount() const override;
    bool isScriptOutputShown() const override;
    Song* scriptSong() override { return &songInfo; }
    QString scriptDataFolder() const override { return dataFolder; }
    // Factory interfaces (0x20) take the factory's scripts.
    QStringList getScriptFolders(int contextFlags) const override;
    void runOnGuiThreadLater(std::function<void()> work) override;
    void runAside(std::function<void()> work) override;
    bool askForScriptInput(const QString& label, QString& text) override;
    void setAutoTrackBar(bool on) override;
    void showStopScriptButton(bool anyRunning) override;
    void warnUnableToLoadScript(const QString& fileName) override;
    bool renderOfflineBlock() override;
    void scriptListed() override;

    // The commands loadScriptDynamic and spawnScript of OSC and QML: the file of argument
    // 0 runs with the others as arguments and the address's levels (scriptloaders.h).
    void loadScriptDynamicParse(const QList<QByteArray>& oscAddressVector, MyScript* myScript,
                                const MyScriptAction& action) override;
    // The scripts a song names may run: its own, or one from elsewhere whose folder the
    // user trusts (asked once per folder). Decided as the song is opened, before any of
    // its scripts is loaded; a new song's may.
    void decideSongScriptTrust(const QString& songPath);
    // At the window's close: every script is asked to stop, then "autoExit.cdzs" of the
    // scripts folder runs and is stepped until it ends (10 000 passes at most).
    void runExitScript();
    bool songScriptsTrusted() const;

    // A program started by a script, or the questions of the scripts, may finish after the
    // window's teardown started: the window waits for them first.
    std::unique_ptr<QThreadPool> scriptWorkers;
    ScriptThread scriptThread; // runs the scripts the engine block starts

    // --- Start-up services ---

    // Re-applies the colour palette to what is coloured once (mode buttons, looper view, markers).
    void updateColorsFromPalette();
    // Maximises the window when it was left maximised, and restores the splitter sizes.
    void restoreWindowState();
    // Opens the welcome and tutorial launcher.
    void showWelcomeAndTutorialDialog();
    // Gives an empty song the chain "New" and shows a hint for 6 seconds.
    void addFirstChainWithHint();
    // Sees every key press and release first: Ctrl switches the looper view's temporary
    // mouse mode. Never consumes the event.
    void handleControlKeyForLooperView(QKeyEvent* event);

    // --- The configuration (windowtarno2conf.cpp) ---

    // What "MyConf.xml" held that this build does not read, written back as it was.
    struct UnknownConfContent {
        std::vector<XmlElementCopy::Attribute> rootAttributes;
        std::vector<XmlElementCopy> rootElements;
        std::vector<XmlElementCopy::Attribute> preferencesAttributes;
        std::vector<XmlElementCopy> preferencesElements;
        std::vector<XmlElementCopy> unmatchedUserShortcuts; // keys of commands this build lacks
    };

    // Reads the main configuration file (at start-up "MyConf.xml" of the folder the
    // configuration is read from) into the settings below; what it lacks keeps its
    // default. False for a missing or damaged file. A damaged file, or one with an
    // attribute that is no number, is logged and marked damaged: exit then leaves it as it
    // is.
    bool readConf(const QString& path);
    // Writes "MyHostName.xml" beside it, then the settings, to the main configuration
    // file, keeping what the file held that this build does not read. A relative path is
    // taken in the configuration folder. False when it cannot be written (logged).
    bool saveConf(const QString& path);
    // Writes every configuration file into the configuration folder. A configuration
    // folder that does not exist is logged and nothing is written.
    void saveAllConfFiles();
    // The host name stored in "MyHostName.xml" beside the file; empty when none.
    QString readHostNameFile(const QString& path) const;
    // Writes this machine's name into "MyHostName.xml" beside the file.
    bool writeHostNameFile(const QString& path) const;
    // When the first catalogue record of the name holds another sidechain state, every
    // record of the name takes it and the configuration files are saved.
    void setPluginSidechainState(const QString& name, int32_t value) override;
    // The palette's "Default Chain Color" as hexadecimal RGB without "#".
    QString defaultChainColor() const override;
    // The learned assignments and the user keys of one selection: the program's (read
    // from "MyConf.xml") or the song's.
    // The links of the element replace those of the same kind (song's or program's); old
    // interface ids are converted by fileVersion, the version of the file read.
    void readScriptLinks(const XmlNode* parent, bool songSpecific, const QString& fileVersion = QString());
    void upgradeInterfaceOfAssignment(MidiAssignment& assignment, const QString& fileVersion);
    void readUserShortcuts(const XmlNode* parent, bool songSpecific);
    void writeScriptLinksAndUserShortcuts(XmlNode* parent, XmlDocument& document, bool songSpecific) const;
    // Makes (or lists again) the per-track commands of the bank size and the 48 section
    // jumps; tracks beyond the bank size stay registered, unlisted.
    void createTrackShortcuts();

    // --- Script links (windowtarno2scriptlinks.cpp). GUI thread. ---

    // Makes a script link from a filled record: loads its script from the folders of the
    // context, gives it the first free link id and a registry entry with the key, and
    // appends a copy of the record (its scope the context) to midiAssignments. Nothing
    // when the record names no script, the script does not load or no id is free.
    void linkScriptToMidiOrKeyboard(MidiAssignment& record, int contextFlags, const QString& linkName,
                                    const QKeySequence& key);
    // Appends a copy of a learned assignment; the learn capture's scope returns to 1.
    void addLearnedAssignment(const MidiAssignment& assignment);
    // Removes the n-th assignment of midiAssignments (negative n counts from the end): its
    // script is stopped and removed, its registry entry taken out and deleted.
    void unlearnScriptLink(int n);
    // The n-th assignment, or null out of range. Valid until midiAssignments changes.
    MidiAssignment* scriptLinkAt(int n);
    // The first assignment of the command (id + 1000) whose scope shares a bit with the
    // mask and, for a non-zero interface key, of that interface.
    bool findScriptLinkForShortcut(int32_t commandId, int32_t interfaceKey, MidiAssignment*& result,
                                   int32_t contextMask);
    // The first assignment with the event id, or null.
    const MidiAssignment* scriptLinkWithEventId(int32_t eventId) const;
    // Writes the song's own links and keys to "songConf.xml" in its song folder; false,
    // logged, when the file could not be written.
    bool writeSongConfiguration(const QString& songPath);
    // "MyMidiList.xml": the MIDI device mappings and the devices that stay closed. Reading
    // gives false, and keeps the mappings, for a missing, empty or damaged file.
    bool readMidiDeviceList(const QString& path);
    bool writeMidiDeviceList(const QString& path);
    // Brings the mappings' handles up to date with the devices, then the devices of the
    // learned assignments and the chains' copies of the mappings; sorts the lists.
    void refreshMidiDeviceLinks();
    // Gives a mapping of midiInMappings or midiOutMappings (list) a new mapped name, and
    // every reference that stood for it the same name: the chains' copies of the mappings
    // of that direction and, for an input, the learned associations of the window, the
    // chains and the plug-ins. A reference stands for the mapping when it names the old
    // name and, while another mapping of the list keeps that name, is bound to this
    // mapping's device. One hold of engineMutex, so no thread sees a chain cut off.
    void renameMidiMapping(std::vector<MidiDeviceMapping>& list, MidiDeviceMapping& mapping,
                           const std::string& newName);
    // The chains' copies of the mappings and the devices of their (and their plug-ins')
    // learned assignments, rebuilt aside and swapped in under engineMutex; what the MIDI
    // thread writes in the assignments (a toggle's state, the last value) stays theirs.
    void refreshChainMidiLinks(std::vector<FxChain*>& chains);
    // "MyMidiConf.xml" in the song's folder (fileName is placed there): the clock and
    // transport flags of each output record. Reading first takes the clock from every
    // output; a missing, empty or damaged file gives false and leaves it so.
    bool readMidiConf(const QString& fileName);
    bool writeMidiConf(const QString& fileName);
    // The script command sendMidiRawBytes: bytes written in hexadecimal ("F0 7F 7F 06 02
    // F7") to the output of that mapped name as one message. False when no output mapping
    // has the name; bytes that do not read as numbers are logged and nothing is sent.
    bool sendMidiRawBytes(const QString& deviceName, const QString& bytesText) override;
    // The engine's MIDI out: a chain's MIDI output devices and the clock outputs.
    void sendMidiShortMessage(const MidiDeviceMapping& device, int status, int channel, int data1, int data2) override;
    // The learned event as a controller event, through the command registry's hand-over
    // (queueMidiShortcut).
    void queueLearnedCommand(const MidiAssignment& command) override;
    void startMidiClockRt(bool fromSongStart) override;
    void tickMidiClockRt(int32_t frames) override;
    void repositionMidiClockRt(double beat) override;
    void sendMidiStopAndSongPosition(float bar, int32_t numerator) override;
    void locateMidiClock(double bar) override;

    // ---- What the chain strips ask of the window (windowtarno2chainstrips.cpp) ----

    // The persistent chains while the main tab shows them, else the song's.
    std::vector<FxChain*>& getChainsOfCurrentTab();
    // While chains are soloed every other chain of the rack is inactive; when none is left
    // soloed each takes the activity it had before. songRackOnly: the song's chains, else
    // the current tab's.
    void applySolo(bool songRackOnly);
    void selectChainInView(FxChain* chain);
    // Forgets the chain when the looper view has it selected (or for null).
    void unselectChain(FxChain* chain);
    void computeDefaultChainHeight();
    void updateTrackBankButton();
    void setStatusText(const QString& text) override;
    // The drag indicator of a chain or plug-in slot drag: prepared, started for a slot,
    // stopped (with both drag flags).
    void setDragIndicator(const QString& text, const QRect& rect, const QPoint& position);
    void startDragIndicator(PluginWidget* slot, const QPoint& position);
    void stopDragIndicator();
    // A strip closes: the views let go of its chain, the undo history of its track.
    void onChainWindowClosed(FxChain* chain);
    // Closes the chain's strip, after asking unless deleteDirectly, then lays the song rack
    // out again and, with relayoutView, the looper view's tracks. The strip goes at the next
    // turn of the event loop; the refresh timer then closes the gap it leaves in the racks.
    void closeChainWindow(FxChain* chain, bool relayoutView, bool deleteDirectly);
    void removeTrackFromUndoList(Track* track);
    int32_t previousSoloCount = 0; // soloed chains at the last applySolo

    // ---- What the mixer strips ask of the window (windowtarno2chainstrips.cpp) ----

    // The song's chain rack (its strips get mixer strips) and the mixer area they go in.
    QWidget* getChainRackWidget() const;
    QWidget* getConsoleAreaWidget() const;

    // ---- The strips of the racks' chains (windowtarno2chainstrips.cpp) ----

    // The widget the rack's strips are children of: the song rack's or the persistent one's.
    QWidget* rackWidgetOf(const std::vector<FxChain*>& rack) const;
    // A new chain with its strip at the end of the rack, named (made unique in the rack);
    // null when no strip could be built (the user was told).
    ChainWidget* addChainStrip(std::vector<FxChain*>& rack, const QString& name);
    // Every strip's MIDI-driven chain volume and plug-in learn events, both racks: the
    // refresh timer's 20 ms duty.
    void serveStripMidiAssignments();
    // Every chain of the rack that a document or another part of the program made without a
    // strip gets one, in rack order.
    void attachMissingStrips(std::vector<FxChain*>& rack);
    // Empties the rack under engineMutex: the strips go with their chains, then any chain
    // left without a strip.
    void deleteRackChains(std::vector<FxChain*>& rack);
    // The chains' order changed: both racks are laid out again (at the next tick under engineMutex).
    void layoutChainRack() override;
    // A plug-in of the source's name and active state added to the strip at position (-1: at
    // the end); withSettings also copies the source's settings into it. The slot
    // ChainWidget::addPlugin returns, null when nothing was added.
    PluginWidget* addPluginLike(ChainWidget& strip, PluginFx& source, int position, bool withSettings);
    // Ends a plug-in slot drag released over target at the insertion index: the plug-in moves
    // there in its own chain; over another chain, or with copy, a plug-in like it is added
    // there, copy taking the dragged one's settings too. Null target: the drag just ends.
    void finishPluginDrag(ChainWidget* target, int index, bool copy);
    // The same at the mouse cursor, over a strip or its mixer strip's plug-in list; Shift copies.
    void finishPluginDragAtCursor();
    // "MyOSCConnections.xml": the connections made in file order (a receive port held
    // already gets a warning box naming its holder; a name met again is skipped); false
    // when the file is missing, empty or damaged. The writer writes the whole list.
    bool readOscConnections(const QString& path);
    bool writeOscConnections(const QString& path);
    // "MyScriptWidgets.xml" (windowtarno2scriptbuttons.cpp): the file's buttons placed as
    // pairs; false when it is missing, empty or damaged (a damaged one is logged and never
    // written over while none of its kind exist). The writer writes the buttons of one
    // kind (the song's or the global ones) and what the file held that this build does not
    // read; false (logged) when the file could not be written.
    bool readScriptWidgets(const QString& path, bool songSpecific);
    bool saveScriptWidgets(const QString& path, bool songSpecific);
    // The file of the global buttons (configuration folder) or of the song's.
    QString scriptWidgetsPath(bool songSpecific) const;
    // The song's own files read when it opens: "songConf.xml" (its keys and script links)
    // beside the song at songPath (the MIDI outputs' settings: readMidiConf).
    void readSongConfiguration(const QString& songPath);

    // What reading the configuration applies besides storing.
    void selectTrackBank(int bank);
    void updateSnapingResolutionButton();
    // Stores disableScreenSaver and holds the screen saver off over the session bus while
    // it is set (logged where there is no session bus), or lets it run again.
    void setKeepSystemAwake(bool keepAwake);

    // --- The Preferences dialog's settings (windowtarno2preferences.cpp) ---

    // The looper view's frame rate (as close to it as the screen allows; wantedRefreshRate
    // takes the rate in effect) and audio sub-sampling, both ignored when 0 or less; the
    // loop amplitude scale (dB) and the audio input display.
    void applyDisplayPreferences(double frameRate, int subSampling, float amplitudeDb, int inputDisplay);
    // The default-zoom view takes defaultZoomPixelsPerBar.
    void applyDefaultZoomPreference();
    // The open Preferences dialog's font table follows the window's text sizes.
    void updateFontSizePreferencesDialog();
    // The sizes of the splitter's panes in decimal, joined by ", ".
    static QString splitterSizesToString(const QSplitter* splitter);

    // --- The audio device (windowtarno2audio.cpp) ---

    // A fresh machine has chosen no driver yet: the first installed one is taken (JACK
    // while a server answers, else Null) and opened; exit saves it with its ports in the
    // configuration folder, so that the choice survives a restart. Nothing when a driver
    // is chosen already. The program's start calls it once the window is built.
    void chooseFirstAudioDriver();

    // Stops and reopens the current driver (Reset-ASIO button, script command
    // restartASIODriver, a change of driver in the preferences); the engine pauses
    // meanwhile. A driver that does not start is reported in a box. With no driver chosen
    // yet, the first installed one is chosen as at a fresh start.
    void restartAsioDriver() override;
    // Once a second: the Reset-ASIO button's colour and visibility for the driver state.
    void setAsioResetButtonState(bool driverLoaded);
    // Shows the Reset-ASIO button also while a driver runs (showResetASIOInUI).
    void setResetAsioButtonVisible(bool visible);
    // The open Preferences dialog's Audio page shows the driver and the ports again.
    void updateAsioPreferences();
    // Ports made outside the Preferences dialog: its Audio page is refilled once the
    // current GUI work (which may hold engineMutex) is done.
    void audioPortsCreated() override;

    // --- The error and log console ---

    // Shows the console, raised when asked, at the place it had when it was hidden (a
    // moved console keeps its place). Any thread: from another one it re-posts itself.
    void showErrorConsole(bool raise) override;
    // Runs one command line (a command word and its arguments) as an anonymous
    // one-action script; true when the command was recognised and started.
    bool executeCommandScript(const QString& command, const QString& parameters, bool printNewVariablesInConsole);

    // --- Window layout: splitters, resize rules, UI modes (windowtarno2layout.cpp) ---

    // Splits sizes at "," and applies the integer pieces to the splitter (nothing for an
    // empty text); with an action, its check state becomes (size[index] > 0).
    void applySplitterSizes(QSplitter* splitter, const QString& sizes, QAction* action, int index);
    // Pane 0 takes the window's height times first, pane 1 times second.
    void resizeHorizontalSplitter(double first, double second);
    // Script commands setLooperMode and resetLooperMode: mode 0 full, 1 the stop button
    // alone, 2 no transport buttons; other modes are stored and change nothing.
    void setLooperMode(int mode, bool addToHistory) override;
    void resetLooperMode() override;
    // Stores the current tab (and the looper's zoom) into a saved view.
    void setUIView(UIView& uiView);
    // The main tab under pos (tab widget coordinates) when it may be deleted (3 or more),
    // else -1; remembers the tab under pos in contextMenuTabIndex.
    int deletableTabAt(const QPoint& pos);
    // Removes an added tab (index 3 or more) and deletes its page.
    void deleteTab(int index);
    // The wheel's actions on the looper view (0 scroll in time, 1 scroll tracks, 2 zoom
    // in time, 3 zoom tracks).
    void wheelScrollTimeline(int other, int value);
    void wheelScrollTracks(int other, int value);
    void wheelZoomHorizontal(int value);
    void wheelZoomVertical(int value);
    // The looper view's typed number, taken (and the typed text cleared); false when none.
    bool takeTypedNumber(int& number);

    // --- View controls (windowtarno2viewcontrols.cpp) ---

    // Keeps a looper scroll bar in step with the view without emitting its signals: one
    // page is always 1000 units; a view that fits hides the bar.
    static void setScrollBarRange(QScrollBar* bar, float offset, float total, float visible);
    void adjustHorizontalLooperSlider();
    void adjustVerticalLooperSlider();
    void adjustLooperSliders();
    // Every enabled text size one point up (down), within its limits.
    void changeTextSizes(int step);
    // After the text sizes changed: the view, the title, the browsers and the structure.
    void applyTextSizes();
    // The text of the snapping button for a resolution ("Snap", "1", "1/2", "1/4" ...);
    // empty for a resolution outside 0..7.
    QString snappingResolutionText(int resolution) const;
    // The snapping menu's items: "Snap to Visible Grid", "1 bar", "1/2 bar", "1/N bar" ...
    QStringList snappingMenuTexts() const;

    // --- Playlists, browsers and recent projects (windowtarno2browsers.cpp) ---

    // Loads the selected song of the song source (the open playlist when a playlist is
    // selected, else the song browser); nothing while the transport plays.
    void plLoadSelectedForceOrNot(bool checkForAutoSave, bool checkForUnsavedOldProject);
    // The tree the playlist commands act on.
    QTreeWidget* playlistSongSource() const;
    // The song file of a song-browser or playlist item, relative to the data folder
    // ("./Songs/<folders>/<name>.xml"); empty for a folder, a null item or a path that
    // leaves the Songs folder (logged).
    static QString songPathOfItem(const QTreeWidgetItem* item);
    // The text the copy-titles command puts into the clipboard for the selected songs.
    QString selectedSongTitles() const;
    // A new chain holding the plug-in, in the persistent rack while tab 2 shows, else in
    // the song's; null when the plug-in cannot be added.
    FxChain* createChainWithPlugin(const QString& pluginName);
    void refreshPluginNames();
    // Opens a song file (relative to the data folder), asking first about an edited song
    // unless checkForUnsavedOldProject is false; false when nothing was opened
    // (windowtarno2song.cpp).
    virtual bool openSongFile(const QString& path, bool checkForAutoSave, bool checkForUnsavedOldProject);
    // The cell's text in the tree text size.
    void setBrowserItemText(QTreeWidgetItem* item, int column, const QString& text);

    // --- Diagnostics and the regression self-test (windowtarno2diagnostics.cpp) ---

    // The per-plug-in CPU report as one text (printCpuUsage logs it).
    QString cpuUsageReport() const;
    void printCpuUsage() override;
    // Saves the song as the test result and compares it with the stored reference, or
    // stores it as the reference (createReference, or none yet).
    void saveTestResults(bool createReference) override;

    // --- Chain monitoring sets and chain links (windowtarno2monitoring.cpp) ---

    void readMonitoringButtons();
    void updateChainsActiveLabel();
    // The dying chain's strip lets go of it, then the engine's links go.
    void removeChainReferences(const FxChain* removed) override;

    // --- What the model deletes (windowtarno2forget.cpp) ---

    // The window and its looper view let go of a loop, marker or chain the model takes out
    // or deletes, besides what the context itself keeps: the one path for all of them.
    void forgetLoop(const Loop* loop) override;
    void forgetMarker(const EventMarker* marker) override;
    // The song's end from its loops and markers, raised to the chord sheet's last bar
    // while the transport is stopped. GUI thread.
    void computeSongEnd();
    void forgetChain(const FxChain* chain) override;
    void relinkSidechainSources();
    void refreshPortNames();
    // 0-based index of the song chain owning the track; -1 for none.
    int getTrackIndex(const Track* track) const;
    // Shows or hides the plug-in list of every song chain's mixer strip, then lays the song
    // rack out again.
    void showChainConsoles(bool show);

    // --- Chain racks and track banks (windowtarno2rack.cpp) ---

    // Places the mixer strips by the song chains' rack positions.
    void layoutMixerStrips();
    bool trackBankAdjusted = false; // updateTrackBankButton lowered the current bank past the last

    // --- Transport bar displays and the title (windowtarno2displays.cpp) ---

    // The play, record, stop, always-on and mute buttons follow the transport, each
    // changed only when its state changed.
    void showTransportButtonStates();
    // The two count-in displays show the song's count-in lengths, at most 99.
    void updateCountInDisplay() override;
    // The window title for the song path (see windowTitleText).
    void setMainWindowTitle(const QString& path);
    // A script's message box titled "Message" with an OK button; blocking runs it modally.
    void showMessageDialog(const QString& text, bool blocking) override;
    // The live audio recorder, created once with this window as parent, raised and shown;
    // mode > 0 sets its view (1 normal, 2 compact), a non-zero x or y moves it there, a
    // width and height both non-zero set its compact size.
    void showLiveAudioRecorder(int mode, int x, int y, int width, int height) override;
    float lastTotalRowsHeight = -1.0f; // the looper view's rows height the scroll bars last followed
    struct ShownTime {
        int bar = 0;
        int beat = 0;
        double seconds = -1.0;
    } shownTime; // what the bar, beat and clock displays show
    bool transportIconsShown = false;  // the transport buttons' icons were set once

    // --- Play head and navigation (windowtarno2navigation.cpp) ---

    // The 0-based index of a typed section number (1 .. sections), else -1; the typed
    // number is consumed either way.
    int preprocessSelectSectionMarker();
    // The latest loop edge before base less one block, or navigation marker before base;
    // 0 when none.
    double previousLoopTarget(double base) const;
    uint32_t lastPreviousLoopMs = 0; // clockNowMs of the last previousLoop while playing; 0 stopped

    // --- Tempo, tap tempo and metronome (windowtarno2tempo.cpp) ---

    // The tempo and signature for the song and every loop of the song chains: displays,
    // record loops refitted or stretched, audio-locked loops stretched, the others
    // re-bounded. A numerator or denominator below 1 is refused (logged).
    void applyTempoAndSignature(double tempo, int32_t numerator, int32_t denominator, bool resizeBuffers,
                                bool passOn) override;
    // applyTempoAndSignature with the song's signature; true.
    bool setTempo(float tempo, bool resizeBuffers, bool passOn) override;
    // A loop that keeps its audio on a tempo change: its bounds span that audio.
    void fitBoundsToAudio(Loop* loop, bool resizeBuffers, bool passOn);
    // The looper view's current automation curve becomes the one the editor chose.
    void setAutomationDialogTarget(AutomationCurve* curve) override;
    double tappedTempo = 120.0; // tap tempo's result, which the song settings dialog applies

    // --- Chain commands (windowtarno2chaincommands.cpp) ---
    // A chain text names a song chain by findChainByName. Each returns false when the
    // chain is not found, or as it says.

    // The named audio inputs (outputs) of the chain; an empty name keeps its slot. The
    // count in use reaches the highest slot named. Unknown chains: for the metronome
    // chains' names their outputs, and the metronome chains are rebuilt in any case.
    bool setAudioInputs(const QString& chainText, const QString& first, const QString& second) override;
    bool setAudioOutputs(const QString& chainText, const QString& first, const QString& second) override;
    // Appends taps of output ports: each name taps the next channel in turn (left, right,
    // left ...), unless a following 1, 2 or 3 names the channels (left, right, both).
    bool setAudioTapTo(const QString& chainText, const QStringList& texts) override;
    // The chain sends into the target (kind "OutputToOtherChain"); a target that is not
    // found clears the chain's sends instead.
    bool setOtherChainOutput(const QString& chainText, const QString& targetText, float gain) override;
    // "Standard", "Receiver", "OutputBus", "OutputToOtherChain", "Metronome", "InputBus"
    // or "MasterBus" (case-sensitive); other words are refused (logged).
    bool setChainType(const QString& chainText, const QString& word) override;
    // Three integers (red, green, blue), or a colour name or "#rrggbb" in the first text.
    bool setChainColor(const QString& chainText, const QString& first, const QString& second, const QString& third) override;
    // The chain's volume, linear or in decibels.
    bool setTrackVolumeByName(const QString& chainText, float value, bool inDecibels) override;
    // The plug-in's parameter (an id or a title) of the track (empty: the first song chain
    // with such a plug-in) to a normalized (plain) value; failures are logged.
    bool setPluginParameterValue(const QString& track, const QString& plugin, const QString& parameter, double value) override;
    bool setPluginParameterPlain(const QString& track, const QString& plugin, const QString& parameter, double value) override;
    // Every plug-in of the persistent, metronome and song chains renders offline or not.
    void setAllPluginsOfflineProcessing(bool offline);
    // The song chain a numbered track command names (bank-relative below the bank size); null
    // for none.
    FxChain* chainOfTrackNumber(int track) const;

    // --- Chain file commands of scripts (windowtarno2chainfiles.cpp) ---
    // A chain text names a song chain by findChainByName; each returns false (logged)
    // when the chain or its strip is not found, else the strip operation's result.

    // A new strip in the song rack with the chain of the file (loop data from "Records");
    // the strip goes again when the file cannot be read.
    // shared marks the chain shared (sharedTrack: shared with its loops).
    bool loadChain(const QString& path, bool shared = false, bool sharedTrack = false) override;
    bool loadTrack(const QString& path, bool shared = false);
    // The chain into "./FxChains" ("./Tracks" with its loops), under its shared name when
    // shared, without questions; an existing file is replaced only with a number other
    // than 0.
    bool saveChain(const QString& chainText, double number) override;
    bool saveTrack(const QString& chainText, double number) override;
    // Shares the chain (as a track) under its name without asking; an existing shared file
    // is taken over only with a number other than 0.
    bool shareChain(const QString& chainText, double number) override;
    bool shareTrack(const QString& chainText, double number) override;
    bool unshareChain(const QString& chainText) override;

    // Channel-selection grids of audio ports list them by name rather than physical order.
    bool sortPortNamesAlphabetically = false;

    // --- The song structure view (windowtarno2structure.cpp) ---

    // Loops lying wholly within fromBar..toBar (inclusive) become the looper view's
    // selection; withMarkers adds the markers from fromBar up to toBar, leaving out
    // temporary and internal ones and gotos that leave the range. fromBar > toBar swap
    // unless toBar is 0.
    void selectLoopsAndMarkersBetween(float fromBar, float toBar, bool withMarkers);
    // The context menu's two entries for one row: the play head (stopped) or the start
    // tick (playing) to the section; the section's loops selected, the last section
    // reaching the song's end.
    void setTickToSectionRow(const QTreeWidgetItem* row);
    void selectLoopsInSectionRow(const QTreeWidgetItem* row);

    // ==== Members, as the window's work uses them ====

    MyQOpenGLWidget* looperView = nullptr;  // owned
    bool maximizedState = false;            // the window was maximised when it last closed
    bool trackSharingIsEnabled = false;
    bool consoleCommandIsEnabled = false;         // the console offers its command input
    PluginCatalogue pluginCatalogue;              // every plug-in class known, read at start-up
    std::vector<MyOscConnection*> oscConnections; // owned
    QStringList onePlayListTreePaths;             // remembered selections of the browsers
    QStringList chainTreePaths;
    QStringList playListTreePaths;

    QString dataFolder;              // the user folder
    QString confFolder;              // where the configuration files live: dataFolder or a per-machine folder
    bool confFolderIsNew = false;    // a per-machine folder that was missing or empty at start
    std::vector<std::string> disabledMidiInputs; // devices "MyMidiList.xml" keeps closed
    std::vector<std::string> disabledMidiOutputs;
    MidiDeviceListExtras midiListExtras;          // what "MyMidiList.xml" held that this build does not read
    std::vector<ShortcutEntry*> myShortcutVector; // the command registry, owned, in registration order
    std::vector<MyScriptButton*> scriptButtons;   // the user's script buttons
    QString testName;                             // the regression test's current test

    MyQRubberBand* dragIndicatorBand = nullptr; // child of the window
    QRect dragIndicatorRect;
    QString dragIndicatorText;
    PluginFx* draggedPlugin = nullptr;
    bool pluginDragActive = false;
    bool chainDragActive = false;
    std::optional<QDir> chainBrowserDir; // "FxChains", "Songs", "Playlists", made on the first fill
    std::optional<QDir> songBrowserDir;
    std::optional<QDir> playlistBrowserDir;
    int nbChainFiles = 0; // files the last browser fills found
    int nbSongs = 0;
    int nbPlaylists = 0;

    int maxNbOfTracks = 0; // usage counters of MyConf.xml, reported by the version check
    int maxNbOfLoops = 0;
    int nbOfScripts = 0;
    int nbOfInterfaces = 0;
    int nbOfExecutions = 0; // program runs, raised by one when MyConf.xml is read
    int nbOfInterfaceExecutions = 0;

    float treeWidgetItemFontSize = 8.0f; // text sizes of MyConf.xml
    float chainNameFontSize = 10.0f;
    float loopMessageFontSize = 18.0f;
    float chainInfoFontSize = 9.0f;
    float chainPositionFontSize = 9.0f;
    float loopNameFontSize = 12.0f;
    float markerNameFontSize = 9.0f;
    float songFilenameFontSize = 12.0f;
    bool treeWidgetItemFontSizeChangeEnabled = true; // which sizes the bigger/smaller font buttons change
    bool chainNameFontSizeChangeEnabled = true;
    bool loopMessageFontSizeChangeEnabled = true;
    bool chainInfoFontSizeChangeEnabled = true;
    bool chainPositionFontSizeChangeEnabled = true;
    bool loopNameFontSizeChangeEnabled = true;
    bool markerNameFontSizeChangeEnabled = true;
    bool songFileNameFontSizeChangeEnabled = true;
    int markerRegionBehavior = 1;

    std::array<double, 40> tapTempoValues{}; // tap tempo: the last 40 taps' tempi
    int tapCount = 0;
    int32_t lastTapMs = -1;       // clockNowMs of the last tap; -1 before the first
    QStringList pluginVendorList; // the plug-in browser's choices
    QStringList pluginCategoryList;
    QStringList pluginNameList;

    ChordsViewer* chordsViewer = nullptr;           // owned, a window of its own
    DialogPreferences* preferencesDialog = nullptr; // dialogs made on first use
    // The mode buttons' images as the form gave them (record, play, automation), kept at
    // the first recolouring: every later one starts from them, so colours never pile up.
    std::vector<QPixmap> modeButtonImages;
    DialogMidiConsole* midiConsole = nullptr;       // owned, a window of its own
    DialogManageScripts* manageScriptsDialog = nullptr;
    QPointer<DialogInterfaceBrowser> interfaceBrowser;
    DialogWelcome* welcomeDialog = nullptr;
    DialogExportAudio* exportAudioDialog = nullptr;
    DialogRecorder* liveRecorderDialog = nullptr;
    MessageBoxBudget messageBoxBudget;
    // The OSC connection whose message is being served (the commands it runs are its
    // requests), null outside one.
    const QObject* servedOscConnection = nullptr;
    QString firstVersion;         // version of the first run that wrote MyConf.xml
    QString confFileVersion;      // version of the program that last wrote it
    bool confFileDamaged = false; // MyConf.xml could not be read: exit leaves it as it is
    UnknownConfContent confUnknownContent;

    MyTimer myTimer;               // the 10 ms refresh timer
    QTimer* scriptTimer = nullptr; // the 5 ms script timer, child of the window; runs while scripts run
    float cpuLoad = 0.0f;          // percent of the block period, as last measured
    float cpuMaxLoad = 0.0f;
    float cpuLoadSmoothed = 0.0f;
    float shownCpuMaxLoad = -1.0f; // the load the CPU label shows
    int gfxSubSampling = 64;
    float maxAmpValueDisplay = 0.0f;
    int audioInputDisplay = 1;
    float autoSavePeriod = 5.0f;   // minutes; 0 or less: no autosave
    uint32_t lastAutoSaveTime = 0; // clockNowMs of the last save or autosave
    uint64_t contentCountAtAutosave = 0; // songInfo.contentCount when the last backup was written
    SongFileStamps songFileStamps; // the song's files as it last read or saved them
    bool checkForNewerVersionAtStartup = true;
    bool showTutorialAtStartup = true;
    bool midiNoteTransparency = true;
    bool includeResumeInJameModeCycle = false;
    bool showLoopNameInsideLoop = true;
    bool forceTrackColorForLinkedLoopToOtherTrack = true;
    int loopNameBackground = 1;
    bool pluginMissing = false;
    bool showResetASIOInUI = false; // keep the Reset-ASIO button visible while a driver runs
    bool disableScreenSaver = true;
    float volumeSliderMaxScale = 2.0f; // maximum gain of every volume fader
    bool songChainsInactive = true;    // as the monitoring display last showed it
    TemporaryMessage temporaryMessage;
    int currentTrackBank = 0;
    int nbOfTrackInBank = 8;
    int maxNbOfTrackBanks = 3;
    std::atomic<bool> bankRenumberRequested{false};
    int defaultZoomPixelsPerBar = 450;
    int maxZoomPixelsPerBar = 1000;
    int lyricsZoomPixelsPerBar = 450;
    QString treeBrowserVSplitterSizes; // splitter sizes as "a, b, c"
    QString mainVerticalSplitterSizes;
    QString horizontalSplitterSizes;
    QString structureAndTabViewsSplitterSizes;
    int preferencesWindowWidth = -1;
    int preferencesWindowHeight = -1;
    bool debugMode = false;
    bool maximizedMode = false;
    bool fullScreenMode = false;
    int interfaceBrowserTabIndex = 0;
    std::atomic<bool> structureUpdateRequested{false}; // served by the refresh timer
    std::atomic<bool> structureSelectionChanged{false};
    std::atomic<bool> chainRackRelayoutRequested{false};
    float pendingSectionBar = 0.0f; // 0: no section jump pending
    int nextSection = 0;
    bool testFailed = false; // the regression test's last comparison failed
    bool showOscMessages = false;
    // The OSC monitor's switches and filters (only showOscMessages is saved).
    bool showErrorOrUnknownOnly = false;
    bool hideErrorAndUnknown = false;
    bool hideAddress = false;
    QString oscFilterInc;
    QString oscFilterExcl;
    QString chordsViewerImagesDir = QStringLiteral(".");
    QString chordsViewerImagesSuffix = QStringLiteral("jpg");
    SongInfoDialog* songInfoDialog = nullptr;
    std::vector<EventMarker*> sectionMarkers; // the song's sections, by bar; not owned
    std::vector<BarText> chordsList;
    std::vector<BarText> lyricsList;
    VariableStore variableStore; // script and QML variables, the built-in getters
    int scrollOption = 0;        // wheel behaviour without modifier, with Shift, Ctrl, Alt
    int shiftScrollOption = 1;
    int ctrlScrollOption = 2;
    int altScrollOption = 3;
    DialogErrorConsole errorConsole; // the error and log console; a window of its own
    std::unique_ptr<Ui::WindowTarno2> ui;
    QIcon playIcon;
    QIcon pauseIcon;
    QIcon recordIcon;
    QIcon recordOnIcon;
    std::array<bool, 8> transportButtonStates{};
    QStringList recentProjects;
    std::deque<int> looperModeHistory;
    int pluginsNbRows = 1;
    int lastNbRowsPersistentChains = 1;
    ControllerEventQueue controllerEventQueue; // commands run where they are queued
    ControllerEventQueue guiControllerEventQueue; // commands served on the GUI thread
    std::vector<UIView> savedViews; // cycled by browseThroughViews
    int currentViewIndex = 0;
    int contextMenuTabIndex = -1;
    // The form's window work: remembered panel shares, the status label's last text.
    std::pair<double, double> browserRatios{0.85, 0.15};
    std::pair<double, double> consoleRatios{0.85, 0.15};
    std::pair<double, double> structureRatios{0.15, 0.85};
    QString chainsActiveLabelText;
    DialogButtonsWindow buttonsWindow; // the script buttons window; a window of its own
    bool dialogButtonWindowVisibility = false;
    int dialogButtonWindowX = 0;
    int dialogButtonWindowY = 0;
    DialogAnalysePluginCpuUsage* pluginCpuUsageDialog = nullptr;
    float testsSizeThreshold = 0.0002f; // the regression test's tolerances
    float testsNbSamplesThreshold = 0.01f;
    float testsIntegralThreshold = 0.05f;
    float testsMinMaxThreshold = 0.15f;
    float testsSumErrorThreshold = 400.0f;
    float metronomeAllSongsVolumeBeforeMute = 1.0f;
    QMap<QSplitter*, QList<int>> splitterDefaultSizes; // the sizes last applied to each splitter
    int selectedStructureItem = -1;

    // ==== Panels, the racks' menu and dialog launchers, track export, karaoke, views and
    // window input (windowtarno2layout.cpp, windowtarno2launchers.cpp,
    // windowtarno2export.cpp, windowtarno2karaoke.cpp, windowtarno2viewcontrols.cpp,
    // windowtarno2input.cpp) ====

    // A number typed in the looper view before a toggle command sets the state instead of
    // toggling: false when it did (the action's check mark now holds the typed state).
    bool applyTypedToggleState(QAction* action);
    Q_INVOKABLE bool isSongStructureVisible();
    // Panes 0 and 1 of the main vertical splitter over the window's width.
    Q_INVOKABLE bool getMainVerticalSplitter(double& first, double& second);

    // Where a right click over the window lands, for the racks' context menu.
    enum class RackZone { None, SongRack, PersistentRack, Mixer };
    RackZone rackZoneAt(const QPoint& pos) const;
    // The context menu's entries over the zone, in order; none outside the racks.
    QStringList rackMenuEntries(RackZone zone) const;
    static QStringList reorderEntries();
    void runRackMenuEntry(const QString& entry, RackZone zone);
    // Switches the plug-ins' time measuring on for the CPU usage console.
    void showPluginCpuUsageConsole();

    // Exports one track (or all song tracks) into the song's "Export" folder: quantized
    // MIDI, or the raw MIDI and audio. Refused while the song plays or before it is saved.
    Q_INVOKABLE void exportTrack(Track* track, bool quantized = false);
    void exportAllTracks(bool quantized);
    QString prepareTrackExportFolder();

    // The character a bar has reached in a chords (3) or lyrics (4) line of the chords
    // viewer, with how live the position is (alpha: 1 on an element, 0.95 inside a span,
    // 0.36 before it, fading after it, 0.02 without a span).
    Q_INVOKABLE int findBarPositionInLine(const std::vector<LineToken>& elements, float bar, int kind,
                                          float& charWidth, float& alpha);
    // The section, chords line and lyrics line sung at the bar (below 1: the play head),
    // lineOffset pairs further on, and the character position reached in them.
    Q_INVOKABLE void getKaraokeInfo(QString& section, QString& chordsLine, QString& lyricsLine, int& charPos,
                                    float bar, int lineOffset) override;
    // The chords viewer's chord at bar, for the loops' chord lookups.
    QString chordAtBar(double bar) const override;

    // Stores the current view into a new saved view, or into the typed one.
    void createNewView();
    Q_INVOKABLE int getMainTabIndex();
    void enableAllFontSizeChanges();
    void disableAllFontSizeChanges();
    void invertAllFontSizeChanges();
    void changeLanguage(const QString& code);
    // The looper view's snapping step in bars and in beats; invokable by QML.
    Q_INVOKABLE double getDiscreetBarStep();
    Q_INVOKABLE double getDiscreetTickStep();
    // The automation curve the looper view edits, which the engine captures into instead
    // of replaying; publishViewEditedCurve hands it to the engine (refresh timer).
    QString getViewLoopState() const;
    void publishViewEditedCurve();
    float getLyricsCharWidth() const;
    QFont getLyricsFont() const;
    bool isLyricsZoomEnabled() const;
    // The chords viewer closes: the window forgets it.
    void onCloseChordViewer();
    // Deletes every loop of the song, the markers staying; true.
    bool deleteAllSongLoops();

    bool lastControlHookWasPress = false; // the Control hook's last key event type

private:
    struct Panel;
    Panel browserPanel();
    Panel structurePanel();
    Panel consolePanel();
    bool isPanelVisible(const Panel& panel) const;
    void resizePanelSplitter(const Panel& panel, double first, double second);
    void togglePanel(const Panel& panel);
    void setAllFontSizeChanges(const std::function<bool(bool)>& change);

public:

public Q_SLOTS:
    // The engine's reset handling, then the transport buttons follow.
    void handleDriverReset() override;
    void on_pushButtonResetAsioDriver_clicked();
    // showErrorConsole's way onto the GUI thread.
    void showErrorConsoleQueued(bool raise);
    void on_actionShow_Error_console_triggered();
    void on_actionShow_Midi_Console_triggered();
    void stateChanged(Qt::ApplicationState state);
    void onSplitterMoved(int position, int index);
    // The script timer: stepping passes, offline with engine blocks between them.
    void executeScriptForTimer();
    // The keys of script links: the script of the link with the id starts at the next
    // flags pass (or as its concurrency mode says).
    void executeScriptShortcut(int id);
    // The section with the 0-based number within the current track bank (a per-track key).
    void jumpToSection(int number);

    // What QML control surfaces ask for (windowtarno2shortcuts.cpp). The cdzExecute
    // signal of an interface carries a type ("shortcut", "scriptCommand", "loadScript"),
    // an action and parameters.
    void onQmlCdzExecuteReceived(const QString& type, const QString& action, const QString& parameters);
    // A one-line command: the first word the command, the rest its arguments.
    void onQmlScriptCommandReceived(const QString& commandLine);
    bool onQmlShortcutByIDReceived(int id);
    bool onQmlShortcutReceived(const QString& keyText);
    // The MIDI-learn menu of a QML control (sender: its interface's menu handler): "MIDI
    // learn..." and, when the command is bound already, "Unlearn/Edit...".
    void onQmlContextMenuShown(QPointF pos, QString type, QString& action, QString& parameters);
    // The menu of the sending interface's QML file: edit or reload; for a factory
    // interface only why it is not edited, unless Ctrl and Shift are held.
    void onQmlContextMenuQmlFileShown(QPointF pos);
    // Creates the interface browser once and shows it.
    void on_actionShow_Interface_Browser_triggered();
    // Every resident script (script links, marker and loop scripts) is reloaded from its file.
    void on_actionReload_all_scripts_midi_triggered_and_marker_scripts_triggered();

    // Panels, launchers, export and views.
    void on_consoleAera_customContextMenuRequested(const QPoint& pos);
    void on_actionAbout_triggered();
    void on_actionHelp_triggered();
    void on_actionCheck_for_new_version_triggered();
    void on_actionSet_tempo_triggered();
    void on_metronomeButton_clicked();
    void on_actionShow_Lyrics_and_chords_Editor_triggered();
    // The transport frame's "L&C" button: the lyrics and chords editor, as its menu entry.
    void on_pushButtonChords_clicked();
    // Stops every script but those stopped by hand only, and hides itself.
    void on_stopScriptPushButton_clicked();
    void on_actionShow_Plugin_CPU_Usage_console_triggered();
    void on_actionShow_Tutorial_triggered();
    void on_actionShow_Live_Recorder_triggered();
    void on_actionRename_triggered();
    void on_actionSelect_all_loops_2_triggered();
    void on_actionSelect_all_markers_2_triggered();
    void on_actionSelect_all_loops_and_markers_triggered();
    void on_cpuMaxProgressLabel_customContextMenuRequested(const QPoint& pos);
    void on_actionExport_all_midi_tracks_quantized_and_humanized_triggered();
    void on_actionExport_all_tracks_raw_data_triggered();
    void on_actionExport_Song_triggered();
    void on_automationModeButton_clicked();
    void on_cutModeButton_clicked();
    void on_handModeButton_clicked();

    // Loop commands (windowtarno2loops.cpp). The jam track commands take a track number
    // (see jamTrackIndex) and then act as the looper view's jam commands.
    void nextLoop();
    void endOfLastLoop();
    void endOfSong();
    void jamArmRecordTrack(int track);
    void jamArmOverdubTrack(int track);
    void jamArmLockTrack(int track);
    void jamRecordTrack(int track);
    void jamOverdubTrack(int track);
    void jamLockTrack(int track);
    void jamCleanTrack(int track);
    void on_actionLock_all_loops_triggered();
    void on_actionUnlock_all_loops_triggered();
    void on_actionClear_all_loops_data_triggered();
    void on_actionCopy_selected_loops_and_markers_triggered();
    void on_actionPaste_copied_loops_and_markers_at_Playhead_triggered();
    void on_actionDelete_triggered();
    void on_actionMerge_triggered();

    // Chains and monitoring (windowtarno2chains.cpp).
    void on_actionAdd_a_new_track_chain_triggered();
    void on_actionLoad_a_chain_triggered();
    void on_actionPersistentl_chain_editor_triggered();
    void monitorSongChainsOnly();
    void monitorPersistentChainsOnly();
    void monitorBothSongAndPersistentChains();
    void on_clearPersistentChainsPushButton_clicked();
    void on_actionLoad_Persistent_chains_triggered();
    void on_loadPersistentChainsPushButton_clicked();

    // Transport controls (windowtarno2transport.cpp).
    void on_actionPlay_triggered(bool record);
    void on_actionRecord_triggered();
    void on_actionStop_triggered();
    void on_actionToggle_Play_triggered();
    void on_rewindAllButton_clicked();
    void on_rewindButton_clicked();
    void on_stopButton_clicked();
    void on_playPauseButton_clicked();
    void on_recordButton_clicked();
    // The MIDI panic: note-offs on every channel to the chains' instruments, a few notes
    // per block from the next one on (windowtarno2midi.cpp).
    void on_midiPanicButton_clicked();
    void on_midiPanicButton_customContextMenuRequested(const QPoint& position);

    // The commands of the registry on the window, each waiting for its own work.
    // The song lifecycle (windowtarno2song.cpp).
    void on_actionNew_triggered();
    void on_actionOpen_triggered();
    void on_actionAdd_triggered();
    bool on_actionSave_triggered();
    bool on_actionSave_as_triggered();
    void on_actionSave_Persistent_chains_triggered();
    void openRecentProject();
    // Play head and navigation.
    void previousLoop();
    void nextBar();
    void previousBar();
    void startOfFirstLoop();
    void startOfSong();
    void setStartTickHere();
    // Views, zoom and window modes.
    void horizontalZoomIn();
    void horizontalZoomOut();
    void toggleDebugMode();
    void on_actionPreferences_triggered();
    // Closes the window as its close button does: a modified song is asked about first.
    void on_actionQuit_triggered();
    // Loops and tracks.
    void toggleMuteSelectedTrack();
    void nextTrackBank();
    void previousTrackBank();
    // Markers and sections.
    void addSectionMarker();
    void selectNextSectionMarker();
    void selectPreviousSectionMarker();
    void goToSelectedSectionMarkerAtEndOfCurrentSection();
    void setTickToSelectedMarker();
    void on_actionAdd_marker_triggered();
    void on_actionEdit_selected_marker_properties_triggered();
    // Playlists and browsers.
    void on_checkBoxLastModifiedFirst_stateChanged(int state);
    // Volumes and metronome (windowtarno2volumes.cpp).
    void on_mainVolumeSlider_valueChanged(int value);
    void on_mainVolumeSlider_customContextMenuRequested(const QPoint& position);
    void toggleAlwaysOnMetronome();
    void on_metronomeAlwasyOnButton_clicked();
    void toggleMuteMetronome();
    void on_metronomeMuteButton_clicked();
    void on_metronomeVolumeSlider_sliderMoved(int position);
    void on_metronomeVolumeSlider_valueChanged(int value);
    void on_metronomeVolumeSlider_customContextMenuRequested(const QPoint& position);
    void on_metronomeMuteButton_customContextMenuRequested(const QPoint& position);
    void on_metronomeAlwasyOnButton_customContextMenuRequested(const QPoint& position);
    void on_tempoLcdNumber_customContextMenuRequested(const QPoint& position);
    // Tempo and metronome.
    void tapTempo();
    // Scripts: "defaultScript.txt" of the scripts folder runs; its id, empty when none ran.
    QString loadDefaultScript();
    // Asks every script (only the song's with songSpecificOnly) to stop, except those in
    // manual stop mode; true when one of them was running, which the log tells.
    bool stopAllScripts(bool songSpecificOnly = false);
    // Lyrics and chords.
    void setPlayheadToCursor();
    void setCursorToPlayhead();
    // Chain monitoring.
    // Presets.
    void onShortcutStorePresetA();
    void onShortcutStorePresetB();
    void onShortcutStorePresetC();
    void onShortcutStorePresetD();
    void on_pushButtonPresetA_clicked();
    void on_pushButtonPresetA_customContextMenuRequested(const QPoint& pos);
    void on_pushButtonPresetB_clicked();
    void on_pushButtonPresetB_customContextMenuRequested(const QPoint& pos);
    void on_pushButtonPresetC_clicked();
    void on_pushButtonPresetC_customContextMenuRequested(const QPoint& pos);
    void on_pushButtonPresetD_clicked();
    void on_pushButtonPresetD_customContextMenuRequested(const QPoint& pos);

    // Window layout, UI modes and full screen (windowtarno2layout.cpp).
    void showMainBrowser(bool show = true);
    void showStructureBrowser(bool show = true);
    void toggleLooperMode();
    void toggleFullScreen();
    void toggleMaximizeScreen();
    void exitMaximizedOrFullScreen();
    void toggleLyricsZoom();
    void toggleShowSongSections();
    void toggleLyricsAndChordsAction(int mode);
    void panLeft();
    void panRight();
    void browseThroughViews(bool centredOnMouse = false);
    void on_tabWidgetMain_currentChanged(int index);
    void on_tabWidgetMain_customContextMenuRequested(const QPoint& pos);
    void on_WindowTarno2_customContextMenuRequested(const QPoint& pos);
    void on_actionConsole_triggered();
    void on_actionPlugin_chain_and_song_browser_triggered();
    void on_actionSong_s_structure_triggered();
    void on_actionLyrics_and_chords_triggered();
    void on_actionScript_buttons_triggered();
    // View controls (windowtarno2viewcontrols.cpp).
    void on_zommPlusButton_clicked();
    void on_zoomMinusButton_clicked();
    void on_verticalZoomToggleButton_clicked();
    void on_zoomHorizontalToggleButton_clicked();
    void on_verticalScrollBar_valueChanged(int value);
    void on_horizontalScrollBar_valueChanged(int value);
    void on_pushButtonBiggerFont_clicked();
    void on_pushButtonSmallerFont_clicked();
    void on_pushButtonSmallerFont_customContextMenuRequested(const QPoint& pos);
    void on_pushButtonBiggerFont_customContextMenuRequested(const QPoint& pos);
    void on_pushButtonSnapingResolution_clicked();
    void on_pushButtonSnapingResolution_customContextMenuRequested(const QPoint& pos);
    void on_toggleLyricsZoom_clicked(bool checked);
    void setHoverStatusText(const QString& text);
    void refreshLooperView();
    // Playlists and browsers (windowtarno2browsers.cpp).
    void plLoadSelected();
    void plLoadSelectedForce();
    void plSelectPrevious();
    void plSelectNext();
    void plSelectPreviousAndLoad();
    void plSelectPreviousAndForceLoad();
    void plSelectNextAndLoad();
    void plSelectNextAndForceLoad();
    void on_songTreeWidget_itemDoubleClicked(QTreeWidgetItem* item, int column);
    void on_songTreeWidget_itemPressed(QTreeWidgetItem* item, int column);
    void on_songTreeWidget_customContextMenuRequested(const QPoint& pos);
    void on_pluginTreeWidget_itemDoubleClicked(QTreeWidgetItem* item, int column);
    void on_pluginTreeWidget_itemPressed(QTreeWidgetItem* item, int column);
    // Diagnostics (windowtarno2diagnostics.cpp).
    void printAllAudioInfo();
    // The meter maxima and the CPU maximum back to 0 (with a driver only).
    void on_actionReset_all_meter_max_values_triggered();
    // The window's maxima (the CPU maximum) back to 0; the strips reset their own meters.
    void resetAllMeterMaxima() override;
    // Chain monitoring (windowtarno2monitoring.cpp).
    void toggleMonitorSongAndPersistentChains();
    void on_onlySongChainsOn_clicked();
    void on_onlyPersistentChainsOn_clicked();
    void on_bothChainsOn_clicked();
    void on_persistentChainsActiveWhenLoadingSong_clicked();
    void on_persistentChainsActiveWhenSongIsEmpty_clicked();
    void on_persistentInputBussesAlwaysActive_clicked();
    void on_persistentOutputBussesAlwaysActive_clicked();
    void on_savePersistentChainsPushButton_clicked();
    // Chain racks and track banks (windowtarno2rack.cpp). selectTrack: a number below the
    // bank size counts inside the current bank.
    void on_pushButtonTrackBanks_customContextMenuRequested(const QPoint& position);
    // The bank button steps to the next bank, as the "Next Track Bank" command.
    void on_pushButtonTrackBanks_clicked();
    void selectTrack(int track, bool lockLastImmediately = true);
    // Chain commands from shortcuts and controllers (windowtarno2chaincommands.cpp); the
    // volume goes to the chain first, then its strip shows it.
    void setTrackVolume(int track, double volume);
    void setTrackVolume(FxChain* chain, double volume);
    void setVolumeSelectedTrack(double volume);
    void toggleMuteTrack(int track);
    void toggleMuteTrack(FxChain* chain);
    // The pan goes through the chain's mixer strip (its slider's steps); nothing for a
    // chain without one.
    void setPanTrack(int track, double pan);
    void setPanTrack(FxChain* chain, double pan);
    void setPanSelectedTrack(double pan);
    // The transport bar's mode, undo and learn-menu buttons (windowtarno2transport.cpp).
    void on_selectModeButton_clicked();
    void on_recordModeButton_clicked();
    void on_playModeButton_clicked();
    void on_undoButton_clicked();
    void on_redoButton_clicked();
    void on_rewindAllButton_customContextMenuRequested(const QPoint& position);
    void on_rewindButton_customContextMenuRequested(const QPoint& position);
    void on_playPauseButton_customContextMenuRequested(const QPoint& position);
    void on_recordButton_customContextMenuRequested(const QPoint& position);
    void on_stopButton_customContextMenuRequested(const QPoint& position);
    // The song structure view (windowtarno2structure.cpp).
    void on_structureTreeWidget_itemClicked(QTreeWidgetItem* item, int column);
    void on_structureTreeWidget_itemDoubleClicked(QTreeWidgetItem* item, int column);
    void on_structureTreeWidget_customContextMenuRequested(const QPoint& position);
    // The item below (above) the first selected one, or the first (last) without a selection.
    void selectNextItem(QTreeWidget* tree);
    void selectPreviousItem(QTreeWidget* tree);
    // The main tab of the index; one past the last shows tab 0.
    void selectMainTabIndex(int index);

Q_SIGNALS:
    // One formatted line of the message log, on the GUI thread, in order.
    void logLineReady(const QString& line);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The resize rules: small windows hide some buttons.
    void resizeEvent(QResizeEvent* event) override;
    // The wheel over the looper view scrolls or zooms by the configured options.
    void wheelEvent(QWheelEvent* event) override;
    // Asks to save a modified song (autosaves it instead when closing without questions),
    // runs the exit scripts and tears the song down.
    void closeEvent(QCloseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Ends a plug-in slot drag released over the window.
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The close question for a modified song; false when the window must stay open.
    bool mayCloseSong();
    bool closingWithoutQuestions = false;
    FxChain* addChainToRack(std::vector<FxChain*>& rack, const QString& name);
    // A new strip in the rack takes a chain file the user chooses; it goes again when none
    // was loaded.
    void loadChainIntoNewStrip(std::vector<FxChain*>& rack, bool shared, bool asTrack);
    // A new strip at the end of the rack into which load reads a chain; the strip goes again
    // when load fails. True when the chain was loaded.
    bool loadIntoNewStrip(std::vector<FxChain*>& rack, const std::function<bool(ChainWidget*)>& load);
    void copyChainSettings(const FxChain& source, FxChain& copy);
    void copyChainPlugins(const FxChain& source, FxChain& copy);
    void copyChainLoops(const FxChain& source, FxChain& copy);
    void setMonitoring(bool songChainsOn, bool persistentChainsOn);
    void selectJamTrack(int track, bool lockPreviousJamLoop);
    bool songSectionsShown() const;
    // Stores the song's main volume under engineMutex.
    void storeMainVolume(double gain);
    void applyMetronomeOutputGains();
    // Navigation's steps (windowtarno2navigation.cpp): playing, only the start tick moves.
    void moveTickOrStart(double beat);
    void toggleSelectedLoopAt(double bar);
    // The looper view's mouse mode: 0 select, 1 record, 2 play.
    void setLooperMouseMode(int mode);
    // The learn menu of a transport command (its index and name) at the mouse cursor.
    void execTransportLearnMenu(int32_t command, const QString& name);
    // Chain commands' steps (windowtarno2chaincommands.cpp). The caller of bindChainPorts
    // holds engineMutex.
    void bindChainPorts(QString& name, AudioPortMapping*& port, const QString& newName, int32_t direction);
    void setMetronomeOutputs(const QString& chainName, const QString& first, const QString& second);
    bool setPluginParameter(const QString& track, const QString& plugin, const QString& parameter, double value,
                            bool plain);
    // The song structure view's steps (windowtarno2structure.cpp).
    void clearViewLoopSelection();
    void fillStructureTree();
    bool rowMarkerSelectedInView(const QTreeWidgetItem* item) const;
    void showScheduledJumpMark(QTreeWidgetItem* item, int row);
    QTreeWidgetItem* singleSelectedSectionRow() const;
    void clearViewMarkerSelection();
    void selectSectionMarkerStep(int step);
    void selectNeighbourItem(QTreeWidget* tree, bool below);

    // Construction, in its order (windowtarno2.cpp).
    void chooseConfigurationFolder();
    void buildForm();
    void createLooperView();
    void readPluginCatalogueFiles();
    void readAudioConfiguration();
    void recordSplitterSizes();
    void openAudioDevice();
    // Opens the chosen driver while the engine skips its blocks.
    void openCurrentDriver();
    void readDeviceListsAndBrowsers();
    void setPanelsAtStart();
    void startTimers();
    void registerShortcuts();
    void checkMenusAgainstRegistry();
    void registerBuiltInVariables();
    void registerSongVariables();
    void registerSelectionVariables();
    void registerCountVariables();
    void registerSectionVariables();
    void registerIndexedVariables();
    // Registers a getter that does not look at the name it is read under.
    void registerValueGetter(const char* name, std::function<QString()> value,
                             VariableStore::GetterThreads threads = VariableStore::GetterThreads::guiOnly);
    // What the getters share.
    std::vector<Loop*> allSongLoops() const;
    std::vector<size_t> shownSongChains() const;
    static const Loop* loopSpanningPosition(const FxChain& chain, double position);
    int sectionsStartedCount() const;
    int lastSelectedSection();
    double sectionEnd(int index) const;
    void loadIcons();
    void installEventFilters();
    void createMetronome();
    void hidePanelsAtStart();
    void createDragIndicator();
    void readRemoteAndScriptFiles();
    void saveDefaultViews();
    void restorePersistentVariables();
    // The script thread and the workers of the programs scripts start; the engine's host.
    void startScriptThreads();
    // Teardown, in its order.
    void closeOscConnections();
    // The script thread and the script workers end with the timers.
    void stopTimers();
    void stopScriptThreads();
    void closeDialogs();
    void saveConfigurationAtExit();
    void savePersistentChainsAtExit();
    void deleteChains();
    // The song lifecycle's steps (windowtarno2song.cpp). addToSong keeps the song's own
    // file and marks it modified (Add).
    bool loadSongDocument(const QString& path, bool offerBackup, bool addToSong);

    // Closes the song and opens path, unless path is a song document that cannot be read.
    bool replaceSongWith(const QString& path);
    SongViewSettings currentViewSettings() const;
    // Returns the tempo as written.
    double applySongSettings(const SongDocument& document);
    void finishSongView();
    void convertOldSong(const SongDocument& document, double tempoAsWritten);
    void warnOfConcurrentRecordLoops();
    void startSongScript(const QString& songPath, const QString& scriptName);
    // False when a shared chain's file could not be written (logged).
    bool rewriteSharedChainFiles();
    // The files saveSong writes beside the document; false when one failed.
    bool writeSongSideFiles(const QString& path);
    // Whether a save of path may replace targets: yes unless another program changed some
    // since the song was read or saved there; then an asked save asks, another refuses
    // (logged).
    bool mayReplaceChangedFiles(const QString& path, const QStringList& targets, bool asked);
    // Tells which files the save of path kept as they were (logged; shown when asked).
    void tellKeptFiles(const QString& path, bool asked);
    void stopTransportAndMuteSongChains();
    void deleteSongChains();
    void forgetSongSpecificControls();
    // Before a crash save: the crash song and its song folder become the previous one.
    void keepPreviousCrashSong();
    // A document that would ask for more memory than one request may (memoryGrantBytes:
    // its loops, metronome and a stretch's copies) is refused before anything of it is
    // made: the user is told (both amounts), the log names it, and the result is false.
    bool documentFitsInMemory(const QString& path, uint64_t requestedBytes);
    // Why a request of that many bytes is refused ("would need ... MB ..."), or empty
    // text when it may be made (see memoryGrantBytes).
    static QString memoryRefusal(uint64_t requestedBytes);
    QString songMemoryRefusal(double tempo, const LoopChange& change) const override;
    // One more loop of the song being loaded: the information label shows how many of
    // how many, after at least 200 ms of loading since it last did.
    void loopReadFromDocument() override;
    // False once a termination signal waits while a song loads (looked for every few
    // hundred elements read): the load stops, and the event loop serves the signal.
    bool keepLoading() override;
    struct SongLoadProgress {
        int loopsRead = 0;
        int loopsTotal = 0;
        QElapsedTimer shown; // since the label was last painted
        int elementsSinceLook = 0;
        bool stopped = false; // a termination signal came while loading
    };
    SongLoadProgress songLoadProgress;
    void resetLooperViewForNewSong();
    void selectOpenedSongInBrowsers(const QString& path);

    // The folder the configuration is read from: dataFolder while confFolderIsNew.
    QString configurationReadFolder() const;

    // Reading and writing the main configuration file, part by part.
    void readRootSettings(const QString& path, const XmlNode* root);
    void readRecentProjects(const XmlNode* root);
    void readDisplaySettings(const ConfAttributeReader& read);
    void readLayoutSettings(const ConfAttributeReader& read);
    void readButtonsWindowPlace(const ConfAttributeReader& read);
    void readFontSettings(const ConfAttributeReader& read);
    void readColorSlots(const XmlNode* preferences);
    // Swaps the new assignments in under engineMutex; the old ones go after it.
    void replaceMidiAssignments(std::vector<MidiAssignment> assignments);
    void writeRootSettings(XmlDocument& document, XmlNode* root) const;
    void writePreferences(XmlDocument& document, XmlNode* preferences) const;
    void writeFontSettings(XmlDocument& document, XmlNode* preferences) const;

    void registerShortcut(ShortcutEntry* entry);
    void unregisterShortcut(ShortcutEntry* entry);
    // findShortcutById with shortcutsMutex held.
    ShortcutEntry* entryWithId(int32_t id) const;
    void passLinkArguments(MyScript& script, const ControllerEvent& event) const;
    // The registry entry of a script link with the id, run by executeScriptShortcut.
    ShortcutEntry* makeScriptLinkEntry(const QString& name, int32_t id, bool songSpecific);
    int32_t freeScriptLinkId() const;
    void appendLearnedAssignment(const MidiAssignment& assignment);
    // Stops and removes a link's script and deletes its registry entry with its key.
    void dropScriptLink(const MidiAssignment& link);
    // Closing a song: its links go, the keys it gave fixed commands return to theirs.
    void forgetSongKeysAndLinks();
    // Keys that songConf.xml gave fixed and per-track commands: the key each had before,
    // restored when the song closes.
    std::vector<std::pair<ShortcutEntry*, QKeySequence>> keysBeforeSongKeys;
    // The key of the program's own configuration for an entry: its key in force, or for a
    // command the song keys, the key it had before the song's (its default when none).
    QKeySequence programKey(const ShortcutEntry* entry) const;
    void serveControllerEvent(const ControllerEvent& event);
    void serveTransportCode(const ControllerEvent& event);
    void runFixedCommand(int32_t n, float value);
    void runTransportCommand(int32_t n);
    void setValueCommand(int32_t n, float gain);
    void runScriptLink(const ControllerEvent& event);
    void runTrackCommand(int32_t n, float value);
    // The gain of a controller value 0..127: its square times the faders' maximum gain.
    static float controllerGain(float value);
    void drainMessageQueue();
    void closeAudioDevice();
    void deleteShortcuts();
    // The playlist commands' step through the song source.
    void stepPlaylistSelection(bool next);

    bool lastDriverLoadedState = true;        // of setAsioResetButtonState
    bool asioPreferencesRefillQueued = false; // audioPortsCreated has queued updateAsioPreferences
    bool audioDriverChosenAtStart = false;    // by chooseFirstAudioDriver, not the user: saved as none chosen
    mutable QMutex shortcutsMutex;            // myShortcutVector grows on the GUI thread, is searched from any

public:
    // ---- Markers and sections (windowtarno2markers.cpp) ----

    // A Script or Section marker at the play position (the start tick while the song
    // runs), edited in the marker dialog; cancelling removes it again.
    void addScriptMarker(const QString& scriptFile, const QString& scriptArguments);
    // Jam mode's temporary markers; null when none was laid.
    EventMarker* addTemporaryEndResumeMarker(Loop* loop, bool lock);
    EventMarker* addTemporaryGotoMarker(const QString& name, Loop* loop, bool lock);
    // Takes every marker of the type (0: all) out of the song, the section list and the
    // view in one step under engineMutex (taken when lock is set), then frees them; a
    // pending section jump is gone with them. GUI or script thread, never the engine
    // block (it retires markers instead). Returns how many went.
    uint32_t deleteMarkers(bool lock, int type) override;
    // The section the structure view marks selected (the last one when several are);
    // found is only ever set to true.
    float getSelectedSectionStart(bool& found, bool updateView);
    QString getSelectedSectionName(bool& found, bool updateView);
    int32_t getSelectedSectionNum(bool& found, bool updateView);
    float getSelectedSectionEnd(bool& found, bool updateView);
    // Stopped: the play head goes to the section at once. Playing: a one-shot goto at
    // fromBar sends it there when the current section ends.
    void goToSectionMarkerAtEndOfCurrentSection(EventMarker* section, float fromBar);
    // Opens the marker dialog on a marker just made; true when accepted. Virtual so that
    // tests answer it.
    virtual bool editNewMarker(EventMarker* marker);

private:
    // The bar a pending section jump leaves from: the next of the candidate sections
    // after the play head, else the end of the last loop after it, else the next bar.
    float endOfCurrentSection(const std::vector<EventMarker*>& candidates) const;
    void addMarkerAtPlayPosition(const QString& name, int type, const QString& scriptFile,
                                 const QString& scriptArguments);
    // Accepted: an undo record; cancelled: the marker goes again; deleted while the
    // dialog was open: nothing more.
    bool confirmNewMarker(EventMarker* marker);

public:
    // ---- Chain presets A to D (windowtarno2presets.cpp) ----

    // "MyPresets.xml" in the folder of the song document path; false when it could not be
    // written (logged).
    bool saveSongPresets(const QString& songPath);
    void readSongPresets(const QString& songPath);
    // Applies the records to the song chains of their names, each under engineMutex on
    // its own; waits for the engine's block only after the lock is released.
    void recallPreset(ChainPresetList& presetList);
    // Empty presets, labels "A" to "D", flat grey buttons.
    void resetPresetButtons();
    void showPresetMenu(const QString& presetName, const QPoint& pos);
    // "SetLabel", "Save" or "Delete" for the button "A" to "D".
    void handlePresetAction(const QString& presetName, const QString& action);
    QPushButton* presetButton(int index) const;

private:
    void recallPresetButton(int index);
    void storePresetButton(int index);
    // The button stored or recalled last takes the "Selected Preset" colour, the others grey.
    void markSelectedPresetButton(int index);
    void showPresetButtonLabel(int index);

public:
    // ---- Chains inserted from another song (windowtarno2insertchains.cpp) ----

    // The chain of a "ChainInfo" element of another song in the list's rack, with its
    // strip and its ports bound. Its sends stay named: the chains they name may come next.
    FxChain* openChainInfo(const XmlNode* element, std::vector<FxChain*>& list, const ChainElementOptions& how);
    // Opens the dialog that inserts chains from another song (not modal), with the song of
    // that name selected when given.
    void showInsertChainFromSongDialog(const QString& songName);

public Q_SLOTS:
    void on_actionLoad_chain_from_a_song_triggered();

public:
    // ---- The browser trees (windowtarno2browsers.cpp) and playlists
    // (windowtarno2playlists.cpp). Every tree is a drag source: the window takes the drops.
    // Files are listed below dataFolder, playlists in its "Playlists". ----

    // The plug-in tree: "Category", "Name" and "Vendor", each with its plug-ins from the
    // plug-in lists, pruned by the search text (filterTreeItem) and then expanded.
    void fillPluginBrowser();
    // One item per key under parent; for a vendor (groupKind 1) or a category (2) the
    // key's active plug-ins become the key item's children.
    void addPluginTreeItems(int groupKind, QTreeWidgetItem* parent, const QStringList& keys);
    // The chain files of "FxChains" (its subfolders too) into the chain tree.
    void fillChainBrowser();
    // The song documents of "Songs" (its subfolders too) into the song tree, which then
    // takes several selected songs; keepSelection restores onePlayListTreePaths.
    void fillSongBrowser(bool keepSelection);
    // The playlist files into the playlist tree, filtered by the search text when asked.
    void fillPlaylistBrowser(bool applySearchFilter);
    // All four trees without taking the plug-in lists again; while the one-playlist view
    // shows, only the playlist tree and the one-playlist tree.
    void refillBrowsers();
    // The text of the search line.
    QString browserSearchText() const;
    // Whether file lists show the newest files first (the "Last" box under the browsers).
    bool isLastModifiedFirst() const;

    // The songs the one-playlist tree shows (after the search); 0 without the tree.
    Q_INVOKABLE int getNbOfSongsInPlaylist();
    // The line of the shown song at index (from 0); empty outside the list.
    Q_INVOKABLE QString getSongFromPlaylist(int index) override;
    // Refills the playlist tree and shows the selected playlist in the one-playlist tree.
    void onPlaylistSelectionChanged();
    // Asks for a name and creates a playlist holding the song selected in the song tree,
    // then opens it in the desktop's text editor. A taken or unusable name is asked again.
    void createPlaylist(QWidget* parent);
    // Whether the panel shows one playlist instead of the plug-in, chain and song trees.
    bool isOnePlaylistViewShown() const;
    // The playlists folder, "Playlists" in the data folder.
    QString playlistsFolder() const;

public Q_SLOTS:
    void on_lineEditSearchFilter_textChanged(const QString& text);
    void on_lineEditSearchFilter_returnPressed();
    void on_playListTreeWidget_customContextMenuRequested(const QPoint& pos);
    // Enters the one-playlist view on the playlist (or shows it there).
    void on_playListTreeWidget_doubleClicked(const QModelIndex& index);
    void on_playListTreeWidget_itemSelectionChanged();
    void on_playListTreeWidget_itemPressed(QTreeWidgetItem* item, int column);
    void on_onePlayListTree_itemSelectionChanged();
    void on_onePlayListTree_itemDoubleClicked(QTreeWidgetItem* item, int column);
    void on_onePlayListTree_customContextMenuRequested(const QPoint& pos);
    // Leaves the one-playlist view: the song chosen there becomes the song tree's selection
    // and the splitter takes the sizes it had before.
    void on_hidePlayListButton_clicked();

private:
    // Fills the one-playlist tree from the playlist file of that name (also its header).
    void fillOnePlaylistTree(const QString& playlistName);
    // The plug-in tree's group item ("Category", "Name", "Vendor") with its plug-ins.
    QTreeWidgetItem* pluginGroupItem(const QString& title, int groupKind, const QStringList& keys,
                                     const QString& search);
    void enterOnePlaylistView();
    // Asks until the name is usable and free; the file path, or empty when cancelled.
    QString askNewPlaylistPath(QWidget* parent);
    // Opens the playlist file in the desktop's text editor; a warning when none starts.
    void openPlaylistInEditor(const QString& path);

public:
    // ---- Drops on the window (windowtarno2drop.cpp) and foreign projects
    // (windowtarno2alk.cpp) ----

    // The widget a drag comes from inside the program; null for a drag from the desktop.
    // Replaceable so that tests can stand in for Qt's drag manager.
    using DropSource = QObject* (*)(const QDropEvent* event);
    static DropSource dropSource;

    // A new strip with the chain file's chain, in the persistent rack when intoSongRack is
    // false and the main tab shows it, else in the song rack; shared (as a track with
    // sharedAsTrack) marks the chain shared under the file's name. Its play loops find their
    // record loops again. Null, with no strip left behind, when the file cannot be loaded.
    ChainWidget* openChainFile(const QString& path, bool intoSongRack, bool shared, bool sharedAsTrack);
    // The strip of the rack's first chain of that name (its spaces written as '_' with
    // spacesAsUnderscores); the walk ends at the first chain without a strip. Null for none.
    ChainWidget* findChainEntryByName(const std::vector<FxChain*>& rack, const QString& name,
                                      bool spacesAsUnderscores) const;
    // The index a chain strip dropped at point (in the rack widget's coordinates) is
    // inserted before: the first strip whose left half holds the point's column above its
    // bottom, or that begins below the point; the number of chains after the last.
    int chainDropIndex(const std::vector<FxChain*>& rack, const QPoint& point) const;
    // A song, chain file or project dropped from outside the user folder opens only when
    // it would start nothing: when it holds plug-ins or scripts, the folder it lies in must
    // be trusted as a song folder's scripts are (asked once per folder, remembered).
    bool mayOpenDroppedFile(const QString& path, const QString& trustedFolder);

    // Rebuilds an ".alk" project of another looping application in the song: tempo and
    // signature, a chain per track with its colour and empty loops, the plug-ins by name,
    // and the audio and MIDI routing of the mixer's cables; the view then shows all tracks.
    // False for a missing or empty file (the user is told), one that is not XML or has no
    // "transport", or one whose loops would need more memory than the machine has (the
    // user is told; nothing is built). What was built before a later failure stays.
    bool openAlkProject(const QString& path);

    // ---- The window's operations the commands reach by name (windowtarno2*commands.cpp);
    // the commands themselves are declared and carried out in commands/ ----

    // The command dispatcher for an OSC message: privileged commands (and commands that
    // reach one) are refused (logged) unless the connection allows them. Results go into
    // variablesVector, which the caller sends back.
    bool executeOscAction(ScriptVariableList& variablesVector, const QList<QByteArray>& oscAddressVector,
                          MyScriptAction* action, bool privilegedCommandsAllowed);

    // The loop makers of the commands and the ".alk" import: a record loop on the chain's
    // track (a start below 1 becomes 1, an end not after the start becomes start + 1; of
    // the two mute flags, mute while recording but not playing wins), or a play loop of
    // the named record loop ("Track:Loop" names one of another track), linked when that
    // loop exists, with its offset, speed (0 keeps 1.0), pitch-follows-speed flag and
    // transposition truncated toward zero; or an automation loop. Each pushes an undo
    // record. Null when the chain or its track does not exist.
    Loop* addRecordLoop(const QString& chainText, const QString& name, float startBar, float endBar,
                        bool muteWhileRecording, bool muteWhileRecordingAndPlaying) override;
    Loop* addPlayLoop(const QString& chainText, const QString& recordLoopText, float startBar, float endBar,
                      double offset, double speed, double midiPitchFollowsSpeed, double midiTranspose) override;
    Loop* addAutomationLoop(const QString& chainText, const QString& name, float startBar, float endBar) override;
    // The first curve of that name over the song chains in order (their loops in track
    // order) gets the point (clamped) or loses every point, with an undo record; false when
    // no curve has the name. Under engineMutex.
    bool addPointToAutomationCurveByName(const QString& curveName, float x, float y) override;
    bool clearAutomationCurveByName(const QString& curveName) override;

    // Markers of the commands, added under engineMutex with an undo record (the undo list
    // leaves temporary ones out).
    EventMarker* addGoToMarkerAt(double bar, double destinationBar) override;
    EventMarker* addTemporaryGoToMarkerAt(double bar, double destinationBar, bool removeWhenReached) override;
    bool addPauseMarkerAt(double bar, bool temporary, bool removeWhenReached) override;
    bool addSectionMarkerAt(double bar, const QString& name, bool temporary, bool removeWhenReached) override;
    bool addStopMarkerAt(double bar, bool temporary) override;

    // A MIDI input rewrite rule appended to the rules in force; its id, or empty (logged)
    // when the rule cannot be used. deleteMidiMappers removes the rules of the id, or every
    // rule for an empty id.
    QByteArray addMidiMapper(uint64_t sourceDevice, int status, int sourceChannelMask, int data1Min, int data1Max,
                             uint64_t targetDevice, int targetStatus, int targetChannelMask, int data1Base) override;
    void deleteMidiMappers(const QByteArray& id) override;
    // Recalls preset A .. D by letter or name (A first); another text does nothing.
    void loadPreset(const QString& name) override;
    // The record and play metronome chains' gain; update applies it at once while stopped.
    void setMetronomeVolume(float gain, bool update) override;
    // The play (record) metronome chain's volume and the song's, from a slider or a
    // controller; the song settings dialog shows it (moveSlider: its slider follows).
    // GUI thread.
    void setMetronomePlayVolume(float gain, bool moveSlider);
    void setMetronomeRecordVolume(float gain, bool moveSlider);
    // The chain's volume and the song's gain for it, under engineMutex; while stopped the
    // chain's current gains too. Any thread.
    void setMetronomeChainVolume(FxChain* chain, float& songGain, float gain);
    void metronomeMergedVolumeReset() override;
    // The first widget under the window with that OSC address is hidden (shown); false
    // when none has it.
    bool hideWidgetByName(const QString& address) override;
    bool showWidgetByName(const QString& address) override;
    // Opens a QML file in a window of its own, or with mode bit value 2 in a new tab
    // ("_Interface_" as title names the tab by the path); the interface is shown once
    // loaded and its requests reach this window.
    void launchQmlInterface(const QString& path, const QString& title, int mode, float factor) override;

    // ---- QML interfaces (windowtarno2qml.cpp). GUI thread. ----

    // The factory and data folders that interface folders are built from.
    InterfaceFolders interfaceFolders() const override;
    // Replace path by the base folder / the Interfaces folder of the context flags (0x20
    // factory, 0x40 user, else the data folder joined with path).
    void getInterfaceBaseFolder(int contextFlags, QString& path) const;
    void getInterfaceFolder(int contextFlags, QString& path) const;
    // The display path (or full path) of the interface of that id in the context's
    // Interfaces folder; empty when no file has it.
    QString interfaceDisplayPath(int contextFlags, int32_t interfaceId, bool wantFullPath) const;
    // Sets a watched name of the interface from the built-in variable, else the global
    // script variable, of that name.
    void pushVariableToQmlInterface(MyQMLInterface* qmlInterface, const QString& name);
    // Asked by a closing interface window: when associations were learned from its
    // controls, asks what becomes of them; false when the question is cancelled.
    bool confirmCloseOfInterfaceWithMidiLinks(const QString& instanceId, int32_t interfaceId);
    // The answer applied: choice 1 deletes those associations, 2 keeps them for while the
    // interface is shown, 3 (or 0) keeps them always; all lose the running instance.
    void applyInterfaceLinkChoice(const QString& instanceId, int32_t interfaceId, int choice, bool songSpecific);
    // The MIDI-learn step of a QML control of type "shortcut" or "shortcutByID": the
    // command named by action ("shortcut", "userShortcut", "shortcutByID") and parameters;
    // false, logged, when no command has that name.
    bool learnQmlShortcut(const QString& type, const QString& action, const QString& parameters, int contextFlags);
    // The interface browser's request for a script button that launches an interface.
    void addInterfaceScriptButton(const InterfaceScriptButton& button);

    // ---- What the commands of the dispatcher reach (CommandHost); the window's own
    // operations above and below are the rest ----

    EngineContext& commandEngine() override { return *this; }
    QString userFolder() const override { return dataFolder; }
    QStringList commandScriptFolders() const override;
    ReachedCommand registeredCommand(int32_t id) const override;
    int32_t userShortcutId(const QString& keyText) const override;
    MyQOpenGLWidget* commandLooperView() override { return looperView; }
    void relayoutLooperView() override;
    bool setAutoSavePeriod(float minutes) override;
    EventMarker* addMarkerWithUndo(const QString& name, int type, double bar,
                                   const std::function<void(EventMarker&)>& setUp) override;
    TrackBank trackBank() const override { return {currentTrackBank, nbOfTrackInBank}; }
    void setLogConsoleFont(const QString& family, int pointSize) override;
    ChordsViewer* commandChordsViewer() override { return chordsViewer; }
    int playlistSongCount() const override;
    DialogRecorder* commandLiveRecorder() override { return liveRecorderDialog; }
    QString listVariables(bool namesOnly) override;
    void resetMeters() override { on_actionReset_all_meter_max_values_triggered(); }
    void switchAudioEngineMode(int mode) override;
    void setTestName(const QString& name) override { testName = name; }
    void setTestThresholds(const std::array<float, 5>& thresholds) override;

private:
    static void sanitizeLoopBars(float& startBar, float& endBar);
    void finishNewLoop(Loop* loop);
    bool editCurveByName(const QString& curveName, const std::function<void(AutomationCurve&)>& edit);

public:
    // ---- OSC remote control: connections (windowtarno2osc.cpp) and the dispatch of
    // incoming messages (windowtarno2oscdispatch.cpp). GUI thread. ----

    // A new connection at the end of oscConnections, or null with nameExists set when a
    // connection has the name. A receive port another socket holds (portInUse set), or one
    // the socket cannot bind, leaves the connection listed but inactive. Every connection
    // is wired to the dispatcher, which serves active connections only.
    MyOscConnection* addOscConnection(const QString& name, const QString& remoteAddress, int localPort,
                                      quint16 remotePort, bool& nameExists, bool& portInUse) override;
    // The first connection of that name (exact comparison), else null.
    MyOscConnection* findOscConnection(const QString& name) const;
    // A connection's edit as the connection editor applies it: the name, the receive port
    // (rebound), the remote address and the send port. It is active again, and served,
    // unless the bind does not take; the answer is whether it is active.
    bool editOscConnection(MyOscConnection* connection, const QString& name, quint16 localPort,
                           const QString& remoteAddress, quint16 remotePort);
    // The command sendOscMessage: a message to the address through the named connection,
    // its values from argument 2 on, each optionally followed by a type word.
    void sendOscMessage(const QString& connectionName, const QString& address, const CommandCall& call) override;
    // The test message: "/ping" with the String "12345", echoed by the monitor even while
    // the monitor is off.
    void testOscConnection(MyOscConnection* connection);
    // The monitor's line of one message, while showOscMessages is on.
    void logOscMessage(MyOscConnection* connection, bool outgoing, const QOscMessage& message);
    // Refills the preferences' OSC page, when the dialog exists, after the connections
    // changed elsewhere (a script made one).
    void updateOSCPreferences() override;

    // The rules of one root widget (the window, a chain strip or its mixer strip, a
    // panel): a script command, a button clicked or set, a slider moved. True when served.
    bool processOscMessage(QWidget* root, const QList<QByteArray>& parts, const QByteArray& level1,
                           const QByteArray& level2, const QOscMessage& message);
    // Runs the command with the message's arguments; the variables it leaves go back to the
    // connection's configured remote. False when the word is no command of the dispatcher.
    bool processScriptOscMessage(QWidget* root, const QList<QByteArray>& parts, const QByteArray& command,
                                 const QOscMessage& message);
    // Clicks the push button of the address, or with setState sets a checkable one to the
    // state of argument 0 (clicking only when it differs).
    bool processButtonOscMessage(QWidget* root, const QByteArray& address, const QOscMessage& message,
                                 bool setState);
    // A click on a script button that loads a script file from a connection that may not
    // load scripts: refused and logged.
    bool oscClickIsRefused(const QPushButton* button) const;
    // The connection that sent the message being served allows privileged commands.
    bool oscSenderMayRunPrivileged() const;
    // Moves the volume slider (else the plain slider) of the address: a gain, a level in
    // dB, or a fraction of the range. A value that is no finite number is refused; a gain
    // is held within 0 .. the sliders' maximum and a position within the range.
    bool processSliderOscMessage(QWidget* root, const QByteArray& address, const QByteArray& mode,
                                 const QOscMessage& message);

public Q_SLOTS:
    // Serves a message of an active connection (the sender), or of a direct call.
    void dispatchOscMessage(const QOscMessage& message);
    // Bundles are not served.
    void dispatchOscBundle(const QOscBundle& bundle);

private:
    // The strip of the chain that /chain/X, /track/X or /pchain/X names: X a position from
    // 1, else a name with blanks written "_".
    ChainWidget* oscChainStrip(const QByteArray& kind, const QByteArray& chainText) const;
    // The chain forms: the strip, then its mixer strip.
    bool processChainOscMessage(const QList<QByteArray>& parts, const QOscMessage& message);
    // A panel of the window named by its own address (the script-button panel, the tool
    // frame): its buttons at /panel/buttonClick/...
    bool processPanelOscMessage(const QList<QByteArray>& parts, const QOscMessage& message);

    QPointer<QObject> lastOscToolTipObject; // the widget whose addresses were logged last
    OscConnectionsFileExtras oscConnectionsFileExtras;
    bool oscConnectionsFileDamaged = false; // then it is not written over at exit

public:
    // Adds the named MIDI device mappings (empty names ignored) to the chain's inputs
    // (outputs), all event kinds let through, and refreshes the device links. False when the
    // chain is not found.
    bool setMidiInputs(const QString& chainText, const QStringList& mappedNames) override;
    bool setMidiOutputs(const QString& chainText, const QStringList& mappedNames) override;
    // Ends a plug-in slot drag released at the global position (see finishPluginDragAtCursor).
    void finishPluginDragAt(const QPoint& globalPosition, Qt::KeyboardModifiers modifiers);

protected:
    // Accepts a chain strip moved in its rack, a song, chain file or plug-in from the
    // browsers, and song documents, chain files and ".alk" projects from the desktop.
    void dragEnterEvent(QDragEnterEvent* event) override;
    // Keeps the drag indicator under the pointer while a chain strip is dragged.
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Keeps the drag indicator over the pointer while a plug-in slot is dragged.
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::vector<FxChain*>& dropTargetRack();
    void dropChainStrip(QDropEvent* event, std::vector<FxChain*>& rack);
    // False when the drop ends before the meters are reset.
    bool dropBrowserFile(QObject* source, const QString& text, Qt::KeyboardModifiers modifiers);
    bool dropChainBrowserItem(const QString& text, Qt::KeyboardModifiers modifiers);
    void dropBrowserPlugin(const QString& name, const QPoint& position);
    bool dropDesktopFiles(const QStringList& paths, Qt::KeyboardModifiers modifiers);
    // Each returns true when it replaced the song.
    bool dropDesktopDocument(const QString& path, Qt::KeyboardModifiers modifiers);
    bool dropAlkProject(const QString& path);
    // The chain of a dropped chain file becomes shared under the name when Alt alone is
    // held over the song rack; the strip then shows name.
    void nameDroppedChain(ChainWidget* strip, const QString& sharedName, const QString& name,
                          Qt::KeyboardModifiers modifiers);
    bool isOverWidget(const QWidget* widget, const QPoint& position) const;
    void applyAlkTracks(const AlkProject& project);
    void applyAlkMixer(const AlkProject& project);

public:
    // ---- Snapshots (windowtarno2snapshots.cpp) and best takes (windowtarno2besttakes.cpp) ----

    // What a snapshot save asks for: the best take ("Best_Take" unless named), a name
    // prompt, a given name (empty: the default), no warning for a song never saved.
    struct SnapshotRequest {
        bool best = false;
        bool askForName = false;
        QString snapshotName{};
        bool dontShowMessage = false;
    };
    // The name prompt and the snapshot folder chooser, replaceable so that tests answer
    // them. The prompt returns false when cancelled.
    using SnapshotNamePrompt = bool (*)(QWidget* parent, QString& name);
    using SnapshotFolderChooser = QString (*)(QWidget* parent, const QString& caption, const QString& start);
    static SnapshotNamePrompt snapshotNamePrompt;
    static SnapshotFolderChooser snapshotFolderChooser;
    // The local time default names are made of; tests set a fixed one.
    std::function<QDateTime()> snapshotClock;

    // The snapshot name: the given one, else "Best_Take" or the default of snapshotClock,
    // then the prompt when asked; empty when the prompt was cancelled or left empty.
    QString getNameForSnapshot(bool best, bool askForName, const QString& snapshotName);
    // Copies the song document ("Snapshot#<file>") and every record and automation loop's
    // data into the snapshot folder inside the song folder, asking before overwriting an
    // existing one. Refuses a song never saved and a name that is no plain folder name. A
    // failed write is reported in the status label and the log, never as saved. Virtual
    // so that the refresh timer's schedule can be watched on its own.
    virtual void saveSnapshot(const SnapshotRequest& request);
    // Reloads the loops' data (only the selected loops' when selectedOnly) from the
    // snapshot of the chosen folder's name inside the song folder; bounds, names and
    // every other setting stay.
    void loadSnapshot(bool selectedOnly);
    // A snapshot of every song of the open playlist, copied from its saved files; the
    // current song, when modified, also gets an in-memory snapshot under a default name.
    void saveSnapshotForPlaylist(bool askForName);
    // One playlist song's snapshot from its files (see copySongFilesToSnapshot).
    bool makeSnapshotFromSongFiles(const QString& songFilename, const QString& snapshotName);

    // Rebuilds every record loop's best-take copy from the "Best_Take" folder.
    void makeBestTakeCopies();
    // Switches loops to their best-take copies: mode 0 the record loops at the play head,
    // 1 at and before it, 2 before it, any other value all. A number typed before it, when
    // not 0, also copies the best take into the record loops' own data.
    void useBestTakeSnapshot(int mode);

public Q_SLOTS:
    void on_actionSave_Snapshot_Audio_and_Midi_data_triggered();
    void on_actionSave_Snapshot_Audio_and_Midi_data_as_triggered();
    void on_actionLoad_Snapshot_triggered();
    void on_actionLoad_Snapshot_Audio_and_Midi_data_triggered();
    void on_actionLoad_Snapshot_for_selected_loops_triggered();
    void on_actionSave_Best_take_Snapshot_triggered();
    void on_actionSave_Best_Take_Snapshot_for_selected_loops_triggered();
    void on_actionLoad_Best_Take_Snapshot_for_selected_loops_triggered();
    void loadBestTakeSnapshot();
    void loadBestTakeSnapshotAtBar();
    void useBestTakeSnapshotAtBar();
    void useBestTakeSnapshotAtAndBeforeBar();
    void useBestTakeSnapshotBeforeBar();
    // Every loop ending after the play head stops using its best take.
    void dontUseBestTakeSnapshot();

private:
    // False (with the "Song not saved" warning unless quiet) for a song never saved.
    bool songWasSaved(const QString& text, bool quiet);
    // Writes the snapshot's document and loop data; false when any write failed.
    bool writeSnapshotFiles(const QString& snapshotFolder, const QString& name);
    // Reloads the loops' data from the subfolder of the song folder, under engineMutex
    // per loop; only the selected loops when selectedOnly.
    void loadLoopsFrom(const QString& subfolder, bool selectedOnly);
    void loadLoopFrom(Loop* loop, const QString& subfolder);
    void loadBestTake(bool selectedOnly);
    // Copies the best take's audio and MIDI into the record loop (use with a typed number).

public:
    // ---- Script buttons (windowtarno2scriptbuttons.cpp). GUI thread. ----

    // One copy of a button, not placed; a song's button marks the song modified.
    MyScriptButton* createScriptButton(const ScriptButtonRecord& settings, bool songSpecific, bool isACommand);
    // A placed pair: the panel copy in its group, the window copy in its row, twinned and
    // both in scriptButtons; true when a copy was made (false without the panel). Nothing
    // is saved here.
    bool addUIScriptButton(const ScriptButtonRecord& settings, bool songSpecific, bool isACommand);
    // The context menu of either copy: edit the button, edit its script, delete the pair.
    void showScriptButtonMenu(MyScriptButton* button);
    // Shows or hides the panel, the menu's check following.
    void showScriptButtonPanel(bool show);
    // The editor of the button's script: only a ".cdzs" or ".txt" file inside a scripts
    // folder is opened; anything else a button names (a song's button among them) is
    // refused and logged. False when nothing was opened.
    bool editScriptOfButton(const MyScriptButton* button);
    // Takes the pair out of scriptButtons and destroys it (each copy stops its scripts).
    void deleteScriptButtonPair(MyScriptButton* panelCopy);
    // The panel group of a position (0, 1, 2), or null.
    QBoxLayout* scriptButtonGroup(int position) const;

public Q_SLOTS:
    void on_actionShow_Buttons_Window_triggered();
    void on_actionAdd_a_script_button_triggered();
    void on_verticalFrameForScript_customContextMenuRequested(const QPoint& pos);
    void on_stopScriptPushButton_customContextMenuRequested(const QPoint& pos);
    void on_actionManage_scripts_triggered();
    void on_actionLink_Script_to_Midi_event_triggered();

public:
    // The script manager, once opened (null before).
    DialogManageScripts* scriptManager() const { return manageScriptsDialog; }
    // A script link from the link dialog on midiLearnCapture (interactive: shown modally;
    // otherwise its learn step and accept step run unseen), then MyConf.xml is written.
    void showLinkScriptDialog(int contextFlags, bool interactive);

private:
    // Opens the script button dialog for a new button, modally.
    void openNewScriptButtonDialog();
    // After an accepted edit of the panel copy: row, twin and file follow.
    void applyScriptButtonEdit(MyScriptButton* panelCopy, int oldPosition);

    // Per kind (0 global, 1 the song's): what the button file held beyond the buttons.
    ScriptWidgetsContent scriptWidgetsExtras[2];
    // Button files found damaged: left as they are while no button of their kind exists.
    QSet<QString> damagedScriptWidgetsFiles;
};

// The one main window; null before it is built and after it is gone.
extern WindowTarno2* mainWindow;

// The auto-save periods a user can choose, in minutes; -1: never.
inline constexpr std::array<float, 9> autoSavePeriods{-1.0f, 0.25f, 0.5f, 1.0f, 5.0f, 10.0f, 15.0f, 30.0f, 60.0f};
