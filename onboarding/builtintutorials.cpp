/*
 * Builds the guided tours as data and starts them. Each builder function fills a BuiltInTutorial
 * with an optional precondition and its refusal message, a start action, a title with
 * instructions, and a list of step rows; rows that several tours need are shared constants or come
 * from launchInterfaceSteps. launchTutorial then checks the precondition, makes the
 * DialogTutorial, hands it the start action, the texts and the rows, and sets it going. The state
 * behind all this is mainWindow with its chains, plug-in catalogue, markers and lyrics:
 * preconditions read it at launch, whereas audioTrackTutorial already reads the plug-in count
 * while its rows are being built. The start actions of the lyrics and hardware looper tours also
 * clear parts of the song, after asking when something would be lost.
 */
#include "onboarding/builtintutorials.h"

#include "app/custommessagebox.h"
#include "app/modalloops.h"
#include "engine/fxchain.h"
#include "looperview/myqopenglwidget.h"
#include "lyrics/chordsviewer.h"
#include "lyrics/myqtextedit.h"
#include "mainwindow/windowtarno2.h"
#include "model/track.h"
#include "onboarding/dialogtutorial.h"

#include <QPointer>
#include <QTextDocument>

namespace {

// The lyrics tutorial may leave the karaoke zoom on, whose lyrics fill the looper view:
// a tutorial that records loops needs the tracks in sight.
void leaveKaraokeZoom()
{
    // Without this return the action's handler below would run even when the zoom is already off.
    if (!mainWindow->looperView || !mainWindow->looperView->alwaysShowLyricsAndChordsZoomedIn)
        return;
    // Cleared before the handler is called, so that the handler already finds the new value.
    mainWindow->looperView->alwaysShowLyricsAndChordsZoomedIn = false;
    mainWindow->on_actionLyrics_and_chords_triggered();
}

using Step = TutorialStep;
// Values for a row's advanceMode, the field after its kind. Each tutorial's last row carries
// endStep, whether that row waits for a click (recordButton) or is plain text with NoInteraction;
// a row added behind it would come after the end.
constexpr int automatic = Step::AdvanceAutomatically;
constexpr int endStep = Step::EndOfTutorial;
constexpr int manual = Step::AdvanceManually;

// The colour steps both track tutorials share.
const std::vector<TutorialStepRow> chainColourSteps{
    {"Click on the Track Number Button\nto Display the Color Picker Dialog", "ChainWidget", "pushButtonChainNumber",
     "", Step::ClickOnPushButton, automatic, 1, false},
    {"Select a color\nto Change the Track's Color", "DialogChooseColor", "groupBox", "", Step::ClickInGroupWidget,
     automatic, 1, false},
    {"Click on the OK button to accept", "DialogChooseColor", "buttonBox", "", Step::ClickButtonInButtonBox, automatic,
     1, false},
};

// Rows are filled by position: text, window name, object name, action name, kind, advance mode,
// required count, take first match. The first four are all strings, so the compiler notices
// neither two swapped names nor a name that no longer matches its widget. Odd spellings such as
// audioInputAera are part of the name and have to stay as they are.
const TutorialStepRow selectAudioAndMidiIo{
    "Click on the \"Select Audio and MIDI IO\" to configure the track Inputs and Outputs.", "ChainWidget",
    "selectAudioButton", "", Step::ClickOnPushButton, automatic, 1, false};
// Belongs behind the rows that choose inputs and outputs: they point into the same ChooseInput
// window, and this click on OK finishes with it.
const TutorialStepRow acceptIo{"Click OK to accept the setup.", "ChooseInput", "buttonBox", "",
                               Step::ClickButtonInButtonBox, automatic, 1, false};
// Both song tutorials place this ahead of their final Record step, so that recording begins at bar
// 1 wherever the playhead was left.
const TutorialStepRow rewindAll{"Press the \"Rewind All\" Button\nto make sure the Playhead is at bar 1.",
                                "WindowTarno2", "rewindAllButton", "", Step::ClickOnPushButton, automatic, 1, false};
// Sets takeFirstMatch, as does the other ClickOnTabLabel row, the one for the Factory tab.
const TutorialStepRow looperTab{"Click on the Looper Tab to select the Looper View.", "WindowTarno2", "tabLooper2", "",
                                Step::ClickOnTabLabel, automatic, 1, true};

// The steps that launch a factory interface from the interface browser.
std::vector<TutorialStepRow> launchInterfaceSteps(const char* searchText, const char* launchText)
{
    // The order matters: the first row has the user open the browser, the next four point into its
    // window, and the last of them closes it. The double click row names just the tree, not an
    // entry in it, so launchText alone tells the user which interface to pick. Callers pass string
    // literals, which live as long as the program, so the texts outlast the rows.
    return {
        {"In the \"Interfaces\" menu,\nselect \"Show Interface Browser\".", "WindowTarno2", "menuInterfaces",
         "actionShow_Interface_Browser", Step::ClickOnAction, automatic, 1, false},
        {"Click on the Factory Tab to show Factory Interfaces.", "DialogInterfaceBrowser", "factory", "",
         Step::ClickOnTabLabel, automatic, 1, true},
        {searchText, "DialogInterfaceBrowser", "lineEditFilter", "", Step::EnterInLineEdit, automatic, 1, false},
        {launchText, "DialogInterfaceBrowser", "treeWidgetFactory", "", Step::DoubleClickTreeItem, automatic, 1,
         false},
        {"Click on the Close button of the Interface Launcher.", "DialogInterfaceBrowser", "buttonBox", "",
         Step::ClickInGroupCheckBox, automatic, 1, false},
    };
}

// Copies the rows of more behind those of steps. The two must be different vectors, because
// inserting a vector's own range into itself is undefined. A braced list at the call becomes a
// temporary vector that lasts until the call returns.
void append(std::vector<TutorialStepRow>& steps, const std::vector<TutorialStepRow>& more)
{
    steps.insert(steps.end(), more.begin(), more.end());
}

// Gives 0 without a main window. audioTrackTutorial calls this while building its rows, which can
// be before launchTutorial has checked mainWindow.
size_t pluginCount()
{
    return mainWindow ? mainWindow->pluginCatalogue.records.size() : 0;
}

// Counts chains whether or not they hold a track; songLoopCount below looks at the tracks.
size_t songChainCount()
{
    return mainWindow ? mainWindow->songChains.size() : 0;
}

size_t songLoopCount()
{
    // A chain may have no track and then adds nothing: chains with 3 loops, no track and 2 loops
    // give 5. mainWindow is not checked here, since the callers are start actions, which
    // launchTutorial sets up only when there is a main window.
    size_t loops = 0;
    for (const FxChain* chain : mainWindow->songChains) {
        if (chain->track)
            loops += chain->track->loops.size();
    }
    return loops;
}

bool lyricsWritten()
{
    // No viewer, or a viewer without its editor, counts as no lyrics. The document is tested for
    // any content at all, so a single space already counts as written.
    const ChordsViewer* viewer = mainWindow->chordsViewer;
    return viewer && viewer->textEdit && !viewer->textEdit->document()->isEmpty();
}

// Asks before the tutorial deletes the user's work; a refusal closes the tutorial.
bool userAgrees(DialogTutorial* dialog, const QString& title, const QString& text)
{
    CustomMessageBox box(title, text, mainWindow);
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::NoButton);
    // Anything but Yes counts as a refusal, including a box that was dismissed. Callers must
    // return on false before they delete anything.
    if (runModal(box) == QMessageBox::Yes)
        return true;
    // Deferred deletion: this runs inside the dialog's own start callback, so the dialog has to
    // outlive the calls that are still returning through it.
    dialog->deleteLater();
    return false;
}

} // namespace

// Has no precondition, so it can run in an empty song and without plug-ins. The number of rows is
// settled here: 10 without plug-ins, 13 with them. A tutorial built before a plug-in scan
// therefore keeps the short list, and has to be built again to gain the effect steps.
BuiltInTutorial audioTrackTutorial()
{
    BuiltInTutorial tutorial;
    tutorial.start = [](DialogTutorial*) { mainWindow->selectMainTabIndex(0); };
    tutorial.title = QStringLiteral("Create Tracks");
    tutorial.instructions = QStringLiteral("This tutorial will guide you through how to create an Audio Track.");
    tutorial.steps = {
        {"In the \"Tracks\" menu,\nselect \"Add New Track/Chain\"", "WindowTarno2", "menuTracks",
         "actionAdd_a_new_track_chain", Step::ClickOnAction, automatic, 1, true},
        {"Click on the Chain's name to rename it.\nPress ENTER when done.", "ChainWidget", "lineEditName", "",
         Step::EnterInLineEdit, automatic, 1, false},
    };
    append(tutorial.steps, chainColourSteps);
    // requiredCount has to agree with the number in the text: one input box to tick, but two
    // output boxes. Change both together.
    append(tutorial.steps,
           {selectAudioAndMidiIo,
            {"Select 1 Audio Input", "ChooseInput", "audioInputAera", "", Step::ClickInGroupCheckBox, automatic, 1,
             false},
            {"Select 2 Audio Outputs", "ChooseInput", "audioOutputAera", "", Step::ClickInGroupCheckBox, automatic, 2,
             false},
            acceptIo});
    // Without plug-ins there is no effect to search, drag and drop.
    if (pluginCount() > 0) {
        // One drag of the mouse takes two rows, since it begins and ends in different windows:
        // StartDragging on the plug-in tree of the main window, then DropItem on the effects area
        // of the chain. Keep them next to each other and in this order.
        append(tutorial.steps,
               {{"Use the Search Field to find an Audio Effects.\nFor example, type \"Reverb\".\nType ENTER when done",
                 "WindowTarno2", "lineEditSearchFilter", "", Step::EnterInLineEdit, automatic, 1, false},
                {"Choose an Audio Effect from the Browser.\nAnd Drag and Drop it into the Chain Effects section.",
                 "WindowTarno2", "pluginTreeWidget", "", Step::StartDragging, automatic, 1, false},
                {"...drop it into the Chain Effects section.", "ChainWidget", "scrollAreaPlugin", "", Step::DropItem,
                 automatic, 1, false}});
    }
    // Added after the optional block, so that the endStep row is last with or without the effect
    // steps. Its names are empty because NoInteraction has no widget to point at.
    tutorial.steps.push_back(
        {"You are done!\nYour Audio Chain has been setup.", "", "", "", Step::NoInteraction, endStep, 1, false});
    return tutorial;
}

// Differs from the audio tutorial in requiring a plug-in, since a MIDI track needs an instrument
// to sound. Its search and drag rows are therefore unconditional, and they come before the input
// and output rows instead of after them.
BuiltInTutorial midiTrackTutorial()
{
    BuiltInTutorial tutorial;
    // Evaluated by launchTutorial, not when the tutorial is built, so plug-ins found in between
    // count.
    tutorial.precondition = [] { return pluginCount() > 0; };
    tutorial.refusalTitle = QStringLiteral("No VST3 found");
    tutorial.refusalText = QStringLiteral(
        "This tutorial needs at least one VST 3 plugin installed.\nScan for plugins or refer to the help page "
        "to learn how to install VST3 plugins on your computer");
    tutorial.start = [](DialogTutorial*) {
        mainWindow->selectMainTabIndex(0);
        mainWindow->showMainBrowser(true);
    };
    tutorial.title = QStringLiteral("Create Tracks");
    tutorial.instructions = QStringLiteral("This tutorial will guide you through how to create a MIDI Track.");
    tutorial.steps = {
        {"In the \"Tracks\" menu,\nselect \"Add New Track/Chain\".", "WindowTarno2", "menuTracks",
         "actionAdd_a_new_track_chain", Step::ClickOnAction, automatic, 1, true},
        {"Click on the Chain's name to rename it.\nPress ENTER when done.", "ChainWidget", "lineEditName", "",
         Step::EnterInLineEdit, automatic, 1, false},
    };
    append(tutorial.steps, chainColourSteps);
    append(tutorial.steps,
           {{"Use the Search Field to find the MIDI Instrument.\nType \"Inst\" or \"Piano\" or \"Synth\", etc.\nType "
             "ENTER when done.",
             "WindowTarno2", "lineEditSearchFilter", "", Step::EnterInLineEdit, automatic, 1, false},
            {"Choose a MIDI Instrument from the VST Browser.\nAnd Drag and Drop it into the Chain Effects section.",
             "WindowTarno2", "pluginTreeWidget", "", Step::StartDragging, automatic, 1, false},
            {"...drop it into the Chain Effects section.", "ChainWidget", "scrollAreaPlugin", "", Step::DropItem,
             automatic, 1, false},
            selectAudioAndMidiIo,
            {"Select 1 MIDI Input such as a Keyboard.", "ChooseInput", "midiInputAera", "", Step::ClickInGroupCheckBox,
             automatic, 1, false},
            {"Select 2 Audio Outputs.", "ChooseInput", "audioOutputAera", "", Step::ClickInGroupCheckBox, automatic, 2,
             false},
            acceptIo,
            {"You are done!\nYour MIDI Chain has been setup.", "", "", "", Step::NoInteraction, endStep, 1, false}});
    return tutorial;
}

// Adds to the song as it stands: unlike the two tutorials below, its start action deletes nothing,
// so it needs no question to the user. One chain is enough to draw loops on.
BuiltInTutorial simpleSongTutorial()
{
    BuiltInTutorial tutorial;
    tutorial.precondition = [] { return songChainCount() >= 1; };
    tutorial.refusalTitle = QStringLiteral("No chain found");
    tutorial.refusalText =
        QStringLiteral("This tutorial needs at least one Chain/Track.\nRun corresponding tutorial to know how.");
    tutorial.start = [](DialogTutorial*) { mainWindow->selectMainTabIndex(0); };
    tutorial.title = QStringLiteral("Build a Simple Song");
    tutorial.instructions =
        QStringLiteral("This tutorial will guide you through how to build a simple song in Cadenzio.");
    // Some rows depend on others. The two loops share bar 5 as end and start, so they follow each
    // other without a gap, four bars each. The metronomeButton row has to precede the five
    // SongInfoDialog rows, which need that window open. The last text promises 4 ticks, the number
    // the pre-record row asks for, so the two must change together.
    tutorial.steps = {
        looperTab,
        {"Click on the Record Mode Button.\nTo enable Record Loop Drawing mode.", "WindowTarno2", "recordModeButton",
         "", Step::ClickOnPushButton, automatic, 1, false},
        {"Draw a Loop from Bar 1 to Bar 5.\nTo Edit the Loop, click the \"S\" Button (Left Panel).\nPress the Next "
         "Button when Done.",
         "WindowTarno2", "openGLWidget", "", Step::NoInteraction, automatic, 1, false},
        {"Click on the Play Mode Button.\nTo enable Play Loop Drawing mode.", "WindowTarno2", "playModeButton", "",
         Step::ClickOnPushButton, automatic, 1, false},
        {"Draw a Loop from Bar 5 to Bar 9\nTo Edit the Loop, click the \"S\" Button (Left Panel)\nPress the Next "
         "Button when Done.",
         "WindowTarno2", "openGLWidget", "", Step::NoInteraction, automatic, 1, false},
        {"Click on the Song Configuration Button.", "WindowTarno2", "metronomeButton", "", Step::ClickOnPushButton,
         automatic, 1, false},
        {"Set the Tempo to 110.\nPress ENTER when done.", "SongInfoDialog", "tempoValue", "", Step::EnterInLineEdit,
         automatic, 1, false},
        {"Set the Number of Pre-Record Ticks to 4\nPress ENTER when done.", "SongInfoDialog", "nbTicksBeforeRecording",
         "", Step::EnterInLineEdit, automatic, 1, false},
        {"Set the Number of Record Ticks to 16.\nPress ENTER when done.", "SongInfoDialog", "nbTicksAfterRecording", "",
         Step::EnterInLineEdit, automatic, 1, false},
        {"Select 2 audio outputs for Left and Right.", "SongInfoDialog", "audioOutputGroup", "",
         Step::ClickInGroupCheckBox, automatic, 2, false},
        {"Click OK to accept the setup.", "SongInfoDialog", "buttonBox", "", Step::ClickInGroupCheckBox, automatic, 1,
         false},
        rewindAll,
        {"You are done! You built a Simple Song.\nWhen Ready to Record, Press the Record button.\nYou should hear 4 "
         "ticks before Recording.",
         "WindowTarno2", "recordButton", "", Step::ClickOnPushButton, endStep, 1, false},
    };
    return tutorial;
}

// Needs two chains and starts from a song without loops. The rows go from the lyrics editor to the
// looper view, then to the Tools Panel interface that creates the loops, and finish at the Record
// button.
BuiltInTutorial songWithLyricsTutorial()
{
    BuiltInTutorial tutorial;
    tutorial.precondition = [] { return songChainCount() >= 2; };
    tutorial.refusalTitle = QStringLiteral("No chain found");
    tutorial.refusalText =
        QStringLiteral("This tutorial needs at least two Chains/Tracks.\nRun corresponding tutorial to know how.");
    tutorial.start = [](DialogTutorial* dialog) {
        // The question appears only when there are loops to lose, as && skips userAgrees for a
        // count of 0. After a refusal the return leaves the loops, the selected tab and the
        // structure browser untouched.
        if (songLoopCount() > 0
            && !userAgrees(dialog, QStringLiteral("Existing Loops"),
                           QStringLiteral("This tutorial will delete all existing loops.\nDo you want to continue?")))
            return;
        mainWindow->deleteAllSongLoops();
        mainWindow->selectMainTabIndex(0);
        mainWindow->showStructureBrowser(false);
    };
    tutorial.title = QStringLiteral("Build a Song with Lyrics and chords");
    tutorial.instructions = QStringLiteral(
        "This tutorial will guide you through how to build a song with lyrics and chords in Cadenzio.");
    tutorial.steps = {
        {"Click on the Lyrics and Chords Button\nto show the Lyrics and Chords Editor.", "WindowTarno2",
         "pushButtonChords", "", Step::ClickOnPushButton, automatic, 1, false},
        {"Click on the \"Insert Sample Song\" button\n(Or Copy And Paste your Own Song).", "ChordsViewer",
         "pushButtonInsertExample", "", Step::ClickOnPushButton, automatic, 1, false},
        {"Click on the \"Format\" button.", "ChordsViewer", "formatButton", "", Step::ClickOnPushButton, automatic, 1,
         false},
        {"Click on the \"Close\" button.", "ChordsViewer", "pushButtonClose", "", Step::ClickOnPushButton, automatic, 1,
         false},
        looperTab,
        {"In the \"View\" menu,\nSelect \"Song's Structure\".", "WindowTarno2", "menuView", "actionSong_s_structure",
         Step::ClickOnAction, automatic, 1, false},
        {"In the \"View\" menu,\nSelect \"Lyrics and Chords\".", "WindowTarno2", "menuView", "actionLyrics_and_chords",
         Step::ClickOnAction, automatic, 1, false},
        {"Double click on different Song's Sections.\nThis is an easy way to navigate through the song.\nPress the "
         "next button to go to next step.",
         "WindowTarno2", "scrollAreaSongStructure", "", Step::DoubleClickTreeItem, automatic, 3, false},
        {"Click on the \"Toggle Horizontal Zoom\" button\nto view the whole Song.\nPress the next button to go to next "
         "step.",
         "WindowTarno2", "zoomHorizontalToggleButton", "", Step::ClickOnPushButton, automatic, 2, false},
    };
    // Has to come before the rows below that point into the "Tools Panel" window, which exists
    // only once the user has launched that interface.
    append(tutorial.steps, launchInterfaceSteps("In the Search Field, type \"Tool\".\nPress ENTER when done.",
                                                "Double click on the \"Tools Panel\" interface\nto launch it."));
    // The track selection row is manual: it watches no widget, so the user moves on with Next. For
    // ClickOnQmlButton the object name holds the beginning of the button's label, here "Add Loops"
    // for "Add Loops To Selection Track". The toggleLyricsZoom row puts the lyrics in karaoke
    // mode, the state that leaveKaraokeZoom undoes for the hardware looper tutorial.
    append(tutorial.steps,
           {{"Make sure at least one Track is selected.\nPress Next when done.", "WindowTarno2", "openGLWidget", "",
             Step::NoInteraction, manual, 1, false},
            {"Click on the \"Add Loops To Selection Track\" button.\nThis should create a \"default\" looping "
             "arrangement.",
             "Tools Panel", "Add Loops", "", Step::ClickOnQmlButton, automatic, 1, false},
            rewindAll,
            {"Press the \"Binocular\" Button\nto put the Lyrics and chords in Karaoke mode.", "WindowTarno2",
             "toggleLyricsZoom", "", Step::ClickOnPushButton, automatic, 1, false},
            {"You are done! You built a Song.\nWhen Ready to Record, Press the Record button.", "WindowTarno2",
             "recordButton", "", Step::ClickOnPushButton, endStep, 1, false}});
    return tutorial;
}

// Needs a second chain because one step has the user change to another track and record there. Its
// start action clears more than the lyrics tutorial does: loops, markers and lyrics.
BuiltInTutorial hardwareLooperTutorial()
{
    BuiltInTutorial tutorial;
    tutorial.precondition = [] { return songChainCount() >= 2; };
    tutorial.refusalTitle = QStringLiteral("No chain found");
    tutorial.refusalText =
        QStringLiteral("This tutorial needs at least two Chains/Tracks.\nRun corresponding tutorial to know how.");
    tutorial.start = [](DialogTutorial* dialog) {
        // Only whether the sum is above zero matters. Lyrics add 1 whatever their length, so 3
        // loops, 2 markers and a page of lyrics give 6, and lyrics alone give 1, which is enough
        // to ask.
        const size_t existing =
            songLoopCount() + mainWindow->songInfo.markers.size() + (lyricsWritten() ? 1 : 0);
        if (existing > 0
            && !userAgrees(dialog, QStringLiteral("Existing Data"),
                           QStringLiteral("This tutorial will delete all existing loops, markers and lyrics.\nDo you "
                                          "want to continue?")))
            return;
        // Reached only after consent or when there was nothing to lose. The viewer may not exist,
        // in which case there are no lyrics to clear.
        if (mainWindow->chordsViewer)
            mainWindow->chordsViewer->newDocument();
        mainWindow->deleteAllSongLoops();
        mainWindow->deleteMarkers(true, 0);
        mainWindow->selectMainTabIndex(1);
        mainWindow->showStructureBrowser(false);
        leaveKaraokeZoom();
    };
    tutorial.title = QStringLiteral("Hardware Looper Emulation");
    tutorial.instructions =
        QStringLiteral("This tutorial will guide you through how to use Cadenzio as a standard Looper.");
    // Assigned, not appended: launching the interface comes first here, because most of the rows
    // below point into the "4 buttons" window it opens.
    tutorial.steps = launchInterfaceSteps("In the Search Field, type \"Looper\".\nPress ENTER when done.",
                                          "Double click on \"4 buttons.qml\".\nThis will launch a looper interface.");
    // The window name is the launched file's name without its extension. The two Loop rows ask for
    // 3 clicks each, enough to record more than one loop. The MIDI learn row is manual and names
    // no widget, since its text invites a right-click on any button.
    append(tutorial.steps,
           {{"Click on the \"?\" button.\nTo learn how to use this Looper Emulator.", "4 buttons", "?", "",
             Step::ClickOnQmlButton, automatic, 1, false},
            {"Click on the \"Loop\" button.\nTo record the first loop.\nClick again to record other loops.",
             "4 buttons", "Loop", "", Step::ClickOnQmlButton, automatic, 3, false},
            {"Click on the \"Change Track\" button.\nTo select a new Track.", "4 buttons", "Change", "",
             Step::ClickOnQmlButton, automatic, 1, false},
            {"Click on the \"Loop\" button.\nTo record on this Track", "4 buttons", "Loop", "", Step::ClickOnQmlButton,
             automatic, 3, false},
            {"Click on the \"Reset\" button.\nTo delete all loops and start over.", "4 buttons", "Reset", "",
             Step::ClickOnQmlButton, automatic, 1, false},
            {"Right-click on any buttons to link a MIDI event\nto an action (MIDI learn).", "", "", "",
             Step::NoInteraction, manual, 1, false},
            {"You are done!\nThe tutorial is completed.", "", "", "", Step::NoInteraction, endStep, 1, false}});
    return tutorial;
}

// Returns the running dialog, or nullptr when there is no main window or the precondition fails.
// The dialog can delete itself later, for instance when the user refuses in userAgrees, so a
// caller that keeps the pointer should hold it in a QPointer.
DialogTutorial* launchTutorial(QWidget* launcher, const BuiltInTutorial& tutorial)
{
    // Comes before everything else because the start actions use mainWindow without checking it.
    if (!mainWindow)
        return nullptr;
    // An empty precondition means that the tutorial can always run. The check precedes the
    // dialog's creation, so a refusal leaves nothing to clean up but the message box.
    if (tutorial.precondition && !tutorial.precondition()) {
        CustomMessageBox box(tutorial.refusalTitle, tutorial.refusalText, launcher);
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Ok);
        runModal(box);
        return nullptr;
    }
    auto* dialog = new DialogTutorial(mainWindow, launcher);
    if (tutorial.start) {
        // The callback holds copies, because tutorial is a reference that may be gone by the time
        // the callback runs. The QPointer turns null when the dialog is destroyed, and the start
        // action, which may delete parts of the song, is then not run.
        const QPointer<DialogTutorial> guarded(dialog);
        const auto start = tutorial.start;
        dialog->setStartCallback([guarded, start] {
            if (guarded)
                start(guarded);
        });
    }
    dialog->setTitleAndInstructions(tutorial.title, tutorial.instructions);
    // Rows are added in list order, the order in which the user meets them. fromUtf8 makes a
    // QString of each text, so the dialog does not depend on the rows afterwards.
    for (const TutorialStepRow& row : tutorial.steps) {
        dialog->addTutorialStep(QString::fromUtf8(row.text), QString::fromUtf8(row.windowName),
                                QString::fromUtf8(row.objectName), QString::fromUtf8(row.actionName), row.kind,
                                row.advanceMode, row.requiredCount, row.takeFirstMatch);
    }
    // Last, when the callback, the texts and all the steps are in place.
    dialog->startTutorial();
    return dialog;
}
