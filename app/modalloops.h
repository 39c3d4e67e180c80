#pragma once

#include <QPoint>
#include <QString>

#include <functional>
#include <initializer_list>

class QAction;
class QDialog;
class QMenu;
class QObject;
class QWidget;

// A modal loop (a dialog's, a message box's, a menu's) runs on the stack of the widget that
// opened it, and its dialog is often that widget's child. OSC, MIDI, scripts and timers
// are served inside the loop and may delete that widget: its destructor would free the
// dialog under its own loop (on the stack: a free of memory that was never allocated), and
// the code after the loop would run in a freed object with references into freed lists.
// So every modal loop of a widget the song can delete runs through runModal or
// runModalMenu, which hold the widgets it runs for until it has ended, and whatever
// deletes such a widget goes through afterModalLoops, which closes the loops holding it
// first (as cancelled) and deletes once they have ended. GUI thread only.

// Runs the dialog's loop while it holds the dialog's parent and the objects named
// (those that delete the parent, such as the strip that owns a mixer strip); returns the
// dialog's result, Rejected when a deletion closed it.
int runModal(QDialog& dialog, std::initializer_list<QObject*> alsoHeld = {});

// The same for a menu popped up at a global position: the entry chosen, or null (also
// when a deletion closed it). The menu's parent, if any, is held too.
QAction* runModalMenu(QMenu& menu, const QPoint& at, std::initializer_list<QObject*> alsoHeld = {});

// Whether a running modal loop holds the object: it is held, or it owns a held object
// (its child at any depth, or one marked as deleted with it).
bool heldByModalLoop(const QObject* object);

// Deleting owner deletes object too, though object is no child of owner (the mixer strip
// a chain strip owns, in another part of the window): a loop that holds object, or a child
// of it, holds owner as well. owner outlives object.
void markDeletedWith(QObject* object, QObject* owner);

// A number asked in an input dialog run through runModal, over parent (held with the
// objects named); value when the question is cancelled.
struct NumberQuestion {
    QString title;
    QString label;
    double value = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    int decimals = 2;
    double step = 1.0;
};
double askNumber(QWidget* parent, const NumberQuestion& question, std::initializer_list<QObject*> alsoHeld = {});

// Runs then at once when no modal loop holds the object. Otherwise closes every loop that
// holds it, and runs then once the last of them has ended (from the event loop, after the
// code that ran them has returned), if the object still exists then. Returns how many loops
// were still open on screen and closed (a menu whose entry runs has closed already).
int afterModalLoops(QObject* object, std::function<void()> then);
