#pragma once

#include <QAction>
#include <QPointer>
#include <QString>

#include <cstdint>

class DialogTutorial;

// One step of an interactive tutorial: what to do, where (object names of the window and
// the widget, or for a QML surface parts of its title and of the button's text), the
// gesture that completes it and what follows. A plain value, copied into the monitor's and
// the flasher's callbacks.
struct TutorialStep {
    // The gesture the user must make on the target.
    enum Kind {
        NoInteraction = 0,          // nothing is watched; Next ends the step
        ClickOnAction = 1,          // choose actionName in the menu objectName
        EnterInLineEdit = 2,        // type and press Return or Enter
        ClickOnPushButton = 3,      // press the push button
        ClickInGroupCheckBox = 4,   // click a check box or button inside the group
        ClickInGroupWidget = 5,     // press the mouse on the group widget
        ClickButtonInButtonBox = 6, // click a button of the box
        ClickOnTabLabel = 7,        // bring the tab page to the front
        StartDragging = 8,          // start a drag from the target
        DropItem = 9,               // drop an item on a chain
        ClickOnQmlButton = 10,      // click a button of a QML control surface
        ClickTreeItem = 11,         // click an item of the tree
        DoubleClickTreeItem = 12,   // double-click an item of the tree
    };
    // What happens once the gesture was seen requiredCount times.
    enum AdvanceMode {
        AdvanceManually = 0,      // nothing; the user presses Next
        StopFlashingWhenDone = 1, // the target stops flashing
        AdvanceAutomatically = 2, // and the next step follows as soon as its target is there
        EndOfTutorial = 3,        // the last step; nothing may be added after it
    };

    QString text;       // the instruction shown while the step is current
    QString windowName; // the window or container searched (a part of a QML view's title)
    QString objectName; // the target (a part of a QML button's text); empty: no target
    QString actionName; // the menu action of a ClickOnAction step
    QPointer<QObject> target; // found when the step was last displayed
    QPointer<QAction> action; // found when the step was last displayed
    int kind = NoInteraction;
    int advanceMode = AdvanceManually;
    int requiredCount = 1;
    int matchCount = 0;         // gestures counted since the step was displayed
    bool takeFirstMatch = true; // of several objects of the name: the first, else the last
    QPointer<DialogTutorial> owner;
    uint32_t lastMatchMs = 0; // gestures less than 50 ms apart count once
};
