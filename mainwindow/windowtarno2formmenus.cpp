// The main window's actions and menus: one table gives each action its object name, text,
// shortcut and whether it is checkable; the menus list the actions in their order.
#include "mainwindow/windowtarno2form.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <vector>

namespace {

using ActionMember = QAction* Ui::WindowTarno2::*;

// One row of the action table. The rows are brace-initialised by position, so the order of the
// fields is part of the format, and a row may stop after the text to take the defaults for the
// rest. A checkable action without a shortcut must still write the empty string in between, as
// actionPersistentl_chain_editor does with "", true.
struct ActionEntry {
    // A pointer to member and not a pointer to an action: it names a slot in the form without
    // needing a form to exist, which lets one static table serve any instance through
    // this->*member.
    ActionMember member;
    // Has to match the member's name exactly, since connecting slots by name compares this string
    // at run time. The compiler checks the member but not the string, so a slip here shows up only
    // as a slot that never fires.
    const char* objectName;
    // The untranslated source text, which is also the key for looking up the translation.
    // QT_TRANSLATE_NOOP leaves the string as it is and only marks it for Qt's extraction tool.
    const char* text;
    // Empty means that no shortcut is set. Anything else goes through the translations before it
    // is parsed, so a language can supply its own keys.
    const char* shortcut = "";
    bool checkable = false;
};

// In creation order: the menus' order, then the two actions that are in no menu.
const std::vector<ActionEntry>& actionTable()
{
    using W = Ui::WindowTarno2;
    // Built on the first call and shared by all later ones, so createActions and
    // retranslateActions walk the same rows. Storing bare const char pointers works because string
    // literals live as long as the program. Row order decides only the order of creation: a new
    // row does not appear in any menu until setupMenus lists its action. Keep the shortcuts
    // distinct, because Qt reports two enabled actions with the same key in one window as
    // ambiguous and triggers neither.
    static const std::vector<ActionEntry> table{
        {&W::actionNew, "actionNew", QT_TRANSLATE_NOOP("WindowTarno2", "New..."), "Ctrl+N"},
        {&W::actionOpen, "actionOpen", QT_TRANSLATE_NOOP("WindowTarno2", "Open..."), "Ctrl+O"},
        {&W::actionAdd, "actionAdd", QT_TRANSLATE_NOOP("WindowTarno2", "Add...")},
        {&W::actionNo_recent_project, "actionNo_recent_project",
         QT_TRANSLATE_NOOP("WindowTarno2", "No recent project")},
        {&W::actionSave, "actionSave", QT_TRANSLATE_NOOP("WindowTarno2", "Save"), "Ctrl+S"},
        {&W::actionSave_as, "actionSave_as", QT_TRANSLATE_NOOP("WindowTarno2", "Save as..."), "Ctrl+Shift+S"},
        {&W::actionExport_Song, "actionExport_Song", QT_TRANSLATE_NOOP("WindowTarno2", "Export Song...")},
        {&W::actionExport_all_tracks_raw_data, "actionExport_all_tracks_raw_data",
         QT_TRANSLATE_NOOP("WindowTarno2", "Export All Tracks (Raw Audio and MIDI)")},
        {&W::actionExport_all_midi_tracks_quantized_and_humanized,
         "actionExport_all_midi_tracks_quantized_and_humanized",
         QT_TRANSLATE_NOOP("WindowTarno2", "Export All MIDI Tracks (Quantized and Humanized)")},
        {&W::actionLoad_Persistent_chains, "actionLoad_Persistent_chains",
         QT_TRANSLATE_NOOP("WindowTarno2", "Load Persistent chains...")},
        {&W::actionSave_Persistent_chains, "actionSave_Persistent_chains",
         QT_TRANSLATE_NOOP("WindowTarno2", "Save Persistent chains...")},
        {&W::actionPreferences, "actionPreferences", QT_TRANSLATE_NOOP("WindowTarno2", "Preferences...")},
        {&W::actionQuit, "actionQuit", QT_TRANSLATE_NOOP("WindowTarno2", "Quit")},
        {&W::actionPlay, "actionPlay", QT_TRANSLATE_NOOP("WindowTarno2", "Play"), "Ctrl+P"},
        {&W::actionRecord, "actionRecord", QT_TRANSLATE_NOOP("WindowTarno2", "Record"), "Ctrl+Space"},
        {&W::actionStop, "actionStop", QT_TRANSLATE_NOOP("WindowTarno2", "Stop"), "Q"},
        {&W::actionSet_tempo, "actionSet_tempo", QT_TRANSLATE_NOOP("WindowTarno2", "Set song info"), "W"},
        {&W::actionToggle_Play, "actionToggle_Play", QT_TRANSLATE_NOOP("WindowTarno2", "Toggle Play"), "Space"},
        {&W::actionAdd_a_new_track_chain, "actionAdd_a_new_track_chain",
         QT_TRANSLATE_NOOP("WindowTarno2", "Add a new track/chain")},
        {&W::actionLoad_a_chain, "actionLoad_a_chain", QT_TRANSLATE_NOOP("WindowTarno2", "Load chain from file...")},
        {&W::actionLoad_chain_from_a_song, "actionLoad_chain_from_a_song",
         QT_TRANSLATE_NOOP("WindowTarno2", "Load chain from a song...")},
        {&W::actionLock_all_loops, "actionLock_all_loops", QT_TRANSLATE_NOOP("WindowTarno2", "Lock all loops")},
        {&W::actionUnlock_all_loops, "actionUnlock_all_loops", QT_TRANSLATE_NOOP("WindowTarno2", "Unlock all loops")},
        {&W::actionReset_all_meter_max_values, "actionReset_all_meter_max_values",
         QT_TRANSLATE_NOOP("WindowTarno2", "Reset all meter max values"), "Ctrl+R"},
        {&W::actionClear_all_loops_data, "actionClear_all_loops_data",
         QT_TRANSLATE_NOOP("WindowTarno2", "Clear all loops data (locked loops will not be cleared)...")},
        {&W::actionLoad_Snapshot_Audio_and_Midi_data, "actionLoad_Snapshot_Audio_and_Midi_data",
         QT_TRANSLATE_NOOP("WindowTarno2", "Load Snapshot (Audio and MIDI data)...")},
        {&W::actionSave_Snapshot_Audio_and_Midi_data, "actionSave_Snapshot_Audio_and_Midi_data",
         QT_TRANSLATE_NOOP("WindowTarno2", "Save Snapshot (Audio and MIDI data)")},
        {&W::actionSave_Snapshot_Audio_and_Midi_data_as, "actionSave_Snapshot_Audio_and_Midi_data_as",
         QT_TRANSLATE_NOOP("WindowTarno2", "Save Snapshot (Audio and MIDI data) as...")},
        {&W::actionSave_Best_take_Snapshot, "actionSave_Best_take_Snapshot",
         QT_TRANSLATE_NOOP("WindowTarno2", "Save \"Best take\" Snapshot (Audio and MIDI data)")},
        {&W::actionRename, "actionRename", QT_TRANSLATE_NOOP("WindowTarno2", "Rename selected loop...")},
        {&W::actionMerge, "actionMerge", QT_TRANSLATE_NOOP("WindowTarno2", "Merge selected loops")},
        {&W::actionAdd_marker, "actionAdd_marker", QT_TRANSLATE_NOOP("WindowTarno2", "Add marker...")},
        {&W::actionCopy_selected_loops_and_markers, "actionCopy_selected_loops_and_markers",
         QT_TRANSLATE_NOOP("WindowTarno2", "Copy selected loops and markers")},
        {&W::actionPaste_copied_loops_and_markers_at_Playhead, "actionPaste_copied_loops_and_markers_at_Playhead",
         QT_TRANSLATE_NOOP("WindowTarno2", "Paste copied loops and markers (at Playhead)")},
        {&W::actionDelete, "actionDelete", QT_TRANSLATE_NOOP("WindowTarno2", "Delete selected loops and markers")},
        {&W::actionEdit_selected_marker_properties, "actionEdit_selected_marker_properties",
         QT_TRANSLATE_NOOP("WindowTarno2", "Edit selected marker properties...")},
        {&W::actionSelect_all_loops_and_markers, "actionSelect_all_loops_and_markers",
         QT_TRANSLATE_NOOP("WindowTarno2", "Select all loops and markers")},
        {&W::actionSelect_all_loops_2, "actionSelect_all_loops_2",
         QT_TRANSLATE_NOOP("WindowTarno2", "Select all loops")},
        {&W::actionSelect_all_markers_2, "actionSelect_all_markers_2",
         QT_TRANSLATE_NOOP("WindowTarno2", "Select all markers")},
        {&W::actionLoad_Snapshot_for_selected_loops, "actionLoad_Snapshot_for_selected_loops",
         QT_TRANSLATE_NOOP("WindowTarno2", "Load Snapshot for selected loops...")},
        {&W::actionLoad_Best_Take_Snapshot_for_selected_loops, "actionLoad_Best_Take_Snapshot_for_selected_loops",
         QT_TRANSLATE_NOOP("WindowTarno2", "Load \"Best Take\" Snapshot for selected loops")},
        {&W::actionSave_Best_Take_Snapshot_for_selected_loops, "actionSave_Best_Take_Snapshot_for_selected_loops",
         QT_TRANSLATE_NOOP("WindowTarno2", "Save \"Best Take\" Snapshot for selected loops")},
        {&W::actionLink_Script_to_Midi_event, "actionLink_Script_to_Midi_event",
         QT_TRANSLATE_NOOP("WindowTarno2", "Link Script to MIDI or Keyboard event...")},
        {&W::actionAdd_a_script_button, "actionAdd_a_script_button",
         QT_TRANSLATE_NOOP("WindowTarno2", "Add a script button...")},
        {&W::actionReload_all_scripts_midi_triggered_and_marker_scripts,
         "actionReload_all_scripts_midi_triggered_and_marker_scripts",
         QT_TRANSLATE_NOOP("WindowTarno2", "Reload all scripts (MIDI triggered, Marker and Loops Scripts)")},
        {&W::actionManage_scripts, "actionManage_scripts", QT_TRANSLATE_NOOP("WindowTarno2", "Manage scripts...")},
        {&W::actionShow_Interface_Browser, "actionShow_Interface_Browser",
         QT_TRANSLATE_NOOP("WindowTarno2", "Show Interface Browser..."), "Ctrl+/"},
        {&W::actionLyrics_and_chords, "actionLyrics_and_chords", QT_TRANSLATE_NOOP("WindowTarno2", "Lyrics and Chords"),
         "Ctrl+L", true},
        {&W::actionPlugin_chain_and_song_browser, "actionPlugin_chain_and_song_browser",
         QT_TRANSLATE_NOOP("WindowTarno2", "Plugins, Chains, Songs and Playlists browser"), "Ctrl+B", true},
        {&W::actionSong_s_structure, "actionSong_s_structure", QT_TRANSLATE_NOOP("WindowTarno2", "Song's structure"),
         "Ctrl+U", true},
        {&W::actionConsole, "actionConsole", QT_TRANSLATE_NOOP("WindowTarno2", "Mixing Console"), "Ctrl+H", true},
        {&W::actionPersistentl_chain_editor, "actionPersistentl_chain_editor",
         QT_TRANSLATE_NOOP("WindowTarno2", "Persistent Chain Editor"), "", true},
        {&W::actionScript_buttons, "actionScript_buttons", QT_TRANSLATE_NOOP("WindowTarno2", "Script Buttons"), "",
         true},
        {&W::actionShow_Lyrics_and_chords_Editor, "actionShow_Lyrics_and_chords_Editor",
         QT_TRANSLATE_NOOP("WindowTarno2", "Show Lyrics and chords Editor...")},
        {&W::actionShow_Midi_Console, "actionShow_Midi_Console",
         QT_TRANSLATE_NOOP("WindowTarno2", "Show MIDI Console...")},
        {&W::actionShow_Buttons_Window, "actionShow_Buttons_Window",
         QT_TRANSLATE_NOOP("WindowTarno2", "Show Script Buttons Window...")},
        {&W::actionShow_Error_console, "actionShow_Error_console",
         QT_TRANSLATE_NOOP("WindowTarno2", "Show Error/Log console..."), "Ctrl+."},
        {&W::actionShow_Plugin_CPU_Usage_console, "actionShow_Plugin_CPU_Usage_console",
         QT_TRANSLATE_NOOP("WindowTarno2", "Show Plugin CPU Usage console...")},
        {&W::actionShow_Live_Recorder, "actionShow_Live_Recorder",
         QT_TRANSLATE_NOOP("WindowTarno2", "Show Live Audio Recorder...")},
        {&W::actionAbout, "actionAbout", QT_TRANSLATE_NOOP("WindowTarno2", "About...")},
        {&W::actionHelp, "actionHelp", QT_TRANSLATE_NOOP("WindowTarno2", "Help...")},
        {&W::actionShow_Tutorial, "actionShow_Tutorial",
         QT_TRANSLATE_NOOP("WindowTarno2", "Show Welcome and Tutorial Dialog...")},
        {&W::actionCheck_for_new_version, "actionCheck_for_new_version",
         QT_TRANSLATE_NOOP("WindowTarno2", "Check for new version...")},
        {&W::actionLoad_Snapshot, "actionLoad_Snapshot", QT_TRANSLATE_NOOP("WindowTarno2", "Load Snapshot...")},
        {&W::actionSave_Snapshot, "actionSave_Snapshot", QT_TRANSLATE_NOOP("WindowTarno2", "Save Snapshot")},
    };
    return table;
}

// Looks a marked text up at run time. The context must be the same string as in the
// QT_TRANSLATE_NOOP markers, or the lookup misses; on a miss Qt returns the source text, so the
// interface falls back to English instead of showing blanks.
QString translated(const char* text)
{
    return QCoreApplication::translate("WindowTarno2", text);
}

// Creates a named menu owned by parent but, despite its name, does not insert it anywhere. It
// becomes visible only when its menuAction is added to the menu bar or to another menu. The title
// is still empty here and is set in retranslateActions.
QMenu* addMenu(QWidget* parent, const char* objectName)
{
    // The parent only settles ownership: a submenu is deleted with the menu it belongs to, and a
    // top-level menu with the menu bar.
    auto* menu = new QMenu(parent);
    menu->setObjectName(QLatin1String(objectName));
    return menu;
}

// Adds the actions in order; a null entry is a separator.
void fillMenu(QMenu* menu, std::initializer_list<QAction*> actions)
{
    // The menu does not take ownership of the actions it is given; they stay with the window.
    // Separators are different, as addSeparator creates a new action that the menu owns. Submenus
    // fit the same list because the caller passes their menuAction.
    for (QAction* action : actions) {
        // Null is a deliberate marker here, so an action that is null by mistake also turns into a
        // separator without any warning.
        if (action)
            menu->addAction(action);
        else
            menu->addSeparator();
    }
}

} // namespace

namespace Ui {

// Creates one QAction for each table row and stores it in the member that the row names. Texts and
// shortcuts are left to retranslateActions. It is meant to run once: a second call would overwrite
// the pointers while the first set stayed alive as children of the window under the same object
// names.
void WindowTarno2::createActions(QMainWindow* window)
{
    for (const ActionEntry& entry : actionTable()) {
        // With the window as parent, the actions are deleted with it, and connecting slots by name
        // can find them among its children.
        auto* action = new QAction(window);
        action->setObjectName(QLatin1String(entry.objectName));
        // Only the six view toggles have this set; for the others the default false from
        // ActionEntry applies.
        action->setCheckable(entry.checkable);
        // The dot binds tighter than ->*, so entry.member is read first and then applied to this
        // form. For the first row the member is &W::actionNew, and the line amounts to
        // this->actionNew = action.
        this->*entry.member = action;
    }
}

// Works in two phases: first it creates all the menus, then it fills them. The split is needed
// because a parent menu lists its submenus through menuAction, so these must exist before the
// parent is filled. The action pointers have to be set by then.
void WindowTarno2::setupMenus(QMainWindow* window)
{
    mainMenuBar = new QMenuBar(window);
    mainMenuBar->setObjectName(QStringLiteral("mainMenuBar"));
    // Only a starting rectangle. Once setMenuBar has put the bar into the main window's layout,
    // that layout decides its position and width.
    mainMenuBar->setGeometry(0, 0, 1341, 22);
    menuPref = addMenu(mainMenuBar, "menuPref");
    // Parented to menuPref and not to the menu bar, so menuPref must be created first. menuExport
    // and menuSelect follow the same rule with their own parents.
    menuOpenRecentProjects = addMenu(menuPref, "menuOpenRecentProjects");
    menuExport = addMenu(menuPref, "menuExport");
    menuTransport = addMenu(mainMenuBar, "menuTransport");
    menuTracks = addMenu(mainMenuBar, "menuTracks");
    menuLoops = addMenu(mainMenuBar, "menuLoops");
    menuSelect = addMenu(menuLoops, "menuSelect");
    menuScripts = addMenu(mainMenuBar, "menuScripts");
    menuInterfaces = addMenu(mainMenuBar, "menuInterfaces");
    menuView = addMenu(mainMenuBar, "menuView");
    menuHelp = addMenu(mainMenuBar, "menuHelp");
    // The window takes ownership of the bar and would delete one that had been set before.
    window->setMenuBar(mainMenuBar);
    toolBar = new QToolBar(window);
    // Besides lookups by name, QMainWindow::saveState and restoreState identify tool bars by their
    // object name, so changing it makes a previously saved layout lose track of this bar.
    toolBar->setObjectName(QStringLiteral("toolBar"));
    window->addToolBar(Qt::TopToolBarArea, toolBar);

    // Eight of the eleven menus go into the bar, from left to right in this order; the other three
    // are submenus. The titles are still empty at this point, which does no harm, since a later
    // setTitle updates the menu action that the bar already holds.
    for (QMenu* menu :
         {menuPref, menuTransport, menuTracks, menuLoops, menuScripts, menuInterfaces, menuView, menuHelp})
        mainMenuBar->addAction(menu->menuAction());
    // The three nulls split the menu into four groups of seven, two, one and one entries. Two of
    // the first seven are submenus, passed as their menu actions.
    fillMenu(menuPref, {actionNew, actionOpen, actionAdd, menuOpenRecentProjects->menuAction(), actionSave,
                        actionSave_as, menuExport->menuAction(), nullptr, actionLoad_Persistent_chains,
                        actionSave_Persistent_chains, nullptr, actionPreferences, nullptr, actionQuit});
    // Its menuAction is already in menuPref. Filling it afterwards works because the action refers
    // to the menu itself and not to a copy of its entries.
    fillMenu(menuOpenRecentProjects, {actionNo_recent_project});
    fillMenu(menuExport, {actionExport_Song, actionExport_all_tracks_raw_data,
                          actionExport_all_midi_tracks_quantized_and_humanized});
    fillMenu(menuTransport, {actionPlay, actionRecord, actionStop, actionSet_tempo, actionToggle_Play});
    // Two separators give groups of three, four and four: adding chains, operations on all loops
    // and meters, and snapshots.
    fillMenu(menuTracks, {actionAdd_a_new_track_chain, actionLoad_a_chain, actionLoad_chain_from_a_song, nullptr,
                          actionLock_all_loops, actionUnlock_all_loops, actionReset_all_meter_max_values,
                          actionClear_all_loops_data, nullptr, actionLoad_Snapshot_Audio_and_Midi_data,
                          actionSave_Snapshot_Audio_and_Midi_data, actionSave_Snapshot_Audio_and_Midi_data_as,
                          actionSave_Best_take_Snapshot});
    // The Select submenu sits in eighth place, after the seven editing actions and before the
    // three snapshot actions for selected loops.
    fillMenu(menuLoops,
             {actionRename, actionMerge, actionAdd_marker, actionCopy_selected_loops_and_markers,
              actionPaste_copied_loops_and_markers_at_Playhead, actionDelete, actionEdit_selected_marker_properties,
              menuSelect->menuAction(), actionLoad_Snapshot_for_selected_loops,
              actionLoad_Best_Take_Snapshot_for_selected_loops, actionSave_Best_Take_Snapshot_for_selected_loops});
    fillMenu(menuSelect, {actionSelect_all_loops_and_markers, actionSelect_all_loops_2, actionSelect_all_markers_2});
    fillMenu(menuScripts, {actionLink_Script_to_Midi_event, actionAdd_a_script_button,
                           actionReload_all_scripts_midi_triggered_and_marker_scripts, actionManage_scripts});
    fillMenu(menuInterfaces, {actionShow_Interface_Browser});
    // The first separator divides the six checkable toggles from the five plain Show actions; the
    // second sets the live recorder apart.
    fillMenu(menuView,
             {actionLyrics_and_chords, actionPlugin_chain_and_song_browser, actionSong_s_structure, actionConsole,
              actionPersistentl_chain_editor, actionScript_buttons, nullptr, actionShow_Lyrics_and_chords_Editor,
              actionShow_Midi_Console, actionShow_Buttons_Window, actionShow_Error_console,
              actionShow_Plugin_CPU_Usage_console, nullptr, actionShow_Live_Recorder});
    fillMenu(menuHelp, {actionAbout, actionHelp, actionShow_Tutorial, actionCheck_for_new_version});
}

// Sets the texts and shortcuts of the actions and the titles of the menus in the language now
// installed. It creates nothing, so it can be repeated after a change of translator. It uses the
// stored pointers without a null check, so createActions and setupMenus must both have run.
void WindowTarno2::retranslateActions()
{
    for (const ActionEntry& entry : actionTable()) {
        // The same member pointer that createActions wrote through is read here, so each text
        // reaches the action made from its own row.
        QAction* action = this->*entry.member;
        action->setText(translated(entry.text));
        // Tests the first character: for actionAdd the string is empty, its first character is the
        // terminator and the step is skipped, while "Ctrl+N" passes. Skipping also means that a
        // shortcut given to such an action elsewhere survives a repeated call.
        if (*entry.shortcut)
            action->setShortcut(QKeySequence(translated(entry.shortcut)));
    }
    // Unlike the action table this array cannot be static: it holds this form's actual menu
    // pointers, read at the time of the call. A new menu needs a row here, or it stays without a
    // title.
    const std::pair<QMenu*, const char*> titles[] = {
        {menuPref, QT_TRANSLATE_NOOP("WindowTarno2", "Files")},
        {menuOpenRecentProjects, QT_TRANSLATE_NOOP("WindowTarno2", "Open recent")},
        {menuExport, QT_TRANSLATE_NOOP("WindowTarno2", "Export")},
        {menuTransport, QT_TRANSLATE_NOOP("WindowTarno2", "Transport")},
        {menuTracks, QT_TRANSLATE_NOOP("WindowTarno2", "Tracks")},
        {menuLoops, QT_TRANSLATE_NOOP("WindowTarno2", "Loops and markers")},
        {menuSelect, QT_TRANSLATE_NOOP("WindowTarno2", "Select")},
        {menuScripts, QT_TRANSLATE_NOOP("WindowTarno2", "Scripts")},
        {menuInterfaces, QT_TRANSLATE_NOOP("WindowTarno2", "Interfaces")},
        {menuView, QT_TRANSLATE_NOOP("WindowTarno2", "View")},
        {menuHelp, QT_TRANSLATE_NOOP("WindowTarno2", "?")},
    };
    // The reference is const but the menu it points to is not, so setTitle is allowed. It also
    // changes the text of the menu's action, and so what the bar or the parent menu shows.
    for (const auto& [menu, title] : titles)
        menu->setTitle(translated(title));
}

} // namespace Ui
