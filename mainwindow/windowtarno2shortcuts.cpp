// The command registry of the window (every command a key, a learned MIDI control, a
// script or a QML control can start by number) and the controller queues that carry
// those commands to the thread they run on.
#include "mainwindow/windowtarno2.h"

#include "app/messagelog.h"
#include "app/myvolumeslider.h"
#include "app/textfunctions.h"
#include "app/timebase.h"
#include "commands/commanddeclaration.h"
#include "commands/myqshortcut.h"
#include "commands/scriptlinks.h"
#include "commands/shortcutentry.h"
#include "dialogs/songinfodialog.h"
#include "engine/fxchain.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/windowtarno2form.h"
#include "midi/mididevicelookups.h"
#include "model/enginelocks.h"
#include "remote/dialoginterfacebrowser.h"
#include "remote/myqmlinterface.h"
#include "remote/qmlwatchdog.h"
#include "script/myscript.h"
#include "script/myscriptengine.h"
#include "script/scriptthread.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMutexLocker>
#include <QThread>

#include <cmath>

namespace {

// How a registered command runs.
enum Target { onWindow, onLooperView, byMenuAction, valueOnly };

// What a command declares beside its row: a script that runs it waits for the GUI thread
// to carry it out (it shows a dialog or loads or saves the song).
enum RowFlag : unsigned { guiThreadRow = 1 };

// One line of the command table. The target decides which of the next fields count: slot for a
// window or looper view method, action for a menu entry, and neither for a command that only takes
// a value. registerShortcuts turns each row into one ShortcutEntry, so what a row leaves null must
// match its target.
struct CommandRow {
    // The number is not unique in the table: 2 has two rows, one for V and one for Shift+V, so
    // that one command gets two default keys. A look-up by number stops at the first of them,
    // which does no harm while both rows start the same slot.
    int32_t id;
    // An empty sequence means the command has no default key and is reached by number, by MIDI
    // control, by menu or by a key assigned later.
    QKeySequence key;
    Target target;
    // SLOT() puts a one-character code before the signature, so this is not a bare method name;
    // invokeSlot strips that character and the parentheses before it calls.
    const char* slot;                   // SLOT() signature, for onWindow and onLooperView
    // A pointer to member, because the table is static while the actions belong to the form of one
    // window; registerShortcuts resolves it against its own ui.
    QAction* Ui::WindowTarno2::*action; // for byMenuAction
    const char* name;                   // the command's description, also its name
    // The defaults here and below let most rows end at the name. A row that needs sameAs but no
    // flag has to write the 0, since the fields are filled by position.
    unsigned flags = 0;                 // RowFlag bits
    // The dispatcher's command that does what this one does (opens, saves or replaces
    // songs and snapshots, loads the default script, sets the metronome's levels): its
    // declaration decides who may run this one too. None: any caller may.
    const char* sameAs = nullptr;
};

QKeySequence portableKey(const char* text)
{
    // PortableText reads the same modifier and key names whatever the language of the system, so
    // the table's texts mean the same keys everywhere.
    return QKeySequence(QLatin1String(text), QKeySequence::PortableText);
}

// The commands the window registers at construction, in their order. Their names are
// matched whole by scripts and files: the spelling and the trailing spaces are theirs.
const std::vector<CommandRow>& commandRows()
{
    // Built once, at the first call, and shared afterwards. The delay matters: standard keys such
    // as MoveToNextChar and Delete are resolved through the platform, so the table must not be
    // built before the application object exists.
    static const std::vector<CommandRow> rows{
        {-1000, QKeySequence(), onWindow, SLOT(on_rewindAllButton_clicked()), nullptr, "Rewind All button"},
        {-999, QKeySequence(), onWindow, SLOT(on_rewindButton_clicked()), nullptr, "Rewind button"},
        {-994, QKeySequence(), onWindow, SLOT(on_stopButton_clicked()), nullptr, "Stop"},
        {-998, QKeySequence(), onWindow, SLOT(on_playPauseButton_clicked()), nullptr, "Pause"},
        {-997, portableKey("Space"), byMenuAction, nullptr, &Ui::WindowTarno2::actionToggle_Play, "Toggle Play/Pause"},
        {-996, QKeySequence(), onWindow, SLOT(on_actionRecord_triggered()), nullptr, "Toggle Record/Pause"},
        {-995, QKeySequence(), valueOnly, nullptr, nullptr, "Main Volume slider"},
        {0, QKeySequence(QKeySequence::MoveToNextChar), onWindow, SLOT(nextLoop()), nullptr,
         "Set Playhead to next loop"},
        {1, QKeySequence(QKeySequence::MoveToPreviousChar), onWindow, SLOT(previousLoop()), nullptr,
         "Set Playhead to previous loop"},
        {57, portableKey("Shift+Right"), onWindow, SLOT(nextBar()), nullptr, "Set Playhead to next bar"},
        {58, portableKey("Shift+Left"), onWindow, SLOT(previousBar()), nullptr, "Set Playhead to previous bar"},
        {59, portableKey("N"), onLooperView, SLOT(selectNextRecordLoop()), nullptr,
         "[loopNb] Select Next Record loop (or loopNb if provided) on the selected track"},
        {91, QKeySequence(), onLooperView, SLOT(selectFirstRecordLoopCrossingTick()), nullptr,
         "[loopNb] Select First Record loop (or loopNb if provided) crossing playhead"},
        {92, QKeySequence(), onLooperView, SLOT(selectNextRecordLoopCrossingTick()), nullptr,
         "Select Next Record loop crossing playhead"},
        {123, QKeySequence(), onLooperView, SLOT(selectRecordLoopCrossingTickOnSelectedTrack()), nullptr,
         "Select Record loop crossing playhead on selectedTrack"},
        {33, portableKey("Down"), onLooperView, SLOT(nextTrack()), nullptr, "Select next track"},
        {34, portableKey("Up"), onLooperView, SLOT(previousTrack()), nullptr, "Select previous track"},
        {104, QKeySequence(), onLooperView, SLOT(myMouseButtonDblClick()), nullptr, "Zoom In selected track"},
        {105, portableKey("Ctrl+="), onWindow, SLOT(horizontalZoomIn()), nullptr, "Horizontal Zoom In"},
        {106, portableKey("Ctrl+-"), onWindow, SLOT(horizontalZoomOut()), nullptr, "Horizontal Zoom Out"},
        {30, portableKey("Alt+Right"), onWindow, SLOT(panRight()), nullptr, "Pan right"},
        {31, portableKey("Alt+Left"), onWindow, SLOT(panLeft()), nullptr, "Pan left"},
        {36, portableKey("Ctrl+Right"), onWindow, SLOT(endOfLastLoop()), nullptr, "Set Playhead to end of last loop"},
        {35, portableKey("Ctrl+Left"), onWindow, SLOT(startOfFirstLoop()), nullptr,
         "Set Playhead to start of first loop"},
        {41, portableKey("End"), onWindow, SLOT(endOfSong()), nullptr, "Set Playhead to end of song"},
        {40, portableKey("Home"), onWindow, SLOT(startOfSong()), nullptr, "Set Playhead to start of song"},
        {2, portableKey("V"), onWindow, SLOT(setStartTickHere()), nullptr, "Set Playhead Anchor here"},
        {2, portableKey("Shift+V"), onWindow, SLOT(setStartTickHere()), nullptr, "Set Playhead Anchor here"},
        {3, QKeySequence(QKeySequence::Delete), onLooperView, SLOT(deletePressed()), nullptr,
         "Delete selected loops and markers"},
        {4, portableKey("S"), onLooperView, SLOT(selectModePressed()), nullptr, "Enable Select mode"},
        {5, portableKey("R"), onLooperView, SLOT(recordModePressed()), nullptr, "Enable Record drawing mode"},
        {6, portableKey("P"), onLooperView, SLOT(playModePressed()), nullptr, "Enable Play drawing mode"},
        {137, portableKey("X"), onLooperView, SLOT(automationModePressed()), nullptr, "Enable Automation drawing mode"},
        {7, portableKey("H"), onLooperView, SLOT(handModePressed()), nullptr, "Enable Hand mode"},
        {8, portableKey("C"), onLooperView, SLOT(cutModePressed()), nullptr, "Enable Cut mode"},
        {9, portableKey("T"), onWindow, SLOT(on_verticalZoomToggleButton_clicked()), nullptr,
         "[Active] Toggle vertical zoom. If Active is sepcified: 1: show, 0 do not show"},
        {11, portableKey("Ctrl+A"), onLooperView, SLOT(selectAll()), nullptr, "Select all loops and Markers"},
        {12, portableKey("L"), onWindow, SLOT(toggleLooperMode()), nullptr,
         "[Active] Toggle looper mode. If Active is sepcified: 1: show, 0 do not show"},
        {24, portableKey("Ctrl+Z"), onLooperView, SLOT(undo()), nullptr, "Undo action(s)"},
        {25, portableKey("Ctrl+Y"), onLooperView, SLOT(redo()), nullptr, "Redo action(s)"},
        {132, portableKey("Ctrl+Shift+Z"), onLooperView, SLOT(undoOne()), nullptr, "Undo one action"},
        {133, portableKey("Ctrl+Shift+Y"), onLooperView, SLOT(redoOne()), nullptr, "Redo one action"},
        {27, portableKey("Ctrl+X"), onLooperView, SLOT(cutLoopsAndMarkers()), nullptr, "Cut"},
        {28, portableKey("Ctrl+C"), onLooperView, SLOT(copyLoopsAndMarkers()), nullptr, "Copy"},
        {29, portableKey("Ctrl+V"), onLooperView, SLOT(pasteLoopsAndMarkers()), nullptr, "Paste"},
        {32, portableKey("G"), onLooperView, SLOT(toggleActiveGotoMarker()), nullptr,
         "Marker: Toggle All Goto Markers"},
        {111, portableKey("Shift+G"), onLooperView, SLOT(disableOrResetAllGotoMarker()), nullptr,
         "Marker: Disable/Reset All Goto Markers"},
        {37, portableKey("J"), onLooperView, SLOT(cycleRepeatReserveResume()), nullptr,
         "Jam Mode: Cycle through Repeat loop, Reserve loop(lock at end), Resume (don't repeat at end)"},
        {38, portableKey("O"), onLooperView, SLOT(setNextStateToResume()), nullptr,
         "Jam Mode: Resume (Out of jam mode)"},
        {66, portableKey("D"), onLooperView, SLOT(overdubNow()), nullptr, "Jam Mode: Overdub now "},
        {65, portableKey("U"), onLooperView, SLOT(unlockJamOrSelectedLoopNow()), nullptr,
         "Unlock loop now (Jam loop or selected if not in jam mode)"},
        {110, portableKey("Shift+U"), onLooperView, SLOT(lockJamLoopOrSelectedNow()), nullptr,
         "Lock loop now (Jam loop or selected if not in jam mode)"},
        {112, QKeySequence(), onWindow, SLOT(on_actionLock_all_loops_triggered()), nullptr, "Lock all record loops"},
        {113, QKeySequence(), onWindow, SLOT(on_actionUnlock_all_loops_triggered()), nullptr,
         "Unlock all record loops"},
        {44, portableKey("E"), onLooperView, SLOT(clearSelectedLoopsOrActiveJamLoop()), nullptr,
         "Clear selected loops or jam loop data - track must be selected for jam loop"},
        {53, portableKey("Ctrl+J"), onLooperView, SLOT(addOrRemoveOverdubJamMakerToLoop()), nullptr,
         "Jam Mode/Marker: Add/Remove overdub Jam marker at start of under mouse loop"},
        {62, portableKey("Ctrl+G"), onLooperView, SLOT(addOrRemoveGotoMarkerToLoop()), nullptr,
         "Marker: Add/Remove Goto marker at end of loop (bar destination can be provided before shortcut)"},
        {64, portableKey("Ctrl+Down"), onLooperView, SLOT(selectLoop()), nullptr, "Select loop"},
        {63, portableKey("Ctrl+M"), onLooperView, SLOT(mergeSelectedLoops()), nullptr, "Merge selected loops"},
        {67, QKeySequence(), valueOnly, nullptr, nullptr, "Set selected track's volume"},
        {68, QKeySequence(), valueOnly, nullptr, nullptr, "Set selected track's pan"},
        {69, portableKey("Ctrl+T"), onWindow, SLOT(toggleMuteSelectedTrack()), nullptr,
         "[flag] Toggle Soft Mute selected track (force mute if flag = 0)"},
        {70, portableKey("Y"), onWindow, SLOT(toggleShowSongSections()), nullptr,
         "Marker: Show/hide Song Sections name in Looper view"},
        {86, portableKey("Ctrl+K"), onWindow, SLOT(addSectionMarker()), nullptr,
         "Marker: Add Section Marker at selected bar(stopped) or start bar (playing/recording)"},
        {116, portableKey("F2"), onWindow, SLOT(browseThroughViews()), nullptr,
         "[no] Toggle horizontal zoom (if no is specified, 0 = unzoom, else zoom)"},
        {118, portableKey("F3"), onWindow, SLOT(toggleLyricsZoom()), nullptr,
         "[active] Toggle Always zoom Lyrics and Chords (if active is specified, 0 will set to false, other value will "
         "set to true) "},
        {87, QKeySequence(), onLooperView, SLOT(cutHere()), nullptr,
         "Cut: [Quant] Cut loop at Playhead. Type optional bar quantization before shortcut"},
        {88, QKeySequence(), onLooperView, SLOT(cutHereAddPlay()), nullptr,
         "Cut: [Quant] Same as Cut loop but add a Playloop. Type optional bar quantization before shortcut"},
        {89, QKeySequence(), onLooperView, SLOT(cutHereRemoveNext()), nullptr,
         "Cut: [Quant] Same as Cut loop but remove remaining loop. Type optional bar quantization before shortcut"},
        {90, QKeySequence(), onLooperView, SLOT(cutHereRemoveNextRecordAddPlay()), nullptr,
         "Cut: [Quant] Same as Cut loop but change the remaining loop to a Playloop. Type optional bar quantization "
         "before shortcut"},
        {103, QKeySequence(), onLooperView, SLOT(setCutQuantization()), nullptr,
         "Cut: [Quant] Set bar quantization for cut shortcuts"},
        {94, portableKey("Ctrl+Shift+R"), onLooperView, SLOT(toggleReversePlayLoop()), nullptr,
         "[value] Toggle reverse Playloop (if value is provided, the sign of value is used to force reverse or not)"},
        {95, portableKey("Ctrl+Shift+D"), onLooperView, SLOT(setPlayLoopDelay()), nullptr,
         "[bar] Set Play Loop delay (set to 0 if bar is not provided)"},
        {96, portableKey("Ctrl+Shift+V"), onLooperView, SLOT(setPlayLoopVelocity()), nullptr,
         "[speed] Set Play Loop velocity (set to 1 if speed is not provided)"},
        {97, portableKey("Shift+Down"), onWindow, SLOT(selectNextSectionMarker()), nullptr,
         "[section] Select Next Section Marker (set to section if provided)"},
        {98, portableKey("Shift+Up"), onWindow, SLOT(selectPreviousSectionMarker()), nullptr,
         "[section] Select Previous Section Marker (set to section if provided)"},
        {99, portableKey("Ctrl+Shift+G"), onWindow, SLOT(goToSelectedSectionMarkerAtEndOfCurrentSection()), nullptr,
         "[section] Go To Selected Section Marker At End Of Current Section or immediately if song is stopped (goto to "
         "section if provided)"},
        {100, portableKey("Ctrl+Shift+M"), onWindow, SLOT(setTickToSelectedMarker()), nullptr,
         "Set Song Playhead to selected marker (Start tick is playing or recording)"},
        {119, QKeySequence(), onLooperView, SLOT(cutAtSongStart()), nullptr,
         "Cut: [Quant] Cut loop at Song start bar. Type optional bar quantization before shortcut"},
        {71, QKeySequence(), onWindow, SLOT(plLoadSelected()), nullptr,
         "Playlist: Load Selected Song in Playlist (or song list if no playlist selected)", 0, "loadSong"},
        {129, QKeySequence(), onWindow, SLOT(plLoadSelectedForce()), nullptr,
         "Playlist: Force (without confirmation) Load Selected Song in Playlist (or song list if no playlist "
         "selected)",
         guiThreadRow, "loadSong"},
        {73, QKeySequence(), onWindow, SLOT(plSelectPrevious()), nullptr,
         "Playlist: Select Previous Song in Playlist (or song list if no playlist selected)"},
        {72, QKeySequence(), onWindow, SLOT(plSelectNext()), nullptr,
         "Playlist: Select Next Song in Playlist (or song list if no playlist selected)"},
        {75, QKeySequence(), onWindow, SLOT(plSelectPreviousAndLoad()), nullptr,
         "Playlist: Select Previous Song in Playlist (or song list if no playlist selected) and Load",
         0, "loadSong"},
        {131, QKeySequence(), onWindow, SLOT(plSelectPreviousAndForceLoad()), nullptr,
         "Playlist: Select Previous Song in Playlist (or song list if no playlist selected) and Force Load (without "
         "confirmation)",
         guiThreadRow, "loadSong"},
        {74, QKeySequence(), onWindow, SLOT(plSelectNextAndLoad()), nullptr,
         "Playlist: Select Next Song in Playlist (or song list if no playlist selected) and Load", 0, "loadSong"},
        {130, QKeySequence(), onWindow, SLOT(plSelectNextAndForceLoad()), nullptr,
         "Playlist: Select Next Song in Playlist (or song list if no playlist selected) and Force Load (without "
         "confirmation)",
         guiThreadRow, "loadSong"},
        {54, portableKey("A"), onLooperView, SLOT(addRecordLoopHere()), nullptr,
         "[length] Add record loop here. Type optional bar length before shortcut"},
        {55, portableKey("F"), onLooperView, SLOT(addPlayLoopHere()), nullptr,
         "[length] Add play loop here. Type optional bar length before shortcut"},
        {102, portableKey("Shift+D"), onLooperView, SLOT(setDefaultBarLength()), nullptr,
         "[length] Set default bar length for Add record loop and Add play loop"},
        {56, portableKey("I"), onLooperView, SLOT(addInfinityPlayLoopHere()), nullptr, "Add infinity play loop here"},
        {93, portableKey("Ctrl+I"), onLooperView, SLOT(addInfinityRecordLoopHere()), nullptr,
         "Add infinity record loop here"},
        {13, portableKey("Ctrl+N"), byMenuAction, nullptr, &Ui::WindowTarno2::actionNew,
         "[Force] New song. If Force provided and different from 0, won't ask for saving current song",
         guiThreadRow, "loadSong"},
        {14, portableKey("Ctrl+O"), byMenuAction, nullptr, &Ui::WindowTarno2::actionOpen, "Open song",
         guiThreadRow, "loadSong"},
        {15, portableKey("Ctrl+S"), byMenuAction, nullptr, &Ui::WindowTarno2::actionSave,
         "[noData] Save song. If noData is a number diferent from 0, audio and midi data are not saved",
         guiThreadRow, "saveSong"},
        {138, QKeySequence(), byMenuAction, nullptr, &Ui::WindowTarno2::actionSave_as,
         "[noData] Save song as. If noData is a number diferent from 0, audio and midi data are not saved",
         guiThreadRow, "saveSong"},
        {135, portableKey("Ctrl+/"), byMenuAction, nullptr, &Ui::WindowTarno2::actionShow_Interface_Browser,
         "Show Interfaces Browser"},
        {136, portableKey("Ctrl+."), byMenuAction, nullptr, &Ui::WindowTarno2::actionShow_Error_console,
         "Show Error Browser"},
        {139, QKeySequence(), onLooperView, SLOT(showAdjustTextScaleDialog()), nullptr, "Show Text Scale Tool",
         guiThreadRow},
        {16, portableKey("Ctrl+P"), byMenuAction, nullptr, &Ui::WindowTarno2::actionPlay, "Play song"},
        {39, portableKey("Ctrl+Space"), byMenuAction, nullptr, &Ui::WindowTarno2::actionRecord, "Record song",
         guiThreadRow},
        {17, portableKey("Q"), byMenuAction, nullptr, &Ui::WindowTarno2::actionStop, "Stop song"},
        {18, portableKey("W"), byMenuAction, nullptr, &Ui::WindowTarno2::actionSet_tempo, "Set song info"},
        {20, portableKey("Ctrl+L"), byMenuAction, nullptr, &Ui::WindowTarno2::actionLyrics_and_chords,
         "[Active] Toggle lyrics and chords. If Active is sepcified: 1: show, 0 do not show"},
        {21, portableKey("Ctrl+B"), byMenuAction, nullptr, &Ui::WindowTarno2::actionPlugin_chain_and_song_browser,
         "[Active] Toggle plugin browser. If Active is sepcified: 1: show, 0 do not show", guiThreadRow},
        {101, portableKey("Ctrl+U"), byMenuAction, nullptr, &Ui::WindowTarno2::actionSong_s_structure,
         "[Active] Toggle structure browser. If Active is sepcified: 1: show, 0 do not show", guiThreadRow},
        {22, portableKey("Ctrl+H"), byMenuAction, nullptr, &Ui::WindowTarno2::actionConsole,
         "[Active] Toggle console. If Active is sepcified: 1: show, 0 do not show", guiThreadRow},
        {23, portableKey("Ctrl+R"), byMenuAction, nullptr, &Ui::WindowTarno2::actionReset_all_meter_max_values,
         "Reset all meters maximum"},
        {26, portableKey("Z"), onWindow, SLOT(on_midiPanicButton_clicked()), nullptr,
         "MIDI panic : turn all notes off"},
        {42, portableKey("B"), onWindow, SLOT(nextTrackBank()), nullptr,
         "[noBank] Set bank to next track bank or to noBank if provided"},
        {43, portableKey("Shift+B"), onWindow, SLOT(previousTrackBank()), nullptr,
         "[noBank] Set bank to previous track bank or to noBank if provided"},
        {45, QKeySequence(), valueOnly, nullptr, nullptr, "Set metronome volume", 0, "setMetronomeVolume"},
        {107, QKeySequence(), valueOnly, nullptr, nullptr, "Set metronome all songs volume", 0, "setMetronomeAllSongsVolume"},
        {108, QKeySequence(), valueOnly, nullptr, nullptr, "Set metronome audio merged volume"},
        {46, QKeySequence(), valueOnly, nullptr, nullptr, "Set record metronome volume"},
        {47, QKeySequence(), valueOnly, nullptr, nullptr, "Set play metronome volume"},
        {48, portableKey("K"), onWindow, SLOT(toggleMuteMetronome()), nullptr, "Toggle Soft Mute metronome", 0, "setMetronomeAllSongsVolume"},
        {61, portableKey("M"), onWindow, SLOT(toggleAlwaysOnMetronome()), nullptr, "Toggle Always on metronome"},
        {49, portableKey("="), onWindow, SLOT(tapTempo()), nullptr, "Tap tempo"},
        {50, QKeySequence(QStringLiteral("CTRL+]"), QKeySequence::NativeText), onWindow, SLOT(loadDefaultScript()),
         nullptr, "Load default script", 0, "loadScriptDynamic"},
        {109, QKeySequence(QStringLiteral("CTRL+["), QKeySequence::NativeText), onWindow, SLOT(stopAllScripts()),
         nullptr, "Stop all scripts"},
        {51, portableKey("Ctrl+D"), onWindow, SLOT(toggleDebugMode()), nullptr, "Toggle debug mode"},
        {124, portableKey("Ctrl+F"), onWindow, SLOT(toggleMaximizeScreen()), nullptr, "Toggle Maximize Screen mode"},
        {126, portableKey("F11"), onWindow, SLOT(toggleFullScreen()), nullptr, "Toggle Full Screen mode"},
        {127, portableKey("Escape"), onWindow, SLOT(exitMaximizedOrFullScreen()), nullptr,
         "Exit Maximize or Full Screen mode"},
        {128, QKeySequence(), onWindow, SLOT(setPlayheadToCursor()), nullptr,
         "Set Playhead Position to Cursor in Chords&Lyrics Editor"},
        {134, QKeySequence(), onWindow, SLOT(setCursorToPlayhead()), nullptr,
         "Set Cursor in Chords&Lyrics Editor to Playhead position"},
        {52, portableKey("Ctrl+,"), onWindow, SLOT(on_actionPreferences_triggered()), nullptr,
         "Show Preferences dialog", guiThreadRow},
        {76, QKeySequence(), onWindow, SLOT(on_actionPersistentl_chain_editor_triggered()), nullptr,
         "Toggle Persistent Chain Tab"},
        {80, QKeySequence(), onWindow, SLOT(toggleMonitorSongAndPersistentChains()), nullptr,
         "Toggle Monitor Song And Persistent Chains"},
        {77, QKeySequence(), onWindow, SLOT(monitorSongChainsOnly()), nullptr, "Monitor Song Chains Only"},
        {78, QKeySequence(), onWindow, SLOT(monitorPersistentChainsOnly()), nullptr, "Monitor Persistent Chains Only"},
        {79, QKeySequence(), onWindow, SLOT(monitorBothSongAndPersistentChains()), nullptr,
         "Monitor Both Song And Persistent Chains"},
        {81, portableKey("Ctrl+Shift+S"), onWindow, SLOT(on_actionSave_Snapshot_Audio_and_Midi_data_triggered()),
         nullptr, "Save Snapshot", 0, "saveSong"},
        {82, portableKey("Ctrl+Shift+L"), onWindow, SLOT(loadBestTakeSnapshot()), nullptr, "Load Best Take Snapshot",
         0, "loadSong"},
        {83, portableKey("Ctrl+Shift+T"), onWindow, SLOT(loadBestTakeSnapshotAtBar()), nullptr,
         "Load Best Take Snapshot At Bar", 0, "loadSong"},
        {84, portableKey("Ctrl+Shift+A"), onWindow, SLOT(useBestTakeSnapshotAtBar()), nullptr,
         "[changeRecordLoop] Use Best Take Snapshot At Playhead (small cheat!). If changeRecordLoop is different from "
         "0, Record loops will also use Best Take Snapshots",
         0, "loadSong"},
        {85, portableKey("Ctrl+Shift+B"), onWindow, SLOT(useBestTakeSnapshotAtAndBeforeBar()), nullptr,
         "[changeRecordLoop] Use Best Take Snapshot At and Before Playhead (big cheat!). If changeRecordLoop is "
         "different from 0, Record loops will also use Best Take Snapshots",
         0, "loadSong"},
        {125, portableKey("Ctrl+Shift+C"), onWindow, SLOT(useBestTakeSnapshotBeforeBar()), nullptr,
         "[changeRecordLoop] Use Best Take Snapshot Before Playhead (medium cheat!). If changeRecordLoop is different "
         "from 0, Record loops will also use Best Take Snapshots",
         0, "loadSong"},
        {2000, QKeySequence(), onWindow, SLOT(onShortcutStorePresetA()), nullptr, "Store Preset A"},
        {2001, QKeySequence(), onWindow, SLOT(onShortcutStorePresetB()), nullptr, "Store Preset B"},
        {2002, QKeySequence(), onWindow, SLOT(onShortcutStorePresetC()), nullptr, "Store Preset C"},
        {2003, QKeySequence(), onWindow, SLOT(onShortcutStorePresetD()), nullptr, "Store Preset D"},
        {2100, QKeySequence(), onWindow, SLOT(on_pushButtonPresetA_clicked()), nullptr, "Recall Preset A"},
        {2101, QKeySequence(), onWindow, SLOT(on_pushButtonPresetB_clicked()), nullptr, "Recall Preset B"},
        {2102, QKeySequence(), onWindow, SLOT(on_pushButtonPresetC_clicked()), nullptr, "Recall Preset C"},
        {2103, QKeySequence(), onWindow, SLOT(on_pushButtonPresetD_clicked()), nullptr, "Recall Preset D"},
    };
    return rows;
}

// Unsigned on purpose: serveControllerEvent compares with it after a cast to uint32_t, which lets
// one test refuse negative numbers as well as those above the last script link.
constexpr uint32_t lastCommandNumber = lastScriptLinkId;
// Numbers from here up to the first script link go to runTrackCommand. They have no rows in the
// table above.
constexpr int32_t firstTrackCommand = 5096;

bool isFixedCommand(int32_t n)
{
    // A number inside these ranges need not have a row. 10 and 19 have none, yet runFixedCommand
    // serves them by its switch; 60 has none either and ends in the look-up there. A new fixed
    // command above 139 needs its range widened here, or serveControllerEvent will not send it to
    // runFixedCommand.
    return (n >= 0 && n <= 139) || (n >= 2000 && n <= 2003) || (n >= 2100 && n <= 2103);
}

// Runs a SLOT() signature without argument on its receiver, at once on this thread.
void invokeSlot(QObject* receiver, const char* slot)
{
    // Skips the code character that SLOT() adds, then cuts at the parenthesis: "1undo()" becomes
    // "undo", the bare name that invokeMethod expects.
    QByteArray method(slot + 1);
    method.truncate(method.indexOf('('));
    // The name is looked up in the receiver's meta-object while the program runs. A slot that is
    // renamed without its row still compiles and only shows as a Qt warning when the command is
    // started.
    QMetaObject::invokeMethod(receiver, method.constData(), Qt::DirectConnection);
}

// At once on the GUI thread, else as soon as the GUI thread takes it.
void onGuiThread(WindowTarno2& window, std::function<void()> work)
{
    // On the GUI thread the work is finished when this returns; elsewhere it may run after the
    // caller has returned. The work must therefore capture its values by copy, and the caller must
    // not hold a lock that the work or the widgets could need.
    if (isGuiThread())
        work();
    else
        window.runOnGuiThreadLater(std::move(work));
}

QString withoutQuotes(const QString& text)
{
    // The detour through std::string is there because unquote edits one in place. Both conversions
    // use UTF-8, so accented characters survive the round trip.
    std::string plain = text.toStdString();
    unquote(plain);
    return QString::fromStdString(plain);
}

} // namespace

// Fills the registry with one heap-allocated entry per row, in table order. That order is kept,
// because look-ups by number return the first match. The form's actions and looperView must exist
// before the call: their pointers are read here and stored in the entries.
void WindowTarno2::registerShortcuts()
{
    for (const CommandRow& row : commandRows()) {
        const QString name = QString::fromLatin1(row.name);
        // The switch has no default, so a new Target value must get its own case here; otherwise
        // the entry stays null and is dereferenced just after the switch.
        ShortcutEntry* entry = nullptr;
        switch (row.target) {
        case onWindow:
        case onLooperView: {
            // The cast gives both branches a common type; without it the conditional would mix a
            // window pointer and a looper view pointer and would not compile.
            QObject* receiver = row.target == onWindow ? static_cast<QObject*>(this) : looperView;
            entry = new ShortcutEntry(name, row.id, row.key, receiver, row.slot, noShortcutValue, true);
            break;
        }
        case byMenuAction:
            // Reads the action pointer out of this window's form. checkMenusAgainstRegistry later
            // recognises the entry by this very pointer.
            entry = new ShortcutEntry(name, row.id, (*ui).*row.action, row.key);
            break;
        // The entry gets neither key, receiver nor action, so it can be found by number or name
        // but has nothing to trigger. The work is done where its event is served: in the switch of
        // runFixedCommand, or in serveTransportCode for the main volume.
        case valueOnly:
            entry = new ShortcutEntry(name, row.id);
            break;
        }
        // Taken over by registeredCommand, which reports it with the command, so that a caller can
        // tell whether a script has to wait for the GUI thread.
        entry->guiThreadOnly = (row.flags & guiThreadRow) != 0;
        // The row names another command; its script code leads to the declaration whose access
        // level registeredCommand applies to this one. For example, "Load Best Take Snapshot"
        // follows loadSong, while "Copy" has no declaration and stays open.
        entry->declaration = row.sameAs ? findCommandDeclaration(lookUpScriptCode(row.sameAs)) : nullptr;
        // A misspelt sameAs would leave the declaration null, which registeredCommand reads as
        // open to any caller. Debug builds stop here instead.
        Q_ASSERT(!row.sameAs || entry->declaration);
        // Comes last, because once the entry is in the registry other threads can find it; its
        // flag and declaration must be set by then.
        registerShortcut(entry);
    }
}

void WindowTarno2::registerShortcut(ShortcutEntry* entry)
{
    // Registration can happen while other threads search, and push_back may move the vector's
    // storage, so it needs the same lock as the look-ups.
    QMutexLocker locker(&shortcutsMutex);
    myShortcutVector.push_back(entry);
}

// Takes the entry out of the registry (its first occurrence); the caller deletes it.
void WindowTarno2::unregisterShortcut(ShortcutEntry* entry)
{
    QMutexLocker locker(&shortcutsMutex);
    const auto found = std::find(myShortcutVector.begin(), myShortcutVector.end(), entry);
    // An entry that is not registered leaves the registry as it is, so a second call for the same
    // pointer does nothing. After the return no new look-up can find the entry, which is why the
    // deletion has to come after this call and not before it.
    if (found != myShortcutVector.end())
        myShortcutVector.erase(found);
}

// Reports keyed menu actions that the registry does not know, or knows with another key;
// it changes nothing.
void WindowTarno2::checkMenusAgainstRegistry()
{
    for (QAction* action : collectAllMenuActions(ui->mainMenuBar)) {
        const QByteArray actionName = action->objectName().toUtf8();
        const QByteArray actionKey = action->shortcut().toString(QKeySequence::PortableText).toUtf8();
        // Matches by the QAction pointer alone: an entry with the same key or a similar name but
        // no such action does not count. The key is then compared with activeKey, the one in use,
        // and not with the default key.
        const auto entry = std::find_if(myShortcutVector.begin(), myShortcutVector.end(),
                                        [action](const ShortcutEntry* e) { return e->action == action; });
        if (entry == myShortcutVector.end()) {
            qDebug("*** Warning: action [%s] has a shorcut (%s) and has not been registered in myShortcutVector",
                   actionName.constData(), actionKey.constData());
        } else if (action->shortcut() != (*entry)->activeKey) {
            qDebug("*** Warning: action [%s] has the shortcut (%s) but is registered with (%s)", actionName.constData(),
                   actionKey.constData(), qUtf8Printable((*entry)->activeKey.toString(QKeySequence::PortableText)));
            qDebug("         Text: [%s]", qUtf8Printable((*entry)->name));
        }
    }
}

// --- Look-ups (any thread: the registry's lock is held while it is searched) ---

ShortcutEntry* WindowTarno2::findShortcutById(int32_t id) const
{
    // The lock covers the search but not the use of the returned pointer. Entries are deleted by
    // the GUI thread alone, so an entry that may be deleted, such as a script link, should be used
    // through its pointer only there; other threads should pass the id on.
    QMutexLocker locker(&shortcutsMutex);
    return entryWithId(id);
}

KeyOwner WindowTarno2::keyOwner(const QKeySequence& key, int32_t exceptId) const
{
    QMutexLocker locker(&shortcutsMutex);
    return keyOwnerIn(myShortcutVector, key, exceptId);
}

void WindowTarno2::giveKeyTo(ShortcutEntry& entry, const QKeySequence& key)
{
    QMutexLocker locker(&shortcutsMutex);
    // The lock is held for the whole change, so a look-up from another thread finds the keys as
    // they were before it or after it, not halfway through.
    giveKey(myShortcutVector, entry, key);
}

// Takes no lock itself: the caller must already hold shortcutsMutex, as findShortcutById,
// registeredCommand and executeShortcutById do. With a number registered twice it returns the
// earlier entry; for 2 that is the row with V.
ShortcutEntry* WindowTarno2::entryWithId(int32_t id) const
{
    for (ShortcutEntry* entry : myShortcutVector) {
        if (entry->id == id)
            return entry;
    }
    return nullptr;
}

int32_t WindowTarno2::shortcutIdByDefaultKey(const QString& keyText) const
{
    // The key may arrive in quotes, as a string argument of a command; they are removed before the
    // search and before the lock is taken.
    const QString text = withoutQuotes(keyText);
    QMutexLocker locker(&shortcutsMutex);
    const ShortcutEntry* entry = findShortcutByDefaultKeyText(myShortcutVector, text);
    // Returns a number and not the entry, so nothing of the entry is used after the lock is
    // released. -1 can stand for "none" because the table has no such command: its negative
    // numbers run from -1000 to -994.
    return entry ? entry->id : -1;
}

// A script link runs a script: privileged whatever its key.
ReachedCommand WindowTarno2::registeredCommand(int32_t id) const
{
    // The entry's fields are read while the lock is held, so a caller on another thread gets its
    // answer without touching an entry that could be deleted meanwhile.
    QMutexLocker locker(&shortcutsMutex);
    const ShortcutEntry* entry = entryWithId(id);
    if (!entry)
        return {};
    // Numbers from firstScriptLinkId up are privileged without a look at their declaration. Below
    // that, a declaration with privileged access makes the command privileged; one without a
    // declaration, or with another access level, counts as open.
    const bool privileged = id >= firstScriptLinkId
                            || (entry->declaration && entry->declaration->access == CommandAccess::privileged);
    return {true, privileged ? CommandAccess::privileged : CommandAccess::open, entry->guiThreadOnly, entry->name};
}

int32_t WindowTarno2::userShortcutId(const QString& keyText) const
{
    QMutexLocker locker(&shortcutsMutex);
    const auto found = std::find_if(myShortcutVector.begin(), myShortcutVector.end(), [&](const ShortcutEntry* entry) {
        // Compares the key in use, including one that replaced the default, as exact portable
        // text. "Ctrl+Z" matches but "ctrl+z" does not, and quotes are not removed here as they
        // are in shortcutIdByDefaultKey.
        return entry->activeKey.toString(QKeySequence::PortableText) == keyText;
    });
    return found == myShortcutVector.end() ? -1 : (*found)->id;
}

// --- Where numbered commands enter ---

void WindowTarno2::queueMidiShortcut(const MidiAssignment& assignment)
{
    ControllerEvent event = controllerEventOf(assignment);
    // The bar and the time are taken now, when the control is moved, and not when the event is
    // served. An event for the GUI queue can wait a while, and passLinkArguments hands both values
    // to scripts as the moment of the MIDI message.
    event.bar = float(songTiming().currentBar());
    // In 32 bits a count of milliseconds lasts about 49.7 days from the start of the clock.
    event.timeStamp = uint32_t(clockMsSinceStart());
    queueControllerEvent(event);
}

// Per-track commands and script links run their key's method with the entry's value; a
// caller off the GUI thread hands the id to the GUI thread, which alone deletes entries.
bool WindowTarno2::executeShortcutById(int32_t id, bool)
{
    // Carries the decision out of the locked block. The command itself must start after the lock
    // is released, because running it looks entries up again and takes the same mutex.
    bool runsWithValue = false;
    {
        QMutexLocker locker(&shortcutsMutex);
        const ShortcutEntry* entry = entryWithId(id);
        // An unknown number is the one case that returns false. True means that the command was
        // found and started or queued, not that it has finished or succeeded.
        if (!entry) {
            qInfo("Did not find shortcut : %d", id);
            return false;
        }
        runsWithValue = entry->shortcut && entry->shortcut->slot;
    }
    if (!runsWithValue) {
        ControllerEvent event;
        // The base moves the command into the number range of controller events;
        // serveControllerEvent subtracts it again, so 24 goes in as 24 + commandEventBase and
        // comes out as 24. The other fields of the event keep their defaults.
        event.id = id + commandEventBase;
        queueControllerEvent(event);
    } else if (isGuiThread()) {
        // Looked up a second time, because the entry may have gone since the locked block above.
        // On this thread, the one that deletes entries, the pointer then holds until the callback
        // starts.
        if (const ShortcutEntry* entry = findShortcutById(id); entry && entry->shortcut)
            entry->shortcut->myCallback();
    } else {
        // Passes the number and not the pointer. The GUI thread goes through the whole method
        // again and finds out for itself whether the command still exists; its result is dropped,
        // since the caller has long been told true.
        runOnGuiThreadLater([this, id] { executeShortcutById(id); });
    }
    return true;
}

bool WindowTarno2::executeShortcut(const QString& keyText)
{
    // Goes by the default key, so a script that names "Ctrl+Z" still reaches the same command
    // after the user has moved it to another key. executeUserShortcut is the counterpart that
    // follows the keys in use.
    const int32_t id = shortcutIdByDefaultKey(keyText);
    if (id == -1) {
        const QString line = QStringLiteral("Did not find shortcut: ") + withoutQuotes(keyText);
        qInfo("%s", qUtf8Printable(line));
        // A failed look-up also goes to the message log, with the quotes removed from the key,
        // whereas executeUserShortcut reports it by qInfo only.
        logMessage(line, true);
        return false;
    }
    executeShortcutById(id);
    return true;
}

bool WindowTarno2::executeUserShortcut(const QString& keyText)
{
    const int32_t id = userShortcutId(keyText);
    if (id == -1) {
        qInfo("Did not find userShortcut : %s", qUtf8Printable(keyText));
        return false;
    }
    executeShortcutById(id);
    return true;
}

// --- The controller queues ---

void WindowTarno2::queueControllerEvent(const ControllerEvent& event)
{
    // The number alone picks the queue: 0 is served on whatever thread brings the event, 1 on the
    // window's thread only. A command that touches widgets or the selection therefore has to
    // belong to queue 1.
    const int queue = controllerQueueOf(event.id);
    (queue == 0 ? controllerEventQueue : guiControllerEventQueue).push(event);
    // The event is pushed before this point, so the dispatcher finds it. When several events are
    // posted in a row, the first dispatch may serve them all; the later ones then find the queue
    // empty and return at once.
    if (queue == 0 || QThread::currentThread() == thread())
        dispatchControllerEvents(queue);
    else // at once, not on the refresh timer's next tick, which comes late while it rests
        QMetaObject::invokeMethod(
            this, [this] { dispatchControllerEvents(1); }, Qt::QueuedConnection);
}

// Each event is taken out before it runs, so a command may queue and serve events itself.
void WindowTarno2::dispatchControllerEvents(int queue)
{
    Q_ASSERT(queue == 0 || QThread::currentThread() == thread());
    ControllerEventQueue& events = queue == 0 ? controllerEventQueue : guiControllerEventQueue;
    // Runs until pop gives nothing, so events queued during the loop are served in the same pass.
    // If a command starts a nested dispatch, that inner call takes the remaining events, which
    // then run before the outer command has finished.
    while (const std::optional<ControllerEvent> event = events.pop())
        serveControllerEvent(*event);
}

// Sorts an event by its number. The transport codes come first, since they are not offset by
// commandEventBase. Then the order of the tests counts: script links are taken off the top before
// the track commands, whose test has no upper limit of its own. A number between the fixed ranges
// and the track commands, such as 3000, is only logged.
void WindowTarno2::serveControllerEvent(const ControllerEvent& event)
{
    // Relies on the transport codes being consecutive, from rewindAllCode to stopCode; a new code
    // has to be placed between these two to be caught here.
    if (event.id >= rewindAllCode && event.id <= stopCode) {
        serveTransportCode(event);
        return;
    }
    // Can be negative for an event below the base. The cast in the next test turns -1 into
    // 4294967295, which is above any command number, so such an event is logged as unknown.
    const int32_t n = event.id - commandEventBase;
    if (uint32_t(n) > lastCommandNumber)
        qInfo("Unknown control : %d", event.id);
    else if (n >= firstScriptLinkId)
        runScriptLink(event);
    else if (isFixedCommand(n))
        runFixedCommand(n, event.value);
    else if (n >= firstTrackCommand)
        runTrackCommand(n, event.value);
    else
        qInfo("Don't know what to do : shortcutId = %d", n);
}

void WindowTarno2::serveTransportCode(const ControllerEvent& event)
{
    switch (event.id) {
    case rewindAllCode:
        on_rewindAllButton_clicked();
        break;
    case rewindCode:
        on_rewindButton_clicked();
        break;
    case pauseCode:
        requestTransportStop(true, false, -1.0);
        break;
    case playPauseCode:
        on_playPauseButton_clicked();
        break;
    case recordPauseCode:
        on_recordButton_clicked();
        break;
    case mainVolumeCode:
        // Off the GUI thread only the song takes the gain; the refresh timer moves the
        // slider after it.
        if (isGuiThread())
            setMainVolume(controllerGain(event.value));
        else
            storeMainVolume(controllerGain(event.value));
        break;
    // The caller has already checked the range, so the code left over here is stopCode.
    default:
        on_stopButton_clicked();
        break;
    }
}

// A learned knob or slider at 127 gives the sliders' maximum gain, 64 about a quarter.
float WindowTarno2::controllerGain(float value)
{
    // Squaring gives the low gains more of the knob's travel: a value of 32 is a quarter of the
    // way but yields about 0.06 of the maximum, and 0 yields silence.
    const float ratio = value / 127.0f;
    return ratio * ratio * MyVolumeSlider::maxGain();
}

// A fixed command runs as its key does; the toggles of the panels flip their menu action.
void WindowTarno2::runFixedCommand(int32_t n, float value)
{
    // The switch takes the commands that need the controller's value or a route of their own,
    // before the registry is asked. What passes it is started without a value, by its menu action
    // or its slot.
    switch (n) {
    // Has no row in the command table, so the look-up below would not find it there.
    case 10:
        looperView->graphicsChangeModePressed();
        return;
    case 16:
    case 17:
    case 19:
    case 39:
        runTransportCommand(n);
        return;
    case 45:
    case 46:
    case 47:
    case 67:
    case 107:
    case 108:
        // These commands are registered without action or slot; if they fell through to the
        // look-up, nothing would happen. The controller value becomes a gain on the same curve as
        // the main volume.
        setValueCommand(n, controllerGain(value));
        return;
    // Maps 0 to -1 and 127 to +1. The middle lies at 63.5, so the whole value 64 gives about 0.008
    // and not exactly 0.
    case 68:
        // The pan moves through the selected chain's mixer strip (its queue is the GUI
        // thread's).
        setPanSelectedTrack(value * 2.0 / 127.0 - 1.0);
        return;
    default:
        break;
    }
    // The menu action is preferred over the slot: triggering it goes through the same path as a
    // click in the menu, so a checkable panel entry flips its check mark as well.
    const ShortcutEntry* entry = findShortcutById(n);
    if (!entry)
        qInfo("Don't know what to do : shortcutId = %d", n);
    else if (entry->action)
        entry->action->trigger();
    else if (entry->receiver && entry->slot)
        invokeSlot(entry->receiver, entry->slot);
    // Has to follow the trigger above, since that is what shows or hides the structure panel whose
    // selected items are refreshed here.
    if (n == 101)
        updateSongStructureSelectedItems(true);
}

void WindowTarno2::runTransportCommand(int32_t n)
{
    // Only Play goes through its menu action; the others call the button's method directly, even
    // where the table names an action for the key. The final else stands for 39, which holds
    // because runFixedCommand passes no numbers but 16, 17, 19 and 39.
    if (n == 16)
        ui->actionPlay->trigger();
    else if (n == 17)
        on_stopButton_clicked();
    else if (n == 19)
        on_playPauseButton_clicked();
    else
        on_recordButton_clicked();
}

// A value command runs where it is queued, the MIDI thread included: it changes what the
// engine reads under engineMutex, and the widgets follow on the GUI thread (the chain's
// strips from their timer, the song settings dialog's sliders queued there).
void WindowTarno2::setValueCommand(int32_t n, float gain)
{
    // Set in two steps: first on the serving thread, with false, so that the change does not wait
    // for the GUI, then on the GUI thread, with true. On the GUI thread both calls simply follow
    // each other.
    if (n == 107) {
        setMetronomeAllSongsVolume(gain, false);
        onGuiThread(*this, [this, gain] { setMetronomeAllSongsVolume(gain, true); });
        return;
    }
    if (n == 45 || n == 46 || n == 47) {
        // 45 sets both metronomes, 46 the record one, 47 the play one.
        const bool record = n != 47;
        const bool play = n != 46;
        // With 45 both this and the next test hold, so the two chains are set one after the other;
        // with 46 or 47 just one of them is.
        if (record)
            setMetronomeChainVolume(metronomeRecordChain, songInfo.metronomeRecordVolume, gain);
        if (play)
            setMetronomeChainVolume(metronomePlayChain, songInfo.metronomePlayVolume, gain);
        // The values are captured by copy, because the work may run after this method has
        // returned. The dialog is tested inside the work and not here, since it can be opened or
        // closed before the GUI thread gets to it.
        onGuiThread(*this, [this, record, play, gain] {
            if (songInfoDialog && record)
                songInfoDialog->setMetronomeRecordVolume(gain, true);
            if (songInfoDialog && play)
                songInfoDialog->setMetronomePlayVolume(gain, true);
        });
        return;
    }
    if (n == 108) {
        {
            // The inner block releases engineMutex before the dialog is updated. On the GUI thread
            // onGuiThread runs its work at once, so without the block the slider would be moved
            // with the engine's lock still held.
            const QMutexLocker locker(&engineMutex);
            songInfo.metronomeMergedAudioVolume = gain;
        }
        onGuiThread(*this, [this, gain] {
            if (songInfoDialog)
                songInfoDialog->setMergedAudioVolume(gain, true);
        });
    } else if (n == 67) {
        // The selection is the GUI thread's, which serves this command's queue.
        Q_ASSERT(isGuiThread());
        const QMutexLocker locker(&engineMutex);
        // Without a selected chain the command does nothing.
        if (FxChain* selected = looperView->selectedChain) {
            selected->Volume = gain;
            // Stored after the new volume and with release order: a reader that sees the flag with
            // acquire order also sees the volume written before it. Swapping the two lines would
            // let the strip pick up the old value.
            selected->mixerValuesMoved.store(true, std::memory_order_release);
        }
    }
}

// A link's event carries the id of its resident script. A script still running (or about
// to start) is left to its concurrency mode: 0 runs a second, transient instance.
void WindowTarno2::runScriptLink(const ControllerEvent& event)
{
    // Held to the end of the method, over the search, the busy test and the start. Whatever else
    // takes this mutex to step scripts cannot change the script's state between the test and the
    // decision based on it.
    QMutexLocker stepping(&scriptSteppingMutex);
    // The event names the script by its id, not by pointer, so a script removed while the event
    // was waiting is simply not found and the event is dropped.
    MyScript* script = scriptEngine.findScript(event.text);
    if (!script)
        return;
    // A script with a pending start request is still marked stopped, so the state alone would miss
    // it; a second press in that gap would then start it twice.
    const bool busy = script->state != MyScript::stopped || (script->flags & MyScript::startRequest);
    // For a busy script, mode 2 resets its run state and then leaves through the next test,
    // without a new start from here. Other modes except 0 leave the running script untouched and
    // ignore the press. An idle script skips all this and is started whatever its mode.
    if (busy && script->concurrencyMode == 2)
        script->resetRunState();
    if (busy && script->concurrencyMode != 0)
        return;
    if (busy) {
        // From here on the variable points to the copy, so the arguments and the start below
        // concern the second instance while the first keeps running undisturbed.
        script = new MyScript(*script);
        script->parent = nullptr;
        scriptEngine.addScript(script, false, false);
    }
    // The copy took over the state of a running script and would otherwise look as if it were
    // already under way. For a script that was idle the line changes nothing.
    script->state = MyScript::stopped;
    // Must come before the start, so that the script finds the arguments of this event from its
    // first step.
    passLinkArguments(*script, event);
    scriptEngine.runScriptNow(script, true);
}

// The MIDI event as eight arguments, or the link's own argument line.
void WindowTarno2::passLinkArguments(MyScript& script, const ControllerEvent& event) const
{
    if (!script.useMidiEventAsArguments) {
        // Hands the script its own stored line again, so that each start by a link begins with the
        // same arguments.
        script.setArguments(script.arguments);
        return;
    }
    // The order is what scripts rely on: argument 1 is the message and argument 8 the time stamp,
    // so a new value belongs at the end. The channel counts from 0 in the event and from 1 for the
    // script. The value loses its fraction, 63.9 becoming 63, and the bar is written with six
    // decimals, 12.5 becoming 12.500000.
    const QString arguments[] = {QString::number(event.message),
                                 QString::number(event.status),
                                 QString::number(event.channel + 1),
                                 QString::number(event.data1),
                                 QString::number(int(event.value)),
                                 QString::fromStdString(midiInputDeviceName(event.device)),
                                 QString::asprintf("%f", double(event.bar)),
                                 QString::number(event.timeStamp)};
    // Script arguments count from 1, the array from 0.
    for (int k = 0; k < 8; ++k)
        script.setArgument(k + 1, arguments[k]);
    // Has to agree with the array and the loop above; all three change together when an argument
    // is added.
    script.setVariable(QStringLiteral("nbArgs"), QStringLiteral("8"));
}

// --- QML control surfaces (GUI thread) ---

// A script runs from the sending interface's script folder, its relative names counting
// from the QML file's folder; a call without an interface loads nothing.
void WindowTarno2::onQmlCdzExecuteReceived(const QString& type, const QString& action, const QString& parameters)
{
    // The command an interface asks for (its JavaScript calls cdzExecute, or its root
    // emits it) is the program's work, however long it takes: not the interface's.
    const QmlWatchdog::Scope programWork(nullptr);
    // The type selects the kind of request and, for shortcuts, the action tells whether the
    // parameter is a key text or a command number. The results are not passed back to the
    // interface; onQmlShortcutReceived and onQmlShortcutByIDReceived are the calls that return
    // one.
    if (type == QLatin1String("shortcut")) {
        if (action == QLatin1String("shortcut"))
            executeShortcut(parameters);
        else if (action == QLatin1String("shortcutByID"))
            executeShortcutById(parameters.toInt());
    } else if (type == QLatin1String("scriptCommand")) {
        executeCommandScript(action, parameters, false);
    } else if (type == QLatin1String("loadScript")) {
        // sender() is valid only while this slot is being run by a signal of that object. The
        // look-up has to stay in the slot itself: in work posted for later, or in a plain call of
        // the method, it would give null and no script would be loaded.
        if (const auto* surface = qobject_cast<const MyQMLInterface*>(sender()))
            loadScript(interfaceScriptFolder(surface), QFileInfo(surface->filePath()).absolutePath(), action,
                       parameters, true, false);
    } else if (interfaceBrowser) {
        // The report needs the interface browser's console; before the browser exists an unknown
        // type passes without a message.
        interfaceBrowser->appendToQmlConsole(QStringLiteral("Unknown cdzType: ") + type);
    }
}

void WindowTarno2::onQmlScriptCommandReceived(const QString& commandLine)
{
    // Cut at blanks only: the command's own tokenizer keeps what must stay whole (an OSC
    // address) and cuts the rest at its operators.
    const std::vector<std::string> pieces = tokenizeCommandLine(commandLine.toStdString(), true, true);
    // An empty line yields no pieces, and front() below must not be called on an empty vector.
    if (pieces.empty())
        return;
    QStringList arguments;
    // Starts at 1 because the first piece is the command's name. The rest is joined again with
    // single blanks: a line made of a name, 120 and 4 runs that command with the parameter text
    // "120 4".
    for (size_t i = 1; i < pieces.size(); ++i)
        arguments.append(QString::fromStdString(pieces[i]));
    executeCommandScript(QString::fromStdString(pieces.front()), arguments.join(QLatin1Char(' ')).trimmed(), false);
}

bool WindowTarno2::onQmlShortcutByIDReceived(int id)
{
    // The result tells the interface whether the number is registered; the command itself may
    // still be waiting in a queue when the call returns.
    return executeShortcutById(id);
}

bool WindowTarno2::onQmlShortcutReceived(const QString& keyText)
{
    // The key text means the default key, with or without quotes, so an interface keeps working
    // after the user has assigned other keys.
    return executeShortcut(keyText);
}
