#pragma once

#include <QString>

#include <functional>
#include <vector>

class DialogTutorial;
class QWidget;

// One row of a tutorial's step table: the arguments of DialogTutorial::addTutorialStep.
struct TutorialStepRow {
    const char* text;
    const char* windowName;
    const char* objectName;
    const char* actionName;
    int kind;
    int advanceMode;
    int requiredCount;
    bool takeFirstMatch;
};

// A built-in tutorial: its precondition (with the warning shown when it fails), the start
// callback that prepares the main window (given the tutorial's dialog, which it may
// close), the title, the instructions and the steps.
struct BuiltInTutorial {
    std::function<bool()> precondition; // empty: none
    QString refusalTitle;
    QString refusalText;
    std::function<void(DialogTutorial*)> start;
    QString title;
    QString instructions;
    std::vector<TutorialStepRow> steps;
};

// The five tutorials of the welcome dialog, built from the main window's state now.
BuiltInTutorial audioTrackTutorial();
BuiltInTutorial midiTrackTutorial();
BuiltInTutorial simpleSongTutorial();
BuiltInTutorial songWithLyricsTutorial();
BuiltInTutorial hardwareLooperTutorial();

// Tests the precondition (a failed one gives a modal warning over the launcher), then
// builds the tutorial's dialog over the main window, the launcher hidden while it runs,
// and starts it. Returns the dialog, or null when the precondition failed. GUI thread.
DialogTutorial* launchTutorial(QWidget* launcher, const BuiltInTutorial& tutorial);
