#pragma once

class QObject;
class QWindow;

// Window stacking for a live performance: which windows stay on top, their opacity, and
// the suspension of staying on top around the native file and input dialogs, which a
// window that stays on top would hide. Stay-on-top is the window flag
// Qt::WindowStaysOnTopHint. GUI thread only.

// Puts the window into the stay-on-top layer or takes it out, without moving or
// resizing it; the widget that owns the window keeps the same flag, so a native window
// made again later keeps the state. False for no window.
bool applyAlwaysOnTop(QWindow* window, bool on);

// Flips the window's stay-on-top state; a dialog shown in it remembers the new state.
void toggleAlwaysOnTop(QWindow* window);

// Installs the filter on the object and on every object below it that exists now.
void installFilterOnChildren(QObject* object, QObject* filter);

// Gives a window that is no dialog (a QML interface view) the keys Alt+T and Alt+O.
void addAlwaysOnTopMenuItems(QWindow* window);

// The first window at or above the object: a window itself, or the window of the first
// widget's top-level widget. Null when there is none.
QWindow* findWindowOfObject(QObject* object);

// Opens the non-modal "Adjust Opacity" dialog for the window: a slider sets the opacity
// at once, OK keeps it, Cancel or closing puts the starting opacity back. The dialog goes
// when the window is destroyed or its dialog hides.
void showOpacityDialog(QWindow* window);

// Always a pair around a native file or input dialog: every dialog and QML interface
// window leaves the stay-on-top layer, and returns to its own state afterwards.
void suspendAlwaysOnTop();
void restoreAlwaysOnTop();
