/*
 * Holds the handles to the main window's widgets, layouts, menus and actions, and declares the
 * steps that build them and the passes that set their texts. Every pointer starts null and is
 * filled by the step that creates its object, so order matters: createActions has to run before
 * setupMenus and retranslateActions, which read the action pointers. Building gives actions and
 * menus their names and structure only; their texts come from the retranslate pass, which can run
 * again because it sets properties on existing objects. A new menu action needs a member here, a
 * row in the action table and a place in setupMenus.
 */
#pragma once

#include <QString>

// The form stores only pointers, so these declarations are enough here and includers do not pull
// in the widget headers. A source file that calls a member, or passes one of these pointers where
// a base class such as QWidget is expected, must include the class's own header, because a
// declaration alone does not reveal the inheritance. They stay outside namespace Ui: declared
// inside it, they would name different classes.
class CustomTabWidget;
class MyVolumeSlider;
class QAction;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLCDNumber;
class QLineEdit;
class QMainWindow;
class QMenu;
class QMenuBar;
class ChordMagnifierWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QScrollBar;
class QSplitter;
class QToolBar;
class QTreeWidget;
class QVBoxLayout;
class QWidget;

namespace Ui {

// The main window's form: one pointer per named widget, layout, action and menu, under
// its object name (the window's on_<object>_<signal> slots are connected by these names).
// The widgets are owned by their Qt parents, the actions by the window. Built once by
// setupUi; GUI thread.
class WindowTarno2 {
public:
    // Builds the whole tree into window, gives it its texts (retranslateUi), selects the
    // looper page and connects the window's slots by name.
    void setupUi(QMainWindow* window);
    // The texts, tooltips, shortcuts and remote-control addresses of the form, looked up
    // in the translations under the context "WindowTarno2".
    void retranslateUi(QMainWindow* window);

    // Window and splitters.
    QWidget* centralwidget = nullptr;
    // Layouts draw nothing and are not widgets. One set on a widget is owned by that widget, and a
    // nested one by the layout around it, so none has to be deleted through these pointers.
    QGridLayout* gridLayout_3 = nullptr;
    QSplitter* mainVerticalSplitter = nullptr;         // the work area | the browser panel
    QSplitter* horizontalSplitter = nullptr;           // structure and tabs / mixer console / transport
    QSplitter* structureAndTabViewsSplitter = nullptr; // song structure | main tabs
    // Created in setupMenus and handed to the window with setMenuBar, after which the window owns
    // it.
    QMenuBar* mainMenuBar = nullptr;
    // setupMenus docks it at the top of the window and puts no action in it.
    QToolBar* toolBar = nullptr;
    // A QButtonGroup only tracks its buttons: it does not become their parent or place them, so
    // the buttons still need a parent widget and a layout.
    QButtonGroup* buttonGroup = nullptr; // the three chain-monitoring radio buttons

    // Song-structure pane.
    QGroupBox* structureGroupBox = nullptr;
    QVBoxLayout* verticalLayout_7 = nullptr;
    // A QScrollArea owns the content widget it is given through setWidget and deletes it when
    // another one is set, which would leave the matching pointer here dangling.
    QScrollArea* scrollAreaSongStructure = nullptr;
    QWidget* scrollAreaWidgetContents = nullptr;
    QGridLayout* gridLayout_10 = nullptr;
    QTreeWidget* structureTreeWidget = nullptr;
    QFrame* chordDisplayFrame = nullptr;
    QGridLayout* gridLayout_11 = nullptr;
    ChordMagnifierWidget* chordMagnifierOpenGLWidget = nullptr;

    // Main tab widget: 0 chain editor, 1 looper, 2 persistent chain editor.
    CustomTabWidget* tabWidgetMain = nullptr;
    QWidget* tabChainEditor = nullptr;
    QGridLayout* gridLayout = nullptr;
    QScrollArea* chainAeraScroll = nullptr;
    QWidget* chainAera = nullptr; // the song's chain strips are its children
    QGridLayout* gridLayout_8 = nullptr;
    QVBoxLayout* verticalLayout_5 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* chainEditorMessageLabel = nullptr;
    QWidget* tabLooper2 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    // Typed as a plain QWidget, so nothing of the QOpenGLWidget interface can be called through
    // this pointer.
    QWidget* openGLWidget = nullptr; // holds the looper view's window container
    QScrollBar* horizontalScrollBar = nullptr;
    QScrollBar* verticalScrollBar = nullptr;
    QWidget* tab = nullptr;
    QGridLayout* gridLayout_4 = nullptr;
    QScrollArea* chainAeraScrollPersistent = nullptr;
    QWidget* chainAeraPersistent = nullptr; // the persistent chain strips are its children
    QGridLayout* gridLayout_9 = nullptr;
    QVBoxLayout* verticalLayout_6 = nullptr;
    QHBoxLayout* horizontalLayout_10 = nullptr;
    QLabel* persistentChainEditorMessageLabel = nullptr;
    QFrame* frame = nullptr;
    QGridLayout* gridLayout_5 = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QGroupBox* groupBox = nullptr;
    QGridLayout* gridLayout_7 = nullptr;
    QRadioButton* onlySongChainsOn = nullptr;
    QRadioButton* onlyPersistentChainsOn = nullptr;
    QRadioButton* bothChainsOn = nullptr;
    QGroupBox* groupBox_2 = nullptr;
    QGridLayout* gridLayout_6 = nullptr;
    QCheckBox* persistentChainsActiveWhenLoadingSong = nullptr;
    QCheckBox* persistentChainsActiveWhenSongIsEmpty = nullptr;
    QCheckBox* persistentInputBussesAlwaysActive = nullptr;
    QCheckBox* persistentOutputBussesAlwaysActive = nullptr;
    QPushButton* loadPersistentChainsPushButton = nullptr;
    QPushButton* savePersistentChainsPushButton = nullptr;
    QPushButton* clearPersistentChainsPushButton = nullptr;

    // Looper tool column.
    QFrame* frameButton = nullptr;
    QGridLayout* gridLayout_2 = nullptr;
    QPushButton* pushButtonSnapingResolution = nullptr;
    QPushButton* toggleLyricsZoom = nullptr;
    QPushButton* selectModeButton = nullptr;
    QPushButton* recordModeButton = nullptr;
    QPushButton* playModeButton = nullptr;
    QPushButton* automationModeButton = nullptr;
    QPushButton* handModeButton = nullptr;
    QPushButton* cutModeButton = nullptr;
    QPushButton* undoButton = nullptr;
    QPushButton* redoButton = nullptr;
    QPushButton* zommPlusButton = nullptr;
    QPushButton* verticalZoomToggleButton = nullptr;
    QPushButton* zoomHorizontalToggleButton = nullptr;
    QPushButton* zoomMinusButton = nullptr;

    // Script-button column.
    QFrame* verticalFrameForScript = nullptr;
    QGridLayout* gridLayout_12 = nullptr;
    QScrollArea* scrollAreaScriptButton = nullptr;
    QWidget* scriptWidget = nullptr;
    QGridLayout* gridLayout_13 = nullptr;
    QVBoxLayout* verticalLayoutForScript = nullptr;
    QVBoxLayout* verticalLayoutTop = nullptr;
    QVBoxLayout* verticalLayoutMiddle = nullptr;
    QVBoxLayout* verticalLayoutBottom = nullptr;

    // Mixer console.
    QScrollArea* consoleAera = nullptr;
    QWidget* consoleWidgetParent = nullptr;
    QHBoxLayout* horizontalLayout_7 = nullptr;
    QWidget* presetsCompareWidget = nullptr;
    QVBoxLayout* verticalLayout_10 = nullptr;
    QPushButton* pushButtonPresetA = nullptr;
    QPushButton* pushButtonPresetB = nullptr;
    QPushButton* pushButtonPresetC = nullptr;
    QPushButton* pushButtonPresetD = nullptr;
    QWidget* consoleWidget = nullptr; // the mixer strips are its children
    QHBoxLayout* horizontalLayout_13 = nullptr;

    // Transport bar.
    QFrame* frameTransport = nullptr;
    QHBoxLayout* _2 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QVBoxLayout* verticalLayout_8 = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QLabel* labelLostBlocks = nullptr; // blocks lost in the last minute, in a slot of fixed size
    QLabel* labelCPU = nullptr;
    QProgressBar* cpuProgressBar = nullptr;
    QLabel* cpuMaxProgressLabel = nullptr;
    QPushButton* midiPanicButton = nullptr;
    QPushButton* pushButtonResetAsioDriver = nullptr; // red while no driver runs
    QPushButton* pushButtonChords = nullptr;
    QPushButton* pushButtonTrackBanks = nullptr;
    QPushButton* stopScriptPushButton = nullptr;
    QVBoxLayout* verticalLayoutSongTiming = nullptr;
    QHBoxLayout* horizontalLayout_12 = nullptr;
    QLCDNumber* barLcdNumber = nullptr;
    QLCDNumber* beatLcdNumber = nullptr;
    QHBoxLayout* horizontalLayout_11 = nullptr;
    QLabel* labelStandardTime = nullptr;
    QPushButton* rewindAllButton = nullptr;
    QPushButton* rewindButton = nullptr;
    QPushButton* stopButton = nullptr;
    QPushButton* playPauseButton = nullptr;
    QPushButton* recordButton = nullptr;
    QLCDNumber* tempoLcdNumber = nullptr;
    QVBoxLayout* verticalLayoutSongSignature = nullptr;
    QLCDNumber* numeLED = nullptr;
    QLCDNumber* denoLED = nullptr;
    QPushButton* metronomeButton = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    MyVolumeSlider* metronomeVolumeSlider = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QPushButton* metronomeAlwasyOnButton = nullptr;
    QPushButton* metronomeMuteButton = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QHBoxLayout* horizontalLayout_8 = nullptr;
    QLabel* label_3 = nullptr;
    QLCDNumber* lcdMetronomePreRecord = nullptr;
    QHBoxLayout* horizontalLayout_6 = nullptr;
    QLabel* label_2 = nullptr;
    QLCDNumber* lcdMetronomePrePlay = nullptr;
    MyVolumeSlider* mainVolumeSlider = nullptr;
    QLabel* labelMainVolume = nullptr;
    QLabel* labelInformation = nullptr;  // the status label
    QLabel* labelInformation2 = nullptr; // the hover label

    // Browser panel.
    QWidget* layoutWidget = nullptr;
    QVBoxLayout* pluginBrowser = nullptr;
    QHBoxLayout* filterInput = nullptr;
    QLabel* filterLabel = nullptr;
    QLineEdit* lineEditSearchFilter = nullptr;
    QCheckBox* checkBoxLastModifiedFirst = nullptr;
    QPushButton* pushButtonSmallerFont = nullptr;
    QPushButton* pushButtonBiggerFont = nullptr;
    QSplitter* treeBrowserVSplitter = nullptr; // the browser trees, stacked
    QTreeWidget* pluginTreeWidget = nullptr;
    QTreeWidget* chainTreeWidget = nullptr;
    QTreeWidget* songTreeWidget = nullptr;
    QTreeWidget* onePlayListTree = nullptr;
    QPushButton* hidePlayListButton = nullptr;
    QTreeWidget* playListTreeWidget = nullptr;

    // Menus.
    QMenu* menuPref = nullptr;
    // A submenu of menuPref. setupMenus gives it a single entry, actionNo_recent_project.
    QMenu* menuOpenRecentProjects = nullptr;
    // Also a submenu of menuPref, which owns it; it is reached through its menuAction and not from
    // the menu bar.
    QMenu* menuExport = nullptr;
    QMenu* menuTransport = nullptr;
    QMenu* menuTracks = nullptr;
    QMenu* menuLoops = nullptr;
    // A submenu of menuLoops, so menuLoops has to exist before it is created.
    QMenu* menuSelect = nullptr;
    QMenu* menuScripts = nullptr;
    QMenu* menuInterfaces = nullptr;
    QMenu* menuView = nullptr;
    // Its source title is "?", so look for that and not for "Help" in the menu bar.
    QMenu* menuHelp = nullptr;

    // Actions, in their menus' order; the last two are in no menu.
    QAction* actionNew = nullptr;
    QAction* actionOpen = nullptr;
    QAction* actionAdd = nullptr;
    // An ordinary enabled action as built here: createActions treats it like the others and does
    // not disable it.
    QAction* actionNo_recent_project = nullptr;
    QAction* actionSave = nullptr;
    QAction* actionSave_as = nullptr;
    QAction* actionExport_Song = nullptr;
    QAction* actionExport_all_tracks_raw_data = nullptr;
    QAction* actionExport_all_midi_tracks_quantized_and_humanized = nullptr;
    QAction* actionLoad_Persistent_chains = nullptr;
    QAction* actionSave_Persistent_chains = nullptr;
    QAction* actionPreferences = nullptr;
    QAction* actionQuit = nullptr;
    QAction* actionPlay = nullptr;
    // Its shortcut is Ctrl+Space, one modifier away from the plain Space of actionToggle_Play.
    // Ctrl+R is taken by actionReset_all_meter_max_values.
    QAction* actionRecord = nullptr;
    // Triggered by the bare key Q, as actionSet_tempo is by W. A focused, editable QLineEdit
    // claims plain printable keys before shortcuts see them, so typing these letters into a search
    // field enters text.
    QAction* actionStop = nullptr;
    // Shown to the user as "Set song info". The object name differs from the text, and a slot
    // connected by name has to follow the object name.
    QAction* actionSet_tempo = nullptr;
    QAction* actionToggle_Play = nullptr;
    QAction* actionAdd_a_new_track_chain = nullptr;
    QAction* actionLoad_a_chain = nullptr;
    QAction* actionLoad_chain_from_a_song = nullptr;
    QAction* actionLock_all_loops = nullptr;
    QAction* actionUnlock_all_loops = nullptr;
    QAction* actionReset_all_meter_max_values = nullptr;
    QAction* actionClear_all_loops_data = nullptr;
    QAction* actionLoad_Snapshot_Audio_and_Midi_data = nullptr;
    QAction* actionSave_Snapshot_Audio_and_Midi_data = nullptr;
    QAction* actionSave_Snapshot_Audio_and_Midi_data_as = nullptr;
    QAction* actionSave_Best_take_Snapshot = nullptr;
    QAction* actionRename = nullptr;
    QAction* actionMerge = nullptr;
    QAction* actionAdd_marker = nullptr;
    QAction* actionCopy_selected_loops_and_markers = nullptr;
    QAction* actionPaste_copied_loops_and_markers_at_Playhead = nullptr;
    QAction* actionDelete = nullptr;
    QAction* actionEdit_selected_marker_properties = nullptr;
    QAction* actionSelect_all_loops_and_markers = nullptr;
    // The suffix is part of the object name too, so a slot connected by name needs it:
    // on_actionSelect_all_loops_2_triggered.
    QAction* actionSelect_all_loops_2 = nullptr;
    QAction* actionSelect_all_markers_2 = nullptr;
    QAction* actionLoad_Snapshot_for_selected_loops = nullptr;
    QAction* actionLoad_Best_Take_Snapshot_for_selected_loops = nullptr;
    QAction* actionSave_Best_Take_Snapshot_for_selected_loops = nullptr;
    QAction* actionLink_Script_to_Midi_event = nullptr;
    QAction* actionAdd_a_script_button = nullptr;
    QAction* actionReload_all_scripts_midi_triggered_and_marker_scripts = nullptr;
    QAction* actionManage_scripts = nullptr;
    QAction* actionShow_Interface_Browser = nullptr;
    // This action and the next five, up to actionScript_buttons, are the only checkable ones in
    // the table. createActions leaves them unchecked, as a new QAction is, so their state has to
    // be set separately to agree with what is visible.
    QAction* actionLyrics_and_chords = nullptr;
    QAction* actionPlugin_chain_and_song_browser = nullptr;
    QAction* actionSong_s_structure = nullptr;
    QAction* actionConsole = nullptr;
    // The spelling is repeated in the action table as the object name. Correcting it in one place
    // only would still compile, but a slot connected by name would no longer find its action.
    QAction* actionPersistentl_chain_editor = nullptr;
    QAction* actionScript_buttons = nullptr;
    // From here on the View menu's actions are plain commands without a checked state.
    QAction* actionShow_Lyrics_and_chords_Editor = nullptr;
    QAction* actionShow_Midi_Console = nullptr;
    QAction* actionShow_Buttons_Window = nullptr;
    QAction* actionShow_Error_console = nullptr;
    QAction* actionShow_Plugin_CPU_Usage_console = nullptr;
    QAction* actionShow_Live_Recorder = nullptr;
    QAction* actionAbout = nullptr;
    QAction* actionHelp = nullptr;
    QAction* actionShow_Tutorial = nullptr;
    QAction* actionCheck_for_new_version = nullptr;
    // Not to be confused with actionLoad_Snapshot_Audio_and_Midi_data in the Tracks menu or
    // actionLoad_Snapshot_for_selected_loops in the Loops menu. This one and actionSave_Snapshot
    // get no shortcut from the table either, so they do nothing for the user until code triggers
    // them or adds them to a widget.
    QAction* actionLoad_Snapshot = nullptr;
    QAction* actionSave_Snapshot = nullptr;

private:
    // The tree, outside in (windowtarno2form.cpp).
    void setupSplitters(QMainWindow* window);
    // The steps without a parameter can reach the rest of the tree only through the members, so
    // whatever a step attaches to must already have been created by an earlier one.
    void setupStructurePane();
    void setupTabs();
    void setupChainEditorPage();
    void setupLooperPage();
    void setupToolColumn();
    void setupScriptColumn();
    void setupPersistentPage();
    void setupPersistentOptions();
    void setupConsole();
    void setupTransport();
    void setupTransportMeters();
    void setupTransportTiming();
    void setupTransportButtons();
    void setupMetronome();
    void setupTransportLabels();
    void setupBrowserPanel();
    // Actions and menus (windowtarno2formmenus.cpp).
    void createActions(QMainWindow* window);
    // Needs createActions to have run. With the action pointers still null it would not crash on
    // them: fillMenu reads null as a separator, and the menus would come out as rows of
    // separators.
    void setupMenus(QMainWindow* window);
    // Texts by area (windowtarno2formtexts.cpp).
    void retranslateActions();
    // Like retranslateActions, the passes take no window and work on the stored pointers, so they
    // belong after the building steps.
    void retranslatePanes();
    void retranslateToolColumn();
    void retranslateTransportAndBrowser();
    void setOscAddresses();
};

} // namespace Ui
