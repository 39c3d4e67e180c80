#pragma once

class CustomTabWidget;
class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QMainWindow;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTreeWidget;
class QWidget;

namespace Ui {

// The main window's form: one pointer per named widget and action; the widgets are owned
// by their Qt parents. So far it builds the frame the window's own work needs (the
// splitters and panes, the tabs with the looper view's place, the transport frame with
// its meters, the browser trees and the menus with their actions); the full widget tree,
// its texts, icons and layout rules arrive with the form's own work, which keeps these
// object names.
class WindowTarno2 {
public:
    // Builds the widgets into window, then connects the window's on_<object>_<signal>
    // slots by name.
    void setupUi(QMainWindow* window);

    QWidget* centralwidget = nullptr;
    QSplitter* mainVerticalSplitter = nullptr;         // the work area | the browser panel
    QSplitter* horizontalSplitter = nullptr;           // structure and tabs / mixer console / transport
    QSplitter* structureAndTabViewsSplitter = nullptr; // song structure | main tabs
    QSplitter* treeBrowserVSplitter = nullptr;         // the browser trees, stacked

    QGroupBox* structureGroupBox = nullptr;
    QTreeWidget* structureTreeWidget = nullptr;
    QFrame* chordDisplayFrame = nullptr;

    CustomTabWidget* tabWidgetMain = nullptr; // 0 chain editor, 1 looper view, 2 persistent chains
    QScrollArea* chainAera = nullptr;         // the song's chain rack
    QLabel* chainEditorMessageLabel = nullptr;
    QWidget* openGLWidget = nullptr;          // holds the looper view's window container
    QFrame* verticalFrameForScript = nullptr; // the script-button column
    QPushButton* stopScriptPushButton = nullptr;
    QPushButton* toggleLyricsZoom = nullptr;
    QPushButton* verticalZoomToggleButton = nullptr;
    QScrollArea* persistentChainAera = nullptr; // the persistent chains' rack

    QScrollArea* consoleAera = nullptr; // the mixer console
    QFrame* frameTransport = nullptr;
    QPushButton* rewindAllButton = nullptr;
    QPushButton* rewindButton = nullptr;
    QPushButton* stopButton = nullptr;
    QPushButton* playPauseButton = nullptr;
    QPushButton* recordButton = nullptr;
    QPushButton* midiPanicButton = nullptr;
    QLabel* labelMainVolume = nullptr;
    QProgressBar* cpuProgressBar = nullptr;
    QLabel* cpuMaxProgressLabel = nullptr;
    QLabel* labelInformation = nullptr;
    QPushButton* pushButtonResetAsioDriver = nullptr; // red while no driver runs
    QPushButton* pushButtonPresetA = nullptr;
    QPushButton* pushButtonPresetB = nullptr;
    QPushButton* pushButtonPresetC = nullptr;
    QPushButton* pushButtonPresetD = nullptr;

    QWidget* layoutWidget = nullptr; // the browser panel
    QTreeWidget* chainTreeWidget = nullptr;
    QTreeWidget* songTreeWidget = nullptr;
    QTreeWidget* playListTreeWidget = nullptr;
    QPushButton* hidePlayListButton = nullptr;
    QCheckBox* checkBoxLastModifiedFirst = nullptr;

    QMenuBar* mainMenuBar = nullptr;
    QMenu* menuFile = nullptr;
    QMenu* menuEdit = nullptr;
    QMenu* menuSong = nullptr;
    QMenu* menuView = nullptr;
    QAction* actionNew = nullptr;
    QAction* actionOpen = nullptr;
    QAction* actionAdd = nullptr;
    QMenu* menuOpenRecentProjects = nullptr;
    QAction* actionSave_Persistent_chains = nullptr;
    QAction* actionSave = nullptr;
    QAction* actionSave_as = nullptr;
    QAction* actionSave_Snapshot_Audio_and_Midi_data = nullptr;
    QAction* actionPreferences = nullptr;
    QAction* actionCopy_selected_loops_and_markers = nullptr;
    QAction* actionPaste_copied_loops_and_markers_at_Playhead = nullptr;
    QAction* actionDelete = nullptr;
    QAction* actionEdit_selected_marker_properties = nullptr;
    QAction* actionLock_all_loops = nullptr;
    QAction* actionUnlock_all_loops = nullptr;
    QAction* actionPlay = nullptr;
    QAction* actionStop = nullptr;
    QAction* actionRecord = nullptr;
    QAction* actionToggle_Play = nullptr;
    QAction* actionSet_tempo = nullptr;
    QAction* actionReset_all_meter_max_values = nullptr;
    QAction* actionPlugin_chain_and_song_browser = nullptr;
    QAction* actionConsole = nullptr;
    QAction* actionSong_s_structure = nullptr;
    QAction* actionLyrics_and_chords = nullptr;
    QAction* actionScript_buttons = nullptr;
    QAction* actionPersistentl_chain_editor = nullptr;
    QAction* actionShow_Error_console = nullptr;
    QAction* actionShow_Interface_Browser = nullptr;

private:
    void setupSplitters(QMainWindow* window);
    void setupStructurePane();
    void setupTabs();
    void setupTransport();
    void setupBrowserPanel();
    void setupMenus(QMainWindow* window);
};

} // namespace Ui
