/*
 * Holds the window's built-in commands to a hand-written table: their order, ids, keys, targets,
 * thread flag and descriptions. One window is built before the first test and shared by the tests
 * that follow, so a test that changes an entry's key puts the default back before it ends. The
 * table is walked row by row against the live registry; the remaining tests cover lookups by id
 * and key text, user keys, the XML form, an entry's lifetime and real key presses. The last two
 * look from the menus' side, at the messages of a second window's start and at the actions that
 * carry a key.
 */
#include "commands/myqshortcut.h"
#include "commands/shortcutentry.h"
#include "files/xmlfile.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/windowtarno2.h"
#include "mainwindow/windowtarno2form.h"

#include "testmain.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTemporaryDir>

namespace {

// One command as the registry must hold it: the key in the form written down for it
// ("none", "standard:<StandardKey>", "native:<text>" or portable text), what runs it
// ("window:<slot>", "looper:<slot>", "action:<object name>" or "value") and whether it
// must run on the GUI thread.
struct Registered {
    // Not unique: id 2 has two rows, one for each of its keys, so a row is identified by its
    // position and not by its id.
    int id;
    // An empty string stands for no key. Text without a prefix is read as portable text;
    // expectedKey() does the conversion.
    const char* key;
    // The text before the colon picks the branch of checks in eachCommand(). The text after it is
    // a slot name without parentheses or a menu action's object name.
    const char* runs;
    // Compared with the entry's guiThreadOnly.
    bool guiThread;
    // Compared as a whole text, so spelling and trailing spaces count.
    const char* name;
};

// Row i is compared with entry i of myShortcutVector. The order is that of registration and not of
// the ids, so a command added to the registry needs its row at the same position here; a row put
// elsewhere makes each row between the two places fail. Where a lookup can match two entries, the
// order also decides which one is found.
const Registered registry[] = {
    {-1000, "", "window:on_rewindAllButton_clicked", false, "Rewind All button"},
    {-999, "", "window:on_rewindButton_clicked", false, "Rewind button"},
    {-994, "", "window:on_stopButton_clicked", false, "Stop"},
    {-998, "", "window:on_playPauseButton_clicked", false, "Pause"},
    {-997, "Space", "action:actionToggle_Play", false, "Toggle Play/Pause"},
    {-996, "", "window:on_actionRecord_triggered", false, "Toggle Record/Pause"},
    {-995, "", "value", false, "Main Volume slider"},
    {0, "standard:MoveToNextChar", "window:nextLoop", false, "Set Playhead to next loop"},
    {1, "standard:MoveToPreviousChar", "window:previousLoop", false, "Set Playhead to previous loop"},
    {57, "Shift+Right", "window:nextBar", false, "Set Playhead to next bar"},
    {58, "Shift+Left", "window:previousBar", false, "Set Playhead to previous bar"},
    {59, "N", "looper:selectNextRecordLoop", false,
     "[loopNb] Select Next Record loop (or loopNb if provided) on the selected track"},
    {91, "", "looper:selectFirstRecordLoopCrossingTick", false,
     "[loopNb] Select First Record loop (or loopNb if provided) crossing playhead"},
    {92, "", "looper:selectNextRecordLoopCrossingTick", false, "Select Next Record loop crossing playhead"},
    {123, "", "looper:selectRecordLoopCrossingTickOnSelectedTrack", false,
     "Select Record loop crossing playhead on selectedTrack"},
    {33, "Down", "looper:nextTrack", false, "Select next track"},
    {34, "Up", "looper:previousTrack", false, "Select previous track"},
    {104, "", "looper:myMouseButtonDblClick", false, "Zoom In selected track"},
    {105, "Ctrl+=", "window:horizontalZoomIn", false, "Horizontal Zoom In"},
    {106, "Ctrl+-", "window:horizontalZoomOut", false, "Horizontal Zoom Out"},
    {30, "Alt+Right", "window:panRight", false, "Pan right"},
    {31, "Alt+Left", "window:panLeft", false, "Pan left"},
    {36, "Ctrl+Right", "window:endOfLastLoop", false, "Set Playhead to end of last loop"},
    {35, "Ctrl+Left", "window:startOfFirstLoop", false, "Set Playhead to start of first loop"},
    {41, "End", "window:endOfSong", false, "Set Playhead to end of song"},
    {40, "Home", "window:startOfSong", false, "Set Playhead to start of song"},
    {2, "V", "window:setStartTickHere", false, "Set Playhead Anchor here"},
    {2, "Shift+V", "window:setStartTickHere", false, "Set Playhead Anchor here"},
    {3, "standard:Delete", "looper:deletePressed", false, "Delete selected loops and markers"},
    {4, "S", "looper:selectModePressed", false, "Enable Select mode"},
    {5, "R", "looper:recordModePressed", false, "Enable Record drawing mode"},
    {6, "P", "looper:playModePressed", false, "Enable Play drawing mode"},
    {137, "X", "looper:automationModePressed", false, "Enable Automation drawing mode"},
    {7, "H", "looper:handModePressed", false, "Enable Hand mode"},
    {8, "C", "looper:cutModePressed", false, "Enable Cut mode"},
    {9, "T", "window:on_verticalZoomToggleButton_clicked", false,
     "[Active] Toggle vertical zoom. If Active is sepcified: 1: show, 0 do not show"},
    {11, "Ctrl+A", "looper:selectAll", false, "Select all loops and Markers"},
    {12, "L", "window:toggleLooperMode", false,
     "[Active] Toggle looper mode. If Active is sepcified: 1: show, 0 do not show"},
    {24, "Ctrl+Z", "looper:undo", false, "Undo action(s)"},
    {25, "Ctrl+Y", "looper:redo", false, "Redo action(s)"},
    {132, "Ctrl+Shift+Z", "looper:undoOne", false, "Undo one action"},
    {133, "Ctrl+Shift+Y", "looper:redoOne", false, "Redo one action"},
    {27, "Ctrl+X", "looper:cutLoopsAndMarkers", false, "Cut"},
    {28, "Ctrl+C", "looper:copyLoopsAndMarkers", false, "Copy"},
    {29, "Ctrl+V", "looper:pasteLoopsAndMarkers", false, "Paste"},
    {32, "G", "looper:toggleActiveGotoMarker", false, "Marker: Toggle All Goto Markers"},
    {111, "Shift+G", "looper:disableOrResetAllGotoMarker", false, "Marker: Disable/Reset All Goto Markers"},
    {37, "J", "looper:cycleRepeatReserveResume", false,
     "Jam Mode: Cycle through Repeat loop, Reserve loop(lock at end), Resume (don't repeat at end)"},
    {38, "O", "looper:setNextStateToResume", false, "Jam Mode: Resume (Out of jam mode)"},
    {66, "D", "looper:overdubNow", false, "Jam Mode: Overdub now "},
    {65, "U", "looper:unlockJamOrSelectedLoopNow", false, "Unlock loop now (Jam loop or selected if not in jam mode)"},
    {110, "Shift+U", "looper:lockJamLoopOrSelectedNow", false,
     "Lock loop now (Jam loop or selected if not in jam mode)"},
    {112, "", "window:on_actionLock_all_loops_triggered", false, "Lock all record loops"},
    {113, "", "window:on_actionUnlock_all_loops_triggered", false, "Unlock all record loops"},
    {44, "E", "looper:clearSelectedLoopsOrActiveJamLoop", false,
     "Clear selected loops or jam loop data - track must be selected for jam loop"},
    {53, "Ctrl+J", "looper:addOrRemoveOverdubJamMakerToLoop", false,
     "Jam Mode/Marker: Add/Remove overdub Jam marker at start of under mouse loop"},
    {62, "Ctrl+G", "looper:addOrRemoveGotoMarkerToLoop", false,
     "Marker: Add/Remove Goto marker at end of loop (bar destination can be provided before shortcut)"},
    {64, "Ctrl+Down", "looper:selectLoop", false, "Select loop"},
    {63, "Ctrl+M", "looper:mergeSelectedLoops", false, "Merge selected loops"},
    {67, "", "value", false, "Set selected track's volume"},
    {68, "", "value", false, "Set selected track's pan"},
    {69, "Ctrl+T", "window:toggleMuteSelectedTrack", false,
     "[flag] Toggle Soft Mute selected track (force mute if flag = 0)"},
    {70, "Y", "window:toggleShowSongSections", false, "Marker: Show/hide Song Sections name in Looper view"},
    {86, "Ctrl+K", "window:addSectionMarker", false,
     "Marker: Add Section Marker at selected bar(stopped) or start bar (playing/recording)"},
    {116, "F2", "window:browseThroughViews", false,
     "[no] Toggle horizontal zoom (if no is specified, 0 = unzoom, else zoom)"},
    {118, "F3", "window:toggleLyricsZoom", false,
     "[active] Toggle Always zoom Lyrics and Chords (if active is specified, 0 will set to false, other value will set "
     "to true) "},
    {87, "", "looper:cutHere", false,
     "Cut: [Quant] Cut loop at Playhead. Type optional bar quantization before shortcut"},
    {88, "", "looper:cutHereAddPlay", false,
     "Cut: [Quant] Same as Cut loop but add a Playloop. Type optional bar quantization before shortcut"},
    {89, "", "looper:cutHereRemoveNext", false,
     "Cut: [Quant] Same as Cut loop but remove remaining loop. Type optional bar quantization before shortcut"},
    {90, "", "looper:cutHereRemoveNextRecordAddPlay", false,
     "Cut: [Quant] Same as Cut loop but change the remaining loop to a Playloop. Type optional bar quantization "
     "before shortcut"},
    {103, "", "looper:setCutQuantization", false, "Cut: [Quant] Set bar quantization for cut shortcuts"},
    {94, "Ctrl+Shift+R", "looper:toggleReversePlayLoop", false,
     "[value] Toggle reverse Playloop (if value is provided, the sign of value is used to force reverse or not)"},
    {95, "Ctrl+Shift+D", "looper:setPlayLoopDelay", false,
     "[bar] Set Play Loop delay (set to 0 if bar is not provided)"},
    {96, "Ctrl+Shift+V", "looper:setPlayLoopVelocity", false,
     "[speed] Set Play Loop velocity (set to 1 if speed is not provided)"},
    {97, "Shift+Down", "window:selectNextSectionMarker", false,
     "[section] Select Next Section Marker (set to section if provided)"},
    {98, "Shift+Up", "window:selectPreviousSectionMarker", false,
     "[section] Select Previous Section Marker (set to section if provided)"},
    {99, "Ctrl+Shift+G", "window:goToSelectedSectionMarkerAtEndOfCurrentSection", false,
     "[section] Go To Selected Section Marker At End Of Current Section or immediately if song is stopped (goto to "
     "section if provided)"},
    {100, "Ctrl+Shift+M", "window:setTickToSelectedMarker", false,
     "Set Song Playhead to selected marker (Start tick is playing or recording)"},
    {119, "", "looper:cutAtSongStart", false,
     "Cut: [Quant] Cut loop at Song start bar. Type optional bar quantization before shortcut"},
    {71, "", "window:plLoadSelected", false,
     "Playlist: Load Selected Song in Playlist (or song list if no playlist selected)"},
    {129, "", "window:plLoadSelectedForce", true,
     "Playlist: Force (without confirmation) Load Selected Song in Playlist (or song list if no playlist selected)"},
    {73, "", "window:plSelectPrevious", false,
     "Playlist: Select Previous Song in Playlist (or song list if no playlist selected)"},
    {72, "", "window:plSelectNext", false,
     "Playlist: Select Next Song in Playlist (or song list if no playlist selected)"},
    {75, "", "window:plSelectPreviousAndLoad", false,
     "Playlist: Select Previous Song in Playlist (or song list if no playlist selected) and Load"},
    {131, "", "window:plSelectPreviousAndForceLoad", true,
     "Playlist: Select Previous Song in Playlist (or song list if no playlist selected) and Force Load (without "
     "confirmation)"},
    {74, "", "window:plSelectNextAndLoad", false,
     "Playlist: Select Next Song in Playlist (or song list if no playlist selected) and Load"},
    {130, "", "window:plSelectNextAndForceLoad", true,
     "Playlist: Select Next Song in Playlist (or song list if no playlist selected) and Force Load (without "
     "confirmation)"},
    {54, "A", "looper:addRecordLoopHere", false,
     "[length] Add record loop here. Type optional bar length before shortcut"},
    {55, "F", "looper:addPlayLoopHere", false,
     "[length] Add play loop here. Type optional bar length before shortcut"},
    {102, "Shift+D", "looper:setDefaultBarLength", false,
     "[length] Set default bar length for Add record loop and Add play loop"},
    {56, "I", "looper:addInfinityPlayLoopHere", false, "Add infinity play loop here"},
    {93, "Ctrl+I", "looper:addInfinityRecordLoopHere", false, "Add infinity record loop here"},
    {13, "Ctrl+N", "action:actionNew", true,
     "[Force] New song. If Force provided and different from 0, won't ask for saving current song"},
    {14, "Ctrl+O", "action:actionOpen", true, "Open song"},
    {15, "Ctrl+S", "action:actionSave", true,
     "[noData] Save song. If noData is a number diferent from 0, audio and midi data are not saved"},
    {138, "", "action:actionSave_as", true,
     "[noData] Save song as. If noData is a number diferent from 0, audio and midi data are not saved"},
    {135, "Ctrl+/", "action:actionShow_Interface_Browser", false, "Show Interfaces Browser"},
    {136, "Ctrl+.", "action:actionShow_Error_console", false, "Show Error Browser"},
    {139, "", "looper:showAdjustTextScaleDialog", true, "Show Text Scale Tool"},
    {16, "Ctrl+P", "action:actionPlay", false, "Play song"},
    {39, "Ctrl+Space", "action:actionRecord", true, "Record song"},
    {17, "Q", "action:actionStop", false, "Stop song"},
    {18, "W", "action:actionSet_tempo", false, "Set song info"},
    {20, "Ctrl+L", "action:actionLyrics_and_chords", false,
     "[Active] Toggle lyrics and chords. If Active is sepcified: 1: show, 0 do not show"},
    {21, "Ctrl+B", "action:actionPlugin_chain_and_song_browser", true,
     "[Active] Toggle plugin browser. If Active is sepcified: 1: show, 0 do not show"},
    {101, "Ctrl+U", "action:actionSong_s_structure", true,
     "[Active] Toggle structure browser. If Active is sepcified: 1: show, 0 do not show"},
    {22, "Ctrl+H", "action:actionConsole", true,
     "[Active] Toggle console. If Active is sepcified: 1: show, 0 do not show"},
    {23, "Ctrl+R", "action:actionReset_all_meter_max_values", false, "Reset all meters maximum"},
    {26, "Z", "window:on_midiPanicButton_clicked", false, "MIDI panic : turn all notes off"},
    {42, "B", "window:nextTrackBank", false, "[noBank] Set bank to next track bank or to noBank if provided"},
    {43, "Shift+B", "window:previousTrackBank", false,
     "[noBank] Set bank to previous track bank or to noBank if provided"},
    {45, "", "value", false, "Set metronome volume"},
    {107, "", "value", false, "Set metronome all songs volume"},
    {108, "", "value", false, "Set metronome audio merged volume"},
    {46, "", "value", false, "Set record metronome volume"},
    {47, "", "value", false, "Set play metronome volume"},
    {48, "K", "window:toggleMuteMetronome", false, "Toggle Soft Mute metronome"},
    {61, "M", "window:toggleAlwaysOnMetronome", false, "Toggle Always on metronome"},
    {49, "=", "window:tapTempo", false, "Tap tempo"},
    {50, "native:CTRL+]", "window:loadDefaultScript", false, "Load default script"},
    {109, "native:CTRL+[", "window:stopAllScripts", false, "Stop all scripts"},
    {51, "Ctrl+D", "window:toggleDebugMode", false, "Toggle debug mode"},
    {124, "Ctrl+F", "window:toggleMaximizeScreen", false, "Toggle Maximize Screen mode"},
    {126, "F11", "window:toggleFullScreen", false, "Toggle Full Screen mode"},
    {127, "Escape", "window:exitMaximizedOrFullScreen", false, "Exit Maximize or Full Screen mode"},
    {128, "", "window:setPlayheadToCursor", false, "Set Playhead Position to Cursor in Chords&Lyrics Editor"},
    {134, "", "window:setCursorToPlayhead", false, "Set Cursor in Chords&Lyrics Editor to Playhead position"},
    {52, "Ctrl+,", "window:on_actionPreferences_triggered", true, "Show Preferences dialog"},
    {76, "", "window:on_actionPersistentl_chain_editor_triggered", false, "Toggle Persistent Chain Tab"},
    {80, "", "window:toggleMonitorSongAndPersistentChains", false, "Toggle Monitor Song And Persistent Chains"},
    {77, "", "window:monitorSongChainsOnly", false, "Monitor Song Chains Only"},
    {78, "", "window:monitorPersistentChainsOnly", false, "Monitor Persistent Chains Only"},
    {79, "", "window:monitorBothSongAndPersistentChains", false, "Monitor Both Song And Persistent Chains"},
    {81, "Ctrl+Shift+S", "window:on_actionSave_Snapshot_Audio_and_Midi_data_triggered", false, "Save Snapshot"},
    {82, "Ctrl+Shift+L", "window:loadBestTakeSnapshot", false, "Load Best Take Snapshot"},
    {83, "Ctrl+Shift+T", "window:loadBestTakeSnapshotAtBar", false, "Load Best Take Snapshot At Bar"},
    {84, "Ctrl+Shift+A", "window:useBestTakeSnapshotAtBar", false,
     "[changeRecordLoop] Use Best Take Snapshot At Playhead (small cheat!). If changeRecordLoop is different from 0, "
     "Record loops will also use Best Take Snapshots"},
    {85, "Ctrl+Shift+B", "window:useBestTakeSnapshotAtAndBeforeBar", false,
     "[changeRecordLoop] Use Best Take Snapshot At and Before Playhead (big cheat!). If changeRecordLoop is different "
     "from 0, Record loops will also use Best Take Snapshots"},
    {125, "Ctrl+Shift+C", "window:useBestTakeSnapshotBeforeBar", false,
     "[changeRecordLoop] Use Best Take Snapshot Before Playhead (medium cheat!). If changeRecordLoop is different from "
     "0, Record loops will also use Best Take Snapshots"},
    {2000, "", "window:onShortcutStorePresetA", false, "Store Preset A"},
    {2001, "", "window:onShortcutStorePresetB", false, "Store Preset B"},
    {2002, "", "window:onShortcutStorePresetC", false, "Store Preset C"},
    {2003, "", "window:onShortcutStorePresetD", false, "Store Preset D"},
    {2100, "", "window:on_pushButtonPresetA_clicked", false, "Recall Preset A"},
    {2101, "", "window:on_pushButtonPresetB_clicked", false, "Recall Preset B"},
    {2102, "", "window:on_pushButtonPresetC_clicked", false, "Recall Preset C"},
    {2103, "", "window:on_pushButtonPresetD_clicked", false, "Recall Preset D"},
};

// Turns a key form of the table into the sequence the registry should hold. The prefixes are tried
// first, and what has none is taken as portable text.
QKeySequence expectedKey(const QString& form)
{
    // Commands without a key hold an empty sequence, which is what the comparisons in
    // eachCommand() expect for them.
    if (form.isEmpty())
        return QKeySequence();
    // A standard key has no fixed text, because Qt chooses its binding by platform. The name is
    // therefore looked up in Qt's own enum when the test runs.
    if (form.startsWith("standard:")) {
        const QMetaEnum keys = QMetaEnum::fromType<QKeySequence::StandardKey>();
        // The prefix "standard:" has nine characters: "standard:Delete" leaves "Delete", which
        // keyToValue() turns into QKeySequence::Delete. The sequence built from it holds the
        // platform's primary binding.
        return QKeySequence(QKeySequence::StandardKey(keys.keyToValue(form.mid(9).toLatin1().constData())));
    }
    // Seven characters are cut off: "native:CTRL+]" leaves "CTRL+]", read in the form the platform
    // shows to users.
    if (form.startsWith("native:"))
        return QKeySequence(form.mid(7), QKeySequence::NativeText);
    // Portable text reads the same on every platform and in every language, so "Ctrl+A" needs no
    // variants in the table.
    return QKeySequence(form, QKeySequence::PortableText);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, between initTestCase() and
// cleanupTestCase(). The table checks come first and see the registry as the window built it,
// before a test has changed a key.
class TestShortcutRegistry : public QObject {
    Q_OBJECT

private:
    // Handed to the window as its folder. It is declared before the window because members are
    // destroyed in reverse order, so the directory is still there while the window goes.
    QTemporaryDir folder;
    // Shared by the tests. Entries reached through it belong to the live registry, so a changed
    // activeKey stays changed until it is put back.
    std::unique_ptr<WindowTarno2> window;

private Q_SLOTS:
    // Runs once, not before each test. The registry is thus read after both the construction and
    // startEngine(), and the second window of theMenuCheckReportsNothing() goes through the same
    // two steps.
    void initTestCase()
    {
        window = std::make_unique<WindowTarno2>(qApp, folder.path());
        window->startEngine();
    }
    // Ends the window inside the test run instead of leaving it to the destructor of the test
    // object.
    void cleanupTestCase() { window.reset(); }

    // Compares the counts alone; the order is proved by eachCommand(), position by position. This
    // check is needed beside it, because eachCommand() visits the table's positions and would not
    // notice an additional entry at the end of the registry.
    void theRegistryHoldsTheFixedCommandsInOrder() { QCOMPARE(window->myShortcutVector.size(), std::size(registry)); }

    // Makes one data row per table row and passes just the index, so that each command passes or
    // fails by itself.
    void eachCommand_data()
    {
        QTest::addColumn<int>("index");
        // The label starts with the position counted from 1: index 0 becomes "1: Rewind All
        // button". The number also keeps the labels of the two anchor rows apart, whose names are
        // equal. The index is cast because the column was declared as int.
        for (size_t i = 0; i < std::size(registry); ++i)
            QTest::newRow(qPrintable(QString("%1: %2").arg(i + 1).arg(registry[i].name))) << int(i);
    }
    // Checks first what each entry has in common, then what its kind requires: a value command, a
    // menu action or a method of the window or the looper view.
    void eachCommand()
    {
        QFETCH(int, index);
        const Registered& expected = registry[index];
        const ShortcutEntry* entry = window->myShortcutVector.at(size_t(index));
        const QKeySequence key = expectedKey(QLatin1String(expected.key));
        QCOMPARE(entry->id, expected.id);
        QCOMPARE(entry->name, QString::fromLatin1(expected.name));
        QCOMPARE(entry->defaultKey, key);
        // The active key equals the default as long as the user has given no other. This holds
        // here because the window started on a fresh temporary folder and no test has changed a
        // key yet.
        QCOMPARE(entry->activeKey, key);
        QCOMPARE(entry->guiThreadOnly, expected.guiThread);
        QVERIFY(entry->listed);
        QVERIFY(!entry->songSpecific);

        const QString runs = QLatin1String(expected.runs);
        // A value command has no method to start, so its key object, action and receiver are all
        // null. The rows of this kind have no key in the table either.
        if (runs == "value") {
            QVERIFY(entry->valueOnly);
            QCOMPARE(entry->shortcut, nullptr);
            QCOMPARE(entry->action, nullptr);
            QCOMPARE(entry->receiver, nullptr);
        } else if (runs.startsWith("action:")) {
            QVERIFY(!entry->valueOnly);
            QCOMPARE(entry->shortcut, nullptr);
            // Stops the test before the action is dereferenced below, since a failing QVERIFY
            // returns from the function.
            QVERIFY(entry->action);
            // The prefix "action:" has seven characters, so "action:actionNew" leaves "actionNew".
            QCOMPARE(entry->action->objectName(), runs.mid(7));
            // The menu action carries the key itself, which is why no key object may exist beside
            // it: Qt treats two enabled shortcuts with the same sequence in the same context as
            // ambiguous and triggers neither as usual.
            QCOMPARE(entry->action->shortcut(), key);
        } else {
            QVERIFY(!entry->valueOnly);
            QCOMPARE(entry->action, nullptr);
            // Both arms are cast to QObject because the conditional operator needs one common type
            // for the two pointers.
            QObject* receiver = runs.startsWith("looper:") ? static_cast<QObject*>(window->looperView)
                                                           : static_cast<QObject*>(window.get());
            QCOMPARE(entry->receiver, receiver);
            const QString slot = runs.mid(runs.indexOf(':') + 1);
            // The SLOT() macro puts a code character before the signature, which the + 1 skips.
            // For "window:nextBar" the entry holds "1nextBar()", and what follows the code is
            // compared with "nextBar" and the added "()".
            QCOMPARE(QString::fromLatin1(entry->slot + 1), slot + "()");
            // A connection made by text is resolved at run time, so a renamed or removed slot
            // would still compile. Asking the receiver's meta object proves that the method exists
            // under this name.
            QVERIFY(receiver->metaObject()->indexOfSlot(qPrintable(slot + "()")) >= 0);
            // A key object for every method command, with or without a key, working in
            // every window of the program.
            QVERIFY(entry->shortcut);
            QCOMPARE(entry->shortcut->key(), key);
            QCOMPARE(entry->shortcut->context(), Qt::ApplicationShortcut);
            // The window is the parent for looper commands too; the receiver and the parent are
            // separate things.
            QCOMPARE(entry->shortcut->parent(), window.get());
            // Method commands carry no number on their key object. Those of script links hold the
            // link's shortcut id there.
            QCOMPARE(entry->shortcut->value, noShortcutValue);
            // The key runs the slot: the connection is there (taken and made again).
            QVERIFY(QObject::disconnect(entry->shortcut, SIGNAL(activated()), receiver, entry->slot));
            // The disconnect above succeeds if there was a connection to remove, and it does
            // remove it. Without this line the command's key would stay dead in the shared window,
            // and aKeyPressRunsItsMethod() would find Ctrl+D without effect.
            QObject::connect(entry->shortcut, SIGNAL(activated()), receiver, entry->slot);
        }
    }

    // Tests expectedKey() itself, with one example of each prefix and one plain text, so that an
    // error in the helper is not taken for one in the registry.
    void keysGivenAsText()
    {
        QCOMPARE(expectedKey("Escape")[0].key(), Qt::Key_Escape);
        // The upper case of the table's spelling is lost in parsing: "CTRL+]" comes back as
        // "Ctrl+]".
        QCOMPARE(expectedKey("native:CTRL+]").toString(QKeySequence::PortableText), QString("Ctrl+]"));
        QCOMPARE(expectedKey("standard:Delete"), QKeySequence(QKeySequence::Delete));
    }

    // V and Shift+V both set the anchor; a lookup by id finds the V entry.
    void theAnchorIsRegisteredTwice()
    {
        const ShortcutEntry* found = window->findShortcutById(2);
        QVERIFY(found);
        QCOMPARE(found->defaultKey, QKeySequence("V"));
        // No row of the table has the id 10, and an id without an entry gives null.
        QCOMPARE(window->findShortcutById(10), nullptr);
    }

    // A description keeps its trailing space: lookups by name compare the whole text.
    void namesKeepTheirTrailingSpaces()
    {
        QCOMPARE(window->findShortcutById(66)->name, QString("Jam Mode: Overdub now "));
        QVERIFY(window->findShortcutById(118)->name.endsWith("set to true) "));
    }

    // Uses Save, a command run by a menu action, because the mark of a user key is shown in the
    // action's font: italic and underlined while the active key differs from the default.
    void applyingAKeyMarksAUserKey()
    {
        ShortcutEntry* save = window->findShortcutById(15);
        save->activeKey = QKeySequence("F9");
        // Changing activeKey is followed by applyKey(), which hands the key on to the action and
        // sets the font.
        save->applyKey();
        QCOMPARE(save->action->shortcut(), QKeySequence("F9"));
        QVERIFY(save->action->font().italic());
        QVERIFY(save->action->font().underline());
        // Going back to the default serves twice: it proves that the marks are taken off again,
        // and it leaves Save with its own key for the tests that follow.
        save->activeKey = save->defaultKey;
        save->applyKey();
        QVERIFY(!save->action->font().italic());
        QVERIFY(!save->action->font().underline());
    }

    // Key texts are compared whole, case and all, in the native form.
    void lookupsByKeyText()
    {
        // The text is made from the sequence instead of being written out, because the native form
        // differs between platforms.
        const QString ctrlN = QKeySequence("Ctrl+N").toString(QKeySequence::NativeText);
        // There is one lookup for the default keys and one for the active keys. New song has the
        // same key in both, so both give id 13.
        QCOMPARE(findShortcutByDefaultKeyText(window->myShortcutVector, ctrlN)->id, 13);
        QCOMPARE(findShortcutByKeyText(window->myShortcutVector, ctrlN)->id, 13);
        QCOMPARE(findShortcutByKeyText(window->myShortcutVector, ctrlN.toLower()), nullptr);
        // This lookup takes the key text enclosed in double quotes and gives the id instead of the
        // entry.
        QCOMPARE(window->shortcutIdByDefaultKey("\"" + ctrlN + "\""), 13);
        // -1 means that no default key matches. It cannot be mistaken for a command, as the
        // negative ids of the table run from -1000 to -994.
        QCOMPARE(window->shortcutIdByDefaultKey(ctrlN.toLower()), -1);
        // The same key on two commands: the one registered first.
        ShortcutEntry* metronome = window->findShortcutById(48);
        // Q already belongs to Stop, id 17, whose row comes before the metronome's, id 48. The
        // search by active key must therefore give 17.
        metronome->activeKey = QKeySequence("Q");
        QCOMPARE(findShortcutByKeyText(window->myShortcutVector, "Q")->id, 17);
        // The default is still K although the active key is now Q, so the lookup by default key
        // finds the metronome.
        QCOMPARE(findShortcutByDefaultKeyText(window->myShortcutVector, "K"), metronome);
        // This test calls no applyKey(), so putting the field back is enough.
        metronome->activeKey = metronome->defaultKey;
    }

    void anEntryWritesItsIdNameAndKeys()
    {
        XmlDocument document;
        XmlNode* element = appendElement(document, appendCadenzioRoot(document, "Test"), "UserShortcut");
        ShortcutEntry* playPause = window->findShortcutById(-997);
        // The active key is made to differ from the default, so that the two attributes could not
        // be exchanged without notice.
        playPause->activeKey = QKeySequence("Ctrl+F1");
        playPause->writeXml(element, document);
        // Put back before the comparison, because a failing QCOMPARE returns at once and would
        // leave the changed key to later tests.
        playPause->activeKey = playPause->defaultKey;
        QStringList attributes;
        // Collects the attributes in the order of the element, so the comparison covers their
        // order and number as well as their values.
        for (const XmlAttribute* a = element->first_attribute(); a; a = a->next_attribute())
            attributes.append(QString(a->name()) + "=" + a->value());
        QCOMPARE(attributes, (QStringList{"shortcutId=-997", "shortcutName=Toggle Play/Pause", "defaultKey=Space",
                                          "activeKey=Ctrl+F1"}));
    }

    // An entry takes its key object with it, so no key is left to run its command.
    void anEntryGoesWithItsKey()
    {
        // The id 60 is free in the table. The entry is not added to myShortcutVector, so the test
        // owns it and deletes it itself.
        auto* entry = new ShortcutEntry("Temporary", 60, QKeySequence("F12"), window.get(), SLOT(toggleDebugMode()),
                                        noShortcutValue, true);
        // A QPointer becomes null when its object is destroyed, so it can be asked after the
        // deletion, where a plain pointer would dangle.
        const QPointer<MyQShortcut> key = entry->shortcut;
        // Without this check an entry that never made a key object would pass the test too.
        QVERIFY(key);
        delete entry;
        // No event loop runs between the deletion and this line, so the key object must be gone at
        // once; one left to deleteLater() would still be there.
        QVERIFY(key.isNull());
    }

    // Under the display server a key press runs the command's method.
    void aKeyPressRunsItsMethod()
    {
        // Qt delivers shortcuts by way of the active window, so the key presses wait until the
        // window is shown and active.
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // The command toggles, so the test compares with the state it found and assumes none. If
        // it starts as false, Ctrl+D makes it true, Ctrl+F5 makes it false again, and the last
        // Ctrl+D must leave it false.
        const bool debug = window->debugMode;
        QTest::keyClick(window.get(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(window->debugMode, !debug);
        // A key the user gave works in its place; the default no longer does.
        ShortcutEntry* entry = window->findShortcutById(51);
        entry->activeKey = QKeySequence("Ctrl+F5");
        // This command runs through a key object and not through a menu action, so applyKey() is
        // tested here on the other kind of entry.
        entry->applyKey();
        QTest::keyClick(window.get(), Qt::Key_F5, Qt::ControlModifier);
        QCOMPARE(window->debugMode, debug);
        QTest::keyClick(window.get(), Qt::Key_D, Qt::ControlModifier);
        // Had the default key stayed connected beside the new one, this press would have toggled
        // the mode once more.
        QCOMPARE(window->debugMode, debug);
        entry->activeKey = entry->defaultKey;
        // Both steps are needed to restore the command: the field holds the default again, and
        // applyKey() gives it back to the key object.
        entry->applyKey();
        window->hide();
    }

    // The check of the menus at construction finds nothing to report on the real menus.
    void theMenuCheckReportsNothing()
    {
        // Static because the message handler is a plain function pointer: a lambda converts to one
        // if it captures nothing, and it can use a static variable without capturing it. For the
        // same reason the list is cleared before use.
        static QStringList reports;
        reports.clear();
        // The handler in use so far is kept, to be put back once the second window is gone.
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
                // Collects the messages with these two texts; others are dropped while this
                // handler is installed.
                if (text.startsWith("*** Warning") || text.contains("Text: ["))
                    reports.append(text);
            });
        {
            // A second window is needed because the shared one was built before the handler was in
            // place. The block ends its life before the handler is restored, and the folder,
            // declared first, outlives it.
            QTemporaryDir other;
            WindowTarno2 second(qApp, other.path());
            second.startEngine();
        }
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave this handler installed.
        qInstallMessageHandler(previous);
        QCOMPARE(reports, QStringList());
    }

    // Goes from the menus to the registry, the opposite way to eachCommand(): a menu action given
    // a key but no entry would be missed there.
    void everyKeyedMenuActionIsRegistered()
    {
        const QList<QAction*> keyed = WindowTarno2::collectAllMenuActions(window->ui->mainMenuBar);
        // Together with the next check this shows that the list was filled and filtered. An empty
        // list would let the loop below pass without testing anything.
        QVERIFY(keyed.contains(window->ui->actionNew));
        QVERIFY(!keyed.contains(window->ui->actionSave_as)); // no default key
        for (QAction* action : keyed) {
            // Matched by the action's address, not by its name or key, so another entry with an
            // equal key cannot stand in for it.
            const auto entry = std::find_if(window->myShortcutVector.begin(), window->myShortcutVector.end(),
                                            [action](const ShortcutEntry* e) { return e->action == action; });
            // Comes before the iterator is dereferenced below, and names the action in the report,
            // as the loop has no data rows to tell them apart.
            QVERIFY2(entry != window->myShortcutVector.end(), qPrintable(action->objectName()));
            // The comparison is with the active key, so it holds whether or not the user has
            // changed it, provided that applyKey() followed the change.
            QCOMPARE(action->shortcut(), (*entry)->activeKey);
        }
    }
};

// The moc file is included after it because the Q_OBJECT class is defined in this source file and
// not in a header.
CADENZIO_TEST_MAIN(TestShortcutRegistry)
#include "tst_shortcutregistry.moc"
